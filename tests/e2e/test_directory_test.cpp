// The end-to-end fixture's own promise: nothing a test starts in its directory outlives it, and
// a directory left by a test that was killed before its TearDown is removed by a later test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/dialogue_checks.h"
#include "e2e/dovoze_fixture.h"

namespace dovoze::e2e {
namespace {
namespace fs = std::filesystem;

// One fixture run driven by hand, so that what its TearDown leaves can be looked at afterwards.
class HandRun : public DovozeRun {
 public:
  ~HandRun() override { End(); }
  void TestBody() override {}
  void Begin() { SetUp(); }
  void End() { TearDown(); }
  using DovozeRun::Answer;
  using DovozeRun::Binary;
  using DovozeRun::PlaceSample;
  using DovozeRun::Root;
  using DovozeRun::Start;
};

// The processes whose working directory lies in the directory, read from /proc.
std::vector<pid_t> WorkingIn(const fs::path& directory) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (!std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::error_code error;
    const fs::path cwd = fs::read_symlink(entry.path() / "cwd", error);
    if (!error && cwd.string().starts_with(directory.string() + "/")) found.push_back(std::stoi(name));
  }
  return found;
}

// Ended: no longer there, or a zombie that its new parent has yet to reap.
bool Gone(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t after_name = line.rfind(") ");
    if (after_name != std::string::npos && line.compare(after_name + 2, 1, "Z") == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

struct Leaver {
  const char* name;
  // The command, given the run's directory and its dovoze: it leaves the terminal's session.
  std::vector<std::string> (*command)(const fs::path& root, const fs::path& binary);
};

std::ostream& operator<<(std::ostream& out, const Leaver& leaver) { return out << leaver.name; }

const Leaver kLeavers[] = {
    // screen's server keeps its window, and dovoze in it, when its client is killed.
    {"ScreenServer",
     [](const fs::path& root, const fs::path& binary) {
       std::ofstream(root / "screenrc") << "startup_message off\n";
       return std::vector<std::string>{"/usr/bin/env", "SCREENDIR=" + (root / "screens").string(),
                                       "SYSSCREENRC=/dev/null", "/usr/bin/screen", "-q", "-c",
                                       (root / "screenrc").string(), binary.string()};
     }},
    {"DaemonInASessionOfItsOwn",
     [](const fs::path&, const fs::path& binary) {
       return std::vector<std::string>{"/bin/sh", "-c",
                                       "/usr/bin/setsid -f /bin/sleep 600 </dev/null >/dev/null 2>&1; exec " + binary.string()};
     }},
};

class StartedInTheDirectory : public ::testing::TestWithParam<Leaver> {};

TEST_P(StartedInTheDirectory, EndsWithTheTest) {
  HandRun run;
  ASSERT_NO_FATAL_FAILURE(run.Begin());
  const fs::path root = run.Root();
  ASSERT_NO_FATAL_FAILURE(run.PlaceSample());
  RunOptions options;
  options.command = GetParam().command(root, run.Binary());
  run.Start(options);
  ASSERT_NO_FATAL_FAILURE(run.Answer(kFirstQuestionRow, ""));
  const std::vector<pid_t> started = WorkingIn(root);
  ASSERT_GE(started.size(), 2u) << "the command left nothing running beside its dovoze";
  run.End();
  for (pid_t pid : started) EXPECT_TRUE(Gone(pid)) << "process " << pid << " outlived its test";
  EXPECT_FALSE(fs::exists(root)) << root;
}

INSTANTIATE_TEST_SUITE_P(TestDirectory, StartedInTheDirectory, ::testing::ValuesIn(kLeavers),
                         [](const auto& info) { return std::string(info.param.name); });

// A test killed before its TearDown (a timeout) leaves its directory; the next test removes it,
// and leaves alone the directory of a test that is still running.
TEST(TestDirectory, OneLeftByAKilledTestIsRemovedByTheNextAndALiveOneIsKept) {
  HandRun live;
  ASSERT_NO_FATAL_FAILURE(live.Begin());
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t killed = ::fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    HandRun doomed;
    doomed.Begin();
    const std::string root = doomed.Root().string();
    (void)!::write(report[1], root.data(), root.size());
    ::raise(SIGKILL);
  }
  ::close(report[1]);
  char path[4096];
  ssize_t length = ::read(report[0], path, sizeof path);
  ::close(report[0]);
  int status = 0;
  ::waitpid(killed, &status, 0);
  ASSERT_GT(length, 0);
  const fs::path left(std::string(path, static_cast<std::size_t>(length)));
  ASSERT_TRUE(fs::exists(left / "bin" / "dovoze")) << "the killed test left nothing to remove";

  HandRun next;
  ASSERT_NO_FATAL_FAILURE(next.Begin());
  EXPECT_FALSE(fs::exists(left)) << left;
  EXPECT_TRUE(fs::exists(live.Root() / "bin" / "dovoze")) << "a running test's directory was removed";
  next.End();
  live.End();
}

}  // namespace
}  // namespace dovoze::e2e
