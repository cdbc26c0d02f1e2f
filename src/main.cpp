// dovoze: the installer of VOV.EXE, run in the real terminal on the real file system.
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "installer/program.h"
#include "platform/host/command_line.h"
#include "platform/host/host_pc.h"

namespace {

constexpr int kNoTerminal = 1;
constexpr int kOutOfMemory = 3;

int Run() {
  std::string error;
  auto pc = dovoze::host::HostPc::Open(error);
  if (!pc) {
    std::fprintf(stderr, "dovoze: %s\n", error.c_str());
    return kNoTerminal;
  }
  return dovoze::RunDovoze(*pc);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (auto answer = dovoze::host::AnswerCommandLine(args, DOVOZE_VERSION)) {
    std::fputs(answer->out.c_str(), stdout);
    std::fputs(answer->err.c_str(), stderr);
    // A usage that could not be printed is a failure too (a full disk, a closed pipe).
    if (std::fflush(stdout) != 0 && answer->exit_code == 0) return 1;
    return answer->exit_code;
  }
  try {
    return Run();
  } catch (const std::bad_alloc&) {
    // The host has given the terminal back and closed the file on the way out.
    std::fputs("dovoze: out of memory\n", stderr);
    return kOutOfMemory;
  }
}
