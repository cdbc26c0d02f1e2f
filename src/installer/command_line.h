#pragma once
// The command line, read once before any terminal or file is touched: a run to make (the
// dialogue, --show or --set, on the file found or on one named), or an answer to print and end
// with (the usage, the version, an argument refused).
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "installer/run_request.h"

namespace dovoze {

// What differs between the machines' command lines.
struct CommandLineStyle {
  std::string_view version;
  bool slash_help = false;    // "/?" asks for the usage too
  std::string_view leaving;   // how a person leaves the dialogue without a change
  std::string_view needs;     // the screen the dialogue needs, a sentence of the usage
  std::string_view no_screen; // when there is none, the text beside exit status 1
};

struct CommandLineAnswer {
  int exit_code = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

using CommandLine = std::variant<RunRequest, CommandLineAnswer>;

// args leaves out the program's name.
CommandLine ReadCommandLine(std::span<const std::string_view> args, const CommandLineStyle& style);

// The text of --help.
std::string UsageText(const CommandLineStyle& style);

}  // namespace dovoze
