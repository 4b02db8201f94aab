// What a selection costs, over the 10,000 species records of a species table file (the species
// table's full field list), with the selection the quick selection builds when every option is
// set:
//  - inside LoadData, as the user meets it: LoadData of the file through the selection against
//    LoadData of every record, in turn; their difference is what the selection adds to a load
//    (or saves it, as fewer records are kept);
//  - the match alone: one Match per stored record held in memory by the table store, reading
//    each record's stored values in place as LoadData does, against SQLite running the same
//    condition as a WHERE clause over the same records in an in-memory database of the same
//    fields, which decodes each row from its pages; both in memory, neither reads a file.
// Every comparison runs its two sides in turn (bench/BenchSupport.h).
//
// Before, only the match alone was set against SQLite, which made the selection look cheaper
// than a load through it is; the load's figures are now printed beside it, in turn.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QStringList>
#include <QVariant>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "core/ExtClientDataSet.h"
#include "core/SelLanguage.h"
#include "core/unitDM.h"
#include "BenchSupport.h"
#include "BenchTables.h"

namespace {

constexpr int kRecords = benchtables::kSpeciesRecords;

// The species file loaded once into the table store.
const TClientDataSet& Stored() {
    static const std::unique_ptr<TClientDataSet> table = [] {
        auto t = std::make_unique<TClientDataSet>();
        t->LoadFromFile(benchtables::Species().fileName);
        return t;
    }();
    return *table;
}

// One stored record at a time, as the table class's adapter over its internal table.
class StoredRecord : public TSelRecord {
public:
    StoredRecord(const TClientDataSet& table, quintptr layoutId) : m_table(table), m_layoutId(layoutId) {}
    void SetRow(int row) { m_row = row; }
    int FieldIndex(const QString& name) const override {
        const TField* field = m_table.FindField(name);
        return field ? field->Index() : -1;
    }
    TFieldType FieldType(int index) const override { return m_table.Fields(index)->DataType(); }
    QVariant FieldValue(int index) const override { return m_table.RecordValue(m_row, index); }
    const TRecordValues* StoredValues() const override { return m_table.RecordValuesAt(m_row); }
    quintptr LayoutId() const override { return m_layoutId; }

private:
    const TClientDataSet& m_table;
    quintptr m_layoutId;
    int m_row = 0;
};

// Every quick-selection option set: complete, Swedish name, edible, picture, two regions,
// two months, one habitat, a group.
const QStringList kSelection{
    "(",
    "Str(FungiData = \"CPLD\")",
    "AND Str(SwedishName <> \"\")",
    "AND Num(FoodValue1 >= 3)",
    "AND Num(PicCount > 0)",
    "AND (",
    "Pos(Occurence,1 > 0)",
    "OR Pos(Occurence,2 > 0)",
    ")",
    "AND (",
    "Pos(Season,8 > 0)",
    "OR Pos(Season,9 > 0)",
    ")",
    "AND (",
    "Pos(Habitat,3 > 0)",
    ")",
    "AND Str(FungiGroup = \"Soppar\")",
    ")",
};

// The same condition in SQL; a position beyond the text gives NULL, which is false as above.
const char* const kWhere =
    "SELECT rowid FROM Fungi WHERE FungiData = 'CPLD' AND SwedishName <> '' AND FoodValue1 >= 3 AND PicCount > 0"
    " AND (unicode(substr(Occurence,1,1)) - 48 > 0 OR unicode(substr(Occurence,2,1)) - 48 > 0)"
    " AND (unicode(substr(Season,8,1)) - 48 > 0 OR unicode(substr(Season,9,1)) - 48 > 0)"
    " AND (unicode(substr(Habitat,3,1)) - 48 > 0)"
    " AND FungiGroup = 'Soppar'";

int MatchAll(quintptr layoutId) {
    // LoadData prepares the selection once per load.
    const TSelExpression sel(kSelection);
    const TClientDataSet& table = Stored();
    StoredRecord record(table, layoutId);
    int matched = 0;
    for (int row = 0; row < table.RecordCount(); ++row) {
        record.SetRow(row);
        matched += sel.Match(record) ? 1 : 0;
    }
    return matched;
}

// The same records with the same fields in an in-memory SQLite database.
struct Database {
    sqlite3* db = nullptr;
    Database() {
        sqlite3_open(":memory:", &db);
        const TClientDataSet& table = Stored();
        const TFieldDefs& defs = table.FieldDefs();
        std::string create = "CREATE TABLE Fungi (";
        std::string insert = "INSERT INTO Fungi VALUES (";
        for (int i = 0; i < defs.size(); ++i) {
            const TFieldType type = defs[i].DataType;
            create += (i ? ", " : "") + defs[i].Name.toStdString();
            create += type == TFieldType::ftInteger || type == TFieldType::ftBoolean ? " INTEGER"
                : type == TFieldType::ftFloat                                        ? " REAL"
                                                                                     : " TEXT";
            insert += i ? ", ?" : "?";
        }
        create += ")";
        insert += ")";
        sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, insert.c_str(), -1, &stmt, nullptr);
        for (int row = 0; row < table.RecordCount(); ++row) {
            for (int i = 0; i < defs.size(); ++i) {
                const QVariant v = table.RecordValue(row, i);
                if (v.isNull()) {
                    sqlite3_bind_null(stmt, i + 1);
                    continue;
                }
                switch (defs[i].DataType) {
                    case TFieldType::ftInteger:
                    case TFieldType::ftBoolean:
                        sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
                        break;
                    case TFieldType::ftFloat:
                        sqlite3_bind_double(stmt, i + 1, v.toDouble());
                        break;
                    default: {
                        const QByteArray utf8 = v.toString().toUtf8();
                        sqlite3_bind_text(stmt, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
                        break;
                    }
                }
            }
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    ~Database() { sqlite3_close(db); }
};

int QueryAll(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, kWhere, -1, &stmt, nullptr);
    int matched = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) ++matched;
    sqlite3_finalize(stmt);
    return matched;
}

// The same records as a species table file with the species table's full field list, loaded by
// the table class.
using benchtables::LoadSpecies;

benchsupport::TInTurn g_inLoad("LoadData of 10,000 species through the full quick selection",
                               "LoadData with the selection", "LoadData of every record", benchsupport::TGoal::None());
benchsupport::TInTurn g_match("the full quick selection matched over 10,000 stored species records",
                              "Match per record, in place", "SQLite WHERE, in memory", benchsupport::TGoal::None());

void BM_SelectionInLoadDataInTurn(benchmark::State& state) {
    benchtables::Species();  // made before the clock runs
    int matched = 0, loaded = 0;
    g_inLoad.ShowDifference();
    g_inLoad.Run(
        state, [&] { return benchsupport::TimeMs([&] { matched = LoadSpecies(kSelection); }); },
        [&] { return benchsupport::TimeMs([&] { loaded = LoadSpecies({}); }); });
    if (matched != MatchAll(0)) state.SkipWithError("LoadData and the selection disagree");
    state.counters["matched"] = matched;
    state.counters["records"] = loaded;
}

void BM_MatchAndSqliteInTurn(benchmark::State& state) {
    static Database database;
    const int expected = MatchAll(0);
    static quintptr load = 0;
    int matched = 0, queried = 0;
    g_match.Run(
        state,
        [&] {
            // A fresh layout id per load, as the table class gives.
            return benchsupport::TimeMs([&] { matched = MatchAll(++load); });
        },
        [&] { return benchsupport::TimeMs([&] { queried = QueryAll(database.db); }); });
    if (matched != expected || queried != expected) state.SkipWithError("SQLite and the selection disagree");
    state.counters["matched"] = matched;
}

const auto* const g_registered = [] {
    benchsupport::RegisterInTurn("BM_SelectionInLoadDataInTurn", BM_SelectionInLoadDataInTurn, 31);
    return benchsupport::RegisterInTurn("BM_MatchAndSqliteInTurn", BM_MatchAndSqliteInTurn, 31);
}();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchsupport::RatioReporter reporter;
    if (!benchsupport::Run(argc, argv, reporter)) return 1;
    if (!g_inLoad.Empty() && !g_match.Empty())
        std::printf(
            "\nThe selection (%d lines) inside LoadData adds %s ms to a load of every record (median of the pairs' "
            "differences); the match alone takes %s ms, SQLite's WHERE %s ms\n",
            int(kSelection.size()), benchsupport::Num(benchsupport::Median(g_inLoad.Differences())).c_str(),
            benchsupport::Num(benchsupport::Median(g_match.First())).c_str(),
            benchsupport::Num(benchsupport::Median(g_match.Second())).c_str());
    benchmark::Shutdown();
    return 0;
}
