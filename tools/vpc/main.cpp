// vpc: runs scenario files on the virtual PC.
//   vpc FILE...        ok or FAIL lines for each file, then "N passed, N failed"
//   vpc --dump FILE    what the run of one file left behind
#include <iostream>
#include <string_view>

#include "runner.h"

int main(int argc, char** argv) {
  using dovoze::vpc::DumpFile;
  using dovoze::vpc::RunFile;
  if (argc == 3 && std::string_view(argv[1]) == "--dump") return DumpFile(argv[2], std::cout) ? 0 : 1;
  if (argc < 2 || std::string_view(argv[1]).starts_with("--")) {
    std::cerr << "usage: vpc FILE...\n       vpc --dump FILE\n";
    return 2;
  }
  int passed = 0, failed = 0;
  for (int i = 1; i < argc; ++i) ++(RunFile(argv[i], std::cout) ? passed : failed);
  std::cout << passed << " passed, " << failed << " failed\n";
  return failed == 0 ? 0 : 1;
}
