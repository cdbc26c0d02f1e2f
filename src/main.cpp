// dovoze: the installer of VOV.EXE, run on the real machine chosen at build time: a terminal
// and the POSIX file system, or the Windows console and Win32 files. The command line is read
// here, once; the run it asks for gets the machine it needs (--show and --set need no screen).
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "installer/command_line.h"
#include "installer/exit_codes.h"
#include "installer/program.h"
#ifdef _WIN32
#include "platform/win/scripted_win.h"
#include "platform/win/win_pc.h"
namespace machine = dovoze::win;
using Machine = dovoze::win::WinPc;
#else
#include "platform/host/host_pc.h"
#include "platform/host/scripted_host.h"
namespace machine = dovoze::host;
using Machine = dovoze::host::HostPc;
#endif

namespace {

#ifdef _WIN32
constexpr dovoze::CommandLineStyle kStyle = {
    .version = DOVOZE_VERSION,
    .slash_help = true,
    .leaving = "To leave without changing VOV.EXE, close the console window before the last\n"
               "answer: nothing is written before it. Esc, Ctrl+C and Ctrl+Break in a\n"
               "question only ask it again.\n",
    .needs = "The questions need a console window of at least 80 x 25.\n",
    .no_screen = "  1             no console, or one smaller than 80 x 25\n",
};
#else
constexpr dovoze::CommandLineStyle kStyle = {
    .version = DOVOZE_VERSION,
    .slash_help = false,
    .leaving = "To leave without changing VOV.EXE (nothing is written before the last\n"
               "answer): Ctrl+\\ ends the run at once (131); Ctrl+Z stops it, then 'fg'\n"
               "takes it up again and 'kill %1' ends it (143); closing the terminal ends\n"
               "it (129). Esc and Ctrl+C in a question only ask it again.\n",
    .needs = "The questions need a terminal of at least 80 x 24 that can place its cursor.\n",
    .no_screen = "  1             no terminal, one smaller than 80 x 24 or that cannot place\n"
                 "                its cursor, or fewer than five file descriptors free\n"
                 "                (ulimit -n)\n",
};
#endif

std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
  return machine::DosArguments(argc, argv);
#else
  return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

std::unique_ptr<dovoze::platform::Pc> OpenMachine(const dovoze::RunRequest& request, std::string& error) {
  if (!dovoze::Interactive(request)) return machine::OpenScriptedPc(error);
  std::unique_ptr<Machine> pc = Machine::Open(error);
#ifndef _WIN32
  if (pc) pc->EndsWithProcess();
#endif
  return pc;
}

int Run(const dovoze::RunRequest& request) {
  std::string error;
  std::unique_ptr<dovoze::platform::Pc> pc = OpenMachine(request, error);
  if (!pc) {
    std::fprintf(stderr, "dovoze: %s\n", error.c_str());
    return dovoze::exit_code::kNoTerminal;
  }
  const int exit_code = dovoze::RunDovoze(*pc, request);
  pc.reset();
  // What --show printed is a failure too when it could not be written whole.
  if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && exit_code == 0) {
    std::fputs("dovoze: cannot write to standard output\n", stderr);
    return 1;
  }
  return exit_code;
}

// A usage that could not be printed is a failure too (a full disk, a closed pipe).
int Answer(const dovoze::CommandLineAnswer& answer) {
  std::fputs(answer.out.c_str(), stdout);
  std::fputs(answer.err.c_str(), stderr);
  if (std::fflush(stdout) != 0 && answer.exit_code == 0) {
    std::fputs("dovoze: cannot write to standard output\n", stderr);
    return 1;
  }
  return answer.exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = Arguments(argc, argv);
  const std::vector<std::string_view> args(arguments.begin(), arguments.end());
  const dovoze::CommandLine command_line = dovoze::ReadCommandLine(args, kStyle);
  if (const auto* answer = std::get_if<dovoze::CommandLineAnswer>(&command_line)) return Answer(*answer);
  try {
    return Run(std::get<dovoze::RunRequest>(command_line));
  } catch (const std::bad_alloc&) {
    // The machine has given the terminal back and closed the file on the way out.
    std::fputs("dovoze: out of memory\n", stderr);
    return dovoze::exit_code::kOutOfMemory;
  }
}
