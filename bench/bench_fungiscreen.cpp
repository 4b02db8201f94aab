// The species screen as its user waits for it, on the shipped catalogue copied 10 and 100 times
// (about 1,200 and 12,000 species, bench/BenchCatalogue.h): the program block started on that database
// in this process (the real main window with every screen, so that every view of the species
// table follows its changes), the species screen opened by its main-menu button, and each time
// taken from the click to the main window painted.
//  - The quick selection: "Urval", then "Gör urval" in the dialog with a user's selection
//    (complete species with a Swedish name, found in August or September in region 4, under
//    spruce), from the click on "Gör urval" to the species screen painted; the peer is the same
//    dialog's "Upphäv nuvarande urval" (every species shown), the same path through the same
//    window. Goal: at most 25 ms on the catalogue copied 100 times.
//  - Browsing to the next species with the description column laid out, against the same
//    screen repainted where it stands (the floor of painting that window); goal: within the
//    16 ms of a held key's repeat.
//  - Widening the selection by a species found with the search panel, the fiftieth time in a row
//    (the selection then 99 lines longer) against the first: whether a widening grows with the
//    selection. The status text of a widening stands at least 200 ms, which would hide that, so
//    here its minimum time is skipped (the clock's switch that the tests use): the work alone.
// Each pair runs its two sides in turn (bench/BenchSupport.h); what a side needs before its click
// (the selection restored, the species placed) is done outside the clock.
//
// Before, the quick selection was timed in a window holding only the species screen and not
// painted, and browsing and widening on 5,000 generated species without painting.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "content/species/unitFrameFungi.h"
#include "content/species/unitFungiScreen.h"
#include "content/species/unitFungiSelection.h"
#include "core/ExtClientDataSet.h"
#include "core/ProgramFolders.h"
#include "core/QuickSelectionHandler.h"
#include "core/unitDM.h"
#include "core/unitDMServices.h"
#include "platform/Clock.h"
#include "platform/UIServices.h"
#include "BenchCatalogue.h"
#include "BenchProgram.h"
#include "BenchSupport.h"

namespace {

constexpr double kQuickGoalMs = 25;
constexpr double kBrowseGoalMs = 16;
constexpr int kWidenings = 50;

TQuickSelectionHandler UsersSelection() {
    TQuickSelectionHandler quick;
    quick.Complete = true;
    quick.SwedishName = true;
    quick.CountryPart = QStringLiteral("00010000");
    quick.Season = QStringLiteral("000000011000");
    quick.Habitat = QStringLiteral("000100000000000");
    return quick;
}

struct World {
    QTemporaryDir dir;
    std::unique_ptr<benchprogram::TRunningProgram> program;
    TFRFungiScreen* screen = nullptr;
    TframeFungi* frame = nullptr;
    TDMServices* services = nullptr;
    int species = 0;

    explicit World(int copies) {
        const QString folder = dir.path() + QStringLiteral("/");
        species = benchcatalogue::WriteCatalogueCopies(dir.path(), copies);
        if (species == 0 || !benchprogram::CopyShippedFiles(folder) || !benchprogram::AddUserWithoutPassword(folder)) {
            species = 0;
            return;
        }
        program = std::make_unique<benchprogram::TRunningProgram>(folder);
        if (!program->Ok || !FRFungiScreen || !FRFungiScreen->MenuButton()) {
            species = 0;
            return;
        }
        QTest::mouseClick(FRFungiScreen->MenuButton(), Qt::LeftButton);
        screen = FRFungiScreen;
        frame = screen->FungiFrame();
        services = TDMServices::Of(program->DM());
        if (!frame || !services) species = 0;
    }
    ~World() {
        UIServices::SetDialogHook({});
        program.reset();
        SetProgramFolder(QString());
    }

    TExtClientDataSet* Fungi() const { return program->DM()->cdsFungi; }
    QWidget* Window() const { return program->Main(); }

    // The user's selection applied, outside the clock.
    void ApplyUsersSelection() {
        services->QuickSelection() = UsersSelection();
        services->BuildQuickSelection(false);
        QApplication::processEvents();
    }

    // A click on "Urval", then on the dialog's button; the time from the second click to the
    // main window painted, in ms, -1 when it was not painted.
    double QuickSelection(bool lift) {
        services->QuickSelection() = UsersSelection();
        benchprogram::TPaintWatch watch(Window(), true);
        benchsupport::Clock::time_point start;
        UIServices::SetDialogHook([&](QDialog* dialog) {
            auto* selection = qobject_cast<TformFungiSelection*>(dialog);
            if (!selection) return;
            start = benchsupport::Clock::now();
            QTest::mouseClick(lift ? selection->btnCancelSelection : selection->btnExecute, Qt::LeftButton);
        });
        QTest::mouseClick(frame->btnSelection, Qt::LeftButton);
        UIServices::SetDialogHook({});
        watch.Arm();
        if (!watch.Wait()) return -1;
        return benchsupport::MsSince(start);
    }

    // A click, to the main window painted; -1 when it was not painted.
    double ClickToPaint(const std::function<void()>& click) {
        benchprogram::TPaintWatch watch(Window(), true);
        const auto start = benchsupport::Clock::now();
        click();
        watch.Arm();
        if (!watch.Wait()) return -1;
        return benchsupport::MsSince(start);
    }

    // The keys of up to count stored species that the user's selection hides.
    QStringList HiddenSpecies(int count) {
        services->BuildQuickSelection(true);
        QStringList all;
        const int key = Fungi()->FieldByName(QStringLiteral("UKey"))->Index();
        for (int r = 0; r < Fungi()->RecordCount(); ++r) all << Fungi()->RecordValue(r, key).toString();
        ApplyUsersSelection();
        QSet<QString> shown;
        for (int r = 0; r < Fungi()->RecordCount(); ++r) shown.insert(Fungi()->RecordValue(r, key).toString());
        QStringList hidden;
        for (const QString& k : all)
            if (!shown.contains(k) && hidden.size() < count) hidden << k;
        return hidden;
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

benchsupport::TInTurn& Comparison(const std::string& what, const char* first, const char* second,
                                  benchsupport::TGoal goal) {
    auto& c = g_comparisons[what];
    c = std::make_unique<benchsupport::TInTurn>(what, first, second, goal);
    return *c;
}

void BM_QuickSelectionInTurn(benchmark::State& state, int copies) {
    World* world = WorldOf(copies);
    if (!world) {
        state.SkipWithError("the program could not be started on the species catalogue");
        return;
    }
    const std::string what = "quick selection at " + benchsupport::Count(world->species) + " species, painted";
    auto& comparison =
        Comparison(what, "\"Gör urval\" with the user's selection", "\"Upphäv nuvarande urval\" (every species)",
                   copies == 100 ? benchsupport::TGoal::FigureAtMost(kQuickGoalMs) : benchsupport::TGoal::None());
    bool failed = false;
    const auto side = [&](bool lift) {
        const double ms = world->QuickSelection(lift);
        if (ms < 0) failed = true;
        if (!lift) g_matches[what] = world->Fungi()->RecordCount();
        return benchsupport::TSample(ms);
    };
    comparison.Run(
        state, [&] { return side(false); }, [&] { return side(true); });
    if (failed) state.SkipWithError("a result was not painted");
    state.counters["matches"] = g_matches[what];
}

void BM_BrowseInTurn(benchmark::State& state) {
    World* world = WorldOf(100);
    if (!world) {
        state.SkipWithError("the program could not be started on the species catalogue");
        return;
    }
    world->ApplyUsersSelection();
    world->frame->ModeClick(1);
    auto& comparison =
        Comparison("browsing to the next species at " + benchsupport::Count(world->species) + " species, painted",
                   "next species, description laid out", "the same screen repainted in place",
                   benchsupport::TGoal::FigureAtMost(kBrowseGoalMs));
    QToolButton* next = world->frame->BrowseButtons.value(2);
    bool failed = false;
    const auto side = [&](bool move) {
        if (world->Fungi()->RecNo() >= world->Fungi()->RecordCount() - 1) {
            world->Fungi()->First();
            QApplication::processEvents();
        }
        const double ms = world->ClickToPaint([&] {
            if (move)
                QTest::mouseClick(next, Qt::LeftButton);
            else
                world->frame->update();
        });
        if (ms < 0) failed = true;
        return benchsupport::TSample(ms);
    };
    comparison.Run(
        state, [&] { return side(true); }, [&] { return side(false); });
    if (failed || !next) state.SkipWithError("a step was not painted");
}

void BM_WideningInTurn(benchmark::State& state) {
    World* world = WorldOf(100);
    if (!world) {
        state.SkipWithError("the program could not be started on the species catalogue");
        return;
    }
    const QStringList hidden = world->HiddenSpecies(kWidenings);
    if (hidden.size() < kWidenings) {
        state.SkipWithError("too few species outside the selection");
        return;
    }
    auto& comparison =
        Comparison("widening the selection by a searched species at " + benchsupport::Count(world->species) +
                       " species, painted, the status text's minimum time skipped",
                   "the fiftieth widening", "the first", benchsupport::TGoal::None());
    Clock::SetSkipWaits(true);
    bool failed = false;
    const auto side = [&](int widening) {
        world->ApplyUsersSelection();
        for (int i = 0; i + 1 < widening; ++i) world->frame->SearchPerformed(hidden.at(i));
        QApplication::processEvents();
        const double ms = world->ClickToPaint([&] { world->frame->SearchPerformed(hidden.at(widening - 1)); });
        if (ms < 0) failed = true;
        return benchsupport::TSample(ms);
    };
    comparison.Run(
        state, [&] { return side(kWidenings); }, [&] { return side(1); });
    Clock::SetSkipWaits(false);
    if (failed) state.SkipWithError("a widening was not painted");
    state.counters["lines"] = world->Fungi()->Sel().size();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    benchprogram::PrepareApplication();
    for (const int copies : {10, 100})
        benchsupport::RegisterInTurn(("BM_QuickSelectionInTurn/copies:" + std::to_string(copies)).c_str(),
                                     [copies](benchmark::State& state) { BM_QuickSelectionInTurn(state, copies); });
    benchsupport::RegisterInTurn("BM_BrowseInTurn/copies:100", BM_BrowseInTurn);
    benchsupport::RegisterInTurn("BM_WideningInTurn/copies:100", BM_WideningInTurn);
    benchsupport::RatioReporter reporter;
    if (!benchsupport::Run(argc, argv, reporter)) return 1;
    for (const auto& [what, matches] : g_matches) std::printf("%s: %d species match\n", what.c_str(), matches);
    g_comparisons.clear();
    g_world.reset();
    benchmark::Shutdown();
    return 0;
}
