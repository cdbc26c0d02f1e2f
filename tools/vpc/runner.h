#pragma once
// One run of the program on a fresh virtual PC, and one scenario file from text to report.
#include <ostream>
#include <string>

#include "outcome.h"
#include "scenario.h"

namespace dovoze::vpc {

Outcome RunScenario(const Scenario& scenario);

// Reads, runs and checks one file, printing "ok FILE" or its FAIL lines; true when it passed.
bool RunFile(const std::string& path, std::ostream& out);

// Reads and runs one file and prints what the run left; false when it could not be read or the
// run did not end.
bool DumpFile(const std::string& path, std::ostream& out);

}  // namespace dovoze::vpc
