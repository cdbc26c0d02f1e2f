#pragma once
// Checks a run's outcome against a scenario's expectations.
#include <string>
#include <vector>

#include "outcome.h"
#include "scenario.h"

namespace dovoze::vpc {

struct Failure {
  int line = 0;
  std::string message;  // "expected ..., found ..."
};

// Every expectation that does not hold, in the order of the file; a run that did not end is
// one failure at the last keys line.
std::vector<Failure> CheckScenario(const Scenario& scenario, const Outcome& outcome);

}  // namespace dovoze::vpc
