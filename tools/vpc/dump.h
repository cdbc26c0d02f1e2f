#pragma once
// What a run left, printed for a person writing a scenario.
#include <ostream>

#include "outcome.h"

namespace dovoze::vpc {

void Dump(const Outcome& outcome, std::ostream& out);

}  // namespace dovoze::vpc
