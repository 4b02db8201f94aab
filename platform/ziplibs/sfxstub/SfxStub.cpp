// The self-extractor stub: the program in front of a self-extracting archive. Run, it reads
// its own file, finds the zip data and the settings header in front of it, and unpacks the
// archive into the header's default folder below the current one (asking where, in a small
// window when a display opens or on the terminal, unless the header says to run without
// questions). It unpacks through the same job as the unpacking module, so it refuses the same
// unsafe names. The header's command runs only as its options allow, only for a program inside
// the unpacked folder, and without a shell.
#include <QApplication>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/ziplibs/ZipLibApi.h"
#include "platform/ziplibs/common/ZipCommon.h"
#include "platform/ziplibs/sfxstub/SfxStubDialog.h"
#include "platform/ziplibs/unzlib/UnzJob.h"

using namespace ziplibs;

namespace {

enum TOption : quint16 { AskCommand = 1, AskFiles = 2, HideOverwrite = 4, RunWithoutQuestions = 8, NoSuccessNote = 16 };

struct TRun {
    QString Self;  // this program's file, which holds the archive
    zipcommon::TEndOfCentral End;
    QList<zipcommon::TCentralEntry> Central;
    zipcommon::TSfxSettings Settings;
    QString Caption;
    bool Window = false;  // questions in message boxes
    bool Terminal = false;  // questions on the terminal
    bool Quiet = false;  // no questions at all
    int OverwriteMode = 2;  // 0 always, 1 never, 2 ask; "all"/"none" answers change it
    QStringList Errors;
    int Kept = 0;  // files not overwritten
};

void Say(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void SayError(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

bool Interactive(const TRun& run) { return !run.Quiet && (run.Window || run.Terminal); }

// A line from the terminal; empty at its end.
QString ReadLine() {
    std::string line;
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') line.push_back(char(c));
    return QString::fromLocal8Bit(line.c_str()).trimmed();
}

// Echo off on the terminal while a password is typed, restored afterwards: also when the user
// breaks off (Ctrl-C) or the stub is stopped by a signal while it waits.
class TEchoOff {
public:
    TEchoOff() {
        if (::tcgetattr(STDIN_FILENO, &s_saved) != 0) return;
        termios hidden = s_saved;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        hidden.c_lflag |= ECHONL;  // the Enter still shows
        struct sigaction on {};
        on.sa_handler = OnSignal;
        sigemptyset(&on.sa_mask);
        for (int i = 0; i < kSignals; ++i) ::sigaction(kSignal[i], &on, &s_before[i]);
        s_active = 1;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
        m_on = true;
    }
    ~TEchoOff() {
        if (!m_on) return;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &s_saved);
        s_active = 0;
        for (int i = 0; i < kSignals; ++i) ::sigaction(kSignal[i], &s_before[i], nullptr);
    }
    TEchoOff(const TEchoOff&) = delete;
    TEchoOff& operator=(const TEchoOff&) = delete;

private:
    static constexpr int kSignals = 4;
    static constexpr int kSignal[kSignals] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    // The terminal as it was, then the signal goes on to what handled it before.
    static void OnSignal(int sig) {
        if (s_active) ::tcsetattr(STDIN_FILENO, TCSANOW, &s_saved);
        s_active = 0;
        for (int i = 0; i < kSignals; ++i)
            if (kSignal[i] == sig) ::sigaction(sig, &s_before[i], nullptr);
        ::raise(sig);
    }
    static inline termios s_saved{};
    static inline struct sigaction s_before[kSignals]{};
    static inline volatile sig_atomic_t s_active = 0;
    bool m_on = false;
};

// A yes/no question on the terminal; the first letter counts ("j" yes).
bool AskTerminal(const QString& question) {
    std::fputs((question + QStringLiteral(" (j/n) ")).toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    return ReadLine().startsWith(QLatin1Char('j'), Qt::CaseInsensitive);
}

bool Confirm(const TRun& run, const QString& text, bool okCancel = false) {
    if (run.Window) return sfxui::Confirm(run.Caption, text, okCancel);
    if (run.Terminal) return AskTerminal(text);
    return false;
}

void Tell(const TRun& run, const QString& text, bool error = false) {
    if (run.Window) sfxui::Tell(run.Caption, text, error);
    if (error)
        SayError(text);
    else
        Say(text);
}

// The header's folder as a path here, always below the current folder: "\" is "/", and a drive
// prefix and leading separators are dropped ("C:\Ut", "\Ut" and "/Ut" all are "Ut" here); empty
// means the current folder. A folder that would climb out of it (through "..", or "~" for the
// home folder) gives an empty text.
QString HeaderFolder(QString folder) {
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (folder.size() >= 2 && folder[1] == QLatin1Char(':') && folder[0].isLetter()) folder.remove(0, 2);
    while (folder.startsWith(QLatin1Char('/'))) folder.remove(0, 1);
    const QString clean = QDir::cleanPath(folder);
    if (clean == QLatin1String("..") || clean.startsWith(QLatin1String("../")) || clean == QLatin1String("~") ||
        clean.startsWith(QLatin1String("~/")))
        return QString();
    return QDir::cleanPath(QDir::current().absoluteFilePath(clean));
}

// A folder the user typed or chose: a relative one lies below the current folder, "~/" is the
// home folder.
QString UserFolder(QString folder) {
    if (folder.startsWith(QStringLiteral("~/"))) folder = QDir::homePath() + folder.mid(1);
    return QDir::cleanPath(QDir::current().absoluteFilePath(folder));
}

// Splits a command line into words; double quotes keep blanks inside a word.
QStringList SplitCommand(const QString& line) {
    QStringList words;
    QString word;
    bool quoted = false, inWord = false;
    for (QChar c : line) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inWord = true;
        } else if (c.isSpace() && !quoted) {
            if (inWord) words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words << word;
    return words;
}

// The callback through which the unpacking job asks and reports.
int32_t Callback(CallbackRec* rec) {
    auto* run = static_cast<TRun*>(rec->Component);
    const QString text = QString::fromUtf8(rec->Text);
    switch (rec->Action) {
        case ActMessage:
            if (rec->FirstValue != 0) run->Errors << text;
            break;
        case ActOverwrite: {
            int answer = run->OverwriteMode == 0 ? 1 : 0;
            if (run->OverwriteMode == 2) {
                if (Interactive(*run)) {
                    int choice = 0;
                    if (run->Window) {
                        choice = sfxui::AskOverwrite(run->Caption, text);
                    } else {
                        std::fputs(
                            QStringLiteral(
                                "Filen \"%1\" finns redan. Skriva över? (j/n, a = ja till alla, i = nej till alla) ")
                                .arg(text)
                                .toLocal8Bit()
                                .constData(),
                            stdout);
                        std::fflush(stdout);
                        const QString reply = ReadLine().toLower();
                        choice = reply.startsWith(QLatin1Char('j')) ? 1
                            : reply.startsWith(QLatin1Char('a'))    ? 2
                            : reply.startsWith(QLatin1Char('i'))    ? 3
                                                                    : 0;
                    }
                    if (choice == 2) run->OverwriteMode = 0;
                    if (choice == 3) run->OverwriteMode = 1;
                    answer = choice == 1 || choice == 2 ? 1 : 0;
                }
            }
            if (answer == 0) ++run->Kept;
            rec->SecondValue = answer;
            break;
        }
        case ActPassword: {
            rec->FirstValue = 0;
            rec->SecondValue = 0;
            if (!Interactive(*run)) break;
            bool ok = false;
            QString password;
            if (run->Window) {
                password = sfxui::AskPassword(run->Caption, text, &ok);
            } else {
                const TEchoOff hidden;  // before the question shows
                std::fputs(QStringLiteral("Lösenord för \"%1\": ").arg(text).toLocal8Bit().constData(), stdout);
                std::fflush(stdout);
                password = ReadLine();
                ok = !password.isEmpty();
            }
            if (ok && !password.isEmpty()) {
                const QByteArray b = password.toUtf8().left(MaxPasswordLength);
                std::memcpy(rec->Text, b.constData(), size_t(b.size()));
                rec->Text[b.size()] = '\0';
                rec->FirstValue = 1;
                rec->SecondValue = 1;
            }
            break;
        }
        case ActCRCError:
            rec->FirstValue = 0;  // never keep a damaged file
            break;
        default:
            break;
    }
    return 0;
}

// Runs the header's command after the unpacking: only a program inside the folder, with
// the folder as its working folder and "><" in its words standing for the folder.
void RunCommand(TRun& run, const QString& folder) {
    QString line = run.Settings.CommandLine;
    if (line.trimmed().isEmpty()) return;
    const bool withoutQuestion = (run.Settings.Options & RunWithoutQuestions) && !(run.Settings.Options & AskCommand);
    if (!withoutQuestion && !(Interactive(run) && Confirm(run, QStringLiteral("Köra \"%1\"?").arg(line)))) {
        Say(QStringLiteral("Kommandot kördes inte: %1").arg(line));
        return;
    }
    QStringList words = SplitCommand(line);
    for (QString& w : words) {
        w.replace(QStringLiteral("><"), folder + QLatin1Char('/'));
        w.replace(QLatin1Char('\\'), QLatin1Char('/'));
        w.replace(QStringLiteral("//"), QStringLiteral("/"));
    }
    if (words.isEmpty()) return;
    const QString program = QDir(folder).absoluteFilePath(words.takeFirst());
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QFileInfo target(program);
    const QString canonical = target.canonicalFilePath();
    if (canonical.isEmpty() || !canonical.startsWith(canonicalFolder + QLatin1Char('/')) || !target.isFile() ||
        !target.isExecutable()) {
        Tell(run, QStringLiteral("Kommandot kördes inte: \"%1\" är inget program i den uppackade mappen.").arg(line),
             true);
        return;
    }
    if (!QProcess::startDetached(canonical, words, folder))
        Tell(run, QStringLiteral("Programmet \"%1\" kunde inte startas.").arg(canonical), true);
}

// Reads this program's own file: the archive, and the settings header in front of it. False,
// with the reason told, when there is no archive.
bool ReadArchive(TRun& run) {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    run.Self = n > 0 ? QFile::decodeName(QByteArray(path, int(n))) : QString();
    QFile file(run.Self);
    if (run.Self.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        SayError(QStringLiteral("Filen \"%1\" kunde inte läsas.").arg(run.Self));
        return false;
    }
    run.End = zipcommon::FindEndOfCentral(file);
    const qint64 start = run.End.Found ? zipcommon::ZipDataStart(file, run.End) : -1;
    if (start < 0) {
        SayError(QStringLiteral("Det finns inget arkiv i \"%1\".").arg(run.Self));
        return false;
    }
    const qint64 headAt = qMax<qint64>(0, start - 8 - 65536);
    file.seek(headAt);
    const QByteArray head = file.read(start - headAt);
    zipcommon::TSfxSettings::FromBytes(head, head.size(), run.Settings);
    zipcommon::ReadCentralDirectory(file, run.End, run.Central);
    return true;
}

// Whether a window can be shown. A display variable alone does not say so (a stale DISPLAY
// over ssh): a child process opens the display first, as the toolkit ends a process that
// cannot open it.
bool DisplayOpens(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return false;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // The toolkit's complaint about the display is not this program's: its error output
        // goes nowhere (a read-only descriptor takes every write and keeps nothing).
        const int nowhere = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (nowhere >= 0) ::dup2(nowhere, STDERR_FILENO);
        QGuiApplication probe(argc, argv);
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int Main(TRun& run) {
    const zipcommon::TSfxSettings& s = run.Settings;
    run.Caption = s.Caption.isEmpty() ? QStringLiteral("Självuppackande arkiv") : s.Caption;
    run.OverwriteMode = s.OverwriteMode <= 2 ? s.OverwriteMode : 2;
    if (!run.Window) Say(run.Caption);

    if (!s.Message.isEmpty()) {
        if (s.MessageType == 36 || s.MessageType == 65) {
            if (!run.Quiet && !Interactive(run)) {
                SayError(QStringLiteral("%1\nFrågan kan inte ställas utan fönster eller terminal; inget packades upp.")
                             .arg(s.Message));
                return 1;
            }
            if (!run.Quiet && !Confirm(run, s.Message, s.MessageType == 65)) return 1;
        } else if (!run.Quiet) {
            Tell(run, s.Message);
        }
    }

    QString folder = HeaderFolder(s.DefaultDir);
    if (folder.isEmpty()) {
        Tell(run,
             QStringLiteral("Arkivets mapp \"%1\" ligger utanför den aktuella mappen och används inte; "
                            "inget packades upp.")
                 .arg(s.DefaultDir),
             true);
        return 1;
    }
    int files = 0;
    for (const zipcommon::TCentralEntry& c : run.Central) files += c.RawName.endsWith('/') ? 0 : 1;
    if (Interactive(run)) {
        if (run.Window) {
            TSfxFolderDialog dialog(run.Caption, QDir::toNativeSeparators(folder), files);
            if (dialog.exec() != QDialog::Accepted || dialog.Folder().isEmpty()) return 1;
            folder = UserFolder(dialog.Folder());
        } else {
            std::fputs(QStringLiteral("Packa upp %1 filer till mappen [%2]: ")
                           .arg(files)
                           .arg(folder)
                           .toLocal8Bit()
                           .constData(),
                       stdout);
            std::fflush(stdout);
            const QString answer = ReadLine();
            if (!answer.isEmpty()) folder = UserFolder(answer);
        }
        if ((s.Options & AskFiles) && files > 0) {
            QStringList names;
            for (const zipcommon::TCentralEntry& c : run.Central)
                if (!c.RawName.endsWith('/'))
                    names << zipcommon::DecodeName(c.RawName, c.Flags, c.HostSystem, c.VersionMadeBy);
            if (!Confirm(
                    run,
                    QStringLiteral("Filerna som packas upp:\n%1\n\nPacka upp dem?").arg(names.join(QLatin1Char('\n')))))
                return 1;
        }
    } else {
        // Nobody to ask: where the files go is said before they are written.
        Say(QStringLiteral("Packar upp %1 filer till mappen %2.").arg(files).arg(QDir::toNativeSeparators(folder)));
    }

    // The job of the unpacking module, on our own file.
    const QByteArray archive = run.Self.toUtf8(), base = folder.toUtf8(), none;
    UnzipCommandRec rec;
    std::memset(&rec, 0, sizeof rec);
    rec.Component = &run;
    rec.Version = LibVersion;
    rec.Callback = Callback;
    rec.Password = none.constData();
    rec.Quiet = -1;
    rec.RecreateFolders = -1;
    rec.Overwrite = run.OverwriteMode == 0 ? -1 : 0;
    rec.ZipFileName = archive.constData();
    UnzipFileSpecRec spec;
    std::memset(&spec, 0, sizeof spec);
    rec.FileSpecs = &spec;
    rec.PasswordReqCount = Interactive(run) ? 3 : 0;
    rec.ExtrBaseDir = base.constData();
    rec.CheckValue = RecordCheckValue;
    const int written = unzlib::RunUnzipJob(&rec);

    if (!run.Errors.isEmpty()) {
        Tell(run, QStringLiteral("Alla filer kunde inte packas upp:\n%1").arg(run.Errors.join(QLatin1Char('\n'))),
             true);
        return 1;
    }
    if (!(s.Options & NoSuccessNote)) {
        QString note = QStringLiteral("%1 filer packades upp i %2.").arg(written).arg(QDir::toNativeSeparators(folder));
        if (run.Kept > 0) note += QStringLiteral(" %1 filer som redan fanns lämnades orörda.").arg(run.Kept);
        if (run.Quiet || !run.Window)
            Say(note);
        else
            Tell(run, note);
    }
    RunCommand(run, folder);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    TRun run;
    if (!ReadArchive(run)) return 2;
    run.Quiet = run.Settings.Options & RunWithoutQuestions;
    // Without questions there is nothing to show: no window, and no display is opened.
    run.Terminal = !run.Quiet && ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
    if (!run.Quiet && DisplayOpens(argc, argv)) {
        QApplication app(argc, argv);
        run.Window = true;
        return Main(run);
    }
    QCoreApplication app(argc, argv);
    return Main(run);
}
