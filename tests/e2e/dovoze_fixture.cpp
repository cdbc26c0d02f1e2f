#include "e2e/dovoze_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace dovoze::e2e {
namespace fs = std::filesystem;

namespace {

// Sanitizer settings reach the program as they reach the tests.
constexpr const char* kPassedOn[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};

}  // namespace

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void DovozeRun::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "dovoze-e2e-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  fs::create_directory(BinaryDirectory());
  fs::create_directory(PathDirectory());
  fs::create_directory(WorkDirectory());
  fs::copy_file(DOVOZE_BINARY, Binary());
}

void DovozeRun::TearDown() {
  session_.reset();
  std::error_code ignored;
  fs::remove_all(root_, ignored);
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
    if (const char* value = std::getenv(name); value && !set_by_test) environment.push_back(prefix + value);
  }
  environment.insert(environment.end(), options.extra_environment.begin(), options.extra_environment.end());
  return environment;
}

PtySession& DovozeRun::Start(const RunOptions& options) {
  Launch launch;
  launch.argv = {(options.binary.empty() ? Binary() : options.binary).string()};
  launch.argv.insert(launch.argv.end(), options.arguments.begin(), options.arguments.end());
  if (!options.command.empty()) launch.argv = options.command;
  launch.environment = Environment(options);
  launch.directory = WorkDirectory().string();
  launch.rows = options.rows;
  launch.columns = options.columns;
  launch.stdin_from_null = options.stdin_from_null;
  if (options.stdout_to_file) launch.stdout_to_file = StdoutFile().string();
  launch.mount_namespace = options.mount_namespace;
  launch.file_size_limit = options.file_size_limit;
  launch.open_files_limit = options.open_files_limit;
  launch.job = options.job;
  std::string error;
  fields_opened_ = 0;
  session_ = PtySession::Start(launch, error);
  if (!session_) {
    ADD_FAILURE() << "cannot start dovoze: " << error;
    std::abort();  // every test needs the session; nothing sensible can follow
  }
  return *session_;
}

void DovozeRun::PlaceSample(const std::vector<std::string>& arguments) { PlaceSampleAt(SampleBeside(), arguments); }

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
  if (!session_) return "(not started)";
  return "status: " + session_->Status().ToString() + ", " + std::to_string(session_->BytesReceived()) +
         " bytes received; cursor at row " + std::to_string(screen().Cursor().row) + " column " +
         std::to_string(screen().Cursor().column) + "\n" + screen().Dump();
}

}  // namespace dovoze::e2e
