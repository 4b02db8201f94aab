#include "TestSupport.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <utility>

#include <QCryptographicHash>
#include <QDirIterator>

#include "core/ExtClientDataSet.h"
#include "core/FRIniFile.h"
#include "core/SaveUnit.h"
#include "core/unitDM.h"
#include "platform/AtomicFile.h"
#include "platform/ClientDataSet.h"
#include "platform/Clock.h"
#include "platform/Exception.h"

namespace testsupport {
static QString envOr(const char* name, const QString& fallback) {
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? fallback : QString::fromLocal8Bit(v);
}
QString ArtefactDir() {
    // Never the current folder: a test started by hand in the source tree would leave its
    // pictures there to be committed.
    const QString dir = envOr("MYKO_BUILD_DIR", QDir::tempPath() + "/mykotekshallen-tests") + "/artefacts";
    QDir().mkpath(dir);
    return dir;
}
QString SourceDir() { return envOr("MYKO_SOURCE_DIR", QDir::currentPath()); }
QString ProgramDir() { return envOr("MYKO_PROGRAM_DIR", QDir::currentPath() + "/program"); }
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
QString ExceptionText(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return NoException;
}
QString FailureText(const std::function<void()>& action) {
    const QString text = ExceptionText(action);
    return text == NoException ? QString() : text;
}

namespace {
QString ValueText(const QVariant& value) {
    if (value.typeId() == QMetaType::QDate) return value.toDate().toString(Qt::ISODate);
    if (value.typeId() == QMetaType::QDateTime) return value.toDateTime().toString(Qt::ISODateWithMs);
    return value.toString();
}

void AddRecordLines(const QString& name, TClientDataSet* records, QStringList& lines) {
    for (int row = 0; row < records->RecordCount(); ++row) {
        QStringList values{name};
        for (int i = 0; i < records->FieldCount(); ++i)
            if (records->Fields(i)->FieldName() != QLatin1String("Timestamp"))
                values << ValueText(records->RecordValue(row, i));
        lines << values.join(QLatin1Char('|'));
    }
}

void AddFileLines(const QString& programFolder, QStringList& lines) {
    const QString root = QDir::cleanPath(programFolder) + QLatin1Char('/');
    for (const char* folder : {"Data/Pics", "Data/KnowBase"}) {
        QDirIterator it(root + QLatin1String(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            lines << path.mid(root.size()) + QLatin1Char('|') +
                    QString::fromLatin1(QCryptographicHash::hash(ReadBytes(path), QCryptographicHash::Sha1).toHex());
        }
    }
}
}  // namespace

QStringList StoredLines(const QString& programFolder) {
    QStringList lines;
    const QString db = QDir::cleanPath(programFolder) + QStringLiteral("/Data/Db/");
    for (const TDM::TTableInfo& info : TDM::Catalogue()) {
        if (!info.AutoSave) continue;
        const QString name = info.TableName.mid(3) + QStringLiteral(".dat");
        if (!QFileInfo::exists(db + name)) continue;
        TClientDataSet records;
        records.LoadFromFile(db + name);
        AddRecordLines(name, &records, lines);
    }
    AddFileLines(programFolder, lines);
    lines.sort();
    return lines;
}

QStringList MemoryLines(TDM& dm) {
    QStringList lines;
    for (TExtClientDataSet* table : dm.Tables()) {
        if (!table->AutoSave() || table->ReadOnly()) continue;
        try {
            table->OpenInternal();
        } catch (const Exception&) {
            lines << QFileInfo(table->Filename()).fileName() + QStringLiteral("|<not in memory>");
            continue;
        }
        AddRecordLines(QFileInfo(table->Filename()).fileName(), table->InternalDataSet(), lines);
    }
    AddFileLines(dm.ProgramFolder(), lines);
    lines.sort();
    return lines;
}

FaultOutcome RunWithFailingFile(int file, TDM& dm, const std::function<QString()>& action, QString* failure) {
    const QStringList before = MemoryLines(dm);
    AtomicFileFaults::FailNext(TWriteStep::Commit, file);
    const QString error = action();
    const bool hit = !AtomicFileFaults::Armed();
    AtomicFileFaults::Clear();
    if (failure) *failure = error;
    const QString folder = dm.ProgramFolder();
    const QStringList memory = MemoryLines(dm);
    const auto journals = [&] { return QDir(dm.DatabaseFolder()).entryList({QStringLiteral("*.journal*")}, QDir::Files); };
    if (!hit) {
        if (!error.isEmpty()) QTest::qFail(qPrintable(QStringLiteral("failed without a fault: ") + error), __FILE__, __LINE__);
        QTest::qCompare(StoredLines(folder), memory, "stored", "memory", __FILE__, __LINE__);
        return FaultOutcome::Landed;
    }
    if (error.contains(QStringLiteral("Sparningen är gjord men kunde inte skrivas färdigt"))) {
        // The next start writes the rest.
        const QStringList errors = TSaveUnit::Recover(folder).Errors;
        QTest::qCompare(errors, QStringList(), "errors", "none", __FILE__, __LINE__);
        QTest::qCompare(StoredLines(folder), memory, "stored after the next start", "memory", __FILE__, __LINE__);
        QTest::qCompare(journals(), QStringList(), "journals", "none", __FILE__, __LINE__);
        return FaultOutcome::Stands;
    }
    if (error.isEmpty()) QTest::qFail("a file failed and nobody was told", __FILE__, __LINE__);
    QTest::qCompare(StoredLines(folder), before, "stored", "before", __FILE__, __LINE__);
    QTest::qCompare(memory, before, "memory", "before", __FILE__, __LINE__);
    QTest::qCompare(journals(), QStringList(), "journals", "none", __FILE__, __LINE__);
    return FaultOutcome::NotLanded;
}

std::unique_ptr<TFRIniFile> IniStoreOn(const QString& path, const QByteArray& content) {
    if (!WriteBytes(path, content)) QTest::qFail("the settings file could not be written", __FILE__, __LINE__);
    auto store = std::make_unique<TFRIniFile>(nullptr, QStringLiteral("inifileMain"));
    store->SetDefaults(TFRIniFile::ProgramDefaults());
    store->SetFilename(path);
    store->Open();
    return store;
}

ClockGuard::ClockGuard(std::optional<QDateTime> now, bool skipWaits) {
    Clock::SetFixedNow(std::move(now));
    Clock::SetSkipWaits(skipWaits);
}
ClockGuard::~ClockGuard() {
    Clock::SetFixedNow(std::nullopt);
    Clock::SetSkipWaits(false);
}
void ClockGuard::SetNow(const QDateTime& now) { Clock::SetFixedNow(now); }
}  // namespace testsupport
