// Start-up of the data module on a database of realistic size: opening every table (warm, and
// cold with the files out of the page cache) against reading the same files into bare tables,
// with the memory it takes; opening them when the species file has to be migrated because a
// field was added, against the plain open; and the places of each species, against fetching the
// keys that join reads. Every comparison runs its two sides in turn (bench/BenchSupport.h), with
// the processor time of each side (all its threads) beside its time. Goal: the data module opens
// the database in at most 1.35 times its bare reads.
//
// The bare reads use the same threads in the same order as the data module (the largest file
// first, at most four threads with this one, each taking the next file). Before, they read the
// files one after the other on one thread, so the ratio credited the data module's threads to
// the open itself.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <functional>
#include <numeric>
#include <thread>
#include <vector>
#include <memory>

#include "core/unitDM.h"
#include "core/unitDMServices.h"
#include "BenchSupport.h"
#include "BenchTables.h"

namespace {

using benchtables::GenerateDatabase;

// The species file as an older version of the program wrote it: without its last field but one.
void WriteOldSpeciesFile(const QString& programFolder, const QString& target) {
    TClientDataSet current;
    current.LoadFromFile(programFolder + QStringLiteral("Data/Db/Fungi.dat"));
    TFieldDefs oldDefs = current.FieldDefs();
    oldDefs.removeAt(oldDefs.size() - 2);
    // The layout the species table is taken to have had, so that its file migrates.
    TDM::AddEarlierLayout(QStringLiteral("cdsFungi"), oldDefs);
    TClientDataSet old;
    old.SetFieldDefs(oldDefs);
    old.CreateDataSet();
    old.SetLogChanges(false);
    for (current.First(); !current.Eof(); current.Next()) {
        old.Append();
        for (int i = 0; i < old.FieldCount(); ++i)
            old.Fields(i)->SetValue(current.FieldByName(oldDefs[i].Name)->Value());
        old.Post();
    }
    old.SaveToFile(target);
    old.Close();
}

struct Fixture {
    QTemporaryDir dir;
    QString program;
    QString oldSpecies;
    Fixture() {
        program = dir.path() + QStringLiteral("/program/");
        GenerateDatabase(program);
        TDM first(program);  // lets start-up create the empty files once
        oldSpecies = dir.path() + QStringLiteral("/OldFungi.dat");
        WriteOldSpeciesFile(program, oldSpecies);
    }
};

Fixture& Db() {
    static Fixture fixture;
    return fixture;
}

// ---- The bare reads, like for like ----
//
// The data module reads its files side by side on a few threads (at most four with this one),
// the largest file first, each thread taking the next file when it is done. The baseline reads
// the same files into bare tables in the same way: the same threads, the same order, nothing
// of the data module's own work (structure checks, views, links, indexes).
struct TBareTables {
    std::vector<std::unique_ptr<TClientDataSet>> tables;
    int records = 0;
};

QStringList TableFiles() {
    const QString db = Db().program + QStringLiteral("Data/Db/");
    QStringList files;
    for (const TDM::TTableInfo& info : TDM::Catalogue())
        if (info.AutoSave && QFileInfo::exists(db + info.TableName.mid(3) + QStringLiteral(".dat")))
            files << db + info.TableName.mid(3) + QStringLiteral(".dat");
    return files;
}

TBareTables ReadBare(const QStringList& files) {
    TBareTables bare;
    bare.tables.resize(size_t(files.size()));
    std::vector<qsizetype> largestFirst(size_t(files.size()));
    std::iota(largestFirst.begin(), largestFirst.end(), 0);
    std::stable_sort(largestFirst.begin(), largestFirst.end(), [&](qsizetype a, qsizetype b) {
        return QFileInfo(files.at(a)).size() > QFileInfo(files.at(b)).size();
    });
    std::atomic<size_t> taken{0};
    const auto reader = [&] {
        for (size_t n = taken++; n < largestFirst.size(); n = taken++) {
            const qsizetype file = largestFirst[n];
            auto table = std::make_unique<TClientDataSet>();
            table->LoadFromFile(files.at(file));
            bare.tables[size_t(file)] = std::move(table);
        }
    };
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads && size_t(i) < largestFirst.size(); ++i) helpers.emplace_back(reader);
    reader();
    for (std::thread& t : helpers) t.join();
    for (const auto& t : bare.tables) bare.records += t->RecordCount();
    return bare;
}

int OpenRecords(const TDM& dm) {
    int records = 0;
    for (TExtClientDataSet* t : dm.Tables())
        if (t->AutoSave()) records += t->InternalDataSet()->RecordCount();
    return records;
}

// Drops the table files from this system's page cache, as after a reboot. Only this system's
// cache is dropped: inside a virtual machine the host may still hold the files.
void DropFromPageCache() {
    const QDir folder(Db().program + QStringLiteral("Data/Db/"));
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files)) {
        const int fd = ::open(QFile::encodeName(file.absoluteFilePath()).constData(), O_RDONLY);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// Whether the processor says it runs under a hypervisor.
bool InVirtualMachine() {
    QFile cpu(QStringLiteral("/proc/cpuinfo"));
    if (!cpu.open(QIODevice::ReadOnly)) return false;
    const QByteArray info = cpu.readAll();
    return info.contains(" hypervisor");
}

benchsupport::TInTurn g_warm("opening every table of a realistic database, warm", "data module",
                             "bare reads, same threads and order", benchsupport::TGoal::RatioAtMost(1.35));
benchsupport::TInTurn g_cold("opening every table, cold (the files dropped from the page cache)", "data module",
                             "bare reads, same threads and order", benchsupport::TGoal::None());
benchsupport::TInTurn g_migrate("opening every table with the species file migrated (a field added)",
                                "data module, migrating", "data module, plain", benchsupport::TGoal::None());
benchsupport::TInTurn g_places("the places of each species (12,000 finds on 6,000 visits to 2,000 places)",
                               "BuildPlacesPerFungi", "the keys it reads, fetched from the stored records",
                               benchsupport::TGoal::None());

// A data module opened in the clock and closed after it; the records it opened.
benchsupport::TSample OpenDataModule(int* records = nullptr) {
    std::unique_ptr<TDM> dm;
    const benchsupport::TSample sample =
        benchsupport::TimeWithProcessorMs([&] { dm = std::make_unique<TDM>(Db().program); });
    if (records) *records = OpenRecords(*dm);
    return sample;
}

benchsupport::TSample ReadBareTables(const QStringList& files, int* records = nullptr) {
    TBareTables bare;
    const benchsupport::TSample sample = benchsupport::TimeWithProcessorMs([&] { bare = ReadBare(files); });
    if (records) *records = bare.records;
    return sample;
}

void BM_OpenAndBareInTurn(benchmark::State& state) {
    const QStringList files = TableFiles();
    int opened = 0, read = 0;
    g_warm.Run(
        state, [&] { return OpenDataModule(&opened); }, [&] { return ReadBareTables(files, &read); });
    if (opened != read) state.SkipWithError("the data module and the bare reads hold different records");
    state.counters["records"] = opened;
}

void BM_OpenAndBareColdInTurn(benchmark::State& state) {
    const QStringList files = TableFiles();
    g_cold.Run(
        state,
        [&] {
            DropFromPageCache();
            return OpenDataModule();
        },
        [&] {
            DropFromPageCache();
            return ReadBareTables(files);
        });
}

void BM_MigrateInTurn(benchmark::State& state) {
    Fixture& db = Db();
    const QString species = db.program + QStringLiteral("Data/Db/Fungi.dat");
    const QString current = db.dir.path() + QStringLiteral("/CurrentFungi.dat");
    QFile::copy(species, current);
    bool migrated = true;
    g_migrate.Run(
        state,
        [&] {
            QFile::remove(species);
            QFile::copy(db.oldSpecies, species);
            std::unique_ptr<TDM> dm;
            const benchsupport::TSample sample =
                benchsupport::TimeWithProcessorMs([&] { dm = std::make_unique<TDM>(db.program); });
            if (dm->StartupResult(QStringLiteral("cdsFungi")).Outcome != TDM::TStartupOutcome::Migrated)
                migrated = false;
            return sample;
        },
        [&] {
            QFile::remove(species);
            QFile::copy(current, species);
            return OpenDataModule();
        });
    QFile::remove(species);
    QFile::copy(current, species);
    if (!migrated) state.SkipWithError("species table was not migrated");
}

// The floor of the places of each species: every key the join reads (the places' keys and
// names, the visits' places, the finds' visits and species) fetched from the stored records.
int FetchJoinKeys(TDM& dm) {
    int fetched = 0;
    const auto fetch = [&](TExtClientDataSet* table, std::initializer_list<const char*> fields) {
        TClientDataSet* stored = table->InternalDataSet();
        std::vector<int> columns;
        for (const char* name : fields) columns.push_back(stored->FieldByName(QLatin1String(name))->Index());
        for (int row = 0; row < stored->RecordCount(); ++row)
            for (const int column : columns) fetched += int(stored->RecordValue(row, column).toString().size());
    };
    fetch(dm.cdsPlaces, {"UKey", "PlaceName"});
    fetch(dm.cdsPlaceVisits, {"UKey", "MasterUKey"});
    fetch(dm.cdsPlaceFinds, {"MasterUKey", "FungiUKey"});
    return fetched;
}

void BM_PlacesPerFungiInTurn(benchmark::State& state) {
    TDM dm(Db().program);
    TDMServices* services = TDMServices::Install(&dm);
    g_places.Run(
        state, [&] { return benchsupport::TimeMs([&] { services->BuildPlacesPerFungi(); }); },
        [&] { return benchsupport::TimeMs([&] { benchmark::DoNotOptimize(FetchJoinKeys(dm)); }); });
    state.counters["rows"] = dm.cdsFungiSubPlaces->InternalDataSet()->RecordCount();
}

const auto* const g_registered = [] {
    benchsupport::RegisterInTurn("BM_OpenAndBareInTurn", BM_OpenAndBareInTurn);
    benchsupport::RegisterInTurn("BM_OpenAndBareColdInTurn", BM_OpenAndBareColdInTurn);
    benchsupport::RegisterInTurn("BM_MigrateInTurn", BM_MigrateInTurn);
    return benchsupport::RegisterInTurn("BM_PlacesPerFungiInTurn", BM_PlacesPerFungiInTurn);
}();

// Run in a process of its own, so that nothing an earlier open left in the heap counts: the
// resident memory before, the peak while the data module opens, and the heap it keeps.
int PeakChild(const QString& program) {
    const long before = benchsupport::StatusKb("VmRSS");
    const double heapBefore = benchsupport::LiveHeapBytes();
    TDM dm(program);
    const double heapKept = benchsupport::LiveHeapBytes() - heapBefore;
    std::printf("%ld %ld %.0f\n", before, benchsupport::StatusKb("VmHWM"), heapKept);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--peak-child") == 0) {
        QCoreApplication app(argc, argv);
        return PeakChild(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    benchsupport::RatioReporter reporter;
    if (!benchsupport::Run(argc, argv, reporter)) return 1;
    if (!g_cold.Empty())
        std::printf("Cold: the files dropped from this system's page cache (posix_fadvise); %s\n",
                    InVirtualMachine() ? "this is a virtual machine, whose host may still cache them, so the "
                                         "cold figure can be warmer than after a real reboot"
                                       : "no virtual machine was detected");
    if (!g_warm.Empty()) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak-child"), Db().program});
        if (child.waitForFinished(120000)) {
            const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
            if (figures.size() == 3)
                std::printf(
                    "Peak memory while opening: %.1f MB resident (%.1f MB before the open); "
                    "the open tables keep %.1f MB of heap\n",
                    figures[1].toDouble() / 1024, figures[0].toDouble() / 1024, figures[2].toDouble() / 1e6);
        }
    }
    benchmark::Shutdown();
    return 0;
}
