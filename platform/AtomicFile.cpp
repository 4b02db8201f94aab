#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exception.h"

const char* const AtomicFileFailedText = "Filen \"%1\" kunde inte sparas.";

namespace {

constexpr qint64 kChunk = 64 * 1024;

// The armed fault lives in the process environment, so that it reaches every copy of this
// code in the process: the program's, and those of the zip library modules it loads (and
// of a program the test starts). "step:skip:times"; absent when none is armed.
constexpr const char* kFaultVariable = "MYKO_TEST_WRITE_FAULT";

// Set when temporaries are to be named as on a file system without unnamed files.
constexpr const char* kNoUnnamedVariable = "MYKO_TEST_NO_UNNAMED_FILES";

void armFault(int step, int skip, int times) {
    ::setenv(kFaultVariable, QStringLiteral("%1:%2:%3").arg(step).arg(skip).arg(times).toLatin1().constData(), 1);
}

// Whether an armed fault hits this step now.
bool faultAt(TWriteStep step) {
    const char* armed = ::getenv(kFaultVariable);
    if (!armed) return false;
    int armedStep = -1, skip = 0, times = 1;
    if (std::sscanf(armed, "%d:%d:%d", &armedStep, &skip, &times) < 2 || armedStep != int(step)) return false;
    if (skip > 0) {
        armFault(armedStep, skip - 1, times);
        return false;
    }
    if (times > 1)
        armFault(armedStep, 0, times - 1);
    else
        ::unsetenv(kFaultVariable);
    return true;
}

// A short Swedish reason for the usual causes; other errors get none.
QString reason(int error) {
    switch (error) {
        case ENOSPC:
            return QStringLiteral("disken är full");
#ifdef EDQUOT
        case EDQUOT:
            return QStringLiteral("diskutrymmet är slut");
#endif
        case EACCES:
        case EPERM:
            return QStringLiteral("åtkomst nekad");
        case EROFS:
            return QStringLiteral("skrivskyddat filsystem");
        case EIO:
            return QStringLiteral("skrivfel på disken");
        default:
            return QString();
    }
}

// The file a write replaces: a symbolic link is followed, so the link stays a link.
QString realTarget(const QString& target) {
    const QFileInfo info(target);
    if (info.isSymLink()) {
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? info.symLinkTarget() : canonical;
    }
    return info.absoluteFilePath();
}

mode_t ModeOf(QFileDevice::Permissions p) {
    mode_t m = 0;
    if (p & QFileDevice::ReadOwner) m |= S_IRUSR;
    if (p & QFileDevice::WriteOwner) m |= S_IWUSR;
    if (p & QFileDevice::ExeOwner) m |= S_IXUSR;
    if (p & QFileDevice::ReadGroup) m |= S_IRGRP;
    if (p & QFileDevice::WriteGroup) m |= S_IWGRP;
    if (p & QFileDevice::ExeGroup) m |= S_IXGRP;
    if (p & QFileDevice::ReadOther) m |= S_IROTH;
    if (p & QFileDevice::WriteOther) m |= S_IWOTH;
    if (p & QFileDevice::ExeOther) m |= S_IXOTH;
    return m;
}

// Six random letters and digits for a temporary file's name.
QString randomLetters() {
    QString letters;
    for (int i = 0; i < 6; ++i)
        letters += QLatin1Char(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[QRandomGenerator::global()->bounded(62)]);
    return letters;
}

// The named temporary of a file that leaves nothing when stopped: its process is in the name,
// so that a later run can tell one whose writer is gone.
constexpr const char* kStopMark = ".myko-";
QString stopName(const QString& real) {
    return real + QLatin1String(kStopMark) + QString::number(::getpid()) + QLatin1Char('-') + randomLetters() +
        QStringLiteral(".tmp");
}

// An unnamed file is linked into place through its entry under /proc (linking it by its
// descriptor alone needs rights a user has not).
bool unnamedFilesUsable() {
    static const bool proc = ::access("/proc/self/fd", X_OK) == 0;
    return proc && !::getenv(kNoUnnamedVariable);
}

// The names of unfinished files that a stopping signal removes: a few slots, each free (0),
// being filled (1) or holding a name (2). Only lock-free atomics and plain bytes, as the
// signal handler reads them.
constexpr int kStopSlots = 8;
struct TStopSlot {
    std::atomic<int> State{0};
    char Path[PATH_MAX];
};
TStopSlot g_stopSlots[kStopSlots];
static_assert(std::atomic<int>::is_always_lock_free);

int armStopSlot(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (native.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kStopSlots; ++i) {
        int expected = 0;
        if (!g_stopSlots[i].State.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(g_stopSlots[i].Path, native.constData(), size_t(native.size()) + 1);
        g_stopSlots[i].State.store(2);
        return i;
    }
    return -1;
}

void disarmStopSlot(int& slot) {
    if (slot >= 0) g_stopSlots[slot].State.store(0);
    slot = -1;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kStopSignalCount = int(sizeof kStopSignals / sizeof kStopSignals[0]);
struct sigaction g_stopBefore[kStopSignalCount];
bool g_stopInstalled[kStopSignalCount];
std::atomic<int> g_stopGuards{0};

extern "C" void removeWhenStopped(int sig) {
    for (TStopSlot& slot : g_stopSlots)
        if (slot.State.load() == 2) ::unlink(slot.Path);
    for (int i = 0; i < kStopSignalCount; ++i)
        if (kStopSignals[i] == sig) ::sigaction(sig, &g_stopBefore[i], nullptr);
    // Delivered once this handler returns, to what handled it before: the end of the process.
    ::raise(sig);
}

void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

namespace AtomicFileFaults {
void FailNext(TWriteStep step, int skip, int times) { armFault(int(step), qMax(0, skip), qMax(1, times)); }
void Clear() { ::unsetenv(kFaultVariable); }
bool Armed() { return ::getenv(kFaultVariable) != nullptr; }
void NoUnnamedFiles(bool on) {
    if (on)
        ::setenv(kNoUnnamedVariable, "1", 1);
    else
        ::unsetenv(kNoUnnamedVariable);
}
bool Hit(TWriteStep step) { return faultAt(step); }
}  // namespace AtomicFileFaults

TRemoveWhenStopped::TRemoveWhenStopped() {
    if (g_stopGuards.fetch_add(1) > 0) return;
    for (int i = 0; i < kStopSignalCount; ++i) {
        struct sigaction now {};
        g_stopInstalled[i] = false;
        // A signal the process handles or ignores itself stays its own.
        if (::sigaction(kStopSignals[i], nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) ||
            now.sa_handler != SIG_DFL)
            continue;
        struct sigaction mine {};
        mine.sa_handler = removeWhenStopped;
        sigemptyset(&mine.sa_mask);
        g_stopInstalled[i] = ::sigaction(kStopSignals[i], &mine, &g_stopBefore[i]) == 0;
    }
}

TRemoveWhenStopped::~TRemoveWhenStopped() {
    if (g_stopGuards.fetch_sub(1) > 1) return;
    for (int i = 0; i < kStopSignalCount; ++i)
        if (g_stopInstalled[i]) ::sigaction(kStopSignals[i], &g_stopBefore[i], nullptr);
}

void TAtomicFile::RemoveStaleTemporaries(const QString& folder) {
    DIR* d = ::opendir(QFile::encodeName(folder).constData());
    if (!d) return;
    const int fd = ::dirfd(d);
    const pid_t self = ::getpid();
    while (const dirent* e = ::readdir(d)) {
        // "<name>.myko-<process>-<6 letters>.tmp"
        const std::string_view name(e->d_name);
        constexpr std::string_view tail(".tmp"), mark(kStopMark);
        if (name.size() < tail.size() + 7 || name.substr(name.size() - tail.size()) != tail) continue;
        const std::string_view rest = name.substr(0, name.size() - tail.size());
        const size_t at = rest.rfind(mark);
        if (at == std::string_view::npos || at == 0) continue;
        const std::string_view number = rest.substr(at + mark.size());
        const size_t dash = number.find('-');
        if (dash == 0 || dash == std::string_view::npos || number.size() - dash - 1 != 6) continue;
        long pid = 0;
        bool digits = true;
        for (char c : number.substr(0, dash)) {
            digits = digits && c >= '0' && c <= '9' && pid < 100000000;
            pid = pid * 10 + (c - '0');
        }
        if (!digits || pid <= 0 || pid_t(pid) == self) continue;
        // A process that still runs (also one of another user) may still write it.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat st;
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        ::unlinkat(fd, e->d_name, 0);
    }
    ::closedir(d);
}

TAtomicFile::TAtomicFile(const QString& target, const QString& failureText)
    : m_target(target), m_failureText(failureText) {}

TAtomicFile::~TAtomicFile() { Cancel(); }

void TAtomicFile::fail(int error) {
    Cancel();
    QString text = QString(m_failureText).arg(QDir::toNativeSeparators(m_target));
    const QString why = reason(error);
    if (!why.isEmpty()) text += QStringLiteral(" (%1)").arg(why);
    throw Exception(text);
}

void TAtomicFile::Open() {
    Cancel();
    m_written = 0;
    m_finished = false;
    m_inPlace = false;
    const QString real = m_followLink ? realTarget(m_target) : QFileInfo(m_target).absoluteFilePath();
    m_real = real;
    const QFileInfo info(real);
    if (!m_folderReady && !QDir().mkpath(info.absolutePath())) fail(errno);
    if (faultAt(TWriteStep::Open)) fail(EACCES);
    if (m_createInPlace) {
        // O_EXCL: only where nothing is, not even a link, so nothing is replaced or followed.
        m_fd = ::open(QFile::encodeName(real).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_temp = real;
            m_inPlace = true;
            if (m_leaveNothing) m_stopSlot = armStopSlot(real);
            return;
        }
        if (errno != EEXIST) fail(errno);
    }
    // An existing file's permissions are kept; a new one gets the usual ones (the umask).
    if (!m_setPermissions && info.exists() && (m_followLink || !info.isSymLink())) {
        m_permissions = QFile::permissions(real);
        m_setPermissions = true;
    }
    if (m_leaveNothing && unnamedFilesUsable()) {
        m_fd = ::open(QFile::encodeName(info.absolutePath()).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        // A file system without unnamed files takes a named one below.
        if (m_fd >= 0) {
            m_unnamed = true;
            return;
        }
    }
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const QString name =
            m_leaveNothing ? stopName(real) : real + QLatin1Char('.') + randomLetters() + QStringLiteral(".tmp");
        if (m_leaveNothing) m_stopSlot = armStopSlot(name);
        m_fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_temp = name;
        } else {
            disarmStopSlot(m_stopSlot);
            if (errno != EEXIST) fail(errno);
        }
    }
    if (m_fd < 0) fail(EEXIST);
}

void TAtomicFile::SetMode(unsigned mode) {
    QFileDevice::Permissions p;
    if (mode & S_IRUSR) p |= QFileDevice::ReadOwner;
    if (mode & S_IWUSR) p |= QFileDevice::WriteOwner;
    if (mode & S_IXUSR) p |= QFileDevice::ExeOwner;
    if (mode & S_IRGRP) p |= QFileDevice::ReadGroup;
    if (mode & S_IWGRP) p |= QFileDevice::WriteGroup;
    if (mode & S_IXGRP) p |= QFileDevice::ExeGroup;
    if (mode & S_IROTH) p |= QFileDevice::ReadOther;
    if (mode & S_IWOTH) p |= QFileDevice::WriteOther;
    if (mode & S_IXOTH) p |= QFileDevice::ExeOther;
    SetPermissions(p);
}

void TAtomicFile::Write(const QByteArray& bytes) { Write(bytes.constData(), bytes.size()); }

void TAtomicFile::Write(const char* data, qint64 size) {
    if (m_fd < 0 || m_finished) fail(EBADF);
    if (faultAt(TWriteStep::Write)) fail(ENOSPC);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size_t(std::min(size - done, kChunk)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(n < 0 ? errno : ENOSPC);
        done += n;
    }
    m_written += size;
}

void TAtomicFile::Finish() {
    if (m_fd < 0) fail(EBADF);
    if (m_finished) return;
    if (faultAt(TWriteStep::Flush)) fail(ENOSPC);
    if (m_syncToDisk && ::fsync(m_fd) != 0 && errno != EINVAL) fail(errno);
    struct stat st {};
    const bool sizeOk = ::fstat(m_fd, &st) == 0 && st.st_size == m_written;
    if (faultAt(TWriteStep::Commit) || !sizeOk) fail(ENOSPC);
    // Only the owner, group and other bits: Qt sets the owner's bits from the "user" ones
    // too, and those describe what the running user may do (root: always write).
    const QFileDevice::Permissions fileBits =
        m_permissions & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    if (m_setPermissions && ::fchmod(m_fd, ModeOf(fileBits)) != 0) fail(errno);
    if (m_modified.isValid()) {
        const qint64 ms = std::max<qint64>(0, m_modified.toMSecsSinceEpoch());
        struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(ms / 1000), long(ms % 1000) * 1000000L}};
        ::futimens(m_fd, times);
    }
    // An unnamed file stays open until it is linked into place: closed, it would be gone.
    if (!m_unnamed) {
        if (::close(m_fd) != 0) {
            m_fd = -1;
            fail(errno);
        }
        m_fd = -2;  // closed but not yet in place: the temporary file is still ours
    }
    m_finished = true;
}

void TAtomicFile::Rename() {
    if (!m_finished) Finish();
    const QString real = m_real;
    if (faultAt(TWriteStep::Rename)) fail(EACCES);
    if (m_unnamed) {
        const QByteArray self = QByteArray("/proc/self/fd/") + QByteArray::number(m_fd);
        const QByteArray target = QFile::encodeName(real);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno != EEXIST) fail(errno);
            // Something is there: the file gets a name of its own for the one rename over it.
            for (int attempt = 0; attempt < 100 && m_temp.isEmpty(); ++attempt) {
                const QString name = stopName(real);
                m_stopSlot = armStopSlot(name);
                if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, QFile::encodeName(name).constData(),
                             AT_SYMLINK_FOLLOW) == 0)
                    m_temp = name;
                else
                    disarmStopSlot(m_stopSlot);
                if (m_temp.isEmpty() && errno != EEXIST) fail(errno);
            }
            if (m_temp.isEmpty()) fail(EEXIST);
            if (::rename(QFile::encodeName(m_temp).constData(), target.constData()) != 0) fail(errno);
        }
        m_temp.clear();
        disarmStopSlot(m_stopSlot);
        m_unnamed = false;
        ::close(m_fd);  // in place and whole: its size was checked before
        m_fd = -1;
        m_finished = false;
    } else {
        if (!m_inPlace && ::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(real).constData()) != 0)
            fail(errno);
        disarmStopSlot(m_stopSlot);
        m_inPlace = false;
        m_temp.clear();
        m_fd = -1;
        m_finished = false;
    }
    if (m_syncToDisk) syncFolder(QFileInfo(real).absolutePath());
}

void TAtomicFile::Cancel() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_finished = false;
    if (!m_temp.isEmpty()) ::unlink(QFile::encodeName(m_temp).constData());
    disarmStopSlot(m_stopSlot);
    m_temp.clear();
    m_inPlace = false;
    m_unnamed = false;
}

TAtomicFileDevice::TAtomicFileDevice(const QString& target, const QString& failureText) : m_file(target, failureText) {}

void TAtomicFileDevice::Begin() {
    m_failure.clear();
    m_file.Open();
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 TAtomicFileDevice::writeData(const char* data, qint64 len) {
    try {
        m_file.Write(data, len);
        return len;
    } catch (const Exception& e) {
        if (m_failure.isEmpty()) m_failure = e.Message();
        return -1;
    }
}

void WriteFileAtomically(const QString& target, const QByteArray& content, const QString& failureText) {
    TAtomicFile file(target, failureText);
    file.Open();
    file.Write(content);
    file.Commit();
}

void CopyFileAtomically(const QString& from, const QString& to, const QString& failureText) {
    QFile in(from);
    const auto unreadable = [&] {
        return Exception(QStringLiteral("Filen \"%1\" kunde inte läsas.").arg(QDir::toNativeSeparators(from)));
    };
    if (!in.open(QIODevice::ReadOnly)) throw unreadable();
    TAtomicFile out(to, failureText);
    out.SetPermissions(in.permissions());
    out.SetModificationTime(QFileInfo(from).lastModified());
    out.Open();
    for (;;) {
        const QByteArray part = in.read(kChunk);
        if (part.isEmpty()) break;
        out.Write(part);
    }
    if (in.error() != QFileDevice::NoError || out.Written() != in.size()) throw unreadable();
    out.Commit();
}
