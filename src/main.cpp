// dovoze: the installer of VOV.EXE, run in the real terminal on the real file system.
#include <cstdio>
#include <string>

#include "installer/program.h"
#include "platform/host/host_pc.h"

int main() {
  std::string error;
  auto pc = dovoze::host::HostPc::Open(error);
  if (!pc) {
    std::fprintf(stderr, "dovoze: %s\n", error.c_str());
    return 1;
  }
  return dovoze::RunDovoze(*pc);
}
