// Packing and unpacking folders through the zip component against Debian's zip and unzip on
// the same files. Both sides run as whole processes, the component through its small
// command-line driver (zipdriver, which links the component without a window system), so each
// pays one start. The sides run in turn under the benchmarks' shared rule (bench/BenchSupport.h):
// pairs, the order swapped every other pair, the median of the pairs' ratios with its range, the
// machine's load and the goal, "met" or "not met".
//
// Cases: an article folder (a 60 kB page, six pages, eight pictures) and 100 MB (half text, half
// incompressible, in files of 5 MB) packed at level 9 against zip -9, as the main window packs;
// 100,000 files of 10 to 200 bytes packed at level 6 against zip -6, the same level; each
// unpacked against unzip, into a folder on disk and into one in RAM (/dev/shm): on disk the
// making of the files swamps what the two unpackers do differently. Goals, each on the median of
// the pairs' ratios: the article packed at most in the time of zip -9, the 100,000 files packed
// at most in the time of zip -6, the 100 MB and the 100,000 files unpacked at most in the time of
// unzip.
//
// Earlier versions summed each side's times over the runs with the driver always first, and
// packed the small files at level 9 against zip -9; the in-process time of the component is no
// longer printed, as only whole processes compare like with like.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchSupport.h"

namespace {

QByteArray Noise(qsizetype size, quint32 seed) {
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 7;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x);
    }
    return b;
}

QByteArray Html(qsizetype size, int seed) {
    QByteArray b;
    b.reserve(size + 200);
    int i = seed;
    while (b.size() < size) {
        b += "<p class=\"art\">Kantarell nr " + QByteArray::number(i) +
            " växer i mossig barrskog från juli till oktober; hatten är " + QByteArray::number(i % 97) + " mm.</p>\n";
        ++i;
    }
    b.truncate(size);
    return b;
}

// Every file of the run lies in one folder, "bench_zip-<pid>-XXXXXX" in $TMPDIR, and what is
// unpacked into RAM in one of the same name in /dev/shm. They are removed when the run ends:
// normally, on a failed write of the test files, and when the run is stopped by a signal (the
// handler starts "rm -rf", which is safe in a signal handler, and then dies of the signal as it
// would have). A run that could do nothing (killed with SIGKILL) leaves its folders behind; the
// next run removes such folders whose process is gone.
std::unique_ptr<QTemporaryDir> g_root, g_ramRoot;
char g_rootPath[4096] = "";
char g_ramRootPath[4096] = "";

void RemoveRoot() {
    g_root.reset();
    g_ramRoot.reset();
    g_rootPath[0] = '\0';
    g_ramRootPath[0] = '\0';
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "bench_zip: %s\n", what);
    RemoveRoot();
    std::exit(1);
}

extern "C" void OnStopSignal(int sig) {
    for (char* path : {g_rootPath, g_ramRootPath}) {
        if (path[0] == '\0') continue;
        const pid_t child = ::fork();
        if (child == 0) {
            char rm[] = "rm", rf[] = "-rf";
            char* argv[] = {rm, rf, path, nullptr};
            ::execv("/bin/rm", argv);
            ::_exit(127);
        }
        if (child > 0)
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Folders of earlier runs in parent whose process no longer exists.
void RemoveStaleRoots(const QString& parent) {
    const QByteArray tmp = QFile::encodeName(parent);
    DIR* d = ::opendir(tmp.constData());
    if (!d) return;
    const QByteArray prefix = "bench_zip-";
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (!name.startsWith(prefix)) continue;
        const QList<QByteArray> parts = name.mid(prefix.size()).split('-');
        bool ok = false;
        const long pid = parts.size() == 2 && parts[1].size() == 6 ? parts[0].toLong(&ok) : 0;
        if (!ok || pid <= 0 || pid == long(::getpid())) continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        const QString path = parent + "/" + QFile::decodeName(name);
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        QDir(path).removeRecursively();
    }
    ::closedir(d);
}

// The folder in RAM: /dev/shm where it is a RAM file system; else none.
QString RamParent() {
    struct statfs fs;
    constexpr long kTmpfs = 0x01021994;
    if (::statfs("/dev/shm", &fs) == 0 && long(fs.f_type) == kTmpfs && ::access("/dev/shm", W_OK) == 0)
        return QStringLiteral("/dev/shm");
    return QString();
}

void MakeRoot() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(sig, OnStopSignal);
    RemoveStaleRoots(QDir::tempPath());
    g_root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QString("/bench_zip-%1-XXXXXX").arg(::getpid()));
    const QByteArray path = QFile::encodeName(g_root->path());
    if (!g_root->isValid() || size_t(path.size()) >= sizeof g_rootPath) Fail("no temporary folder");
    std::memcpy(g_rootPath, path.constData(), size_t(path.size()) + 1);
    const QString ram = RamParent();
    if (ram.isEmpty()) return;
    RemoveStaleRoots(ram);
    g_ramRoot = std::make_unique<QTemporaryDir>(ram + QString("/bench_zip-%1-XXXXXX").arg(::getpid()));
    const QByteArray ramPath = QFile::encodeName(g_ramRoot->path());
    if (!g_ramRoot->isValid() || size_t(ramPath.size()) >= sizeof g_ramRootPath) {
        g_ramRoot.reset();
        return;
    }
    std::memcpy(g_ramRootPath, ramPath.constData(), size_t(ramPath.size()) + 1);
}

void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) Fail("a test file could not be written");
}

struct TFolder {
    QString Base;  // the case's own folder below the run's
    QString Dir;  // what is packed
};

std::vector<std::unique_ptr<TFolder>> g_folders;

TFolder* NewFolder(const QString& name) {
    g_folders.push_back(std::make_unique<TFolder>());
    TFolder* t = g_folders.back().get();
    t->Base = g_root->path() + "/" + name + "-fall";
    t->Dir = t->Base + "/" + name;
    if (!QDir().mkpath(t->Dir)) Fail("no folder for a case");
    return t;
}

// An article: a main page, a few pages and pictures.
TFolder* Article() {
    static TFolder* f = [] {
        TFolder* t = NewFolder("artikel");
        Write(t->Dir + "/main.htm", Html(60 * 1024, 1));
        for (int i = 0; i < 6; ++i) Write(t->Dir + QString("/sidor/sida%1.htm").arg(i), Html(15 * 1024, i));
        for (int i = 0; i < 8; ++i) Write(t->Dir + QString("/bilder/bild%1.jpg").arg(i), Noise(40 * 1024, i));
        return t;
    }();
    return f;
}

// About 100 MB: half text, half incompressible, in files of 5 MB.
TFolder* Large() {
    static TFolder* f = [] {
        TFolder* t = NewFolder("stor");
        for (int i = 0; i < 10; ++i) Write(t->Dir + QString("/text%1.htm").arg(i), Html(5 * 1024 * 1024, i));
        for (int i = 0; i < 10; ++i) Write(t->Dir + QString("/data%1.bin").arg(i), Noise(5 * 1024 * 1024, i));
        return t;
    }();
    return f;
}

// 100,000 files of 10 to 200 bytes in 100 folders.
TFolder* Small() {
    static TFolder* f = [] {
        TFolder* t = NewFolder("sma");
        quint32 x = 12345;
        for (int d = 0; d < 100; ++d) {
            const QString dir = t->Dir + QString("/mapp%1").arg(d);
            QDir().mkpath(dir);
            for (int i = 0; i < 1000; ++i) {
                x = x * 1103515245u + 12345u;
                const int size = 10 + int((x >> 16) % 191);
                QFile file(dir + QString("/f%1.txt").arg(i));
                const QByteArray b = Html(size, d * 1000 + i);
                if (!file.open(QIODevice::WriteOnly) || file.write(b) != b.size())
                    Fail("a test file could not be written");
            }
        }
        return t;
    }();
    return f;
}

bool Tool(const QString& tool, const QStringList& args, const QString& cwd) {
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.start(QStandardPaths::findExecutable(tool), args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The component as a whole process: the small driver beside this program (zipdriver.cpp),
// which links only the component and what it needs.
bool Self(const QStringList& args) {
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + "/zipdriver", args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

using benchsupport::TGoal;
using benchsupport::TInTurn;
const char* const kComponent = "component (zipdriver)";

TInTurn g_packArticle("packing the article folder, level 9", kComponent, "zip -9", TGoal::RatioAtMost(1.0));
TInTurn g_unpackArticle("unpacking the article folder, on disk", kComponent, "unzip", TGoal::None());
TInTurn g_unpackArticleRam("unpacking the article folder, in RAM (/dev/shm)", kComponent, "unzip", TGoal::None());
TInTurn g_packLarge("packing 100 MB (files of 5 MB, half text), level 9", kComponent, "zip -9", TGoal::None());
TInTurn g_unpackLarge("unpacking 100 MB, on disk", kComponent, "unzip", TGoal::RatioAtMost(1.0));
TInTurn g_unpackLargeRam("unpacking 100 MB, in RAM (/dev/shm)", kComponent, "unzip", TGoal::RatioAtMost(1.0));
TInTurn g_packSmall("packing 100,000 files of 10 to 200 bytes, level 6", kComponent, "zip -6",
                    TGoal::RatioAtMost(1.0));
TInTurn g_unpackSmall("unpacking 100,000 files of 10 to 200 bytes, on disk", kComponent, "unzip",
                      TGoal::RatioAtMost(1.0));
TInTurn g_unpackSmallRam("unpacking 100,000 files of 10 to 200 bytes, in RAM (/dev/shm)", kComponent, "unzip",
                         TGoal::RatioAtMost(1.0));

// Both sides pack the folder into an archive of their own, made anew for each run (removing the
// old one is not timed).
void PackInTurn(benchmark::State& state, TInTurn& comparison, TFolder* folder, int level) {
    if (QStandardPaths::findExecutable("zip").isEmpty()) {
        state.SkipWithError("zip saknas");
        return;
    }
    const QString out = folder->Base + "/ut.zip", ref = folder->Base + "/ref.zip";
    bool failed = false;
    comparison.Run(
        state,
        [&] {
            QFile::remove(out);
            return benchsupport::TimeMs(
                [&] { failed |= !Self({"pack", out, folder->Dir, QString::number(level)}); });
        },
        [&] {
            QFile::remove(ref);
            return benchsupport::TimeMs([&] {
                failed |= !Tool("zip", {QStringLiteral("-%1").arg(level), "-q", "-r", "-D", ref, "."}, folder->Dir);
            });
        });
    if (failed) state.SkipWithError("packing failed");
}

// Both sides unpack the same archive, made by zip -9, into an empty folder of their own below
// parent (emptying it is not timed).
void UnpackInTurn(benchmark::State& state, TInTurn& comparison, TFolder* folder, const QString& parent) {
    if (QStandardPaths::findExecutable("unzip").isEmpty() || QStandardPaths::findExecutable("zip").isEmpty()) {
        state.SkipWithError("zip eller unzip saknas");
        return;
    }
    if (parent.isEmpty()) {
        state.SkipWithError("no RAM folder (/dev/shm)");
        return;
    }
    const QString ref = folder->Base + "/ref-in.zip";
    if (!QFileInfo::exists(ref) && !Tool("zip", {"-9", "-q", "-r", "-D", ref, "."}, folder->Dir)) {
        state.SkipWithError("zip misslyckades");
        return;
    }
    const QString a = parent + "/" + QFileInfo(folder->Dir).fileName() + "-a",
                  b = parent + "/" + QFileInfo(folder->Dir).fileName() + "-b";
    bool failed = false;
    comparison.Run(
        state,
        [&] {
            QDir(a).removeRecursively();
            return benchsupport::TimeMs([&] { failed |= !Self({"unpack", ref, a}); });
        },
        [&] {
            QDir(b).removeRecursively();
            QDir().mkpath(b);
            return benchsupport::TimeMs([&] { failed |= !Tool("unzip", {"-q", "-o", ref, "-d", b}, b); });
        });
    QDir(a).removeRecursively();
    QDir(b).removeRecursively();
    if (failed) state.SkipWithError("unpacking failed");
}

QString Disk() { return g_root->path(); }
QString Ram() { return g_ramRoot ? g_ramRoot->path() : QString(); }

void BM_PackArticle(benchmark::State& s) { PackInTurn(s, g_packArticle, Article(), 9); }
void BM_UnpackArticle(benchmark::State& s) { UnpackInTurn(s, g_unpackArticle, Article(), Disk()); }
void BM_UnpackArticleRam(benchmark::State& s) { UnpackInTurn(s, g_unpackArticleRam, Article(), Ram()); }
void BM_PackLarge(benchmark::State& s) { PackInTurn(s, g_packLarge, Large(), 9); }
void BM_UnpackLarge(benchmark::State& s) { UnpackInTurn(s, g_unpackLarge, Large(), Disk()); }
void BM_UnpackLargeRam(benchmark::State& s) { UnpackInTurn(s, g_unpackLargeRam, Large(), Ram()); }
void BM_PackSmall(benchmark::State& s) { PackInTurn(s, g_packSmall, Small(), 6); }
void BM_UnpackSmall(benchmark::State& s) { UnpackInTurn(s, g_unpackSmall, Small(), Disk()); }
void BM_UnpackSmallRam(benchmark::State& s) { UnpackInTurn(s, g_unpackSmallRam, Small(), Ram()); }

// The article's runs are short: more pairs. The others take seconds a side: the rule's least.
const auto* const g_registered = [] {
    benchsupport::RegisterInTurn("BM_PackArticle", BM_PackArticle, 21);
    benchsupport::RegisterInTurn("BM_UnpackArticle", BM_UnpackArticle, 21);
    benchsupport::RegisterInTurn("BM_UnpackArticleRam", BM_UnpackArticleRam, 21);
    benchsupport::RegisterInTurn("BM_PackLarge", BM_PackLarge, benchsupport::kMinPairs);
    benchsupport::RegisterInTurn("BM_UnpackLarge", BM_UnpackLarge, benchsupport::kMinPairs);
    benchsupport::RegisterInTurn("BM_UnpackLargeRam", BM_UnpackLargeRam, benchsupport::kMinPairs);
    benchsupport::RegisterInTurn("BM_PackSmall", BM_PackSmall, benchsupport::kMinPairs);
    benchsupport::RegisterInTurn("BM_UnpackSmall", BM_UnpackSmall, benchsupport::kMinPairs);
    return benchsupport::RegisterInTurn("BM_UnpackSmallRam", BM_UnpackSmallRam, benchsupport::kMinPairs);
}();

}  // namespace

int main(int argc, char** argv) {
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        MakeRoot();
        benchsupport::RatioReporter reporter;
        if (!benchsupport::Run(argc, argv, reporter)) result = 1;
        std::printf("\nBoth sides are whole processes (the component through bench/zipdriver).\n");
        benchmark::Shutdown();
        g_folders.clear();
        RemoveRoot();
    }
    return result;
}
