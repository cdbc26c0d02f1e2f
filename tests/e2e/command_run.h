#pragma once
// A program run to its end without a terminal: standard input from /dev/null, standard output
// and standard error caught. With own_session it is also cut off from the controlling terminal.
#include <string>
#include <vector>

#include "e2e/pty_session.h"

namespace dovoze::e2e {

struct CommandResult {
  ExitStatus status;
  std::string out;
  std::string err;
  bool finished = false;  // false: killed at the deadline
};

CommandResult RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         const std::string& directory, bool own_session,
                         Milliseconds deadline = kDefaultDeadline);

}  // namespace dovoze::e2e
