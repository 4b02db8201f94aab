// Preparing a list script with the real font metrics: a FOR-loop of 1,000 and of 10,000 rows of
// three text rows each (a number, a name and a description that wraps), compiled into its pages.
// Prints the time of the 10,000 rows (well under a second is the goal) and the time per row of
// both sizes, whose ratio stays near 1 for a preparation that is linear; the two sizes run in
// turn (bench/BenchSupport.h).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>

#include "script/QSHandler.h"
#include "script/qt/QSQtDevices.h"
#include "BenchSupport.h"

namespace {

const TQSRegisteredObject& Rec(const char* className) { return *FindRegisteredClass(QLatin1String(className)); }

TQSScriptObject* Add(TQSContainer* container, const char* className,
                     std::initializer_list<std::pair<const char*, QString>> values) {
    TQSScriptObject* object = container->CreateChild(Rec(className));
    for (const auto& [key, value] : values) object->SetValue(QLatin1String(key), value);
    return object;
}

// A handler in the program's mode with one list script of the given number of rows.
struct ListScript {
    explicit ListScript(int rows) {
        handler.SetMode(hmApplication);
        handler.Measurer = std::make_shared<TQSFontMetricsMeasurer>();
        const QString path = dir.filePath(QStringLiteral("lista.qsf"));
        {
            TQSScript empty;
            QSaveFile file(path);
            file.open(QIODevice::WriteOnly);
            empty.SaveToStream(file);
            file.commit();
        }
        script = handler.AddScript(path);
        TQSBaseContainer* root = script->Root();
        Add(root->Section(1), "TQSVariable", {{"InitialValue", "0"}})->SetName(QStringLiteral("i"));
        Add(root->Section(1), "TQSVariable",
            {{"InitialValue", "\"Kantarell;Karljohan;Trattkantarell;Fårticka;Blodriska\""}})
            ->SetName(QStringLiteral("namn"));
        Add(root->Section(2), "TQSFont", {{"FontName", "Liberation Sans"}, {"FontSize", "10"}})
            ->SetName(QStringLiteral("f"));
        auto* loop = static_cast<TQSContainer*>(
            Add(root->ScriptObjects(), "TQSForLoop",
                {{"Variable", "i"}, {"StartValue", "1"}, {"EndValue", QString::number(rows)}}));
        Add(loop, "TQSText", {{"FontName", "\"f\""}, {"Text", "inttostr(i) + \".\""}, {"Width", "15"}});
        Add(loop, "TQSText",
            {{"FontName", "\"f\""},
             {"Text", "splitsection(namn, \";\", i mod 5)"},
             {"PositionX", "15"},
             {"Width", "50"}});
        Add(loop, "TQSText",
            {{"FontName", "\"f\""},
             {"Text",
              "\"Hatten är äggula till orange, skivlika åsar löper ned på foten, och köttet "
              "doftar svagt av aprikos; växer i mossig barrskog från juli till oktober.\""},
             {"PositionX", "70"},
             {"Linefeed", "1"}});
    }
    QTemporaryDir dir;
    TQSHandler handler;
    TQSScript* script = nullptr;
};

// One preparation of the list, in us per row.
double PrepareUsPerRow(ListScript& list, int rows) {
    TQSExecData& exec = list.script->ExecData();
    return benchsupport::TimeMs([&] {
               list.script->Reset();
               exec.Compile();
               benchmark::DoNotOptimize(exec.PageCount());
           }).Value *
        1000 / rows;
}

// Goal: the 10,000 rows well under a second, 100 us a row at most.
benchsupport::TInTurn g_prepare("preparing a list script of three text rows a row, per row", "10,000 rows",
                                "1,000 rows", benchsupport::TGoal::FigureAtMost(100), "us");

void BM_PrepareListInTurn(benchmark::State& state) {
    ListScript large(10000), small(1000);
    g_prepare.Run(
        state, [&] { return PrepareUsPerRow(large, 10000); }, [&] { return PrepareUsPerRow(small, 1000); });
    state.counters["pages"] = large.script->ExecData().PageCount();
}

const auto* const g_registered = benchsupport::RegisterInTurn("BM_PrepareListInTurn", BM_PrepareListInTurn);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchsupport::RatioReporter reporter;
    if (!benchsupport::Run(argc, argv, reporter)) return 1;
    if (!g_prepare.Empty())
        std::printf("10,000 rows of three text rows prepared in %.0f ms (goal well under a second)\n",
                    benchsupport::Median(g_prepare.First()) * 10000 / 1000);
    benchmark::Shutdown();
    return 0;
}
