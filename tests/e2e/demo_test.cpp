// The demo script on binaries built already: it runs dovoze on a sample of its own in a
// temporary directory, reports the settings and the file's date and time before and after, ends
// with dovoze's exit code, and leaves nothing behind that a later run of dovoze would find,
// however dovoze was left.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/dialogue_checks.h"
#include "e2e/dovoze_fixture.h"

namespace dovoze::e2e {
namespace {
namespace fs = std::filesystem;

struct Step {
  int row;  // of the question whose field takes the keys
  std::string keys;
};

struct DemoCase {
  const char* name;
  std::vector<Step> steps;
  int dovoze_exit_code;
  std::string touch_after;  // the touch setting the report shows after the run
  bool stamped;             // today's date after the run, the time of day kept
};

std::ostream& operator<<(std::ostream& out, const DemoCase& c) { return out << c.name; }

std::vector<std::string> Entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Demo : public DovozeRun, public ::testing::WithParamInterface<DemoCase> {
 protected:
  fs::path Built() const { return Root() / "built"; }
  fs::path Temporary() const { return Root() / "tmp"; }
};

TEST_P(Demo, RunsOnItsOwnSampleAndLeavesNothingBehind) {
  fs::create_directory(Built());
  fs::create_directory(Temporary());
  fs::copy_file(DOVOZE_BINARY, Built() / "dovoze");
  fs::copy_file(MAKE_SAMPLE_BINARY, Built() / "make_sample_vov");
  RunOptions options;
  options.command = {"/bin/bash", std::string(DOVOZE_SOURCE_DIR) + "/scripts/demo.sh"};
  options.extra_environment = {"PATH=/usr/bin:/bin", "TMPDIR=" + Temporary().string(),
                               "DOVOZE_DEMO_BUILT=" + Built().string()};
  Start(options);
  for (const Step& step : GetParam().steps) Answer(step.row, step.keys);
  ExpectExit();
  EXPECT_TRUE(run().Status().exited) << Diagnostics();
  EXPECT_EQ(run().Status().code, GetParam().dovoze_exit_code) << Diagnostics();

  const std::string& said = run().Received();
  EXPECT_NE(said.find("dovoze exit code: " + std::to_string(GetParam().dovoze_exit_code) + "\r\n"),
            std::string::npos) << said;
  const std::size_t before = said.find("before:\r\n");
  const std::size_t after = said.find("after:\r\n");
  ASSERT_NE(before, std::string::npos) << said;
  ASSERT_NE(after, std::string::npos) << said;
  EXPECT_NE(said.find("touch: current\r\n", before), std::string::npos) << said;
  EXPECT_NE(said.find("touch: " + GetParam().touch_after + "\r\n", after), std::string::npos) << said;
  const std::string old_stamp = "date and time: 1994-03-01 14:32:10\r\n";
  EXPECT_LT(said.find(old_stamp, before), after) << said;
  char today[16];
  const std::tm now = Today();
  std::strftime(today, sizeof today, "%Y-%m-%d", &now);
  const std::string stamp_after =
      GetParam().stamped ? "date and time: " + std::string(today) + " 14:32:10\r\n" : old_stamp;
  EXPECT_NE(said.find(stamp_after, after), std::string::npos) << said;

  EXPECT_EQ(Entries(Temporary()), std::vector<std::string>{}) << "left in TMPDIR";
  EXPECT_EQ(Entries(Built()), (std::vector<std::string>{"dovoze", "make_sample_vov"})) << "left beside dovoze";
  EXPECT_EQ(Entries(WorkDirectory()), std::vector<std::string>{}) << "left in the working directory";
}

INSTANTIATE_TEST_SUITE_P(
    Demo, Demo,
    ::testing::Values(
        DemoCase{"AnsweredToTheEnd", {{6, "h\r"}, {7, "\r"}, {8, "\r"}, {9, "\r"}, {10, "\r"}}, 0, "high", true},
        DemoCase{"LeftWithCtrlBackslash", {{6, "\x1C"}}, 131, "current", false},
        DemoCase{"CtrlCInAFieldThenAnswered", {{6, "\x03"}, {6, "\r"}, {7, "\r"}, {8, "\r"}, {9, "\r"}, {10, "\r"}},
                 0, "current", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dovoze::e2e
