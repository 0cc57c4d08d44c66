#pragma once
// What the benchmark programs' main() share: the units under test draw and decode through
// Qt, so the benchmarks run in an offscreen GUI application; and most programs print their
// ratios after the table from the times the reporter kept.
#include <QApplication>
#include <QStringList>
#include <sched.h>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmora::bench {

// The median of Values (the mean of the middle two of an even count); -1 for none.
inline double Median(std::vector<double> Values) {
  if (Values.empty()) return -1;
  std::sort(Values.begin(), Values.end());
  const size_t mid = Values.size() / 2;
  return Values.size() % 2 ? Values[mid] : (Values[mid - 1] + Values[mid]) / 2;
}

// The value a fraction Q (0 to 1) up the sorted Values, between neighbours; -1 for none.
inline double Quantile(std::vector<double> Values, double Q) {
  if (Values.empty()) return -1;
  std::sort(Values.begin(), Values.end());
  const double at = std::clamp(Q, 0.0, 1.0) * double(Values.size() - 1);
  const size_t below = size_t(std::floor(at));
  const size_t above = std::min(below + 1, Values.size() - 1);
  return Values[below] + (Values[above] - Values[below]) * (at - double(below));
}

// The machine's load over the last minute (/proc/loadavg); -1 where it cannot be read.
inline double LoadAverage() {
  double load = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1;
    std::fclose(f);
  }
  return load;
}

// How many rounds a start benchmark runs: $VELMORA_BENCH_ROUNDS, else Default.
inline int BenchRounds(int Default) {
  const char* wanted = std::getenv("VELMORA_BENCH_ROUNDS");
  const int rounds = wanted ? std::atoi(wanted) : 0;
  return rounds > 0 ? rounds : Default;
}

// "1.23 x (middle half 1.10-1.35, 15 rounds)": the median of per-round ratios with the
// spread of the middle half, which says whether a figure is the machine's or the program's.
inline std::string RatioSummary(const std::vector<double>& Ratios) {
  char text[128];
  std::snprintf(text, sizeof text, "%.2f x (middle half %.2f-%.2f, %zu rounds)", Median(Ratios), Quantile(Ratios, 0.25),
                Quantile(Ratios, 0.75), Ratios.size());
  return text;
}

// The console table, and per benchmark the fastest real time in its unit and its counters
// (with --benchmark_repetitions the fastest repetition counts), and the median of its
// repetitions' real times. Only the repetitions themselves are kept: the aggregates the
// library adds (mean, median, standard deviation) share their names' prefix.
class TimesReporter : public benchmark::ConsoleReporter {
 public:
  struct Entry {
    double ms = 0;
    std::map<std::string, double> counters;
    std::vector<double> repetitions;
    double MedianMs() const { return Median(repetitions); }
  };
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      Entry& e = entries[run.benchmark_name()];
      const double ms = run.GetAdjustedRealTime();
      e.repetitions.push_back(ms);
      if (e.ms > 0 && e.ms <= ms) continue;
      e.ms = ms;
      for (const auto& [name, counter] : run.counters) e.counters[name] = double(counter);
    }
  }
  // The first benchmark whose name starts with prefix; nil when none ran.
  const Entry* Find(const std::string& prefix) const {
    for (const auto& [name, entry] : entries)
      if (name.rfind(prefix, 0) == 0) return &entry;
    return nullptr;
  }
  std::map<std::string, Entry> entries;
};

// A fixture made on first use that holds windows: RunBenchmarks' application object
// ends before main() does, and a window cannot outlive it, so the fixture goes while the
// application object still stands (from its post routines).
template <typename T>
T& AppFixture() {
  static std::unique_ptr<T> fixture;
  if (!fixture) {
    fixture = std::make_unique<T>();
    qAddPostRoutine([] { fixture.reset(); });
  }
  return *fixture;
}

// Pins the process (its threads made from here on and its children) to the first Count
// cores it may run on, or to $VELMORA_BENCH_CPUS ("0-3", "0,2,4"), so that the program
// and the programs it is compared with run on the same cores; returns the list (empty
// when not pinned). Called before any thread starts.
inline QString PinCores(int Count) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return {};
  cpu_set_t pinned;
  CPU_ZERO(&pinned);
  QStringList names;
  const QString wanted = qEnvironmentVariable("VELMORA_BENCH_CPUS");
  if (!wanted.isEmpty()) {
    for (const QString& part : wanted.split(',', Qt::SkipEmptyParts)) {
      const QStringList ends = part.split('-');
      const int from = ends.value(0).toInt(), to = ends.value(ends.size() - 1).toInt();
      for (int c = from; c <= to && c < CPU_SETSIZE; ++c)
        if (c >= 0 && CPU_ISSET(c, &allowed)) CPU_SET(c, &pinned);
    }
  } else {
    for (int c = 0, n = 0; c < CPU_SETSIZE && n < Count; ++c)
      if (CPU_ISSET(c, &allowed)) {
        CPU_SET(c, &pinned);
        ++n;
      }
  }
  if (CPU_COUNT(&pinned) == 0 || sched_setaffinity(0, sizeof pinned, &pinned) != 0) return {};
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &pinned)) names << QString::number(c);
  return names.join(',');
}

// Runs the benchmarks the command line names, reporting to reporter (the console's when
// nil); false when the command line holds arguments it does not know.
inline bool RunBenchmarks(int& argc, char** argv, benchmark::BenchmarkReporter* reporter = nullptr) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  if (reporter) benchmark::RunSpecifiedBenchmarks(reporter);
  else benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return true;
}

}  // namespace velmora::bench
