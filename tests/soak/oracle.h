#pragma once
// What every whole run must leave behind, judged from the machine it ran on.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plan.h"
#include "platform/sim/sim_pc.h"

namespace dovoze::soak {

// Every file of the machine by its canonical path, taken before the run.
using FileSnapshot = std::map<std::string, sim::SimFile>;
FileSnapshot TakeFiles(const sim::SimPc& pc);

struct RunEnd {
  std::optional<uint8_t> exit_code;
  std::string stopped;  // why the run could not end, if it did not
};

// Each check that fails, in words; none when the run held up.
std::vector<std::string> CheckRun(const Plan& plan, const sim::SimPc& pc, const FileSnapshot& before, const RunEnd& end);

}  // namespace dovoze::soak
