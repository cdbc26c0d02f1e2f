#pragma once
// What the command line asks of dovoze before any terminal or file is touched: to run (no
// arguments), to print its usage or its version, or to refuse an argument it does not know.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dovoze::host {

inline constexpr int kUsageExitCode = 2;

struct CommandLineAnswer {
  int exit_code = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

// Nothing when the program is to run; otherwise what to print and the exit code. args leaves
// out the program's name.
std::optional<CommandLineAnswer> AnswerCommandLine(std::span<const std::string_view> args,
                                                   std::string_view version);

}  // namespace dovoze::host
