// Cutting a long text into lines with the real font metrics: a text of 200 characters against
// one of 2,000, as time per character; the ratio stays near 1 when measuring a line does not
// grow with the square of its length. The two lengths run in turn (bench/BenchSupport.h).
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdio>
#include <string>

#include "script/qt/QSQtDevices.h"
#include "BenchSupport.h"

namespace {

QString Text(int length) {
    QString text;
    while (text.size() < length) text += QStringLiteral("Trattkantarell ");
    return text.left(length);
}

// The time per character of wrapping the text of the given length into lines of the width, in us.
double WrapUsPerCharacter(int length, double widthMm) {
    static const TQSFontMetricsMeasurer measurer;
    const TQSFontSpec font{QString(), 10};
    const QString text = Text(length);
    // Enough rounds for a sample of a millisecond or more at either length.
    const int rounds = 20000 / length;
    return benchsupport::TimeMs([&] {
               for (int round = 0; round < rounds; ++round) {
                   QString rest = text;
                   int lines = 0;
                   while (!rest.isEmpty()) {
                       benchmark::DoNotOptimize(WrapLine(measurer, font, rest, widthMm));
                       ++lines;
                   }
                   benchmark::DoNotOptimize(lines);
               }
           }).Value *
        1000 / (double(rounds) * length);
}

benchsupport::TInTurn g_page("wrapping a text into lines of a page's width, per character", "2,000 characters",
                             "200 characters", benchsupport::TGoal::None(), "us");
benchsupport::TInTurn g_line("measuring a text as one line, per character", "2,000 characters", "200 characters",
                             benchsupport::TGoal::None(), "us");

void Wrap(benchmark::State& state, benchsupport::TInTurn& comparison, double widthMm) {
    comparison.Run(
        state, [&] { return WrapUsPerCharacter(2000, widthMm); }, [&] { return WrapUsPerCharacter(200, widthMm); });
}

// Lines of a page's width, and one line as wide as the whole text.
void BM_WrapPageWidthInTurn(benchmark::State& state) { Wrap(state, g_page, 170); }
void BM_WrapOneLineInTurn(benchmark::State& state) { Wrap(state, g_line, 1e6); }

const auto* const g_registered = [] {
    benchsupport::RegisterInTurn("BM_WrapPageWidthInTurn", BM_WrapPageWidthInTurn, 21);
    return benchsupport::RegisterInTurn("BM_WrapOneLineInTurn", BM_WrapOneLineInTurn, 21);
}();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchsupport::RatioReporter reporter;
    if (!benchsupport::Run(argc, argv, reporter)) return 1;
    return 0;
}
