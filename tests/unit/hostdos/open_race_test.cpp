#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <cstdarg>
#include <filesystem>
#include <functional>
#include <string>

#include "host_dos_fixture.h"

// This test program's own open, in place of the C library's: when armed for a path, it first
// runs a change of that path, once, as another program would between the host's look at the
// name and its open; else it passes the call on to the kernel. It is state of the whole process
// by nature, since it stands in for a system call.
namespace {
struct OpenRace {
  std::string path;
  std::function<void()> change;
};
OpenRace& TheRace() {
  static OpenRace race;
  return race;
}
}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  OpenRace& race = TheRace();
  if (race.change && race.path == path) {
    std::function<void()> change = std::move(race.change);
    race = {};
    change();
  }
  return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

namespace dovoze::host::testing {
namespace {

// What the name was looked at as is no promise for the open: a file put in its place meanwhile
// is looked at again through the open descriptor, and never waited on.
TEST(HostDosOpenRace, AFileSwappedOrMadeReadOnlyBetweenTheLookAndTheOpenIsRefused) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> change;
    uint8_t access = platform::kAccessReadWrite;
  };
  const Case cases[] = {
      {"swapped for a FIFO",
       [](const std::string& path) {
         unlink(path.c_str());
         mkfifo(path.c_str(), 0666);
       }},
      // Opened for reading, as the search looks at it, a FIFO would wait for a writer.
      {"swapped for a FIFO, opened for reading",
       [](const std::string& path) {
         unlink(path.c_str());
         mkfifo(path.c_str(), 0666);
       },
       platform::kAccessRead},
      {"swapped for a directory",
       [](const std::string& path) {
         unlink(path.c_str());
         mkdir(path.c_str(), 0755);
       }},
      {"made read-only", [](const std::string& path) { chmod(path.c_str(), 0444); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir / "VOV.EXE";
    WriteFile(path, "0123456789");
    CriticalScript script;
    auto dos = MakeDos(script);
    TheRace() = {path, [&] { c.change(path); }};
    alarm(20);  // a blocking open fails the test instead of hanging it
    platform::DosResult opened = dos->Open(DosForm(path), c.access);
    alarm(0);
    EXPECT_FALSE(TheRace().change) << c.what << ": the open was not raced";
    TheRace() = {};
    EXPECT_EQ(opened.error, 5) << c.what;
    if (opened.ok()) dos->Close(static_cast<uint16_t>(opened.value));
  }
}

}  // namespace
}  // namespace dovoze::host::testing
