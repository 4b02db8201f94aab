// Reading a script file grows with its size: one read of a script of 1,000 objects against one
// of 20,000 (variables and text rows, half of them unnamed), as time per object; the ratio of
// the two stays near 1 for a reader that is linear. The two sizes run in turn
// (bench/BenchSupport.h).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>

#include <cstdio>

#include "script/QSAnsi.h"
#include "script/QSScript.h"
#include "BenchSupport.h"

namespace {

QByteArray Le32(qint32 v) {
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i) b[i] = char((quint32(v) >> (8 * i)) & 0xFF);
    return b;
}
QByteArray Str(const QByteArray& s) { return Le32(qint32(s.size())) + s; }
QByteArray Block(const QByteArray& data) {
    return Str("BOFFILE") + Le32(qint32(data.size())) + Le32(0) + data + Str("EOFFILE");
}

QByteArray ScriptFile(int objects) {
    QStringList lines{"[TQSVariables]"};
    for (int i = 0; i < objects / 2; ++i) {
        lines << "[TQSVariable]";
        if (i % 2) lines << QStringLiteral("Name=v%1").arg(i);
        lines << QStringLiteral("InitialValue=%1").arg(i) << "[End]";
    }
    lines << "[End]"
          << "[TQSBaseScriptContainer]";
    for (int i = 0; i < objects / 2; ++i)
        lines << "[TQSText]" << QStringLiteral("Text=\"Rad %1\"").arg(i) << "PositionY=4.5"
              << "[End]";
    lines << "[End]";
    return Str("***** ZADUZORURER scriptfile, DO NOT ALTER MANUALLY! *****") +
        Block(StringToAnsi(lines.join("\r\n") + "\r\n")) + Block({});
}

// One read of a script file, in us per object.
double ReadUsPerObject(const QByteArray& file, int objects) {
    return benchsupport::TimeMs([&] {
               QBuffer buffer;
               buffer.setData(file);
               buffer.open(QIODevice::ReadOnly);
               TQSScript script;
               script.LoadFromStream(buffer);
               benchmark::DoNotOptimize(script.Root());
           }).Value *
        1000 / objects;
}

benchsupport::TInTurn g_read("reading a script file, per object", "20,000 objects", "1,000 objects",
                             benchsupport::TGoal::None(), "us");

void BM_ReadScriptInTurn(benchmark::State& state) {
    const QByteArray large = ScriptFile(20000), small = ScriptFile(1000);
    g_read.Run(
        state, [&] { return ReadUsPerObject(large, 20000); }, [&] { return ReadUsPerObject(small, 1000); });
}

const auto* const g_registered = benchsupport::RegisterInTurn("BM_ReadScriptInTurn", BM_ReadScriptInTurn, 21);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchsupport::RatioReporter reporter;
    if (!benchsupport::Run(argc, argv, reporter)) return 1;
    benchmark::Shutdown();
    return 0;
}
