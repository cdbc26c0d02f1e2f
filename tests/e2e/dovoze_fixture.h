#pragma once
// Runs of the real dovoze binary: each test gets a temporary directory holding a copy of the
// binary (so that only what the test puts beside it is there), an empty directory for PATH and
// a working directory. Nothing started in it outlives the test, and a directory whose test was
// killed before it could remove it is removed by a later test.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/command_run.h"
#include "e2e/pty_session.h"

namespace dovoze::e2e {

struct RunOptions {
  std::vector<std::string> arguments;  // after the program's name
  int rows = 25;
  int columns = 80;
  bool stdin_from_null = false;
  bool stdout_to_file = false;  // into StdoutFile()
  bool stderr_to_file = false;  // into StderrFile(), so that a line there cannot move the screen
  std::vector<std::string> extra_environment;  // "NAME=value", after the usual ones, or instead
  std::string lang = "C.UTF-8";
  std::string term = "xterm-256color";
  std::string mount_namespace;             // as Launch::mount_namespace
  rlim_t file_size_limit = RLIM_INFINITY;  // as Launch::file_size_limit
  rlim_t open_files_limit = RLIM_INFINITY;  // as Launch::open_files_limit
  std::filesystem::path binary;            // a copy of dovoze to run instead of Binary()
  std::vector<std::string> command;        // a whole command to run instead of dovoze
  Launch::Job job = Launch::Job::None;     // as Launch::job
};

class DovozeRun : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts dovoze in a pseudo-terminal; fails the test when it cannot start.
  PtySession& Start(const RunOptions& options = {});
  PtySession& run() { return *session_; }
  const TerminalScreen& screen() const { return session_->screen(); }

  // make_sample_vov with these arguments writing VOV.EXE beside the binary (or at path).
  void PlaceSample(const std::vector<std::string>& arguments = {});
  void PlaceSampleAt(const std::filesystem::path& path, const std::vector<std::string>& arguments);
  // make_sample_vov --show: the report, and whether the block is usable.
  std::string ShowSample(const std::filesystem::path& path, bool* usable = nullptr);
  std::vector<std::string> Environment(const RunOptions& options) const;

  std::filesystem::path Root() const { return root_; }
  std::filesystem::path BinaryDirectory() const { return root_ / "bin"; }
  std::filesystem::path Binary() const { return BinaryDirectory() / "dovoze"; }
  std::filesystem::path SampleBeside() const { return BinaryDirectory() / "VOV.EXE"; }
  std::filesystem::path PathDirectory() const { return root_ / "path"; }
  std::filesystem::path WorkDirectory() const { return root_ / "work"; }
  std::filesystem::path StdoutFile() const { return root_ / "stdout.txt"; }
  std::filesystem::path StderrFile() const { return root_ / "stderr.txt"; }

  // Waits for the next opening of the field of the question on row (the cursor shown at the
  // field's column), then types keys. Fails the test when the field does not open.
  void Answer(int row, std::string_view keys);
  // Waits until the cursor is hidden, as it is during the beep before a question.
  void WaitForCursorHidden();

  // Waits for the program's end; fails the test with the screen when it does not come.
  void ExpectExit();
  // On failure: the screen, the status and the byte count.
  std::string Diagnostics() const;

 private:
  std::filesystem::path root_;
  int hold_ = -1;  // the root's lock, held while the test runs
  std::unique_ptr<PtySession> session_;
  int fields_opened_ = 0;
};

// The column at which every field of the dialogue starts.
inline constexpr int kFieldColumn = 50;

std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace dovoze::e2e
