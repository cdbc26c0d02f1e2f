#pragma once
// Sets up a virtual PC as a scenario describes it, keys included.
#include "platform/sim/sim_pc.h"
#include "scenario.h"

namespace dovoze::vpc {

void SetUpMachine(const Scenario& scenario, sim::SimPc& pc);

}  // namespace dovoze::vpc
