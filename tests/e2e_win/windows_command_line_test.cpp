// dovoze.exe's command line under Wine, without a console of its own (a session of its own,
// standard input from /dev/null): /? for help, --show and --set with --backup on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/dialogue_checks.h"
#include "e2e_win/wine_run.h"

namespace dovoze::e2e {
namespace {

namespace fs = std::filesystem;

// Runs the program with arguments instead of a dialogue and judges it by exit code, captured
// output and the file on disk. RunExe builds the Wine command and environment and returns the
// result; the tests place a sample beside the executable first where they need one. Settings are
// read 9 bytes into the block, so this constant holds only for samples made with offset 9000.
constexpr int kFieldsAt = 9000 + 9;

class WindowsCommandLine : public WineRun {
 protected:
  CommandResult RunExe(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {DOVOZE_WINE, WineRun::Exe().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = Environment({});
    // The prefix macro must be a string literal, as it is joined to the text before it at compile
    // time. WINEPATH is set empty, so it adds no directories to the search.
    environment.insert(environment.end(), {"WINEPREFIX=" DOVOZE_WINEPREFIX, "WINEDEBUG=-all", "WINEPATH="});
    CommandResult result = RunCommand(argv, environment, WorkDirectory().string(), true, kWineDeadline);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(result.finished) << "did not end";
    EXPECT_TRUE(result.status.exited) << result.status.ToString();
    return result;
  }
};

TEST_F(WindowsCommandLine, SlashQuestionMarkPrintsTheUsage) {
  CommandResult result = RunExe({"/?"});
  EXPECT_EQ(result.status.code, 0);
  EXPECT_TRUE(result.out.starts_with("Usage: dovoze ")) << result.out;
  EXPECT_NE(result.out.find("/?"), std::string::npos) << result.out;
  // The console's own needs, not the terminal's.
  EXPECT_NE(result.out.find("console window of at least 80 x 25"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("80 x 24"), std::string::npos) << result.out;
}

TEST_F(WindowsCommandLine, ShowTellsTheFileBesideTheExeAndChangesNothing) {
  PlaceSampleAt(SampleBesideExe(), {"--offset", "9000", "--stamp", "2020-05-06 14:32:10"});
  const std::string original = ReadWholeFile(SampleBesideExe());
  CommandResult result = RunExe({"--show"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  // Only the end of the path is matched, since its front depends on where the test directory lies.
  // Lines end in \r\n here.
  EXPECT_NE(result.out.find("\\bin\\VOV.EXE\r\ntouch: current\r\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("block-offset: 9000\r\ndate: 2020-05-06\r\ntime: 14:32:10\r\n"), std::string::npos)
      << result.out;
  EXPECT_EQ(ReadWholeFile(SampleBesideExe()), original);
  EXPECT_EQ(Describe(LocalStamp(SampleBesideExe())), "2020-05-06 14:32:10");
}

TEST_F(WindowsCommandLine, SetWithABackupCopiesThenPatches) {
  PlaceSampleAt(SampleBesideExe(), {"--offset", "9000", "--stamp", "2020-05-06 14:32:10"});
  const std::string original = ReadWholeFile(SampleBesideExe());
  CommandResult result = RunExe({"--backup", "--set", "touch=h", "error-cycles=$1f"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  const fs::path copy = BinaryDirectory() / "VOV.EXE.orig";
  EXPECT_EQ(ReadWholeFile(copy), original);
  EXPECT_EQ(Describe(LocalStamp(copy)), "2020-05-06 14:32:10");
  // touch=h moves the touch flag to the third byte and $1f is hexadecimal, 31, stored as 1F 00.
  // The three bytes between keep the sample's values, as they were not named.
  EXPECT_EQ(Hex(ReadWholeFile(SampleBesideExe()).substr(kFieldsAt, 8)), "00 00 01 00 01 00 1F 00");
  const std::tm stamp = LocalStamp(SampleBesideExe());
  EXPECT_TRUE(SameDay(stamp, Today())) << Describe(stamp);

  // A second backup finds the name taken: refused with its own code, nothing changed.
  const std::string patched = ReadWholeFile(SampleBesideExe());
  // Asks for a different touch setting on purpose: had the patch gone ahead without its backup,
  // the bytes would differ from patched.
  CommandResult again = RunExe({"--backup", "--set", "touch=l"});
  EXPECT_EQ(again.status.code, 10) << again.err;
  EXPECT_EQ(ReadWholeFile(SampleBesideExe()), patched);
}

// No sample is placed. Two messages are expected on standard error, the general not-found line and
// one that starts with the name as it was given.
TEST_F(WindowsCommandLine, AFileNamedThatIsMissingEndsWithTheNotFoundCode) {
  CommandResult result = RunExe({"--show", "C:\\NOWHERE\\VOV.EXE"});
  EXPECT_EQ(result.status.code, 4);
  EXPECT_NE(result.err.find("dovoze: VOV.EXE not found on DOS path"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("dovoze: C:\\NOWHERE\\VOV.EXE: "), std::string::npos) << result.err;
}

}  // namespace
}  // namespace dovoze::e2e
