#pragma once
// Reads a scenario file into the model.
#include <string>
#include <string_view>

#include "scenario.h"

namespace dovoze::vpc {

struct ParseError {
  int line = 0;
  std::string message;
};

// False, with the line and the reason, for a scenario that cannot be read.
bool ParseScenario(std::string_view text, Scenario& scenario, ParseError& error);

}  // namespace dovoze::vpc
