// The self-extractor stub of the program folder: archives made through the component run and
// unpack, hostile entries write nothing outside the folder, the overwrite modes, the command
// of the header, and a picture of its folder window.
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include "ZipTestSupport.h"
#include "platform/ziplibs/sfxstub/SfxStubDialog.h"
#include "zip/ZipSFXMaker.h"

using namespace Zip;  // the component's option bits

using namespace ziptest;

namespace {

struct TRunResult {
    int Exit = -1;
    QByteArray Out;
};

// The environment of a run: without a display unless one is named here, and without the
// tests' own platform, so that the stub tries a display as a user's program does.
QProcessEnvironment RunEnvironment(const QString& display = QString(), const QString& wayland = QString()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
    if (!wayland.isEmpty()) env.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland);
    return env;
}

// A display that no server serves: no socket and no lock file of a running X server.
QString DeadDisplay() {
    for (int n = 99; n < 200; ++n)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
    return QString();
}

// Runs a self-extracting archive as a user without a terminal would (and without a display
// unless one is named).
TRunResult RunSfx(const QString& exe, const QString& cwd, const QProcessEnvironment& env = RunEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(exe, {});
    TRunResult r;
    if (!p.waitForFinished(60000)) return r;
    r.Exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = p.readAll();
    return r;
}

// A self-extracting archive run on a pseudo-terminal, as a user at a terminal runs it: what it
// writes is read as it comes, keys are typed, and the terminal's settings can be looked at
// while it waits and after it ends.
class TTerminalRun {
public:
    TTerminalRun(const QString& exe, const QString& cwd, const QProcessEnvironment& env) {
        if (::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0) return;
        // Everything the child needs is made before the fork.
        const QByteArray program = QFile::encodeName(exe), folder = QFile::encodeName(cwd);
        std::vector<QByteArray> vars;
        for (const QString& v : env.toStringList()) vars.push_back(v.toLocal8Bit());
        std::vector<char*> envp;
        for (QByteArray& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(program.constData()), nullptr};
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setsid();
            ::ioctl(m_slave, TIOCSCTTY, 0);
            for (int fd = 0; fd < 3; ++fd) ::dup2(m_slave, fd);
            ::close(m_master);
            ::close(m_slave);
            if (::chdir(folder.constData()) == 0) ::execve(program.constData(), argv, envp.data());
            ::_exit(127);
        }
    }
    ~TTerminalRun() {
        if (m_pid > 0 && !m_done) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0) ::close(m_master);
        if (m_slave >= 0) ::close(m_slave);
    }
    bool Started() const { return m_pid > 0; }
    // Reads until the text has come (at most a minute).
    bool WaitFor(const QByteArray& text) {
        QElapsedTimer wait;
        wait.start();
        while (!m_out.contains(text) && wait.elapsed() < 60000)
            if (!ReadSome(100) && m_done) break;
        return m_out.contains(text);
    }
    void Type(const QByteArray& keys) { QCOMPARE(::write(m_master, keys.constData(), size_t(keys.size())), keys.size()); }
    bool Echoes() const {
        termios t{};
        ::tcgetattr(m_slave, &t);
        return t.c_lflag & ECHO;
    }
    // Waits for the end (at most a minute) and reads what was still to come: the wait status.
    int Finish() {
        QElapsedTimer wait;
        wait.start();
        while (!m_done && wait.elapsed() < 60000) ReadSome(100);
        while (ReadSome(0)) {}
        return m_status;
    }
    QByteArray Out() const { return m_out; }

private:
    // Reads what is there within timeoutMs; notes the child's end. True when anything came.
    bool ReadSome(int timeoutMs) {
        if (!m_done && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_done = true;
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) return false;
        char buffer[4096];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0) return false;
        m_out.append(buffer, n);
        return true;
    }
    int m_master = -1, m_slave = -1;
    pid_t m_pid = -1;
    bool m_done = false;
    int m_status = -1;
    QByteArray m_out;
};

// Files of an article, packed through the component into a self-extracting archive.
struct TSfx {
    QTemporaryDir Tmp;
    QMap<QString, QByteArray> Files;
    std::unique_ptr<TZipArchiver> Zip = MakeArchiver();
    TZipSFXMaker Maker;
    QString Exe;

    TSfx() {
        Files.insert("main.htm", Text(300));
        Files.insert("bilder/kantarell.gif", Pattern(30000, 4));
        Files.insert("läsmig.txt", "Läs mig först.\n");
        for (auto it = Files.cbegin(); it != Files.cend(); ++it)
            testsupport::WriteBytes(Tmp.path() + "/src/" + it.key(), it.value());
        Zip->SFXMaker = &Maker;
        Zip->SFXOptions = {};
        Exe = Tmp.path() + "/artikel.exe";
    }
    // Makes the executable through Add, as a user of the component would.
    bool Make(AddOpts more = {}) {
        Zip->SetZipFileName(Exe);
        Zip->SetRootDir(Tmp.path() + "/src");
        Zip->SetAddOptions(AddDirNames | AddRecurseDirs | more);
        Zip->SetFSpecArgs({"*.*"});
        return Zip->Add() == 0 && Zip->GetCount() == Files.size();
    }
    QString Cwd() const {
        QDir().mkpath(Tmp.path() + "/kör");
        return Tmp.path() + "/kör";
    }
};

}  // namespace

class TestSfxStub : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFileInfo(testsupport::ProgramDir() + "/ZSTUBus.BIN").isExecutable(),
                 "Stubben ZSTUBus.BIN saknas i programmappen.");
    }

    void runsAndUnpacksIntoTheDefaultFolder() {
        ZIPTEST_REQUIRE_TOOL("unzip");
        TSfx s;
        s.Zip->SFXDefaultDir = QStringLiteral("Svamp\\Artikel");
        s.Zip->SFXCaption = QStringLiteral("Kantareller");
        QVERIFY(s.Make());
        QVERIFY(QFileInfo(s.Exe).isExecutable());
        QCOMPARE(Run(QStringLiteral("unzip"), {"-tq", s.Exe}).Exit, 0);
        const TRunResult r = RunSfx(s.Exe, s.Cwd());
        QVERIFY2(r.Exit == 0, r.Out.constData());
        QVERIFY(r.Out.contains("Kantareller"));
        const QString out = s.Cwd() + "/Svamp/Artikel";
        for (auto it = s.Files.cbegin(); it != s.Files.cend(); ++it)
            QCOMPARE(testsupport::ReadBytes(out + "/" + it.key()), it.value());
        QCOMPARE(Tree(s.Cwd()),
                 QStringList({"Svamp", "Svamp/Artikel", "Svamp/Artikel/bilder", "Svamp/Artikel/bilder/kantarell.gif",
                              "Svamp/Artikel/läsmig.txt", "Svamp/Artikel/main.htm"}));
    }

    // The header's folder lands below the current folder in every form; one that climbs out
    // of it is refused before anything is written. Nobody can be asked here, so the folder is
    // told before the files are written.
    void headerFolderLandsBelowTheCurrentFolder_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("lands");  // below the current folder; empty: refused
        QTest::newRow("relative") << "Ut" << "Ut";
        QTest::newRow("drive prefix") << "C:\\Ut" << "Ut";
        QTest::newRow("drive and program folder") << "C:\\Program Files\\Svamp" << "Program Files/Svamp";
        QTest::newRow("leading backslash") << "\\Ut" << "Ut";
        QTest::newRow("absolute") << "/abs/Ut" << "abs/Ut";
        QTest::newRow("none") << "" << ".";
        QTest::newRow("parent") << "../Ut" << "";
        QTest::newRow("parent behind a folder") << "Ut\\..\\..\\Ut" << "";
        QTest::newRow("home folder") << "~/Ut" << "";
    }
    void headerFolderLandsBelowTheCurrentFolder() {
        QFETCH(QString, folder);
        QFETCH(QString, lands);
        TSfx s;
        s.Zip->SFXDefaultDir = folder;
        QVERIFY(s.Make());
        const TRunResult r = RunSfx(s.Exe, s.Cwd());
        if (lands.isEmpty()) {
            QVERIFY2(r.Exit == 1, r.Out.constData());
            QVERIFY2(r.Out.contains("utanför den aktuella mappen"), r.Out.constData());
            QCOMPARE(Tree(s.Cwd()), QStringList());
        } else {
            QVERIFY2(r.Exit == 0, r.Out.constData());
            const QString out = QDir::cleanPath(s.Cwd() + "/" + lands);
            for (auto it = s.Files.cbegin(); it != s.Files.cend(); ++it)
                QCOMPARE(testsupport::ReadBytes(out + "/" + it.key()), it.value());
            QVERIFY2(r.Out.contains(("till mappen " + out + ".").toUtf8()), r.Out.constData());
        }
        QCOMPARE(QDir(s.Tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"artikel.exe", "kör", "src"}));
    }

    // A password typed on the terminal is not shown, and the terminal echoes again afterwards,
    // also when the user breaks off with Ctrl-C.
    void terminalPasswordIsNotEchoed_data() {
        QTest::addColumn<bool>("breakOff");
        QTest::newRow("typed") << false;
        QTest::newRow("broken off") << true;
    }
    void terminalPasswordIsNotEchoed() {
        QFETCH(bool, breakOff);
        TSfx s;
        s.Zip->SFXDefaultDir = QStringLiteral("ut");
        s.Zip->SetPassword(QStringLiteral("hemligt"));
        QVERIFY(s.Make(AddEncrypt));
        TTerminalRun t(s.Exe, s.Cwd(), RunEnvironment());
        QVERIFY(t.Started());
        QVERIFY(t.Echoes());
        QVERIFY2(t.WaitFor("till mappen ["), t.Out().constData());
        t.Type("\n");
        QVERIFY2(t.WaitFor("senord f"), t.Out().constData());
        QVERIFY(!t.Echoes());
        t.Type(breakOff ? "\x03" : "hemligt\n");
        const int status = t.Finish();
        if (breakOff) {
            QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT, t.Out().constData());
        } else {
            QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, t.Out().constData());
            for (auto it = s.Files.cbegin(); it != s.Files.cend(); ++it)
                QCOMPARE(testsupport::ReadBytes(s.Cwd() + "/ut/" + it.key()), it.value());
        }
        QVERIFY2(!t.Out().contains("hemligt"), t.Out().constData());
        QVERIFY(t.Echoes());
    }

    // A display variable with no display behind it (a stale DISPLAY over ssh): the questions
    // come on the terminal as without a display, and without questions no display is needed.
    void deadDisplay_data() {
        QTest::addColumn<bool>("x11");
        QTest::addColumn<bool>("questions");
        QTest::newRow("X11, questions on the terminal") << true << true;
        QTest::newRow("Wayland, questions on the terminal") << false << true;
        QTest::newRow("X11, without questions") << true << false;
    }
    void deadDisplay() {
        QFETCH(bool, x11);
        QFETCH(bool, questions);
        const QString display = DeadDisplay();
        QVERIFY(!display.isEmpty());
        const QProcessEnvironment env = x11 ? RunEnvironment(display) : RunEnvironment({}, "ingen-wayland-här-0");
        TSfx s;
        s.Zip->SFXDefaultDir = QStringLiteral("ut");
        if (!questions) s.Zip->SFXOptions = SFXAutoRun;
        QVERIFY(s.Make());
        if (questions) {
            TTerminalRun t(s.Exe, s.Cwd(), env);
            QVERIFY(t.Started());
            QVERIFY2(t.WaitFor("till mappen ["), t.Out().constData());
            t.Type("\n");
            const int status = t.Finish();
            QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, t.Out().constData());
        } else {
            const TRunResult r = RunSfx(s.Exe, s.Cwd(), env);
            QVERIFY2(r.Exit == 0, r.Out.constData());
        }
        for (auto it = s.Files.cbegin(); it != s.Files.cend(); ++it)
            QCOMPARE(testsupport::ReadBytes(s.Cwd() + "/ut/" + it.key()), it.value());
    }

    // Entries that would leave the folder are refused; the good one is unpacked.
    void hostileEntriesStayInside_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("parent folder") << "parent";
        QTest::newRow("absolute path") << "absolute";
        QTest::newRow("symlink out") << "symlink";
    }
    void hostileEntriesStayInside() {
        QFETCH(QString, kind);
        ZIPTEST_REQUIRE_TOOL("python3");
        TSfx s;
        const QString archive = s.Tmp.path() + "/ond.zip";
        const QString outside = s.Tmp.path() + "/utanför";
        const char* script = R"(
import zipfile, sys
kind, out, outside = sys.argv[1], sys.argv[2], sys.argv[3]
with zipfile.ZipFile(out, 'w') as z:
    z.writestr('bra.txt', 'bra')
    if kind == 'parent':
        z.writestr('../x.txt', 'ond')
        z.writestr('a/../../y.txt', 'ond')
    elif kind == 'absolute':
        z.writestr(outside + '/abs.txt', 'ond')
    else:
        i = zipfile.ZipInfo('länk')
        i.create_system = 3
        i.external_attr = (0o120777 << 16)
        z.writestr(i, outside)
        z.writestr('länk/z.txt', 'ond')
)";
        QCOMPARE(Run(QStringLiteral("python3"), {"-c", script, kind, archive, outside}).Exit, 0);
        s.Zip->SetZipFileName(archive);
        s.Zip->SFXDefaultDir = QStringLiteral("ut");
        QCOMPARE(s.Maker.ConvertToSFX(s.Zip.get()), 0);
        const QString exe = s.Tmp.path() + "/ond.exe";
        QVERIFY(QFileInfo(exe).isExecutable());
        const TRunResult r = RunSfx(exe, s.Cwd());
        QVERIFY2(r.Exit == 1, r.Out.constData());
        // A link is told as a link, other names as not allowed.
        QVERIFY2(r.Out.contains(kind == "symlink" ? "Symbolisk länk i arkivet" : "Otillåtet namn"), r.Out.constData());
        QCOMPARE(testsupport::ReadBytes(s.Cwd() + "/ut/bra.txt"), QByteArray("bra"));
        QVERIFY(!QFileInfo::exists(outside));
        // A later entry below the refused link lands in a real folder inside.
        const QStringList inside = kind == "symlink" ? QStringList({"ut", "ut/bra.txt", "ut/länk", "ut/länk/z.txt"})
                                                     : QStringList({"ut", "ut/bra.txt"});
        QCOMPARE(Tree(s.Cwd()), inside);
        QVERIFY(!QFileInfo(s.Cwd() + "/ut/länk").isSymLink());
        QCOMPARE(QDir(s.Tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({"kör", "ond.exe", "src"}));
    }

    // A folder that already holds the file: always replaces it, never keeps it, and asking
    // keeps it when nobody can be asked.
    void overwriteModes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("always") << int(OvrOpts::OvrAlways) << true;
        QTest::newRow("never") << int(OvrOpts::OvrNever) << false;
        QTest::newRow("ask, nobody to ask") << int(OvrOpts::OvrConfirm) << false;
    }
    void overwriteModes() {
        QFETCH(int, mode);
        QFETCH(bool, replaced);
        TSfx s;
        s.Zip->SFXDefaultDir = QStringLiteral("ut");
        s.Zip->SFXOverWriteMode = OvrOpts(mode);
        QVERIFY(s.Make());
        testsupport::WriteBytes(s.Cwd() + "/ut/main.htm", "min egen");
        const TRunResult r = RunSfx(s.Exe, s.Cwd());
        QVERIFY2(r.Exit == 0, r.Out.constData());
        QCOMPARE(testsupport::ReadBytes(s.Cwd() + "/ut/main.htm"),
                 replaced ? s.Files["main.htm"] : QByteArray("min egen"));
        QCOMPARE(testsupport::ReadBytes(s.Cwd() + "/ut/läsmig.txt"), s.Files["läsmig.txt"]);
        QCOMPARE(QDir(s.Cwd() + "/ut").entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // The command of the header: run without a shell for a program in the folder when the
    // header says to run without questions; refused for anything else.
    void command_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("options");
        QTest::addColumn<bool>("runs");
        QTest::newRow("program in the folder") << "><\\kör.sh klar" << int(SFXAutoRun) << true;
        QTest::newRow("without leave to run") << "><\\kör.sh klar" << 0 << false;
        QTest::newRow("program outside") << "/bin/sh -c \"touch klar\"" << int(SFXAutoRun) << false;
        QTest::newRow("out through the parent") << "../kör.sh klar" << int(SFXAutoRun) << false;
        QTest::newRow("not a program") << "läsmig.txt" << int(SFXAutoRun) << false;
    }
    void command() {
        QFETCH(QString, command);
        QFETCH(int, options);
        QFETCH(bool, runs);
        TSfx s;
        testsupport::WriteBytes(s.Tmp.path() + "/src/kör.sh", "#!/bin/sh\necho ja > \"$1\"\n");
        QFile::setPermissions(s.Tmp.path() + "/src/kör.sh",
                              QFile::permissions(s.Tmp.path() + "/src/kör.sh") | QFile::ExeOwner);
        testsupport::WriteBytes(s.Cwd() + "/kör.sh", "#!/bin/sh\necho ja > \"$1\"\n");
        QFile::setPermissions(s.Cwd() + "/kör.sh", QFile::permissions(s.Cwd() + "/kör.sh") | QFile::ExeOwner);
        s.Files.insert("kör.sh", {});
        s.Zip->SFXDefaultDir = QStringLiteral("ut");
        s.Zip->SFXCommandLine = command;
        s.Zip->SFXOptions = SFXOpts::fromInt(options);
        QVERIFY(s.Make());
        const TRunResult r = RunSfx(s.Exe, s.Cwd());
        QVERIFY2(r.Exit == 0, r.Out.constData());
        const QString marker = s.Cwd() + "/ut/klar";
        QElapsedTimer wait;
        wait.start();
        while (runs && !QFileInfo::exists(marker) && wait.elapsed() < 10000) QTest::qWait(50);
        QCOMPARE(QFileInfo::exists(marker), runs);
        if (!runs) {
            QVERIFY2(r.Out.contains("Kommandot kördes inte"), r.Out.constData());
            QVERIFY(!QFileInfo::exists(s.Cwd() + "/klar"));
        }
    }

    // Enter after typing a folder unpacks there: "Packa upp" is the default button, and the
    // folder browser opens only when its own button is clicked.
    void enterUnpacksIntoTheTypedFolder() {
        TSfxFolderDialog dialog(QStringLiteral("Kantareller"), QStringLiteral("/home/användare/Svamp"), 3);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* edit = dialog.findChild<QLineEdit*>();
        QVERIFY(edit);
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QStringLiteral("Svamp/Ut"));
        // Should Enter open the folder browser, it is closed again so that the test goes on.
        bool browserOpened = false;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != &dialog && w->isVisible() && qobject_cast<QDialog*>(w)) {
                    browserOpened = true;
                    static_cast<QDialog*>(w)->reject();
                }
        });
        closer.start(20);
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(!browserOpened);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.Folder(), QStringLiteral("Svamp/Ut"));
    }

    // What a user with a display sees first.
    void folderWindowPicture() {
        TSfxFolderDialog dialog(QStringLiteral("Kantareller och trattkantareller"),
                                QStringLiteral("/home/användare/Svampartiklar"), 3);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QString folder = qEnvironmentVariable("MYKO_BUILD_DIR") + "/artefacts";
        QDir().mkpath(folder);
        QVERIFY(dialog.grab().save(folder + "/sfx_folder_dialog.png"));
        QVERIFY(dialog.sizeHint().width() <= dialog.width());
    }
};

QTEST_MAIN(TestSfxStub)
#include "tst_sfxstub.moc"
