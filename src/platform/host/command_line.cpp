/*
 * Turns the arguments into either nothing, meaning that the program is to run, or a finished
 * answer of text and exit code. The first argument is looked up in one table of spellings: a match
 * fills the output text with the usage or the version, anything else goes through one refusal that
 * fills the error text. Nothing is printed here; the caller gets the strings.
 */
#include "platform/host/command_line.h"

#include <array>

namespace dovoze::host {
namespace {

// The terminal size, the descriptor count and the exit codes are plain text here, tied to no
// constant: a change of kUsageExitCode, or of the limits in host_pc.cpp, has to be made here too.
constexpr std::string_view kUsage =
    "Usage: dovoze [-h | --help | -V | --version]\n"
    "\n"
    "Sets the five settings stored inside VOV.EXE 8.01: asks one question for\n"
    "each, with the stored setting as its default, and writes the answers back\n"
    "into VOV.EXE in place (same length, same time of day, today's date).\n"
    "It needs a terminal of at least 80 x 24.\n"
    "\n"
    "VOV.EXE is looked for in the directory that holds dovoze, then in each\n"
    "directory of PATH, in order; the name is matched in any case.\n"
    "\n"
    "To leave without changing VOV.EXE, press Ctrl+\\ (or close the terminal)\n"
    "before the last answer: nothing is written before it. Esc and Ctrl+C in a\n"
    "question only ask it again.\n"
    "\n"
    "Exit status:\n"
    "  0             the run ended with its final line, VOV.EXE patched or not\n"
    "  255           Ctrl+C was pressed outside a question\n"
    "  1             no terminal, one smaller than 80 x 24, or fewer than five\n"
    "                file descriptors free (ulimit -n)\n"
    "  2             an argument it does not know\n"
    "  3             out of memory\n"
    "  129, 131, 143 ended by SIGHUP, SIGQUIT (Ctrl+\\) or SIGTERM\n"
    "\n"
    "See dovoze(1).\n";

enum class Request { Help, Version };

struct Option {
  std::string_view spelling;
  Request request;
};

constexpr std::array<Option, 4> kOptions = {{
    {"-h", Request::Help},
    {"--help", Request::Help},
    {"-V", Request::Version},
    {"--version", Request::Version},
}};

// The argument as typed, but its control characters as '?', so that the message stays one line.
std::string Printable(std::string_view arg) {
  std::string text(arg);
  for (char& c : text) {
    // Without the cast, bytes from 0x80 up, as in UTF-8 letters, would compare as negative where
    // char is signed and turn into '?'.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

CommandLineAnswer Refuse(std::string_view arg) {
  CommandLineAnswer answer;
  answer.exit_code = kUsageExitCode;
  answer.err = "dovoze: unknown argument '" + Printable(arg) + "'; try 'dovoze --help'\n";
  return answer;
}

}  // namespace

// The first argument decides; one that asks for help or the version takes no others, so that
// a mistyped line never starts the run.
std::optional<CommandLineAnswer> AnswerCommandLine(std::span<const std::string_view> args,
                                                   std::string_view version) {
  if (args.empty()) return std::nullopt;
  for (const Option& option : kOptions) {
    if (args[0] != option.spelling) continue;
    // The extra argument is the one named: "--help x" is refused over 'x', with exit code 2, and
    // prints no usage.
    if (args.size() > 1) return Refuse(args[1]);
    CommandLineAnswer answer;
    answer.out = option.request == Request::Help ? std::string(kUsage)
                                                 : "dovoze " + std::string(version) + "\n";
    return answer;
  }
  return Refuse(args[0]);
}

}  // namespace dovoze::host
