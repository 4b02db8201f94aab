// Start-up as the user meets it, measured from exec: this program is started again as a child
// process that runs the program block on a program folder holding the database of a well-used
// installation and one user without a password, shows the main window and says so when the
// window is mapped, painted and the paint handed to the window system; the time runs from the
// start of the child to that line. Beside it, in turn, a minimal Qt Widgets program
// (bench/startup_minimal.cpp: an application and one window shown) started and timed the same
// way, to the same point. Goal: the program's work at most 200 ms beyond the minimal program on
// a real X server. The work is the start with the status texts' minimum times skipped (the
// clock's switch that the tests use); the start as the user meets it, those waits kept, is
// printed too. Each child also gives the processor time it used from exec to that paint.
//
// Where it runs: on a real X server when one is there: the one DISPLAY names, else an Xvfb
// that this benchmark starts and stops (./dev bench installs it); without either it says that
// the display figure was not taken. Then once more on Qt's offscreen platform, where nothing
// connects to a display, which is said beside that figure.
//
// Before, only the offscreen platform was measured, and the minimal program was stopped at its
// paint while the program was stopped after it.
#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/unitDM.h"
#include "shell/unitStartup.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "BenchProgram.h"
#include "BenchSupport.h"
#include "BenchTables.h"

namespace {

constexpr double kGoalMs = 200;
const char* const kPainted = "painted";

// A program folder with the shipped files, the database and one user without a password.
bool PrepareProgramFolder(const QString& path) {
    if (!benchprogram::CopyShippedFiles(path)) return false;
    benchtables::GenerateDatabase(path);
    return benchprogram::AddUserWithoutPassword(path);
}

// The child: the program's own start, to the main window mapped and painted.
int Child(int argc, char** argv, const QString& folder, bool skipWaits) {
    TApplication app(argc, argv);
    benchprogram::PrepareApplication();
    Clock::SetSkipWaits(skipWaits);
    benchprogram::TRunningProgram program(folder, QSize());
    if (!program.Block->MainForm()) return 2;
    if (!program.Ok) return 3;
    std::printf("%s %.1f\n", kPainted, benchsupport::ProcessorMs());
    std::fflush(stdout);
    return 0;
}

// Starts a program and waits for its line at the painted window: the time from the start and
// the processor time the child gives; -1 when the line did not come.
benchsupport::TSample TimeToPaint(const QString& program, const QStringList& arguments,
                                  const QProcessEnvironment& environment) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setProcessEnvironment(environment);
    const auto start = benchsupport::Clock::now();
    child.start(program, arguments);
    if (!child.waitForStarted(30000)) return -1;
    QByteArray out;
    while (!out.contains('\n')) {
        if (!child.waitForReadyRead(60000)) break;
        out += child.readAllStandardOutput();
    }
    const double ms = benchsupport::MsSince(start);
    child.waitForFinished(60000);
    const QList<QByteArray> words = out.trimmed().split(' ');
    if (words.size() != 2 || words[0] != kPainted) return -1;
    return {ms, words[1].toDouble()};
}

int StatusTextsMs() {
    int sum = 0;
    for (const char* text :
         {TProgramBlock::InitDatabaseText, TProgramBlock::InitUserInterfaceText, TProgramBlock::SpeciesListText,
          TProgramBlock::ContactListText, TProgramBlock::PlacesPerFungiText, TProgramBlock::UserSettingsText,
          TProgramBlock::SpeciesSelectionText})
        sum += QString::fromUtf8(text).section(QLatin1Char(','), 0, 0).toInt();
    return sum;
}

// An Xvfb of this benchmark's own, on a display number it picks itself; stopped when dropped.
class TOwnXServer {
public:
    TOwnXServer() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) return;
        m_server.setProgram(xvfb);
        // -displayfd: the server picks a free display and writes its number to its output.
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start();
        if (!m_server.waitForStarted(10000)) return;
        QByteArray out;
        while (!out.contains('\n') && m_server.waitForReadyRead(10000)) out += m_server.readAllStandardOutput();
        bool ok = false;
        const int number = out.trimmed().toInt(&ok);
        if (ok) m_display = QStringLiteral(":%1").arg(number);
    }
    ~TOwnXServer() {
        if (m_server.state() == QProcess::NotRunning) return;
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    TOwnXServer(const TOwnXServer&) = delete;
    TOwnXServer& operator=(const TOwnXServer&) = delete;
    // ":N", empty when none could be started.
    QString Display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

struct TSides {
    QString self, minimal, folder;
    QProcessEnvironment environment;
    bool failed = false;

    benchsupport::TSample Program(bool skipWaits) {
        QStringList arguments{QStringLiteral("--child"), folder};
        if (skipWaits) arguments << QStringLiteral("--skip-waits");
        return Checked(TimeToPaint(self, arguments, environment));
    }
    benchsupport::TSample Minimal() { return Checked(TimeToPaint(minimal, {}, environment)); }
    benchsupport::TSample Checked(benchsupport::TSample sample) {
        if (sample.Value < 0) failed = true;
        return sample;
    }
};

// Both comparisons on one platform: the work against the minimal program (with the goal where
// judged is true), and the start as the user meets it against the minimal program.
bool Compare(TSides& sides, const std::string& where, bool judged) {
    const std::string species = benchsupport::Count(benchtables::kSpecies);
    benchsupport::TInTurn work("start-up to the main window painted, " + where + ", status waits skipped",
                               "program (" + species + " species)", "minimal Qt Widgets program",
                               judged ? benchsupport::TGoal::BeyondAtMost(kGoalMs) : benchsupport::TGoal::None());
    work.WarmUp([&] { return sides.Program(true); }, [&] { return sides.Minimal(); });
    for (int i = 0; i < benchsupport::kPairs; ++i)
        work.Pair([&] { return sides.Program(true); }, [&] { return sides.Minimal(); });
    benchsupport::TInTurn user("start-up as the user meets it, " + where + ", status texts kept at least " +
                                   std::to_string(StatusTextsMs()) + " ms in all",
                               "program", "minimal Qt Widgets program", benchsupport::TGoal::None());
    for (int i = 0; i < benchsupport::kMinPairs; ++i)
        user.Pair([&] { return sides.Program(false); }, [&] { return sides.Minimal(); });
    if (sides.failed) {
        std::fprintf(stderr, "a start did not reach its painted window (%s)\n", where.c_str());
        return false;
    }
    work.Print();
    user.Print();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return Child(argc, argv, QString::fromLocal8Bit(argv[2]),
                     argc >= 4 && std::strcmp(argv[3], "--skip-waits") == 0);

    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    TSides sides;
    sides.folder = dir.path() + QStringLiteral("/");
    if (!PrepareProgramFolder(sides.folder)) {
        std::fprintf(stderr, "the program folder could not be prepared\n");
        return 1;
    }
    sides.self = QCoreApplication::applicationFilePath();
    sides.minimal = QCoreApplication::applicationDirPath() + QStringLiteral("/startup_minimal");
    std::printf(
        "Start-up from exec to the main window painted: %d species, %d pictures, %d text rows, %d finds, %d places\n",
        benchtables::kSpecies, benchtables::kPictures, benchtables::kTextRows, benchtables::kFinds,
        benchtables::kPlaces);
    bool ok = true;

    // On a display.
    std::unique_ptr<TOwnXServer> ownServer;
    QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) {
        ownServer = std::make_unique<TOwnXServer>();
        display = ownServer->Display();
    }
    if (display.isEmpty()) {
        std::printf(
            "\nThe display figure was not taken: DISPLAY is not set and no Xvfb could be started (the package "
            "xvfb; ./dev bench installs it).\n");
        std::printf(
            "| bench_startup | start-up on a real X server | not taken: no X server | | | ≤ %.0f ms beyond "
            "the minimal program: not judged | |\n",
            kGoalMs);
    } else {
        sides.environment = QProcessEnvironment::systemEnvironment();
        sides.environment.insert(QStringLiteral("DISPLAY"), display);
        sides.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // A session's runtime folder, which Qt looks for on a display, for those started without one.
        if (!sides.environment.contains(QStringLiteral("XDG_RUNTIME_DIR")))
            sides.environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        const std::string where = ownServer ? "X server (an Xvfb of its own, " + display.toStdString() + ")"
                                            : "X server (DISPLAY " + display.toStdString() + ")";
        ok = Compare(sides, where, true) && ok;
    }
    ownServer.reset();

    // Offscreen.
    sides.environment = QProcessEnvironment::systemEnvironment();
    sides.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    sides.environment.remove(QStringLiteral("DISPLAY"));
    sides.failed = false;
    ok = Compare(sides, "offscreen platform (no display: nothing is mapped)", false) && ok;
    return ok ? 0 : 1;
}
