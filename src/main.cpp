// dovoze: the installer of VOV.EXE, run on the real machine chosen at build time: a terminal
// and the POSIX file system, or the Windows console and Win32 files.
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "installer/program.h"
#ifdef _WIN32
#include "platform/win/win_pc.h"
using Machine = dovoze::win::WinPc;
#else
#include "platform/host/command_line.h"
#include "platform/host/host_pc.h"
using Machine = dovoze::host::HostPc;
#endif

namespace {

constexpr int kNoTerminal = 1;
constexpr int kOutOfMemory = 3;

int Run() {
  std::string error;
  auto pc = Machine::Open(error);
  if (!pc) {
    std::fprintf(stderr, "dovoze: %s\n", error.c_str());
    return kNoTerminal;
  }
#ifndef _WIN32
  pc->EndsWithProcess();
#endif
  return dovoze::RunDovoze(*pc);
}

}  // namespace

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifndef _WIN32
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (auto answer = dovoze::host::AnswerCommandLine(args, DOVOZE_VERSION)) {
    std::fputs(answer->out.c_str(), stdout);
    std::fputs(answer->err.c_str(), stderr);
    // A usage that could not be printed is a failure too (a full disk, a closed pipe).
    if (std::fflush(stdout) != 0 && answer->exit_code == 0) return 1;
    return answer->exit_code;
  }
#endif
  try {
    return Run();
  } catch (const std::bad_alloc&) {
    // The machine has given the terminal back and closed the file on the way out.
    std::fputs("dovoze: out of memory\n", stderr);
    return kOutOfMemory;
  }
}
