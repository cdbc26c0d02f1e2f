// dovoze.exe run by a user who may write VOV.EXE but does not own it: Wine, as Windows, gives
// that user no right to set the file's times, so the run refuses it at the open, before anything
// is written, and says why after the screen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "e2e/dialogue_checks.h"
#include "e2e_win/wine_run.h"

namespace dovoze::e2e {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 4242;  // owns nothing here
constexpr const char* kOldStamp = "2020-05-06 14:32:10";

class WindowsStampRight : public WineRun {};

TEST_F(WindowsStampRight, AFileWhoseTimesThisUserMayNotSetIsRefusedAtTheOpen) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run dovoze.exe as a second user";
  if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv";
  for (fs::path up = Root().parent_path(); !up.empty() && up != up.root_path(); up = up.parent_path()) {
    struct stat status = {};
    if (::stat(up.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) {
      GTEST_SKIP() << "a second user cannot reach " << up;
    }
  }
  ASSERT_NO_FATAL_FAILURE(PlaceSampleAt(SampleBesideExe(), {"--stamp", kOldStamp}));
  ASSERT_EQ(::chmod(SampleBesideExe().c_str(), 0666), 0);
  ASSERT_EQ(::chmod(Root().c_str(), 0755), 0);
  // Wine takes no prefix that another user owns: the second user's own, made by this first run.
  const fs::path prefix = Root() / "prefix";
  fs::create_directories(prefix);
  ASSERT_EQ(::chown(prefix.c_str(), kOtherUser, kOtherUser), 0);
  const std::string original = ReadWholeFile(SampleBesideExe());

  RunOptions options;
  options.stderr_to_file = true;
  const std::string user = std::to_string(kOtherUser);
  options.command = {"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups", DOVOZE_WINE,
                     Exe().string()};
  options.extra_environment = {"WINEPREFIX=" + prefix.string(), "WINEDEBUG=-all", "WINEPATH="};
  Start(options);
  ASSERT_TRUE(run().WaitForExit(2 * kWineDeadline)) << Diagnostics();
  EXPECT_EQ(screen().Text(23, 1, 80), Padded("I/O error while opening VOV.EXE !")) << Diagnostics();
  EXPECT_NE(ReadWholeFile(StderrFile()).find("no right to write its attributes"), std::string::npos)
      << ReadWholeFile(StderrFile());
  EXPECT_TRUE(ReadWholeFile(SampleBesideExe()) == original) << "the bytes differ";
  EXPECT_EQ(Describe(LocalStamp(SampleBesideExe())), kOldStamp);
}

}  // namespace
}  // namespace dovoze::e2e
