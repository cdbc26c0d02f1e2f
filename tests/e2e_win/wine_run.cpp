/*
 * Runs a per-test copy of dovoze.exe through Wine, in one prefix whose drive C: gets a fresh
 * directory for each test.
 */
#include "e2e_win/wine_run.h"

#include <stdlib.h>

namespace dovoze::e2e {
namespace fs = std::filesystem;

void WineRun::SetUp() {
  DovozeRun::SetUp();
  fs::copy_file(DOVOZE_EXE, Exe());
  std::string pattern = (fs::path(DOVOZE_WINEPREFIX) / "drive_c" / "dovoze-e2e-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  // Set only once mkdtemp has succeeded, so after a failure TearDown finds it empty and removes
  // nothing.
  drive_c_directory_ = pattern;
}

void WineRun::TearDown() {
  DovozeRun::TearDown();
  std::error_code ignored;
  if (!drive_c_directory_.empty()) fs::remove_all(drive_c_directory_, ignored);
}

PtySession& WineRun::StartExe(const std::string& path_entries, RunOptions options) {
  options.command = {DOVOZE_WINE, Exe().string()};
  options.extra_environment.insert(options.extra_environment.begin(),
                                   {"WINEPREFIX=" DOVOZE_WINEPREFIX, "WINEDEBUG=-all", "WINEPATH=" + path_entries});
  return Start(options);
}

void WineRun::WaitForHeader() {
  // Both cells must match in the same look at the screen, so a half-drawn header does not end the
  // wait.
  ASSERT_TRUE(run().WaitFor([&] { return screen().Char(4, 80) == U'╛' && screen().Char(2, 12) == U'D'; },
                            kWineDeadline))
      << "no header\n" << Diagnostics();
}

}  // namespace dovoze::e2e
