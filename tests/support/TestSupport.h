#pragma once
// Small helpers shared by the tests.
#include <QString>
#include <QStringList>
#include <QByteArray>
#include <QTemporaryDir>
#include <QDateTime>
#include <functional>
#include <memory>
#include <optional>

class TFRIniFile;
class TDM;

namespace testsupport {
// The folder that screenshots and other artefacts of the tests are written to: artefacts/ in
// the build folder (MYKO_BUILD_DIR, which CTest sets), else below the system's temporary folder.
QString ArtefactDir();
// The source tree (for fixtures shipped under data/ or tests/).
QString SourceDir();
// The laid-out program folder of the build (Data/Res and friends).
QString ProgramDir();
// The whole content of a file, empty when it cannot be read.
QByteArray ReadBytes(const QString& path);
// Writes a file (and its folder); false when that fails.
bool WriteBytes(const QString& path, const QByteArray& bytes);
// The message of the Exception that the action raises, or NoException when it raises none.
inline const QString NoException = QStringLiteral("<no exception>");
QString ExceptionText(const std::function<void()>& action);
// The message of the Exception that the action raises, empty when it raises none.
QString FailureText(const std::function<void()>& action);
// A settings store opened on a file that is first written with the given text, with the
// program's defaults.
std::unique_ptr<TFRIniFile> IniStoreOn(const QString& path, const QByteArray& content);

// What a program folder holds, one line a stored record of every table that saves its file
// ("Places.dat|<UKey>|<values>", time stamps left out: they follow the clock), and one line a
// file of the pictures and articles ("Data/Pics/...|<digest>"); sorted.
QStringList StoredLines(const QString& programFolder);
// The same as the data module holds it in memory (its tables' stored records) and the files
// there are now.
QStringList MemoryLines(TDM& dm);

// A table file taken away, as a disk that refuses to write it would: its table's saves fail
// while the table in memory stays as it is. It comes back with PutBack or when the guard goes.
class RefusedFile {
public:
    explicit RefusedFile(QString file);
    ~RefusedFile();
    RefusedFile(const RefusedFile&) = delete;
    RefusedFile& operator=(const RefusedFile&) = delete;
    void PutBack();

private:
    QString m_file;
    bool m_away = false;
};

// Fixes the clock (and optionally skips its waits) for as long as it lives; the real clock
// comes back when it goes, also when a test fails half-way.
class ClockGuard {
public:
    explicit ClockGuard(std::optional<QDateTime> now = std::nullopt, bool skipWaits = false);
    ~ClockGuard();
    ClockGuard(const ClockGuard&) = delete;
    ClockGuard& operator=(const ClockGuard&) = delete;
    void SetNow(const QDateTime& now);
};
}  // namespace testsupport
