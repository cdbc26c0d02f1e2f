/*
 * Each test runs in a private root directory that SetUp creates, locks, marks and fills, after
 * sweeping away roots whose owners died. Start launches one program on a pseudo-terminal in it and
 * keeps the session, which Answer, the waits and Diagnostics then read, so they belong after
 * Start. The lock on the root is what tells a live test from a dead one, across processes running
 * at the same time. TearDown goes in the opposite order: it kills what still runs in the root,
 * drops the session, deletes the tree and gives up the lock last.
 */
#include "e2e/dovoze_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace dovoze::e2e {
namespace fs = std::filesystem;

namespace {

// Sanitizer settings reach the program as they reach the tests.
constexpr const char* kPassedOn[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};

// SetUp names its directories with this and RemoveAbandoned picks them out by it, so both must use
// the same text.
constexpr std::string_view kRootPrefix = "dovoze-e2e-";
// In a test's directory once its lock is held: only a directory with it can be abandoned.
constexpr const char* kHeldMark = ".held";

// The link is readable only while the process exists and this user may look at it; otherwise
// readlink fails and the process counts as outside. The added slash keeps a root ending in "ab"
// from matching a neighbour ending in "abc". readlink writes no terminating zero, hence the view
// with an explicit length.
bool Within(const fs::path& link, const std::string& directory) {
  char target[4096];
  ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  if (length <= 0) return false;
  std::string_view path(target, static_cast<std::size_t>(length));
  return path == directory || path.starts_with(directory + "/");
}

// Processes that run in the directory or from a program in it: what the test started there,
// also what left the terminal's session (a screen server and the program in its window).
std::vector<pid_t> ProcessesIn(const fs::path& directory) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    // Only the all-digit names in /proc are process ids.
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    if (Within(entry.path() / "cwd", directory.string()) || Within(entry.path() / "exe", directory.string())) {
      found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
  }
  return found;
}

// One pass is not enough: a killed process takes a moment to disappear, and one may have forked
// between the scan and the kill. So the directory is scanned again every 10 ms until nothing is
// left, or for about 2 seconds, after which it gives up without failing the test.
void EndProcessesIn(const fs::path& directory) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (std::vector<pid_t> left = ProcessesIn(directory); !left.empty(); left = ProcessesIn(directory)) {
    for (pid_t pid : left) ::kill(pid, SIGKILL);
    if (std::chrono::steady_clock::now() > deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The lock of a test's directory, or -1 when another test holds it.
int TakeLock(const fs::path& directory) {
  // A flock lasts as long as any copy of its descriptor. Close-on-exec keeps launched programs
  // from inheriting it and holding the root locked after the test's own process has died.
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  ::close(fd);
  return -1;
}

// Directories of tests that ended without their TearDown (killed by a timeout, or by a signal):
// the lock went with their process.
void RemoveAbandoned(const fs::path& temporary) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(temporary, error)) {
    if (!entry.path().filename().string().starts_with(kRootPrefix)) continue;
    // A root without the mark may belong to a test that is between mkdtemp and its lock, so it is
    // left alone.
    if (!fs::exists(entry.path() / kHeldMark, error)) continue;
    int lock = TakeLock(entry.path());
    if (lock < 0) continue;
    fs::remove_all(entry.path(), error);
    ::close(lock);
  }
}

}  // namespace

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void DovozeRun::SetUp() {
  RemoveAbandoned(fs::temp_directory_path());
  std::string pattern = (fs::temp_directory_path() / (std::string(kRootPrefix) + "XXXXXX")).string();
  // mkdtemp fills in the X's in place, so the pattern becomes the real path. root_ is set only
  // after that succeeds, and TearDown takes an empty root_ to mean there is nothing to undo.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  hold_ = TakeLock(root_);
  ASSERT_GE(hold_, 0) << "cannot lock " << root_;
  // The mark must come after the lock: another test that sees it then finds the lock taken and
  // passes on.
  std::ofstream(root_ / kHeldMark).flush();
  fs::create_directory(BinaryDirectory());
  fs::create_directory(PathDirectory());
  fs::create_directory(WorkDirectory());
  fs::copy_file(DOVOZE_BINARY, Binary());
}

void DovozeRun::TearDown() {
  if (root_.empty()) return;
  EndProcessesIn(root_);
  session_.reset();
  std::error_code ignored;
  fs::remove_all(root_, ignored);
  // Held until the tree is gone, so that no other test's sweep deletes the same directory at the
  // same time.
  if (hold_ >= 0) ::close(hold_);
  hold_ = -1;
  root_.clear();
}

std::vector<std::string> DovozeRun::Environment(const RunOptions& options) const {
  std::vector<std::string> environment = {
      "PATH=" + PathDirectory().string(),
      "LANG=" + options.lang,
      "TERM=" + options.term,
      "HOME=" + root_.string(),
  };
  for (const char* name : kPassedOn) {
    const std::string prefix = std::string(name) + "=";
    bool set_by_test = std::any_of(options.extra_environment.begin(), options.extra_environment.end(),
                                   [&](const std::string& entry) { return entry.starts_with(prefix); });
    // A variable is passed on only if it is set here and the test gave no value of its own, so it
    // is not listed twice.
    if (const char* value = std::getenv(name); value && !set_by_test) environment.push_back(prefix + value);
  }
  environment.insert(environment.end(), options.extra_environment.begin(), options.extra_environment.end());
  return environment;
}

PtySession& DovozeRun::Start(const RunOptions& options) {
  Launch launch;
  launch.argv = {(options.binary.empty() ? Binary() : options.binary).string()};
  launch.argv.insert(launch.argv.end(), options.arguments.begin(), options.arguments.end());
  // A whole command replaces everything built above, so binary and arguments have no effect with
  // it.
  if (!options.command.empty()) launch.argv = options.command;
  launch.environment = Environment(options);
  launch.directory = WorkDirectory().string();
  launch.rows = options.rows;
  launch.columns = options.columns;
  launch.stdin_from_null = options.stdin_from_null;
  if (options.stdout_to_file) launch.stdout_to_file = StdoutFile().string();
  if (options.stderr_to_file) launch.stderr_to_file = StderrFile().string();
  launch.mount_namespace = options.mount_namespace;
  launch.file_size_limit = options.file_size_limit;
  launch.open_files_limit = options.open_files_limit;
  launch.job = options.job;
  std::string error;
  // The count refers to one session's screen. Without the reset, the first Answer of a second run
  // would wait for more openings than the first run had.
  fields_opened_ = 0;
  session_ = PtySession::Start(launch, error);
  // Every test needs the session: the exception ends the test, and its TearDown still runs.
  if (!session_) throw std::runtime_error("cannot start dovoze: " + error);
  return *session_;
}

void DovozeRun::PlaceSample(const std::vector<std::string>& arguments) { PlaceSampleAt(SampleBeside(), arguments); }

// A failed ASSERT here only returns from this function; a caller that must stop as well wraps the
// call in ASSERT_NO_FATAL_FAILURE.
void DovozeRun::PlaceSampleAt(const fs::path& path, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {MAKE_SAMPLE_BINARY, path.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  CommandResult result = RunCommand(argv, {"PATH=/usr/bin:/bin"}, root_.string(), false);
  ASSERT_TRUE(result.status.exited && result.status.code == 0)
      << "make_sample_vov: " << result.status.ToString() << "\n" << result.err;
}

std::string DovozeRun::ShowSample(const fs::path& path, bool* usable) {
  CommandResult result = RunCommand({MAKE_SAMPLE_BINARY, "--show", path.string()}, {}, root_.string(), false);
  if (usable) *usable = result.status.exited && result.status.code == 0;
  return result.out;
}

// A cursor standing in the right field is not enough, since a refused answer opens the same row
// again. If the count was 3 at the last opening, this one needs at least 4. Empty keys make it a
// plain wait for the question.
void DovozeRun::Answer(int row, std::string_view keys) {
  const CursorPosition field{row, kFieldColumn};
  bool opened = run().WaitFor([&] {
    return screen().CursorShows() > fields_opened_ && screen().Properties().cursor_visible &&
           screen().Cursor() == field;
  });
  ASSERT_TRUE(opened) << "no field opened at row " << row << "\n" << Diagnostics();
  fields_opened_ = screen().CursorShows();
  run().SendKeys(keys);
}

void DovozeRun::WaitForCursorHidden() {
  ASSERT_TRUE(run().WaitFor([&] { return !screen().Properties().cursor_visible; })) << Diagnostics();
}

void DovozeRun::ExpectExit() {
  ASSERT_TRUE(run().WaitForExit()) << "dovoze did not end\n" << Diagnostics();
}

std::string DovozeRun::Diagnostics() const {
  // Failure messages may be built before Start or after it failed, when there is no screen to
  // show.
  if (!session_) return "(not started)";
  return "status: " + session_->Status().ToString() + ", " + std::to_string(session_->BytesReceived()) +
         " bytes received; cursor at row " + std::to_string(screen().Cursor().row) + " column " +
         std::to_string(screen().Cursor().column) + "\n" + screen().Dump();
}

}  // namespace dovoze::e2e
