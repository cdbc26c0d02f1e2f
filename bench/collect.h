#pragma once
// Runs the registered benchmarks with the console's report and keeps the fastest repetition of
// each (real time), so that a program can set figures beside each other when they have all run.
// The fastest, not the median: on a shared machine other work only ever adds time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace dovoze::bench {

class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the report goes to a log that is read back.
  CollectingReporter() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) failed_ = true;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") {
        fastest_[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
  }
  // Real time of one iteration in the benchmark's time unit, or a negative value when it did
  // not run.
  double Fastest(const std::string& name) const {
    auto it = fastest_.find(name);
    return it == fastest_.end() ? -1 : it->second;
  }
  bool Failed() const { return failed_; }

 private:
  std::map<std::string, double> fastest_;
  bool failed_ = false;
};

// The defaults of every bench program: repetitions interleaved at random, so that a drift of
// the machine's speed falls on each benchmark alike, and only the aggregates reported.
inline benchmark::internal::Benchmark* WithMin(benchmark::internal::Benchmark* b) {
  return b->ComputeStatistics("min", [](const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
  });
}

// Runs every registered benchmark with those defaults (the command line's own flags after them)
// into reporter.
inline void RunWithDefaults(int argc, char** argv, CollectingReporter& reporter) {
  static char repetitions[] = "--benchmark_repetitions=7";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  std::vector<char*> args = {argv[0], repetitions, interleave, aggregates};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}

}  // namespace dovoze::bench
