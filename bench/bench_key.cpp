// The identification key's search as its user waits for it, on the shipped catalogue copied 10
// and 100 times (about 1,200 and 12,000 species, bench/BenchCatalogue.h): the program block started
// on that database in this process (the real main window with every screen, the real status
// window), the key screen opened by its main-menu button, ten questions answered, and the time
// from a click on "Gör urval" to the result painted: the status text "Verkställer urval..." with
// its minimum time, the selection applied to the species table, the result page filled, the main
// window enabled again and painted. Once on the table page and once on the big-picture list.
// Goal: at most 25 ms on the catalogue copied 100 times.
//
// The like-for-like peer is the same click with no question answered: the same status window,
// the selection of only the completeness test (every complete species) and the same page
// painted. The two run in turn (bench/BenchSupport.h); the answers are given and cleared between
// the clicks, outside the clock.
//
// Before, the search was timed as a call of the frame's search in a main window holding only the
// key screen, without the status window and without processing events, so nothing was painted,
// against a reload of the species table alone: a figure kinder than what the user meets.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "content/key/KeySelection.h"
#include "content/key/unitFrameKeys.h"
#include "content/key/unitKeyScreen.h"
#include "controls/FRKeyPanel.h"
#include "core/ExtClientDataSet.h"
#include "core/ProgramFolders.h"
#include "core/unitDM.h"
#include "BenchCatalogue.h"
#include "BenchProgram.h"
#include "BenchSupport.h"

namespace {

constexpr double kGoalMs = 25;

// A white-fleshed cap fungus with gills, found on the ground in spruce forest in August: about
// one in eight of the catalogue's species.
const std::map<int, QString> kAnswers{{kqHatFungi, "10"},         {kqHabitat, "000100000000000"},
                                      {kqGrowthMethod, "100000"}, {kqSeason, "000000010000"},
                                      {kqOccurence, "00010000"},  {kqGroupedGrowth, "01"},
                                      {kqMeatColor, "16777215"},  {kqHatSize, "60"},
                                      {kqHatSubType, "1000"},     {kqSmell, "10"}};

struct World {
    QTemporaryDir dir;
    std::unique_ptr<benchprogram::TRunningProgram> program;
    TframeKeys* frame = nullptr;
    int species = 0;

    explicit World(int copies) {
        const QString folder = dir.path() + QStringLiteral("/");
        species = benchcatalogue::WriteCatalogueCopies(dir.path(), copies);
        if (species == 0 || !benchprogram::CopyShippedFiles(folder) || !benchprogram::AddUserWithoutPassword(folder)) {
            species = 0;
            return;
        }
        program = std::make_unique<benchprogram::TRunningProgram>(folder);
        if (!program->Ok || !FRKeyScreen || !FRKeyScreen->MenuButton()) {
            species = 0;
            return;
        }
        QTest::mouseClick(FRKeyScreen->MenuButton(), Qt::LeftButton);
        frame = FRKeyScreen->KeysFrame();
        if (!frame) species = 0;
    }
    ~World() {
        program.reset();
        SetProgramFolder(QString());
    }

    void Answer(bool answered) {
        QTest::mouseClick(frame->sbtnEmptyAll, Qt::LeftButton);
        if (answered)
            for (const auto& [question, value] : kAnswers) frame->Panel(question)->SetValue(value);
        QApplication::processEvents();
    }

    // The click on "Gör urval" to the result page painted, in ms; -1 when it was not painted.
    double Search(QWidget* result) {
        benchprogram::TPaintWatch watch(result);
        const auto start = benchsupport::Clock::now();
        QTest::mouseClick(frame->sbtnMakeSelection, Qt::LeftButton);
        // The result was painted inside the click while the status text held the window
        // disabled; the user's result is the paint of the window enabled again.
        watch.Arm();
        if (!watch.Wait()) return -1;
        return benchsupport::MsSince(start);
    }
};

// One world at a time: the program block is program-wide.
std::unique_ptr<World> g_world;
int g_copies = 0;

World* WorldOf(int copies) {
    if (g_copies != copies) {
        g_world.reset();
        g_world = std::make_unique<World>(copies);
        g_copies = copies;
    }
    return g_world->species > 0 ? g_world.get() : nullptr;
}

std::map<std::string, std::unique_ptr<benchsupport::TInTurn>> g_comparisons;
std::map<std::string, int> g_matches;

void BM_KeySearchInTurn(benchmark::State& state, int copies, int presentation) {
    World* world = WorldOf(copies);
    if (!world) {
        state.SkipWithError("the program could not be started on the species catalogue");
        return;
    }
    const std::string page = presentation == 1 ? "table page" : "big-picture list";
    const std::string what = "key search at " + benchsupport::Count(world->species) + " species, " + page + ", painted";
    auto& comparison = g_comparisons[what];
    comparison = std::make_unique<benchsupport::TInTurn>(
        what, "ten questions answered", "none answered (every complete species)",
        copies == 100 ? benchsupport::TGoal::FigureAtMost(kGoalMs) : benchsupport::TGoal::None());
    world->frame->SetPresentation(presentation);
    QWidget* result =
        presentation == 1 ? world->frame->dbgridMain->viewport() : world->frame->listboxBigPics->viewport();
    bool failed = false;
    const auto search = [&](bool answered) {
        world->Answer(answered);
        const double ms = world->Search(result);
        if (ms < 0) failed = true;
        if (answered) g_matches[what] = world->program->DM()->cdsFungi->RecordCount();
        return benchsupport::TSample(ms);
    };
    comparison->Run(
        state, [&] { return search(true); }, [&] { return search(false); });
    if (failed) state.SkipWithError("a result was not painted");
    state.counters["species"] = world->species;
    state.counters["matches"] = g_matches[what];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    benchprogram::PrepareApplication();
    for (const int copies : {10, 100})
        for (const int presentation : {1, 2})
            benchsupport::RegisterInTurn(
                ("BM_KeySearchInTurn/copies:" + std::to_string(copies) +
                 "/presentation:" + std::to_string(presentation))
                    .c_str(),
                [copies, presentation](benchmark::State& state) { BM_KeySearchInTurn(state, copies, presentation); });
    benchsupport::RatioReporter reporter;
    if (!benchsupport::Run(argc, argv, reporter)) return 1;
    for (const auto& [what, matches] : g_matches) std::printf("%s: %d species match\n", what.c_str(), matches);
    g_comparisons.clear();
    g_world.reset();
    benchmark::Shutdown();
    return 0;
}
