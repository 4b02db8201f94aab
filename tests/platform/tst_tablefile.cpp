#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "support/TestSupport.h"

#include <bit>
#include <csignal>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/ClientDataSet.h"

using testsupport::ExceptionText;
using testsupport::NoException;

namespace {

TFieldDefs AllTypes() {
    return {{QStringLiteral("UKey"), TFieldType::ftString, 20}, {QStringLiteral("Text"), TFieldType::ftString, 255},
            {QStringLiteral("Num"), TFieldType::ftInteger, 0},  {QStringLiteral("Flag"), TFieldType::ftBoolean, 0},
            {QStringLiteral("Day"), TFieldType::ftDate, 0},     {QStringLiteral("Stamp"), TFieldType::ftDateTime, 0},
            {QStringLiteral("Amount"), TFieldType::ftFloat, 0}};
}

QByteArray Bytes(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

void WriteBytes(const QString& fileName, const QByteArray& bytes) {
    QFile f(fileName);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Runs SQL straight on a file, as another tool would.
void Sql(const QString& fileName, const char* sql) {
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr),
             SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

// English words left in a message a user sees, once the file name and the technical
// detail in parentheses (SQLite's or the system's own words) are taken out.
QStringList EnglishWords(QString message, const QString& fileName) {
    message.remove(QDir::toNativeSeparators(fileName));
    static const QRegularExpression detail(QStringLiteral("\\([^()]*\\)"));
    for (qsizetype length = -1; length != message.size();) {  // inner parentheses first
        length = message.size();
        message.remove(detail);
    }
    static const QRegularExpression english(
        QStringLiteral("\\b(the|is|not|no|of|cannot|can|could|file|table|error|failed|empty|dataset|database|"
                       "attempt|write|read|readonly|memory|folder|exist|damaged|save|open|unknown|version)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList words;
    for (auto it = english.globalMatch(message); it.hasNext();) words << it.next().captured();
    return words;
}

void AddRecord(TClientDataSet& ds, const QString& key, int num) {
    ds.Append();
    ds.FieldByName(QStringLiteral("UKey"))->SetAsString(key);
    ds.FieldByName(QStringLiteral("Num"))->SetAsInteger(num);
    ds.FieldByName(QStringLiteral("Text"))->SetAsString(QStringLiteral("text of %1").arg(key));
    ds.Post();
}

// A table file with count records R1..Rn (Num = i).
void MakeTable(const QString& fileName, int count) {
    TClientDataSet ds;
    ds.SetFieldDefs(AllTypes());
    ds.CreateDataSet();
    for (int i = 1; i <= count; ++i) AddRecord(ds, QStringLiteral("R%1").arg(i), i);
    ds.SaveToFile(fileName);
}

QStringList Keys(TClientDataSet& ds) {
    QStringList keys;
    for (ds.First(); !ds.Eof(); ds.Next()) keys << ds.FieldByName(QStringLiteral("UKey"))->AsString();
    return keys;
}

QStringList Column(TClientDataSet& ds, const QString& field) {
    QStringList values;
    for (ds.First(); !ds.Eof(); ds.Next()) values << ds.FieldByName(field)->AsString();
    return values;
}

QStringList FolderEntries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// ---- The crash child: posts in a loop, saving after each post ----
// Step n appends Rn, every fourth step also deletes R(n-2), and the COUNTER record
// always holds the last step; each step is one save.
QStringList ExpectedKeys(int steps) {
    QSet<int> gone;
    for (int n = 4; n <= steps; n += 4) gone.insert(n - 2);
    QStringList keys{QStringLiteral("COUNTER")};
    for (int i = 1; i <= steps; ++i)
        if (!gone.contains(i)) keys << QStringLiteral("R%1").arg(i);
    return keys;
}

int RunCrashChild(const QString& fileName) {
    try {
        TClientDataSet ds;
        ds.SetFileName(fileName);
        ds.Open();
        if (!ds.Locate(QStringLiteral("UKey"), QStringLiteral("COUNTER"))) return 2;
        int n = ds.FieldByName(QStringLiteral("Num"))->AsInteger();
        for (;;) {
            ++n;
            AddRecord(ds, QStringLiteral("R%1").arg(n), n);
            if (n % 4 == 0 && ds.Locate(QStringLiteral("UKey"), QStringLiteral("R%1").arg(n - 2))) ds.Delete();
            if (!ds.Locate(QStringLiteral("UKey"), QStringLiteral("COUNTER"))) return 2;
            ds.Edit();
            ds.FieldByName(QStringLiteral("Num"))->SetAsInteger(n);
            ds.Post();
            ds.SaveToFile();
            std::printf("%d\n", n);
            std::fflush(stdout);
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

}  // namespace

class TestTableFile : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString Path(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void init() {
        for (const QString& entry : FolderEntries(m_dir.path())) QFile::remove(Path(entry));
    }

    void everyTypeRoundTrips() {
        const QString file = Path(QStringLiteral("types.dat"));
        const QList<double> floats{0.1,
                                   1.0 / 3.0,
                                   -123.456,
                                   -0.0,
                                   42.0,
                                   std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::denorm_min(),
                                   std::numeric_limits<double>::infinity(),
                                   9007199254740993.0};
        const QDateTime stamp(QDate(2023, 10, 29), QTime(2, 30, 15, 987));
        TClientDataSet ds;
        ds.SetFieldDefs(AllTypes());
        ds.CreateDataSet();
        for (int i = 0; i < floats.size(); ++i) {
            ds.Append();
            ds.FieldByName(QStringLiteral("UKey"))->SetAsString(QStringLiteral("K%1").arg(i));
            ds.FieldByName(QStringLiteral("Text"))
                ->SetAsString(i == 0 ? QStringLiteral("Kantarell åäö ÅÄÖ é \"'; 😀") : QString());
            ds.FieldByName(QStringLiteral("Num"))
                ->SetAsInteger(i == 1 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max() - i);
            ds.FieldByName(QStringLiteral("Flag"))->SetAsBoolean(i % 2 == 0);
            if (i != 2)
                ds.FieldByName(QStringLiteral("Day"))
                    ->SetAsDate(i == 3 ? QDate(1, 1, 1) : QDate(1999, 12, 31).addDays(i));
            ds.FieldByName(QStringLiteral("Stamp"))->SetAsDateTime(stamp.addMSecs(i));
            ds.FieldByName(QStringLiteral("Amount"))->SetAsFloat(floats.at(i));
            ds.Post();
        }
        AddRecord(ds, QStringLiteral("empty"), 0);
        ds.Edit();
        ds.FieldByName(QStringLiteral("Num"))->Clear();
        ds.FieldByName(QStringLiteral("Text"))->Clear();
        ds.Post();
        ds.SaveToFile(file);

        TClientDataSet back;
        back.SetFileName(file);
        back.Open();
        QVERIFY(back.FieldDefs() == AllTypes());
        QCOMPARE(back.RecordCount(), ds.RecordCount());
        for (int row = 0; row < ds.RecordCount(); ++row) {
            for (int f = 0; f < ds.FieldCount(); ++f) {
                const QVariant a = ds.RecordValue(row, f);
                const QVariant b = back.RecordValue(row, f);
                QVERIFY2(a.isNull() == b.isNull(), qPrintable(QStringLiteral("row %1 field %2").arg(row).arg(f)));
                if (a.isNull()) continue;
                QCOMPARE(b.typeId(), a.typeId());
                if (ds.Fields(f)->DataType() == TFieldType::ftFloat) {
                    const double x = a.toDouble(), y = b.toDouble();
                    // The same bits: also the sign of zero and the payload of a NaN come back.
                    QVERIFY2(std::bit_cast<quint64>(x) == std::bit_cast<quint64>(y), qPrintable(QString::number(x)));
                } else {
                    QCOMPARE(b, a);
                }
            }
        }
    }

    void saveWritesOnlyTheChanges() {
        const QString file = Path(QStringLiteral("t.dat"));
        MakeTable(file, 10);
        TClientDataSet ds;
        ds.SetFileName(file);
        ds.Open();
        QVERIFY(!ds.HasUnsavedChanges());
        // Another tool marks an untouched record behind the table's back: a save that
        // rewrote whole records or the whole file would lose the mark.
        Sql(file, "UPDATE records SET f2 = 'mark' WHERE f1 = 'R5'");
        QVERIFY(ds.Locate(QStringLiteral("UKey"), QStringLiteral("R2")));
        ds.Edit();
        ds.FieldByName(QStringLiteral("Num"))->SetAsInteger(200);
        ds.Post();
        QVERIFY(ds.Locate(QStringLiteral("UKey"), QStringLiteral("R3")));
        ds.Delete();
        AddRecord(ds, QStringLiteral("R11"), 11);
        // A record both added and removed since the last save never reaches the file.
        AddRecord(ds, QStringLiteral("gone"), 0);
        ds.Delete();
        QVERIFY(ds.HasUnsavedChanges());
        ds.SaveToFile();
        QVERIFY(!ds.HasUnsavedChanges());
        ds.SaveToFile();  // nothing to write

        TClientDataSet back;
        back.LoadFromFile(file);
        QCOMPARE(Keys(back), QStringList({"R1", "R2", "R4", "R5", "R6", "R7", "R8", "R9", "R10", "R11"}));
        QVERIFY(back.Locate(QStringLiteral("UKey"), QStringLiteral("R5")));
        QCOMPARE(back.FieldByName(QStringLiteral("Text"))->AsString(), QStringLiteral("mark"));
        QVERIFY(back.Locate(QStringLiteral("UKey"), QStringLiteral("R2")));
        QCOMPARE(back.FieldByName(QStringLiteral("Num"))->AsInteger(), 200);
        // The bound file named another way is still the bound file.
        back.Edit();
        back.FieldByName(QStringLiteral("Num"))->SetAsInteger(201);
        back.Post();
        back.SaveToFile(m_dir.path() + QStringLiteral("/./t.dat"));
        QCOMPARE(FolderEntries(m_dir.path()), QStringList({"t.dat"}));
    }

    // The connection a table keeps between saves still sees what other programs did to the
    // file meanwhile: a changed record stays changed, changed field definitions stop the save,
    // and a file of another generation is written whole.
    void savesSeeWhatOthersDidBetweenThem() {
        const QString file = Path(QStringLiteral("t.dat"));
        MakeTable(file, 4);
        TClientDataSet ds;
        ds.SetFileName(file);
        ds.Open();
        auto setNum = [&](const char* key, int num) {
            QVERIFY(ds.Locate(QStringLiteral("UKey"), QString::fromLatin1(key)));
            ds.Edit();
            ds.FieldByName(QStringLiteral("Num"))->SetAsInteger(num);
            ds.Post();
        };
        setNum("R1", 10);
        ds.SaveToFile();

        Sql(file, "UPDATE records SET f2 = 'mark' WHERE f1 = 'R2'");
        setNum("R3", 30);
        ds.SaveToFile();
        {
            TClientDataSet back;
            back.LoadFromFile(file);
            QVERIFY(back.Locate(QStringLiteral("UKey"), QStringLiteral("R2")));
            QCOMPARE(back.FieldByName(QStringLiteral("Text"))->AsString(), QStringLiteral("mark"));
            QVERIFY(back.Locate(QStringLiteral("UKey"), QStringLiteral("R3")));
            QCOMPARE(back.FieldByName(QStringLiteral("Num"))->AsInteger(), 30);
        }

        Sql(file, "UPDATE fielddefs SET size = 99 WHERE pos = 1");
        setNum("R4", 40);
        const QString message = ExceptionText([&] { ds.SaveToFile(); });
        QVERIFY2(message.contains(file), qPrintable(message));
        QVERIFY(ds.HasUnsavedChanges());
        Sql(file, "UPDATE fielddefs SET size = 255 WHERE pos = 1");
        ds.SaveToFile();
        QVERIFY(!ds.HasUnsavedChanges());

        // Another generation: the ids mean nothing there, so the table is written whole.
        Sql(file, "UPDATE fileinfo SET generation = generation + 1; DELETE FROM records WHERE f1 = 'R1'");
        setNum("R2", 20);
        ds.SaveToFile();
        TClientDataSet back;
        back.LoadFromFile(file);
        QCOMPARE(Keys(back), QStringList({"R1", "R2", "R3", "R4"}));
        QCOMPARE(Column(back, QStringLiteral("Num")), QStringList({"10", "20", "30", "40"}));
        QCOMPARE(FolderEntries(m_dir.path()), QStringList({"t.dat"}));
    }

    void closingDoesNotSave() {
        const QString file = Path(QStringLiteral("t.dat"));
        MakeTable(file, 3);
        const QByteArray before = Bytes(file);
        TClientDataSet ds;
        ds.SetFileName(file);
        ds.Open();
        ds.Edit();
        ds.FieldByName(QStringLiteral("Num"))->SetAsInteger(99);
        ds.Post();
        AddRecord(ds, QStringLiteral("R4"), 4);
        ds.Close();
        QCOMPARE(Bytes(file), before);
        ds.Open();
        QCOMPARE(ds.RecordCount(), 3);
        QCOMPARE(ds.FieldByName(QStringLiteral("Num"))->AsInteger(), 1);
    }

    void anotherNameGetsAFullCopy() {
        const QString file = Path(QStringLiteral("t.dat"));
        const QString copy = Path(QStringLiteral("copy.dat"));
        MakeTable(file, 5);
        TClientDataSet ds;
        ds.SetFileName(file);
        ds.Open();
        ds.Edit();
        ds.FieldByName(QStringLiteral("Num"))->SetAsInteger(100);
        ds.Post();
        ds.SaveToFile(copy);
        // The copy leaves the bound file's pending change pending.
        QVERIFY(ds.HasUnsavedChanges());
        MakeTable(copy + QStringLiteral(".old"), 1);
        QVERIFY(QFile::rename(copy + QStringLiteral(".old"), copy + QStringLiteral(".x")));
        ds.SaveToFile(copy + QStringLiteral(".x"));  // an older table file is replaced
        QFile::remove(copy + QStringLiteral(".x"));
        AddRecord(ds, QStringLiteral("R6"), 6);
        ds.SaveToFile();
        QCOMPARE(FolderEntries(m_dir.path()), QStringList({"copy.dat", "t.dat"}));

        TClientDataSet original, copied;
        original.LoadFromFile(file);
        copied.LoadFromFile(copy);
        QCOMPARE(Keys(original), QStringList({"R1", "R2", "R3", "R4", "R5", "R6"}));
        QCOMPARE(Keys(copied), QStringList({"R1", "R2", "R3", "R4", "R5"}));
        copied.First();
        original.First();
        QCOMPARE(copied.FieldByName(QStringLiteral("Num"))->AsInteger(), 100);
        QCOMPARE(original.FieldByName(QStringLiteral("Num"))->AsInteger(), 100);
        // A copy can be saved to incrementally like any table file.
        copied.Edit();
        copied.FieldByName(QStringLiteral("Num"))->SetAsInteger(7);
        copied.Post();
        copied.SaveToFile();
        TClientDataSet again;
        again.LoadFromFile(copy);
        QCOMPARE(again.FieldByName(QStringLiteral("Num"))->AsInteger(), 7);
    }

    void newTableIsBoundToItsFirstFile() {
        const QString file = Path(QStringLiteral("new.dat"));
        TClientDataSet ds;
        ds.SetFieldDefs(AllTypes());
        ds.CreateDataSet();
        QCOMPARE(ExceptionText([&] { ds.SaveToFile(); }), QStringLiteral("Dataset has no filename"));
        ds.SetFileName(file);
        AddRecord(ds, QStringLiteral("A"), 1);
        QVERIFY(ds.HasUnsavedChanges());
        ds.SaveToFile();
        QVERIFY(!ds.HasUnsavedChanges());
        AddRecord(ds, QStringLiteral("B"), 2);
        ds.SaveToFile();
        TClientDataSet back;
        back.LoadFromFile(file);
        QCOMPARE(Keys(back), QStringList({"A", "B"}));
        // Open never makes a file that is not there.
        TClientDataSet missing;
        missing.SetFileName(Path(QStringLiteral("nothing.dat")));
        QVERIFY(ExceptionText([&] { missing.Open(); }).contains(Path(QStringLiteral("nothing.dat"))));
        QVERIFY(!QFile::exists(Path(QStringLiteral("nothing.dat"))));
        QVERIFY(!missing.Active());
    }

    // A stored date is read as the full ISO reading takes it: valid ones as that day, any
    // other text as a damaged value.
    void storedDatesReadAsTheISOReadingTakesThem_data() {
        QTest::addColumn<QString>("stored");
        for (const char* text : {"2024-02-29", "2023-02-29", "0001-01-01", "9999-12-31", "1899-12-30", "2024-13-01",
                                 "2024-00-10", "2024-01-00", "0000-01-01", "2024-1-05", "2024-01-05T10:00",
                                 " 2024-01-05", "2024/01/05", "2024-01-5a", "+2024-01-05", "２０２４-01-05"})
            QTest::newRow(text) << QString::fromUtf8(text);
    }
    void storedDatesReadAsTheISOReadingTakesThem() {
        QFETCH(QString, stored);
        const QString file = Path(QStringLiteral("Days.dat"));
        MakeTable(file, 2);
        Sql(file, QStringLiteral("UPDATE records SET f5 = '%1' WHERE rid = 2").arg(stored).toUtf8().constData());
        const QDate expected = QDate::fromString(stored, Qt::ISODate);
        TClientDataSet ds;
        ds.SetFileName(file);
        const QString message = ExceptionText([&] { ds.Open(); });
        if (!expected.isValid()) {
            QVERIFY2(message.contains(file) && message.contains(QStringLiteral("Day")), qPrintable(message));
            return;
        }
        QCOMPARE(message, NoException);
        ds.Last();
        QCOMPARE(ds.FieldByName(QStringLiteral("Day"))->AsDate(), expected);
    }

    void unreadableFilesRaiseNamingTheFileAndStayUnchanged_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("empty file") << "empty";
        QTest::newRow("random bytes") << "random";
        QTest::newRow("text file") << "text";
        QTest::newRow("foreign SQLite database") << "foreign";
        QTest::newRow("truncated table file") << "truncated";
        QTest::newRow("overwritten pages") << "pages";
        QTest::newRow("overwritten records at the end") << "cells";
        QTest::newRow("unknown field type") << "type";
        QTest::newRow("value of the wrong type") << "value";
        QTest::newRow("record columns differ from fields") << "columns";
        QTest::newRow("newer file version") << "version";
        QTest::newRow("record ids not rising, each once") << "ids";
        QTest::newRow("folder in place of the file") << "folder";
    }
    void unreadableFilesRaiseNamingTheFileAndStayUnchanged() {
        QFETCH(QString, damage);
        const QString file = Path(QStringLiteral("Fungi.dat"));
        if (damage == QLatin1String("empty")) {
            WriteBytes(file, QByteArray());
        } else if (damage == QLatin1String("random")) {
            QByteArray junk(8192, '\0');
            for (char& c : junk) c = char(QRandomGenerator::global()->bounded(256));
            WriteBytes(file, junk);
        } else if (damage == QLatin1String("text")) {
            WriteBytes(file, "UKey;Name\nA;Kantarell\n");
        } else if (damage == QLatin1String("foreign")) {
            Sql(file, "CREATE TABLE records(rid INTEGER PRIMARY KEY, f1); INSERT INTO records VALUES(1, 'x');");
        } else if (damage == QLatin1String("folder")) {
            QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("Fungi.dat")));
        } else {
            MakeTable(file, 3000);
            if (damage == QLatin1String("truncated")) {
                QByteArray bytes = Bytes(file);
                bytes.truncate(bytes.size() / 2);
                WriteBytes(file, bytes);
            } else if (damage == QLatin1String("pages")) {
                QByteArray bytes = Bytes(file);
                for (qsizetype i = bytes.size() / 3; i < bytes.size() / 3 + 3000; ++i) bytes[i] = char(0x5a);
                WriteBytes(file, bytes);
            } else if (damage == QLatin1String("cells")) {
                QByteArray bytes = Bytes(file);
                for (qsizetype i = bytes.size() - 300; i < bytes.size() - 100; ++i) bytes[i] = char(0x5a);
                WriteBytes(file, bytes);
            } else if (damage == QLatin1String("type")) {
                Sql(file, "UPDATE fielddefs SET type = 'Blob' WHERE pos = 2");
            } else if (damage == QLatin1String("value")) {
                Sql(file, "UPDATE records SET f3 = 'many' WHERE rid = 7");
            } else if (damage == QLatin1String("columns")) {
                Sql(file, "ALTER TABLE records ADD COLUMN f8");
            } else if (damage == QLatin1String("version")) {
                Sql(file, "PRAGMA user_version = 2");
            } else if (damage == QLatin1String("ids")) {
                // Every record twice under its id, as a broken b-tree could give them.
                Sql(file,
                    "ALTER TABLE records RENAME TO stored; "
                    "CREATE VIEW records AS SELECT * FROM stored UNION ALL SELECT * FROM stored");
            }
        }
        const QByteArray before = Bytes(file);
        const QStringList entries = FolderEntries(m_dir.path());

        TClientDataSet ds;
        ds.SetFileName(file);
        const QString message = ExceptionText([&] { ds.Open(); });
        QVERIFY2(message.contains(file), qPrintable(message));
        QVERIFY2(EnglishWords(message, file).isEmpty(), qPrintable(message));
        QVERIFY(!ds.Active());
        QCOMPARE(Bytes(file), before);
        QCOMPARE(FolderEntries(m_dir.path()), entries);

        // Nor does a table written to that name replace it.
        TClientDataSet other;
        other.SetFieldDefs(AllTypes());
        other.CreateDataSet();
        AddRecord(other, QStringLiteral("A"), 1);
        const QString saveMessage = ExceptionText([&] { other.SaveToFile(file); });
        QVERIFY2(saveMessage.contains(file), qPrintable(saveMessage));
        QVERIFY2(EnglishWords(saveMessage, file).isEmpty(), qPrintable(saveMessage));
        QCOMPARE(Bytes(file), before);
        QCOMPARE(FolderEntries(m_dir.path()), entries);
    }

    void failedSaveKeepsTheChanges() {
        const QString file = Path(QStringLiteral("t.dat"));
        const QString aside = Path(QStringLiteral("aside"));
        MakeTable(file, 3);
        TClientDataSet ds;
        ds.SetFileName(file);
        ds.Open();
        ds.Edit();
        ds.FieldByName(QStringLiteral("Num"))->SetAsInteger(50);
        ds.Post();
        AddRecord(ds, QStringLiteral("R4"), 4);
        QVERIFY(QFile::rename(file, aside));
        const QString message = ExceptionText([&] { ds.SaveToFile(); });
        QVERIFY2(message.contains(file), qPrintable(message));
        QVERIFY(!QFile::exists(file));  // a save never makes the bound file anew
        QVERIFY(ds.HasUnsavedChanges());
        // A full copy into a folder that is not there fails the same way.
        QVERIFY(ExceptionText([&] { ds.SaveToFile(Path(QStringLiteral("no/such/t.dat"))); }) != NoException);
        QVERIFY(QFile::rename(aside, file));
        ds.SaveToFile();
        TClientDataSet back;
        back.LoadFromFile(file);
        QCOMPARE(Keys(back), QStringList({"R1", "R2", "R3", "R4"}));
        back.First();
        QCOMPARE(back.FieldByName(QStringLiteral("Num"))->AsInteger(), 50);
    }

    void fileRewrittenByAnotherTableIsWrittenWhole() {
        // Record ids of one table mean nothing in a file another table has written.
        const QString file = Path(QStringLiteral("t.dat"));
        MakeTable(file, 4);
        TClientDataSet a;
        a.LoadFromFile(file);
        QVERIFY(a.Locate(QStringLiteral("UKey"), QStringLiteral("R2")));
        a.Delete();
        a.SaveToFile();
        TClientDataSet b;  // a different set of records with its own ids
        b.SetFieldDefs(AllTypes());
        b.CreateDataSet();
        AddRecord(b, QStringLiteral("X1"), 1);
        AddRecord(b, QStringLiteral("X2"), 2);
        b.SaveToFile(file);
        QVERIFY(a.Locate(QStringLiteral("UKey"), QStringLiteral("R4")));
        a.Edit();
        a.FieldByName(QStringLiteral("Num"))->SetAsInteger(44);
        a.Post();
        a.SaveToFile();
        TClientDataSet back;
        back.LoadFromFile(file);
        QCOMPARE(Keys(back), QStringList({"R1", "R3", "R4"}));
        QVERIFY(back.Locate(QStringLiteral("UKey"), QStringLiteral("R4")));
        QCOMPARE(back.FieldByName(QStringLiteral("Num"))->AsInteger(), 44);
    }

    void litterOfAKilledSaveIsSweptOnOpen() {
        const QString file = Path(QStringLiteral("litter.dat"));
        MakeTable(file, 3);
        // What a save killed half-way leaves: a temporary full copy and an empty journal.
        WriteBytes(file + QStringLiteral(".a1B2c3.tmp"), QByteArray(5000, 'x'));
        WriteBytes(file + QStringLiteral("-journal"), QByteArray());
        // Not ours to remove: another table's copy, other names.
        WriteBytes(Path(QStringLiteral("other.dat.a1B2c3.tmp")), "y");
        WriteBytes(file + QStringLiteral(".notes.tmp"), "z");
        WriteBytes(file + QStringLiteral(".a1B2c3.tmp.keep"), "k");
        TClientDataSet ds;
        ds.SetFileName(file);
        ds.Open();
        QCOMPARE(ds.RecordCount(), 3);
        // (Folders other tests left behind are not part of this.)
        QCOMPARE(FolderEntries(m_dir.path()).filter(QRegularExpression(QStringLiteral("^(litter|other)"))),
                 (QStringList{QStringLiteral("litter.dat"), QStringLiteral("litter.dat.a1B2c3.tmp.keep"),
                              QStringLiteral("litter.dat.notes.tmp"), QStringLiteral("other.dat.a1B2c3.tmp")}));
    }

    void killedWriterLeavesLastCommit() {
        const QString file = Path(QStringLiteral("crash.dat"));
        {
            TClientDataSet ds;
            ds.SetFieldDefs(AllTypes());
            ds.CreateDataSet();
            AddRecord(ds, QStringLiteral("COUNTER"), 0);
            ds.SaveToFile(file);
        }
        int confirmed = 0;
        for (int round = 0; round < 6; ++round) {
            QProcess child;
            child.setProcessChannelMode(QProcess::SeparateChannels);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--crash-child"), file});
            QVERIFY(child.waitForStarted());
            QByteArray out;
            while (!out.contains('\n')) {
                QVERIFY2(child.waitForReadyRead(20000), child.readAllStandardError().constData());
                out += child.readAllStandardOutput();
            }
            QThread::msleep(QRandomGenerator::global()->bounded(5, 300));
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(20000));
            out += child.readAllStandardOutput();
            // Only whole lines were confirmed saves.
            const QList<QByteArray> lines = out.left(out.lastIndexOf('\n')).split('\n');
            const int last = lines.last().toInt();
            QVERIFY(last > confirmed);
            confirmed = last;

            TClientDataSet ds;
            ds.SetFileName(file);
            const QString error = ExceptionText([&] { ds.Open(); });
            QVERIFY2(error == NoException, qPrintable(error));
            QVERIFY(ds.Locate(QStringLiteral("UKey"), QStringLiteral("COUNTER")));
            const int steps = ds.FieldByName(QStringLiteral("Num"))->AsInteger();
            // The save after the last confirmed one may have committed before the kill.
            QVERIFY2(steps == last || steps == last + 1, qPrintable(QStringLiteral("%1 / %2").arg(steps).arg(last)));
            ds.SetIndexFieldNames(QString());
            QStringList keys = Keys(ds);
            keys.removeOne(QStringLiteral("COUNTER"));
            keys.prepend(QStringLiteral("COUNTER"));
            QCOMPARE(keys, ExpectedKeys(steps));
            confirmed = steps;
        }
    }
};

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--crash-child") == 0) {
        QCoreApplication app(argc, argv);
        return RunCrashChild(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestTableFile test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tablefile.moc"
