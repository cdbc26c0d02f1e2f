// dovoze: the installer of VOV.EXE, run in the real terminal on the real file system.
#include <cstdio>
#include <new>
#include <string>

#include "installer/program.h"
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

int main() {
  try {
    return Run();
  } catch (const std::bad_alloc&) {
    // The host has given the terminal back and closed the file on the way out.
    std::fputs("dovoze: out of memory\n", stderr);
    return kOutOfMemory;
  }
}
