#pragma once
// DOVOZE as a whole: start-up of the services, the main sequence and the end.
#include <cstdint>

#include "installer/run_request.h"
#include "platform/pc.h"

namespace dovoze {

// Runs the program once on the given PC, from start-up to its end, with every program-wide
// variable at its initial value, as the request asks (the dialogue when none); returns the exit
// code.
uint8_t RunDovoze(platform::Pc& pc, const RunRequest& request = {});

}  // namespace dovoze
