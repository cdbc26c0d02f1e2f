// The dialogue with the command line's options: on a file named instead of the one the search
// finds, and with --backup, in a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/dialogue_checks.h"
#include "e2e/dovoze_fixture.h"

namespace dovoze::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kBlockAt = 9000;
constexpr int kFieldsAt = kBlockAt + 9;
constexpr const char* kOldStamp = "2020-05-06 14:32:10";
const std::vector<std::string> kSample = {"--offset", "9000", "--stamp", kOldStamp};

class DialogueOptions : public DovozeRun {
 protected:
  void AnswerAll() {
    Answer(6, "l\r");
    for (int row = 7; row <= 9; ++row) Answer(row, "y\r");
    Answer(10, "7\r");
  }
  void ExpectFinalLine(std::string_view line) {
    EXPECT_EQ(screen().Text(23, 1, 80), Padded(line)) << Diagnostics();
    EXPECT_TRUE(run().Status().exited);
    EXPECT_EQ(run().Status().code, 0) << Diagnostics();
  }
};

// The file named is patched; the one the search would find is not looked at.
TEST_F(DialogueOptions, OnAFileNamedPatchesItAndNoOther) {
  const fs::path named = WorkDirectory() / "sub" / "mine.exe";
  fs::create_directories(named.parent_path());
  PlaceSampleAt(named, kSample);
  PlaceSample(kSample);
  const std::string beside = ReadWholeFile(SampleBeside());
  const std::string original = ReadWholeFile(named);
  RunOptions options;
  options.arguments = {"sub/mine.exe"};
  Start(options);
  AnswerAll();
  ExpectExit();
  ExpectFinalLine(kNormalEnd);
  EXPECT_EQ(Hex(ReadWholeFile(named).substr(kFieldsAt, 8)), "00 01 00 01 01 01 07 00");
  EXPECT_EQ(ReadWholeFile(named).size(), original.size());
  EXPECT_EQ(ReadWholeFile(SampleBeside()), beside) << "the file the search finds changed";
  EXPECT_EQ(Describe(LocalStamp(SampleBeside())), "2020-05-06 14:32:10");
}

// A file named that is missing ends as a search that finds nothing, and says why.
TEST_F(DialogueOptions, OnAMissingFileEndsWithTheNotFoundLineAndTheReason) {
  RunOptions options;
  options.arguments = {"gone.exe"};
  options.stderr_to_file = true;
  Start(options);
  ExpectExit();
  ExpectFinalLine("VOV.EXE not found on DOS path");
  EXPECT_EQ(ReadWholeFile(StderrFile()), "dovoze: gone.exe: No such file or directory\n");
}

// The copy is made after the last answer, before the block is written.
TEST_F(DialogueOptions, WithABackupCopiesTheFileBeforeWritingIt) {
  PlaceSample(kSample);
  fs::permissions(SampleBeside(), fs::perms(0640));
  const std::string original = ReadWholeFile(SampleBeside());
  struct stat before {};
  ASSERT_EQ(::stat(SampleBeside().c_str(), &before), 0);
  RunOptions options;
  options.arguments = {"--backup"};
  Start(options);
  Answer(6, "l\r");
  EXPECT_FALSE(fs::exists(BinaryDirectory() / "VOV.EXE.orig")) << "copied before the answers";
  for (int row = 7; row <= 9; ++row) Answer(row, "y\r");
  Answer(10, "7\r");
  ExpectExit();
  ExpectFinalLine(kNormalEnd);
  const fs::path copy = BinaryDirectory() / "VOV.EXE.orig";
  EXPECT_EQ(ReadWholeFile(copy), original);
  struct stat copied {};
  ASSERT_EQ(::stat(copy.c_str(), &copied), 0);
  EXPECT_EQ(copied.st_mode, before.st_mode);
  EXPECT_EQ(copied.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(copied.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(Hex(ReadWholeFile(SampleBeside()).substr(kFieldsAt, 8)), "00 01 00 01 01 01 07 00");
}

// A copy of that name already there refuses the run before any question, and changes nothing.
TEST_F(DialogueOptions, WithABackupWhoseNameIsTakenAsksNothing) {
  PlaceSample(kSample);
  const std::string original = ReadWholeFile(SampleBeside());
  const fs::path copy = BinaryDirectory() / "VOV.EXE.orig";
  PlaceSampleAt(copy, {"--no-marker"});
  const std::string earlier_copy = ReadWholeFile(copy);
  RunOptions options;
  options.arguments = {"--backup"};
  options.stderr_to_file = true;
  Start(options);
  ExpectExit();
  ExpectFinalLine("VOV.EXE.orig exists already !");
  EXPECT_EQ(screen().Row(kFirstQuestionRow), std::string(80, ' ')) << "a question was asked";
  EXPECT_EQ(ReadWholeFile(SampleBeside()), original);
  EXPECT_EQ(Describe(LocalStamp(SampleBeside())), "2020-05-06 14:32:10");
  EXPECT_EQ(ReadWholeFile(copy), earlier_copy);
  EXPECT_EQ(ReadWholeFile(StderrFile()), "dovoze: " + copy.string() + ": exists already; nothing was changed\n");
}

// Run from a terminal, --show and --set leave it alone: no mode set, nothing drawn, no beep.
TEST_F(DialogueOptions, ScriptedRunsInATerminalLeaveItAlone) {
  PlaceSample(kSample);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--show"}, std::vector<std::string>{"--set", "touch=h"}}) {
    SCOPED_TRACE(arguments.back());
    RunOptions options;
    options.arguments = arguments;
    Start(options);
    ExpectExit();
    EXPECT_EQ(run().Status().code, 0) << Diagnostics();
    EXPECT_EQ(run().Received().find('\x1B'), std::string::npos) << "drew or set modes:\n" << Diagnostics();
    EXPECT_EQ(run().Received().find('\a'), std::string::npos) << "beeped";
    EXPECT_EQ(run().TerminalLeftChanged(), std::vector<std::string>{});
  }
  EXPECT_EQ(Hex(ReadWholeFile(SampleBeside()).substr(kFieldsAt, 3)), "00 00 01");
}

}  // namespace
}  // namespace dovoze::e2e
