#pragma once
// --set with no settings is Enter on every question without a screen: run on a twin of the
// machine, it must leave every file as the dialogue left it, and end with the same line.
#include <string>
#include <vector>

#include "oracle.h"
#include "plan.h"
#include "platform/sim/sim_pc.h"

namespace dovoze::soak {

// Each difference, in words; none when the twin agrees, or when the plan is not one of Enter
// alone (other keys answered what Enter could not), or when --set refuses what Enter keeps.
std::vector<std::string> CheckSetTwin(const Plan& plan, const sim::SimPc& dialogue, const RunEnd& end);

}  // namespace dovoze::soak
