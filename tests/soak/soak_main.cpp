// A soak of whole runs of the program on the virtual PC, each on a random machine (see plan.h),
// each judged by the checks of oracle.h.
//   soak [--runs N] [--seed S] [--only K]
// Run K of a soak depends only on S and K, so --only K --seed S replays one failed run.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <string_view>

#include "installer/program.h"
#include "oracle.h"
#include "plan.h"
#include "set_twin.h"

namespace {

using dovoze::soak::Plan;

constexpr int kFailuresShown = 10;

struct Options {
  uint64_t runs = 10000;
  uint64_t seed = 1;
  std::optional<uint64_t> only;
};

bool Parse(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    const uint64_t value = std::strtoull(argv[i + 1], nullptr, 10);
    if (flag == "--runs") {
      options.runs = value;
    } else if (flag == "--seed") {
      options.seed = value;
    } else if (flag == "--only") {
      options.only = value;
    } else {
      return false;
    }
  }
  return argc % 2 == 1;
}

// The failures of run k, none when it held up.
std::vector<std::string> Soak(uint64_t seed, uint64_t k, Plan& plan, std::map<std::string, uint64_t>& lines) {
  std::seed_seq seeds{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32), static_cast<uint32_t>(k),
                      static_cast<uint32_t>(k >> 32)};
  std::mt19937_64 random(seeds);
  plan = dovoze::soak::MakePlan(random);
  dovoze::sim::SimPc pc;
  plan.SetUp(pc);
  const dovoze::soak::FileSnapshot before = dovoze::soak::TakeFiles(pc);
  dovoze::soak::RunEnd end;
  try {
    end.exit_code = dovoze::RunDovoze(pc);
  } catch (const dovoze::sim::RunStopped& stop) {
    end.stopped = stop.reason;
  }
  std::string line(pc.Stdout().begin(), pc.Stdout().end());
  ++lines[line.substr(0, line.find('\r')) + (end.exit_code == 255 ? ", then ^C" : "")];
  std::vector<std::string> failures = dovoze::soak::CheckRun(plan, pc, before, end);
  for (std::string& failure : dovoze::soak::CheckSetTwin(plan, pc, end)) failures.push_back(std::move(failure));
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, options)) {
    std::cerr << "usage: soak [--runs N] [--seed S] [--only K]\n";
    return 2;
  }
  const uint64_t first = options.only.value_or(0);
  const uint64_t last = options.only ? first + 1 : options.runs;
  uint64_t failed = 0;
  std::map<std::string, uint64_t> lines;  // how the runs ended
  for (uint64_t k = first; k < last; ++k) {
    Plan plan;
    const std::vector<std::string> failures = Soak(options.seed, k, plan, lines);
    if (failures.empty()) continue;
    if (++failed <= kFailuresShown || options.only) {
      std::cout << "FAIL run " << k << " (--seed " << options.seed << " --only " << k << ")\n";
      for (const std::string& failure : failures) std::cout << "  " << failure << "\n";
      std::cout << plan.Describe();
    }
  }
  std::cout << "soak of " << (last - first) << " runs, seed " << options.seed << ", ending with:\n";
  for (const auto& [line, count] : lines) std::cout << "  " << count << "  " << (line.empty() ? "(nothing)" : line) << "\n";
  std::cout << (last - first - failed) << " passed, " << failed << " failed\n";
  return failed == 0 ? 0 : 1;
}
