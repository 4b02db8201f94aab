// Opening a settings file full of repeated sections (a file that grew by some old fault): 4 MB
// of duplicate blocks against 1 MB (about 4 when the time grows linearly with the size), against
// a file of the same size with distinct sections, and against reading the file's bytes alone as
// the floor; each comparison in turn (bench/BenchSupport.h).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include "core/FRIniFile.h"
#include "BenchSupport.h"

namespace {

QTemporaryDir& Dir() {
    static QTemporaryDir dir;
    return dir;
}

// A file of about Megabytes MB; Distinct: every block a section of its own, else a few
// names over and over.
QString MakeFile(int megabytes, bool distinct) {
    const QString name = Dir().filePath(QStringLiteral("%1%2.ini").arg(megabytes).arg(distinct ? "d" : "r"));
    if (QFile::exists(name)) return name;
    QByteArray bytes;
    const qsizetype size = qsizetype(megabytes) * 1024 * 1024;
    for (int i = 0; bytes.size() < size; ++i) {
        bytes += "[Section" + QByteArray::number(distinct ? i : i % 5) + "]\nKey=" + QByteArray::number(i) +
            "\nOther=value\n\n";
    }
    QFile f(name);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return name;
}

double OpenMs(const QString& file) {
    return benchsupport::TimeMs([&] {
               TFRIniFile store;
               store.SetFilename(file);
               store.Open();
               benchmark::DoNotOptimize(store.IsOpen());
           })
        .Value;
}

double ReadBytesMs(const QString& file) {
    return benchsupport::TimeMs([&] {
               QFile f(file);
               f.open(QIODevice::ReadOnly);
               benchmark::DoNotOptimize(f.readAll().size());
           })
        .Value;
}

benchsupport::TInTurn g_growth("opening a settings file of repeated sections, 4 MB against 1 MB (linear: about 4)",
                               "4 MB", "1 MB", benchsupport::TGoal::RatioAtMost(4.5));
benchsupport::TInTurn g_distinct("opening 4 MB of settings", "repeated sections", "distinct sections",
                                 benchsupport::TGoal::None());
benchsupport::TInTurn g_bytes("opening 4 MB of repeated sections against reading the file", "opening",
                              "reading the bytes", benchsupport::TGoal::None());

void BM_GrowthInTurn(benchmark::State& state) {
    const QString large = MakeFile(4, false), small = MakeFile(1, false);
    g_growth.Run(
        state, [&] { return OpenMs(large); }, [&] { return OpenMs(small); });
}

void BM_DistinctInTurn(benchmark::State& state) {
    const QString repeated = MakeFile(4, false), distinct = MakeFile(4, true);
    g_distinct.Run(
        state, [&] { return OpenMs(repeated); }, [&] { return OpenMs(distinct); });
}

void BM_ReadBytesInTurn(benchmark::State& state) {
    const QString file = MakeFile(4, false);
    g_bytes.Run(
        state, [&] { return OpenMs(file); }, [&] { return ReadBytesMs(file); });
}

const auto* const g_registered = [] {
    benchsupport::RegisterInTurn("BM_GrowthInTurn", BM_GrowthInTurn);
    benchsupport::RegisterInTurn("BM_DistinctInTurn", BM_DistinctInTurn);
    return benchsupport::RegisterInTurn("BM_ReadBytesInTurn", BM_ReadBytesInTurn);
}();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchsupport::RatioReporter reporter;
    if (!benchsupport::Run(argc, argv, reporter)) return 1;
    benchmark::Shutdown();
    return 0;
}
