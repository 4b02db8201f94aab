// Evaluations of a fact-sheet text: a few names served by the handler, string joins, a number
// formatted with a decimal comma and a date, against the same text built directly in C++ (the
// floor). The calculator walks the text's tokens (read once and kept) and resolves the names
// through its variable event on every evaluation, as the print engine does.
//
// The floor is written the plain C++ way, one string reserved once and appended to, the month
// names kept as constants, not built from a chain of temporary strings, which made it slower
// than it need be. The two sides run in turn (bench/BenchSupport.h), each sample a batch of
// evaluations, and the figure is the median of the pairs' ratios. Goal: the calculator at most
// 50 times the direct text.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QHash>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "script/QuillCalc.h"
#include "BenchSupport.h"

namespace {

const QString kExpression = QStringLiteral(
    "uc1(swedishname) + \" (\" + latinname + \"), \" + format(weight / 1000, 0, 2) + \" kg, hittad \" + "
    "date(\"D MMMM ÅÅÅÅ\", found) + \", sida \" + inttostr(page) + \" av \" + inttostr(pagecount)");

struct Find {
    QString swedishName = QStringLiteral("karljohansvamp");
    QString latinName = QStringLiteral("Boletus edulis");
    double weight = 1234.5;
    double found = 45150;  // 11 August 2023
    qint32 page = 3;
    qint32 pageCount = 12;
};

const char16_t* const kMonths[12] = {u"JANUARI", u"FEBRUARI", u"MARS",      u"APRIL",   u"MAJ",      u"JUNI",
                                     u"JULI",    u"AUGUSTI",  u"SEPTEMBER", u"OKTOBER", u"NOVEMBER", u"DECEMBER"};

// The same text written directly: one string, reserved once, appended to.
QString Direct(const Find& f) {
    QString text;
    text.reserve(128);
    text.append(f.swedishName);
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    text.append(u" (").append(f.latinName).append(u"), ");
    const qsizetype weight = text.size();
    text.append(QString::number(f.weight / 1000, 'f', 2));
    for (qsizetype i = weight; i < text.size(); ++i)
        if (text[i] == u'.') text[i] = u',';
    const QDate date = QDate(1899, 12, 30).addDays(qint64(f.found));
    text.append(u" kg, hittad ").append(QString::number(date.day())).append(u' ');
    text.append(QStringView(kMonths[date.month() - 1])).append(u' ').append(QString::number(date.year()));
    text.append(u", sida ").append(QString::number(f.page)).append(u" av ").append(QString::number(f.pageCount));
    return text;
}

struct Handler {
    TQuillCalc calc;
    QHash<QString, TQuillValue> variables;
    explicit Handler(const Find& f) {
        calc.SetDecimalSeparator(u',');
        variables.insert("swedishname", f.swedishName);
        variables.insert("latinname", f.latinName);
        variables.insert("weight", f.weight);
        variables.insert("found", f.found);
        variables.insert("page", f.page);
        variables.insert("pagecount", f.pageCount);
        calc.OnVariable = [this](TQuillCalc&, const QString& name, TQuillValue& result) {
            if (const auto it = variables.constFind(name); it != variables.constEnd()) result = *it;
        };
    }
};

// Evaluations per sample: enough for a sample of a few milliseconds on either side.
constexpr int kBatch = 5000;

benchsupport::TInTurn g_calc("fact-sheet text, one evaluation", "calculator", "direct C++ (reserve + append)",
                             benchsupport::TGoal::RatioAtMost(50), "us");

void BM_CalculatorAndDirectInTurn(benchmark::State& state) {
    const Find find;
    Handler handler(find);
    if (handler.calc.EvaluateString(kExpression) != Direct(find)) {
        state.SkipWithError("the calculator and the direct code disagree");
        return;
    }
    QString text;
    g_calc.Run(
        state,
        [&] {
            return benchsupport::TimeMs([&] {
                       for (int i = 0; i < kBatch; ++i) {
                           text = handler.calc.EvaluateString(kExpression);
                           benchmark::DoNotOptimize(text);
                       }
                   }).Value *
                1000 / kBatch;
        },
        [&] {
            return benchsupport::TimeMs([&] {
                       for (int i = 0; i < kBatch; ++i) {
                           text = Direct(find);
                           benchmark::DoNotOptimize(text);
                       }
                   }).Value *
                1000 / kBatch;
        });
}
const auto* const g_registered =
    benchsupport::RegisterInTurn("BM_CalculatorAndDirectInTurn", BM_CalculatorAndDirectInTurn, 31);

}  // namespace

int main(int argc, char** argv) {
    benchsupport::RatioReporter reporter;
    if (!benchsupport::Run(argc, argv, reporter)) return 1;
    if (!g_calc.Empty())
        std::printf("  %d characters of expression; calculator %.0f evaluations/s, direct C++ %.0f/s\n",
                    int(kExpression.size()), 1e6 / benchsupport::Median(g_calc.First()),
                    1e6 / benchsupport::Median(g_calc.Second()));
    benchmark::Shutdown();
    return 0;
}
