#include "core/SaveUnit.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "core/ExtClientDataSet.h"
#include "core/MyUtils.h"
#include "core/ProgramFolders.h"
#include "core/SaveJournal.h"
#include "core/unitDM.h"
#include "platform/AtomicFile.h"
#include "platform/DataSetTypes.h"
#include "platform/Exception.h"
#include "platform/TableFile.h"

const char* const TSaveUnit::JournalPattern = "*.journal";
std::function<void(int step)> TSaveUnit::StepHook;

namespace {

TSaveUnit* g_current = nullptr;

const char* const kJournalNotWritten = "Sparningen kunde inte påbörjas: journalfilen \"%1\" kunde inte skrivas.";
const char* const kNotAllWritten =
    "Sparningen är gjord men kunde inte skrivas färdigt till alla filer: %1 Det som saknas skrivs när programmet "
    "startar nästa gång.";
const char* const kNotRemoved = "Filen \"%1\" kunde inte tas bort.";

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

void SyncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

using SaveJournal::TJournal;
using SaveJournal::TOp;
using SaveJournal::TOpKind;
using SaveJournal::TPart;
using SaveJournal::TRow;

// Does a file operation of a save; the reason of a failure, empty on success. A file to be
// removed that is not there is no failure.
QString Perform(const TOp& op) {
    if (AtomicFileFaults::Hit(TWriteStep::FileOperation))
        return SystemReason(op.Kind == TOpKind::Place ? EACCES : EPERM);
    const QByteArray target = QFile::encodeName(op.Target);
    if (op.Kind == TOpKind::Remove) {
        if (::unlink(target.constData()) != 0 && errno != ENOENT) return SystemReason(errno);
        return QString();
    }
    QDir().mkpath(QFileInfo(op.Target).absolutePath());
    if (::rename(QFile::encodeName(op.Staged).constData(), target.constData()) != 0) return SystemReason(errno);
    SyncFolder(QFileInfo(op.Target).absolutePath());
    return QString();
}

// An operation that failed, put off for later: it is done then only while its target is
// still what it is now, so that it never overtakes a later save of the same file.
TOp PutOff(TOp op) {
    op.Kept = true;
    op.Mark = SaveJournal::MarkOf(op.Target);
    return op;
}

QString NewJournalName(const QString& folder) {
    // In the order they were made, also within one millisecond.
    static qint64 last = 0;
    last = std::max(QDateTime::currentMSecsSinceEpoch(), last + 1);
    return folder + QStringLiteral("Save%1.journal").arg(last, 16, 10, QLatin1Char('0'));
}

// The rows point into keep, which must not grow afterwards.
std::vector<TableFile::Row> RowsOf(const std::vector<TRow>& rows, const TFieldDefs& defs,
                                   std::vector<TRecordValues>& keep) {
    keep.clear();
    keep.reserve(rows.size());
    std::vector<TableFile::Row> out;
    out.reserve(rows.size());
    for (const TRow& row : rows) {
        keep.push_back(TRecordValues::FromVariants(row.Values, defs));
        out.push_back({row.Id, &keep.back()});
    }
    return out;
}

// The temporary files of the program's own patterns: a checked write's "<name>.XXXXXX.tmp"
// and a waiting file's "<name>.XXXXXX.new".
const QRegularExpression& LeftOverPattern() {
    static const QRegularExpression pattern(QStringLiteral("^.+\\.[A-Za-z0-9]{6}\\.(tmp|new)$"));
    return pattern;
}

}  // namespace

// ---- The unit ----

struct TSaveUnit::Impl {
    TDM* dm = nullptr;
    TSaveUnit* outer = nullptr;
    QList<QPointer<TExtClientDataSet>> tables;  // those whose saves wait, in order
    // The saves that tables held, not yet in their files, when the unit began.
    QHash<const TExtClientDataSet*, TClientDataSet::TUnsavedChanges> heldAtStart;
    QList<TOp> ops;
    bool done = false;  // Commit has run
    bool committed = false;  // and the save stands

    void Rollback() {
        QList<QPointer<TExtClientDataSet>> candidates = tables;
        if (dm)
            for (TExtClientDataSet* table : dm->Tables()) candidates.append(table);
        QSet<TExtClientDataSet*> seen;
        for (const QPointer<TExtClientDataSet>& pointer : candidates) {
            TExtClientDataSet* table = pointer.data();
            if (!table || seen.contains(table)) continue;
            seen.insert(table);
            if (!table->AutoSave()) continue;
            TClientDataSet* internal = table->InternalDataSet();
            if (!internal->Active() || !internal->HasUnsavedChanges()) continue;
            // The stored records come back from the file, with what the table held before the
            // unit (a save of an earlier unit that its file has not got yet) taken in again.
            const auto held = heldAtStart.constFind(table);
            try {
                const bool browsing = table->Active() && table->State() == TDataSetState::dsBrowse;
                const QString key = browsing && !table->IsEmpty() ? GetUKey(table) : QString();
                table->CloseInternal();
                if (held != heldAtStart.cend()) {
                    table->OpenInternal();
                    static_cast<void>(internal->TakeUnsavedChanges(*held));
                }
                // A record being edited stays in edit.
                if (browsing) {
                    table->LoadData();
                    if (!key.isEmpty()) static_cast<void>(LocateUKey(table, key));
                }
            } catch (...) {}
        }
        for (const TOp& op : ops)
            if (op.Kind == TOpKind::Place) QFile::remove(op.Staged);
        ops.clear();
        tables.clear();
    }
};

TSaveUnit::TSaveUnit(TDM* dm) : d(std::make_unique<Impl>()) {
    d->dm = dm;
    if (g_current) {
        d->outer = g_current;
        return;
    }
    g_current = this;
    if (dm)
        for (TExtClientDataSet* table : dm->Tables()) {
            TClientDataSet* internal = table->InternalDataSet();
            if (internal->Active() && internal->HasUnsavedChanges())
                d->heldAtStart.insert(table, internal->UnsavedChanges());
        }
}

TSaveUnit::~TSaveUnit() {
    if (d->outer) return;
    // What was changed after a failed commit (a caller putting things back) goes too.
    if (!d->committed) d->Rollback();
    if (g_current == this) g_current = nullptr;
}

TSaveUnit* TSaveUnit::Current() { return g_current; }

bool TSaveUnit::Committed() const { return d->outer ? d->outer->Committed() : d->committed; }

bool TSaveUnit::Defer(TExtClientDataSet* table) {
    if (!g_current || !table) return false;
    Impl& unit = *g_current->d;
    if (!unit.tables.contains(table)) unit.tables.append(table);
    return true;
}

QString TSaveUnit::StagedName(const QString& target) {
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[QRandomGenerator::global()->bounded(62)]);
    return target + QLatin1Char('.') + suffix + QStringLiteral(".new");
}

void TSaveUnit::PlaceFile(const QString& staged, const QString& target, const QString& failureText) {
    if (g_current) {
        TOp op;
        op.Kind = TOpKind::Place;
        op.Staged = QFileInfo(staged).absoluteFilePath();
        op.Target = QFileInfo(target).absoluteFilePath();
        op.FailureText = failureText;
        g_current->d->ops.append(op);
        return;
    }
    TOp op;
    op.Staged = staged;
    op.Target = target;
    const QString why = Perform(op);
    if (!why.isEmpty()) {
        QFile::remove(staged);
        throw Exception(QString(failureText).arg(Native(target)) + QStringLiteral(" (%1)").arg(why));
    }
}

void TSaveUnit::RemoveFile(const QString& target) {
    if (g_current) {
        TOp op;
        op.Kind = TOpKind::Remove;
        op.Target = QFileInfo(target).absoluteFilePath();
        g_current->d->ops.append(op);
        return;
    }
    QFile::remove(target);
}

QString TSaveUnit::CurrentFile(const QString& target) {
    if (!g_current) return target;
    const QString absolute = QFileInfo(target).absoluteFilePath();
    const QList<TOp>& ops = g_current->d->ops;
    for (auto op = ops.crbegin(); op != ops.crend(); ++op) {
        if (op->Target != absolute) continue;
        return op->Kind == TOpKind::Place ? op->Staged : target;
    }
    return target;
}

void TSaveUnit::RemoveFiles(const QStringList& targets) {
    for (const QString& target : targets) RemoveFile(target);
}

void TSaveUnit::Commit() {
    if (d->outer || d->done) return;
    struct TWaiting {
        TExtClientDataSet* Table;
        TPart Part;
    };
    std::vector<TWaiting> waiting;
    for (const QPointer<TExtClientDataSet>& pointer : std::as_const(d->tables)) {
        TExtClientDataSet* table = pointer.data();
        // A table whose saving is off again keeps its changes for when it is switched on.
        if (!table || !table->AutoSave()) continue;
        TClientDataSet* internal = table->InternalDataSet();
        if (!internal->Active() || !internal->HasUnsavedChanges()) continue;
        TClientDataSet::TUnsavedChanges changes = internal->UnsavedChanges();
        TPart part;
        part.File = changes.FileName;
        part.Defs = changes.Defs;
        part.Generation = changes.Generation;
        part.Deleted = std::move(changes.Deleted);
        for (auto& [id, values] : changes.Inserted) part.Inserted.push_back({id, std::move(values)});
        for (auto& [id, values] : changes.Changed) part.Changed.push_back({id, std::move(values)});
        waiting.push_back({table, std::move(part)});
    }
    const QList<TOp> ops = d->ops;

    // One table file alone is written in one commit of its own: it needs no journal.
    QString journalPath;
    QString folder;
    if (waiting.size() > 1 || !ops.isEmpty()) {
        folder = d->dm ? d->dm->DatabaseFolder()
                       : (!waiting.empty() ? FolderWithSlash(QFileInfo(waiting.front().Part.File).absolutePath())
                                           : GetDatabaseFolder());
        TJournal journal;
        for (const TWaiting& w : waiting) journal.Parts.append(w.Part);
        journal.Ops = ops;
        journalPath = NewJournalName(folder);
        try {
            WriteFileAtomically(journalPath, SaveJournal::Encode(journal, folder),
                                QString::fromUtf8(kJournalNotWritten));
        } catch (...) {
            d->done = true;
            d->Rollback();
            throw;
        }
    }

    // From here on the save stands.
    const auto step = [](int n) {
        if (StepHook) StepHook(n);
    };
    QStringList failures;
    TJournal rest;
    int written = 0;
    step(1);
    for (TWaiting& w : waiting) {
        try {
            if (written > 0) step(1 + written);
            ++written;
            w.Table->InternalDataSet()->SaveToFile();
        } catch (const Exception& e) {
            if (journalPath.isEmpty()) {
                d->done = true;
                d->Rollback();
                throw;
            }
            failures << e.Message();
            rest.Parts.append(w.Part);
        }
    }
    if (written > 0) step(1 + written);
    for (const TOp& op : ops) {
        const QString why = Perform(op);
        if (why.isEmpty()) continue;
        const QString text = op.Kind == TOpKind::Remove ? QString::fromUtf8(kNotRemoved) : op.FailureText;
        failures << QString(text).arg(Native(op.Target)) + QStringLiteral(" (%1)").arg(why);
        rest.Ops.append(PutOff(op));
    }
    step(-1);
    d->ops.clear();
    d->tables.clear();
    d->done = true;
    d->committed = true;
    // Saves made after this are no longer the unit's.
    g_current = nullptr;
    if (journalPath.isEmpty()) return;
    if (failures.isEmpty()) {
        QFile::remove(journalPath);
        return;
    }
    // The journal keeps only what is still to be written.
    try {
        WriteFileAtomically(journalPath, SaveJournal::Encode(rest, folder), QString::fromUtf8(kJournalNotWritten));
    } catch (const Exception&) {
        // The whole journal stays; what it holds of the rest is written again harmlessly.
    }
    throw Exception(QString::fromUtf8(kNotAllWritten).arg(failures.join(QLatin1Char(' '))));
}

bool TSaveUnit::Journaled(const QString& programFolder, const QString& file, qint64 generation) {
    const QString root = FolderWithSlash(programFolder);
    const QString folder = DatabaseFolderOf(root);
    const QString wanted = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    const QStringList names =
        QDir(folder).entryList({QString::fromLatin1(JournalPattern)}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        QFile in(folder + name);
        TJournal journal;
        if (!in.open(QIODevice::ReadOnly) || !SaveJournal::Decode(in.readAll(), folder, root, journal)) continue;
        for (const TPart& part : std::as_const(journal.Parts))
            if (part.File == wanted && part.Generation == generation) return true;
    }
    return false;
}

// ---- Start-up ----

TSaveUnit::TRecovery TSaveUnit::Recover(const QString& programFolder) {
    TRecovery result;
    const QString root = FolderWithSlash(programFolder);
    const QString folder = DatabaseFolderOf(root);

    struct TFound {
        QString Path;
        TJournal Journal;
        bool Keep = false;
        TJournal Rest;
    };
    std::vector<TFound> journals;
    const QStringList names =
        QDir(folder).entryList({QString::fromLatin1(JournalPattern)}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder + name;
        ++result.Journals;
        QFile file(path);
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
        TJournal journal;
        if (!file.isOpen() || file.error() != QFileDevice::NoError) {
            result.Errors << QStringLiteral(
                                 "Journalfilen \"%1\" från en sparning som avbröts kunde inte läsas. Den "
                                 "har lämnats kvar och förs in när programmet startar nästa gång.")
                                 .arg(Native(path));
            continue;
        }
        if (!SaveJournal::Decode(bytes, folder, root, journal)) {
            QString aside = path + QStringLiteral(".damaged");
            for (int n = 2; QFileInfo::exists(aside); ++n) aside = path + QStringLiteral(".damaged%1").arg(n);
            const bool moved = QFile::rename(path, aside);
            result.Errors << QStringLiteral(
                                 "Journalfilen \"%1\" från en sparning som avbröts är skadad och har inte "
                                 "förts in. %2")
                                 .arg(Native(path),
                                      moved ? QStringLiteral("Den finns kvar som \"%1\".").arg(Native(aside))
                                            : QStringLiteral("Den har lämnats kvar."));
            continue;
        }
        journals.push_back({path, std::move(journal), false, {}});
    }
    // Files waiting for a journal that could not be read may be what it names: they stay.
    const bool keepWaiting = journals.size() < size_t(result.Journals);

    // Each table file takes the newest part that was made against its present generation:
    // that part holds every change the file had not got, the older ones only some of them.
    QStringList files;
    for (const TFound& j : journals)
        for (const TPart& part : j.Journal.Parts)
            if (!files.contains(part.File)) files << part.File;
    for (const QString& file : std::as_const(files)) {
        bool settled = false;
        QString failure;
        for (auto j = journals.rbegin(); j != journals.rend() && !settled && failure.isEmpty(); ++j) {
            for (const TPart& part : j->Journal.Parts) {
                if (part.File != file) continue;
                try {
                    std::vector<TRecordValues> insertedValues, changedValues;
                    const auto inserted = RowsOf(part.Inserted, part.Defs, insertedValues);
                    const auto changed = RowsOf(part.Changed, part.Defs, changedValues);
                    if (TableFile::ApplySave(file, part.Defs, part.Generation, part.Deleted, inserted, changed)) {
                        ++result.TablesWritten;
                        settled = true;
                        break;
                    }
                } catch (const Exception& e) {
                    failure = e.Message();
                    break;
                }
            }
        }
        if (failure.isEmpty()) continue;
        // Every journal with a part for this file stays, with that part; the data module
        // takes the parts into the table, newest first, or keeps the table from being written.
        for (auto j = journals.rbegin(); j != journals.rend(); ++j)
            for (const TPart& part : j->Journal.Parts) {
                if (part.File != file) continue;
                j->Keep = true;
                j->Rest.Parts.append(part);
                TPending pending;
                pending.Changes.FileName = part.File;
                pending.Changes.Defs = part.Defs;
                pending.Changes.Generation = part.Generation;
                pending.Changes.Deleted = part.Deleted;
                for (const TRow& row : part.Inserted) pending.Changes.Inserted.emplace_back(row.Id, row.Values);
                for (const TRow& row : part.Changed) pending.Changes.Changed.emplace_back(row.Id, row.Values);
                pending.Failure = failure;
                result.Pending.push_back(std::move(pending));
            }
    }

    for (TFound& j : journals) {
        for (const TOp& op : j.Journal.Ops) {
            // An operation put off before is not done over what a later save put at its
            // target, or where that save removed it.
            if (op.Kept && SaveJournal::MarkOf(op.Target) != op.Mark) {
                if (op.Kind == TOpKind::Place) QFile::remove(op.Staged);
                continue;
            }
            // A waiting file that is gone was put in place before the stop.
            if (op.Kind == TOpKind::Place && !QFileInfo::exists(op.Staged)) continue;
            const QString why = Perform(op);
            if (why.isEmpty()) {
                if (op.Kind == TOpKind::Place) ++result.FilesPlaced;
                continue;
            }
            j.Keep = true;
            j.Rest.Ops.append(PutOff(op));
            result.Errors
                << (op.Kind == TOpKind::Remove
                        ? QStringLiteral("Filen \"%1\" skulle tas bort av en sparning som avbröts men kunde inte "
                                         "tas bort (%2). Den tas bort när programmet startar nästa gång, om ingen "
                                         "senare sparning har lagt en ny fil där.")
                        : QStringLiteral("Filen \"%1\" från en sparning som avbröts kunde inte läggas på plats "
                                         "(%2). Den läggs på plats när programmet startar nästa gång, om ingen "
                                         "senare sparning har ändrat filen."))
                       .arg(Native(op.Target), why);
        }
    }
    QSet<QString> waitingFiles;
    for (const TFound& j : journals) {
        if (!j.Keep) {
            QFile::remove(j.Path);
            continue;
        }
        for (const TOp& op : j.Rest.Ops)
            if (op.Kind == TOpKind::Place) waitingFiles.insert(op.Staged);
        try {
            WriteFileAtomically(j.Path, SaveJournal::Encode(j.Rest, folder), QString::fromUtf8(kJournalNotWritten));
        } catch (const Exception&) {
            // The journal stays as it was: what it holds is made again harmlessly.
            for (const TOp& op : j.Journal.Ops)
                if (op.Kind == TOpKind::Place) waitingFiles.insert(op.Staged);
        }
    }
    if (!journals.empty()) SyncFolder(folder);

    // What killed writes left behind: checked writes never renamed, files that waited for a
    // unit that never committed.
    const QString data = root + QStringLiteral("Data");
    QDirIterator it(data, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || !LeftOverPattern().match(info.fileName()).hasMatch()) continue;
        if (waitingFiles.contains(info.absoluteFilePath())) continue;
        if (keepWaiting && info.fileName().endsWith(QLatin1String(".new"))) continue;
        if (QFile::remove(path)) ++result.Swept;
    }
    return result;
}
