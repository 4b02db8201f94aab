// The table store: loading 10,000 species with LoadData against reading the same file through
// SQLite's C API, once only stepping and fetching every cell (the floor) and once keeping each
// record as one compact block (like for like), each comparison in turn (bench/BenchSupport.h),
// each side without making or freeing what it keeps; the memory a species record takes against
// its bytes on file, for the generated species and for the shipped catalogue's own records; and
// the post latency (edit one record and save the table to its file) on a table of 1,000 records
// and on one of 100,000, in turn. A post should cost the record, not the table, so the ratio of
// the two should stay below 2.
//
// The like-for-like reader takes each block uninitialised, as the table store does: before, it
// zero-filled every block before copying into it, paying for work it need not do. The memory
// figure was taken only on generated records with 17 of the 50 fields filled; the catalogue's
// records, filled as a real guide fills them, are measured beside them.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "core/ExtClientDataSet.h"
#include "platform/ClientDataSet.h"
#include "BenchSupport.h"
#include "BenchCatalogue.h"
#include "BenchTables.h"

namespace {

// ---- Loading 10,000 species ----

// The baselines read the same file through SQLite's C API: the field list, then every record in
// file order, as LoadData does.
//
// The floor: every cell stepped to and fetched (texts as their UTF-8 bytes), nothing kept.
// The like-for-like reader: each record kept as one compact block, as the table store keeps
// it: an 8-byte slot per field (numbers, or the place and length of a text) and the texts'
// UTF-8 bytes after them, in one allocation per record.
struct TRecordBlock {
    std::unique_ptr<char[]> bytes;
};

enum class TReadKind { Floor, Blocks };

int ReadWithCApi(const QString& fileName, TReadKind kind, std::vector<TRecordBlock>* blocks) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_stmt* st = nullptr;
    int n = 0;
    sqlite3_prepare_v2(db, "SELECT name, type, size FROM fielddefs ORDER BY pos", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
        benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
        benchmark::DoNotOptimize(sqlite3_column_int(st, 2));
        ++n;
    }
    sqlite3_finalize(st);
    std::string sql = "SELECT rid";
    for (int i = 1; i <= n; ++i) sql += ",f" + std::to_string(i);
    sql += " FROM records ORDER BY rid";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    int records = 0;
    std::vector<std::uint64_t> slots(size_t(n) + 1);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++records;
        size_t textBytes = 0;
        for (int col = 0; col <= n; ++col) {
            switch (sqlite3_column_type(st, col)) {
                case SQLITE_INTEGER:
                    slots[size_t(col)] = std::uint64_t(sqlite3_column_int64(st, col));
                    break;
                case SQLITE_FLOAT: {
                    const double v = sqlite3_column_double(st, col);
                    std::memcpy(&slots[size_t(col)], &v, sizeof v);
                    break;
                }
                case SQLITE_TEXT: {
                    benchmark::DoNotOptimize(sqlite3_column_text(st, col));
                    const int bytes = sqlite3_column_bytes(st, col);
                    slots[size_t(col)] = std::uint64_t(textBytes) | (std::uint64_t(bytes) << 32);
                    textBytes += size_t(bytes);
                    break;
                }
                default:
                    slots[size_t(col)] = 0;
                    break;
            }
        }
        if (kind == TReadKind::Floor) {
            benchmark::DoNotOptimize(slots.data());
            continue;
        }
        const size_t slotBytes = slots.size() * sizeof(std::uint64_t);
        TRecordBlock block{std::make_unique_for_overwrite<char[]>(slotBytes + textBytes)};
        std::memcpy(block.bytes.get(), slots.data(), slotBytes);
        char* text = block.bytes.get() + slotBytes;
        for (int col = 0; col <= n; ++col)
            if (sqlite3_column_type(st, col) == SQLITE_TEXT) {
                const int bytes = sqlite3_column_bytes(st, col);
                std::memcpy(text, sqlite3_column_text(st, col), size_t(bytes));
                text += bytes;
            }
        blocks->push_back(std::move(block));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return records;
}

benchsupport::TInTurn g_toFloor("LoadData of 10,000 species", "LoadData",
                                "C API, every cell stepped and fetched (floor)", benchsupport::TGoal::RatioAtMost(1.3));
benchsupport::TInTurn g_toBlocks("LoadData of 10,000 species, like for like", "LoadData",
                                 "C API, one compact block per record", benchsupport::TGoal::None());

// LoadData, the table made before the clock runs and freed after it stops, as the blocks are.
benchsupport::TSample LoadDataOnce(const QString& fileName, bool& failed) {
    TExtClientDataSet table(nullptr, QStringLiteral("cdsFungi"));
    table.SetDatasetId(QStringLiteral("020"));
    table.SetFilename(fileName);
    const benchsupport::TSample sample = benchsupport::TimeMs([&] { table.LoadData(); });
    if (table.RecordCount() != benchtables::kSpeciesRecords) failed = true;
    return sample;
}

benchsupport::TSample ReadOnce(const QString& fileName, TReadKind kind, bool& failed) {
    std::vector<TRecordBlock> kept;
    kept.reserve(size_t(benchtables::kSpeciesRecords));
    int read = 0;
    const benchsupport::TSample sample =
        benchsupport::TimeMs([&] { read = ReadWithCApi(fileName, kind, kind == TReadKind::Blocks ? &kept : nullptr); });
    benchmark::DoNotOptimize(kept.data());
    if (read != benchtables::kSpeciesRecords) failed = true;
    return sample;
}

void LoadInTurn(benchmark::State& state, benchsupport::TInTurn& comparison, TReadKind kind) {
    const QString fileName = benchtables::Species().fileName;  // made before the clock runs
    bool failed = false;
    comparison.Run(
        state, [&] { return LoadDataOnce(fileName, failed); }, [&] { return ReadOnce(fileName, kind, failed); });
    if (failed) state.SkipWithError("not every species was read");
}

void BM_LoadDataAndFloorInTurn(benchmark::State& state) { LoadInTurn(state, g_toFloor, TReadKind::Floor); }
void BM_LoadDataAndBlocksInTurn(benchmark::State& state) { LoadInTurn(state, g_toBlocks, TReadKind::Blocks); }

// The heap a loaded species table keeps (its stored and its visible records), per record, and the
// file's bytes per record.
struct TRecordBytes {
    double memory = 0, file = 0;
    int records = 0;
};

TRecordBytes BytesPerSpecies(const QString& fileName) {
    TRecordBytes bytes;
    const double before = benchsupport::LiveHeapBytes();
    TExtClientDataSet table(nullptr, QStringLiteral("cdsFungi"));
    table.SetDatasetId(QStringLiteral("020"));
    table.SetFilename(fileName);
    table.LoadData();
    const double after = benchsupport::LiveHeapBytes();
    bytes.records = std::max(1, table.RecordCount());
    bytes.memory = (after - before) / bytes.records;
    bytes.file = double(QFileInfo(fileName).size()) / bytes.records;
    return bytes;
}

void PrintRecordBytes(const char* what, const QString& fileName) {
    const TRecordBytes bytes = BytesPerSpecies(fileName);
    std::printf("\n%s, %s records: %.0f bytes a record in memory, %.0f on file\n", what,
                benchsupport::Count(bytes.records).c_str(), bytes.memory, bytes.file);
    benchsupport::PrintFigureRow(std::string("a species record in memory, ") + what,
                                 benchsupport::Num(bytes.memory) + " bytes",
                                 benchsupport::Num(bytes.file) + " bytes on file", bytes.memory / bytes.file,
                                 benchsupport::TGoal::RatioAtMost(5));
}

// ---- Post and save ----

TFieldDefs Defs() {
    return {{"UKey", TFieldType::ftString, 20},        {"LatinName", TFieldType::ftString, 40},
            {"SwedishName", TFieldType::ftString, 40}, {"PicCount", TFieldType::ftInteger, 0},
            {"HasPic", TFieldType::ftBoolean, 0},      {"FindDate", TFieldType::ftDate, 0},
            {"NoteText", TFieldType::ftString, 255},   {"MeterPerPixelX", TFieldType::ftFloat, 0},
            {"CreatedBy", TFieldType::ftString, 20},   {"Timestamp", TFieldType::ftString, 20}};
}

QString Key(int i) { return QStringLiteral("020BENCH%1").arg(i, 10, 10, QLatin1Char('0')); }

// One table file per size, made once and opened by a dataset that stays open.
struct Table {
    QTemporaryDir dir;
    std::unique_ptr<TClientDataSet> ds;
};

Table& TableOf(int records) {
    static std::map<int, std::unique_ptr<Table>> tables;
    auto& slot = tables[records];
    if (slot) return *slot;
    slot = std::make_unique<Table>();
    const QString file = slot->dir.filePath(QStringLiteral("Fungi.dat"));
    {
        TClientDataSet maker;
        maker.SetFieldDefs(Defs());
        maker.SetIndexFieldNames(QStringLiteral("SwedishName;LatinName"));
        maker.CreateDataSet();
        for (int i = 0; i < records; ++i) {
            maker.Append();
            maker.Fields(0)->SetAsString(Key(i));
            maker.Fields(1)->SetAsString(QStringLiteral("Cantharellus cibarius %1").arg(i));
            maker.Fields(2)->SetAsString(QStringLiteral("Kantarell %1").arg((i * 7919) % records));
            maker.Fields(3)->SetAsInteger(i % 17);
            maker.Fields(4)->SetAsBoolean(i % 2 == 0);
            maker.Fields(5)->SetAsDate(QDate(2000, 1, 1).addDays(i % 9000));
            maker.Fields(6)->SetAsString(QStringLiteral("Växer i barrskog och blandskog, ofta i mossa. %1").arg(i));
            maker.Fields(7)->SetAsFloat(2.5 + i);
            maker.Fields(8)->SetAsString(QStringLiteral("060USER"));
            maker.Fields(9)->SetAsString(QStringLiteral("AAAAAAAAAAAAAAA"));
            maker.Post();
        }
        maker.SaveToFile(file);
    }
    slot->ds = std::make_unique<TClientDataSet>();
    slot->ds->SetFileName(file);
    // Ordered as a visible table is: each post finds the record's place in the order.
    slot->ds->SetIndexFieldNames(QStringLiteral("SwedishName;LatinName"));
    slot->ds->Open();
    return *slot;
}

// Edits one record chosen by the step number and saves the table to its file.
void PostOne(TClientDataSet& ds, int records, int step) {
    const int target = int((unsigned(step) * 2654435761u) % unsigned(records));
    if (!ds.Locate(QStringLiteral("UKey"), Key(target))) return;
    ds.Edit();
    ds.Fields(2)->SetAsString(QStringLiteral("Kantarell %1").arg(target + step));
    ds.Fields(3)->SetAsInteger(step);
    ds.Post();
    ds.SaveToFile();
}

// The two sizes posted in turn, so that both meet the same disk conditions (the sync to disk
// dominates a post and varies with the machine's load); a sample is the mean of a few posts.
constexpr int kPostsPerSample = 20;

benchsupport::TInTurn g_post("post + save of one record", "at 100,000 records", "at 1,000 records",
                             benchsupport::TGoal::RatioAtMost(2));

void BM_PostAndSaveInTurn(benchmark::State& state) {
    TClientDataSet& small = *TableOf(1000).ds;
    TClientDataSet& large = *TableOf(100000).ds;
    int step = 0;
    const auto posts = [&](TClientDataSet& ds, int records) {
        benchsupport::TSample sample = benchsupport::TimeWithProcessorMs([&] {
            for (int i = 0; i < kPostsPerSample; ++i) PostOne(ds, records, step++);
        });
        sample.Value /= kPostsPerSample;
        sample.Processor /= kPostsPerSample;
        return sample;
    };
    g_post.Run(
        state, [&] { return posts(large, 100000); }, [&] { return posts(small, 1000); });
}

const auto* const g_registered = [] {
    benchsupport::RegisterInTurn("BM_LoadDataAndFloorInTurn", BM_LoadDataAndFloorInTurn, 31);
    benchsupport::RegisterInTurn("BM_LoadDataAndBlocksInTurn", BM_LoadDataAndBlocksInTurn, 31);
    return benchsupport::RegisterInTurn("BM_PostAndSaveInTurn", BM_PostAndSaveInTurn, 31);
}();

}  // namespace

int main(int argc, char** argv) {
    // The heap is not handed back between passes, so that neither side of a comparison pays for
    // growing it again after the other has freed its memory.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    QCoreApplication app(argc, argv);
    benchsupport::RatioReporter reporter;
    if (!benchsupport::Run(argc, argv, reporter)) return 1;
    if (!g_toFloor.Empty()) {
        PrintRecordBytes("generated species (17 of 50 fields filled)", benchtables::Species().fileName);
        // The catalogue's 117 species copied 100 times, each copy with keys of its own, so that the
        // file's fixed part (its schema and field list) does not weigh on the bytes per record.
        QTemporaryDir copies;
        if (benchcatalogue::WriteCatalogueCopies(copies.path(), 100) > 0)
            PrintRecordBytes("the shipped catalogue's species copied 100 times",
                             copies.path() + QStringLiteral("/Data/Db/Fungi.dat"));
    }
    benchmark::Shutdown();
    return 0;
}
