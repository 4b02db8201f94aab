#pragma once
// What the benchmarks share: the rule by which every comparison is measured and printed (two
// sides in turn, below), a reporter that keeps each benchmark's time per iteration, the start of
// a run, and the memory in use.
#include <benchmark/benchmark.h>

#include <errno.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace benchsupport {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;  // per iteration, in the benchmark's own time unit
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

// Bytes the heap has handed out and not yet got back (mmapped blocks included).
inline double LiveHeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"), 0 when there is none.
inline long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0) return std::atol(line.c_str() + prefix.size());
    return 0;
}

// The median of samples (the mean of the middle two for an even count), 0 for none.
inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The least and the greatest of samples that are not empty.
inline std::pair<double, double> Range(const std::vector<double>& v) {
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    return {*low, *high};
}

// ---- Time ----

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The processor time of this process so far, all its threads, in ms.
inline double ProcessorMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One measurement of one side: the time the user waits (or the figure the comparison is
// about) and, where the side gives it, the processor time it took; -1 when not taken.
struct TSample {
    double Value = 0;
    double Processor = -1;
    // A plain time converts, so that a side may give just its time.
    TSample(double value = 0, double processor = -1) : Value(value), Processor(processor) {}
};

// Runs work once: its time from start to end in ms.
template <class F>
TSample TimeMs(F&& work) {
    const auto start = Clock::now();
    work();
    return MsSince(start);
}

// Runs work once: its time and the processor time of the whole process meanwhile, in ms (the
// processor time of every thread the work keeps busy).
template <class F>
TSample TimeWithProcessorMs(F&& work) {
    const double cpu = ProcessorMs();
    const auto start = Clock::now();
    work();
    const double wall = MsSince(start);
    return {wall, ProcessorMs() - cpu};
}

// ---- The machine ----

// The load averages of /proc/loadavg (1, 5 and 15 minutes), -1 when unreadable.
struct TLoad {
    double One = -1, Five = -1, Fifteen = -1;
};

inline TLoad MachineLoad() {
    TLoad load;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load.One, &load.Five, &load.Fifteen) != 3) load = TLoad();
        std::fclose(f);
    }
    return load;
}

inline int Cores() { return int(std::max(1u, std::thread::hardware_concurrency())); }

// The benchmark's executable, as the rows of the README name it.
inline std::string BenchName() { return program_invocation_short_name; }

// ---- Numbers as the rows print them ----

// Three significant digits or more, never in exponent form: 1234, 123.4, 12.34, 1.234, 0.123.
inline std::string Num(double v) {
    char text[64];
    const double a = std::fabs(v);
    const char* format = a >= 100 ? "%.0f" : a >= 10 ? "%.1f" : a >= 1 ? "%.2f" : a >= 0.1 ? "%.3f" : "%.4f";
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// A count with a comma between thousands: 11,700.
inline std::string Count(long long n) {
    std::string s = std::to_string(n);
    for (int i = int(s.size()) - 3; i > (n < 0 ? 1 : 0); i -= 3) s.insert(size_t(i), ",");
    return s;
}

inline std::string Fixed(double v, int decimals = 2) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// A goal's limit as written: 1.35, 2.5, 50.
inline std::string Limit(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// A ratio: two decimals below 10, else three significant digits or more.
inline std::string RatioText(double v) { return std::fabs(v) < 10 ? Fixed(v) : Num(v); }

// ---- Two sides in turn ----
//
// The rule of every comparison: the two sides run in one process (or, for whole processes, one
// after the other from one program), one pair after another, the order swapped every other pair
// (the first side first, then the second first, ...), at least kMinPairs pairs after one pair that
// warms caches and is not counted. The ratio is the median of the pairs' own ratios (first /
// second), printed with its range, the number of pairs and the machine's load at the start and
// the end; the goal beside it, judged on the median, with "met" or "not met". Work that other
// programs put on the machine then slows both sides of a pair alike, and neither side profits
// from always running first or second.
//
// Each comparison ends with a row of the README's table of figures, starting with "| ", so the
// table can be refreshed from one run of ./dev bench.

constexpr int kMinPairs = 9;
constexpr int kPairs = 11;

// What a goal bounds, judged on the median: the ratio of the pairs, the first side's figure, or
// the first side's figure beyond the second's (their difference in each pair).
struct TGoal {
    enum class TOn { None, Ratio, Figure, Beyond, RatioAtLeast };
    TOn On = TOn::None;
    double Limit = 0;

    static TGoal None() { return {}; }
    static TGoal RatioAtMost(double limit) { return {TOn::Ratio, limit}; }
    static TGoal RatioAtLeast(double limit) { return {TOn::RatioAtLeast, limit}; }
    static TGoal FigureAtMost(double limit) { return {TOn::Figure, limit}; }
    static TGoal BeyondAtMost(double limit) { return {TOn::Beyond, limit}; }
};

class TInTurn;

// Every comparison of the process, in the order they were made, for the summary at the end.
inline std::vector<TInTurn*>& Comparisons() {
    static std::vector<TInTurn*> all;
    return all;
}

class TInTurn {
public:
    using TSide = std::function<TSample()>;

    // what: the case ("key search at 11,700 species, table page, painted"); first and second: the
    // two sides; unit: the unit of the sides' figures ("ms", "us", "bytes").
    TInTurn(std::string what, std::string first, std::string second, TGoal goal, std::string unit = "ms")
        : m_what(std::move(what)),
          m_firstName(std::move(first)),
          m_secondName(std::move(second)),
          m_goal(goal),
          m_unit(std::move(unit)) {
        Comparisons().push_back(this);
    }
    ~TInTurn() { std::erase(Comparisons(), this); }
    TInTurn(const TInTurn&) = delete;
    TInTurn& operator=(const TInTurn&) = delete;

    // A pair that is not counted: caches, the page cache and the heap warmed for both sides.
    void WarmUp(const TSide& first, const TSide& second) {
        first();
        second();
    }

    // One pair: both sides, the first side first in even pairs and the second first in odd ones.
    void Pair(const TSide& first, const TSide& second) {
        if (m_first.empty()) m_loadBefore = MachineLoad();
        TSample a, b;
        if (m_first.size() % 2 == 0) {
            a = first();
            b = second();
        } else {
            b = second();
            a = first();
        }
        m_first.push_back(a);
        m_second.push_back(b);
        m_loadAfter = MachineLoad();
    }

    // The benchmark's iterations as pairs, after one pair not counted: register the benchmark
    // with Iterations(pairs) and UseManualTime(); each iteration's time is that of its pair.
    void Run(benchmark::State& state, const TSide& first, const TSide& second, bool warmUp = true) {
        if (warmUp) WarmUp(first, second);
        for (auto _ : state) {
            Pair(first, second);
            state.SetIterationTime(std::max(1e-9, (m_first.back().Value + m_second.back().Value) * UnitSeconds()));
        }
    }

    // Prints the pairs' differences (first - second) too: what the first side adds to the second.
    void ShowDifference(bool show = true) { m_showDifference = show; }

    const std::string& What() const { return m_what; }
    size_t Pairs() const { return m_first.size(); }
    bool Empty() const { return m_first.empty(); }
    std::vector<double> First() const { return Values(m_first); }
    std::vector<double> Second() const { return Values(m_second); }
    // The pairs' own ratios, first / second.
    std::vector<double> Ratios() const {
        std::vector<double> r;
        for (size_t i = 0; i < m_first.size(); ++i)
            r.push_back(m_second[i].Value != 0 ? m_first[i].Value / m_second[i].Value : 0);
        return r;
    }
    double Ratio() const { return Median(Ratios()); }
    // The pairs' own differences, first - second.
    std::vector<double> Differences() const {
        std::vector<double> d;
        for (size_t i = 0; i < m_first.size(); ++i) d.push_back(m_first[i].Value - m_second[i].Value);
        return d;
    }

    // The quantity the goal bounds, its median; and whether the goal is met.
    double GoalFigure() const {
        switch (m_goal.On) {
            case TGoal::TOn::Ratio:
            case TGoal::TOn::RatioAtLeast:
                return Ratio();
            case TGoal::TOn::Figure:
                return Median(First());
            case TGoal::TOn::Beyond:
                return Median(Differences());
            case TGoal::TOn::None:
                break;
        }
        return 0;
    }
    bool GoalMet() const {
        if (m_goal.On == TGoal::TOn::RatioAtLeast) return GoalFigure() >= m_goal.Limit;
        return m_goal.On != TGoal::TOn::None && GoalFigure() <= m_goal.Limit;
    }
    std::string GoalText() const {
        switch (m_goal.On) {
            case TGoal::TOn::None:
                return "no goal set";
            case TGoal::TOn::Ratio:
                return "ratio ≤ " + Limit(m_goal.Limit) + ": " + (GoalMet() ? "met" : "not met");
            case TGoal::TOn::RatioAtLeast:
                return "ratio ≥ " + Limit(m_goal.Limit) + ": " + (GoalMet() ? "met" : "not met");
            case TGoal::TOn::Figure:
                return "≤ " + Limit(m_goal.Limit) + " " + m_unit + ": " + (GoalMet() ? "met" : "not met");
            case TGoal::TOn::Beyond:
                return "≤ " + Limit(m_goal.Limit) + " " + m_unit + " beyond it: " + Num(GoalFigure()) + " " + m_unit +
                    " (" + RangeText(Differences()) + "), " + (GoalMet() ? "met" : "not met");
        }
        return {};
    }

    // The comparison as a few lines for a reader, then its row of the README's table.
    void Print() const {
        if (Empty()) return;
        std::printf("\n%s, %zu pairs in turn (the order swapped every other pair), load %s:\n", m_what.c_str(), Pairs(),
                    LoadText().c_str());
        const size_t width = std::max(m_firstName.size(), m_secondName.size()) + 2;
        const auto side = [&](const std::string& name, const std::vector<TSample>& samples) {
            std::printf("  %-*s %s %s (%s)", int(width), (name + ":").c_str(), Num(Median(Values(samples))).c_str(),
                        m_unit.c_str(), RangeText(Values(samples)).c_str());
            if (HasProcessor()) std::printf("; processor %s ms", Num(Median(Processor(samples))).c_str());
            std::printf("\n");
        };
        side(m_firstName, m_first);
        side(m_secondName, m_second);
        std::printf("  ratio, median of the pairs: %s (%s)\n", RatioText(Ratio()).c_str(),
                    RangeText(Ratios(), true).c_str());
        if (HasProcessor())
            std::printf("  processor time ratio, median of the pairs: %s (%s)\n",
                        RatioText(Median(ProcessorRatios())).c_str(), RangeText(ProcessorRatios(), true).c_str());
        if (m_showDifference) std::printf("  difference, median of the pairs: %s\n", DifferenceText().c_str());
        std::printf("  goal: %s\n", GoalText().c_str());
        std::printf("%s\n", Row().c_str());
    }

    // | Benchmark | Case | Figure | Peer or floor | Ratio | Goal | Load |
    std::string Row() const {
        std::string ratio =
            RatioText(Ratio()) + " (" + RangeText(Ratios(), true) + ", " + std::to_string(Pairs()) + " pairs)";
        if (HasProcessor())
            ratio +=
                "; processor " + RatioText(Median(ProcessorRatios())) + " (" + RangeText(ProcessorRatios(), true) + ")";
        if (m_showDifference) ratio += "; difference " + DifferenceText();
        return "| " + BenchName() + " | " + m_what + " | " + m_firstName + " " + Figure(m_first) + " | " +
            m_secondName + " " + Figure(m_second) + " | " + ratio + " | " + GoalText() + " | " + LoadText() + " |";
    }

    std::string LoadText() const {
        const auto one = [](double v) { return v < 0 ? std::string("?") : Fixed(v, 1); };
        return one(m_loadBefore.One) + " to " + one(m_loadAfter.One) + " on " + std::to_string(Cores()) + " cores";
    }

private:
    std::string DifferenceText() const {
        return Num(Median(Differences())) + " " + m_unit + " (" + RangeText(Differences()) + ")";
    }
    static std::vector<double> Values(const std::vector<TSample>& samples) {
        std::vector<double> v;
        for (const TSample& s : samples) v.push_back(s.Value);
        return v;
    }
    static std::vector<double> Processor(const std::vector<TSample>& samples) {
        std::vector<double> v;
        for (const TSample& s : samples) v.push_back(s.Processor);
        return v;
    }
    bool HasProcessor() const {
        const auto given = [](const TSample& s) { return s.Processor >= 0; };
        return !m_first.empty() && std::all_of(m_first.begin(), m_first.end(), given) &&
            std::all_of(m_second.begin(), m_second.end(), given);
    }
    std::vector<double> ProcessorRatios() const {
        std::vector<double> r;
        for (size_t i = 0; i < m_first.size(); ++i)
            r.push_back(m_second[i].Processor > 0 ? m_first[i].Processor / m_second[i].Processor : 0);
        return r;
    }
    std::string Figure(const std::vector<TSample>& samples) const {
        std::string text = Num(Median(Values(samples))) + " " + m_unit + " (" + RangeText(Values(samples)) + ")";
        if (HasProcessor()) text += ", processor " + Num(Median(Processor(samples))) + " ms";
        return text;
    }
    // The least and the greatest: figures with three significant digits, ratios as RatioText.
    static std::string RangeText(const std::vector<double>& v, bool ratios = false) {
        if (v.empty()) return "-";
        const auto [low, high] = Range(v);
        return ratios ? RatioText(low) + " to " + RatioText(high) : Num(low) + " to " + Num(high);
    }
    double UnitSeconds() const {
        if (m_unit == "s") return 1;
        if (m_unit == "us") return 1e-6;
        if (m_unit == "ns") return 1e-9;
        return 1e-3;  // ms, and figures that are not times
    }

    std::string m_what, m_firstName, m_secondName;
    TGoal m_goal;
    std::string m_unit;
    std::vector<TSample> m_first, m_second;
    TLoad m_loadBefore, m_loadAfter;
    bool m_showDifference = false;
};

// A figure that is not a time measured in turn (bytes in memory against bytes on file): printed
// as a row of the same table, with its goal.
inline void PrintFigureRow(const std::string& what, const std::string& figure, const std::string& peer, double ratio,
                           TGoal goal) {
    std::string goalText = "no goal set";
    if (goal.On == TGoal::TOn::Ratio)
        goalText = "ratio ≤ " + Limit(goal.Limit) + ": " + (ratio <= goal.Limit ? "met" : "not met");
    else if (goal.On == TGoal::TOn::RatioAtLeast)
        goalText = "ratio ≥ " + Limit(goal.Limit) + ": " + (ratio >= goal.Limit ? "met" : "not met");
    std::printf("  goal: %s\n", goalText.c_str());
    std::printf("| %s | %s | %s | %s | %s | %s | measured once |\n", BenchName().c_str(), what.c_str(), figure.c_str(),
                peer.c_str(), RatioText(ratio).c_str(), goalText.c_str());
}

// Every comparison of the process that has pairs.
inline void PrintComparisons() {
    for (const TInTurn* c : Comparisons()) c->Print();
}

// Reads the benchmark options and runs every benchmark, then prints every comparison; false
// when an option is not known.
inline bool Run(int& argc, char** argv, benchmark::BenchmarkReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintComparisons();
    return true;
}

// A benchmark whose iterations are the pairs of a comparison (TInTurn::Run).
template <class F>
benchmark::internal::Benchmark* RegisterInTurn(const char* name, F&& body, int pairs = kPairs) {
    return benchmark::RegisterBenchmark(name, std::forward<F>(body))
        ->Iterations(std::max(pairs, kMinPairs))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace benchsupport
