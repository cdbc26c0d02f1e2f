// dovoze: the installer of VOV.EXE, run on the real machine chosen at build time: a terminal
// and the POSIX file system, or the Windows console and Win32 files.
#include <cstdio>
#include <string>

#include "installer/program.h"
#ifdef _WIN32
#include "platform/win/win_pc.h"
using Machine = dovoze::win::WinPc;
#else
#include "platform/host/host_pc.h"
using Machine = dovoze::host::HostPc;
#endif

int main() {
  std::string error;
  auto pc = Machine::Open(error);
  if (!pc) {
    std::fprintf(stderr, "dovoze: %s\n", error.c_str());
    return 1;
  }
  return dovoze::RunDovoze(*pc);
}
