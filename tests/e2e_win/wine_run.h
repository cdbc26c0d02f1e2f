#pragma once
// Runs of dovoze.exe under Wine in a pseudo-terminal: Wine's console draws on the terminal and
// takes its keys. Each test gets the temporary directories of DovozeRun (dovoze.exe beside
// nothing, on Wine's drive Z:) and a directory of its own on drive C:.
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/dovoze_fixture.h"

namespace dovoze::e2e {

// Wine takes a second or more to start, more on a busy machine.
inline constexpr Milliseconds kWineDeadline{30000};

class WineRun : public DovozeRun {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts dovoze.exe with Windows' PATH starting with path_entries (Wine puts its own system
  // directories after them).
  PtySession& StartExe(const std::string& path_entries = "", RunOptions options = {});

  std::filesystem::path Exe() const { return BinaryDirectory() / "dovoze.exe"; }
  std::filesystem::path SampleBesideExe() const { return BinaryDirectory() / "VOV.EXE"; }
  // The test's directory on drive C:, as Linux and as Windows name it.
  std::filesystem::path DriveCDirectory() const { return drive_c_directory_; }
  std::string DriveCName() const { return "C:\\" + drive_c_directory_.filename().string(); }

  // Waits for the header; fails the test when it does not come.
  void WaitForHeader();

 private:
  std::filesystem::path drive_c_directory_;
};

}  // namespace dovoze::e2e
