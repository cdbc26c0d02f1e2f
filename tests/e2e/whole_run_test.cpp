// Whole runs on a real VOV.EXE: the five questions answered at the terminal, what is left in
// the file and its stamp, Ctrl-C in a field and in a beep, and the file failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>

#include "e2e/dialogue_checks.h"
#include "e2e/dovoze_fixture.h"

namespace dovoze::e2e {
namespace {

// Drives the program through a terminal and then inspects the final screen, the exit status and
// the bytes and stamp of the file on disk. A test places a sample, keeps its contents in
// original_, starts the run, answers from row 6 downwards, waits for the exit and only then
// compares. That order matters, because the checks measure the file against original_ and read the
// status of a run that has ended. The failure cases reuse the same checks through a parameterised
// fixture and send no keys.
constexpr int kBlockAt = 9000;
// The eight setting bytes start 9 bytes into the block, at 9009: one each for touch current, low
// and high, one each for questions 2 to 4, then the error-cycles with the low byte first. So 01 00
// 00 00 01 00 05 00 reads as current, no, yes, no, 5.
constexpr int kFieldsAt = kBlockAt + 9;
// ExpectUntouched and ExpectStampedToday spell this date and time out as numbers, so a change here
// has to be made there too.
constexpr const char* kOldStamp = "2020-05-06 14:32:10";

class WholeRun : public DovozeRun {
 protected:
  // A sample VOV.EXE beside the binary with the block at kBlockAt and an old stamp; values are
  // the eight setting bytes in hexadecimal, none for the generator's defaults.
  void PlaceTarget(const std::vector<std::string>& values = {}) {
    std::vector<std::string> arguments = {"--offset", std::to_string(kBlockAt), "--stamp", kOldStamp};
    if (!values.empty()) {
      arguments.push_back("--values");
      arguments.insert(arguments.end(), values.begin(), values.end());
    }
    PlaceSample(arguments);
    original_ = ReadWholeFile(SampleBeside());
    ASSERT_FALSE(original_.empty());
  }

  // Answers the questions from the one on first_row on, one after the other.
  void AnswerFrom(int first_row, const std::vector<std::string>& answers) {
    for (std::size_t i = 0; i < answers.size(); ++i) Answer(first_row + static_cast<int>(i), answers[i]);
  }

  // The eight setting bytes became want; nothing else in the file changed.
  void ExpectOnlySettingsBecame(const std::filesystem::path& path, const std::string& want) {
    std::string now = ReadWholeFile(path);
    // Returns before the substr calls below, which throw std::out_of_range when the start lies
    // past the end of a shortened file.
    ASSERT_EQ(now.size(), original_.size()) << "the file changed its length";
    EXPECT_EQ(Hex(now.substr(kFieldsAt, 8)), want);
    EXPECT_EQ(now.substr(0, kFieldsAt), original_.substr(0, kFieldsAt)) << "bytes before the settings changed";
    EXPECT_EQ(now.substr(kFieldsAt + 8), original_.substr(kFieldsAt + 8)) << "bytes after the settings changed";
  }

  // Today's date with the time of day that the file had.
  void ExpectStampedToday(const std::filesystem::path& path, const std::tm& before) {
    std::tm stamp = LocalStamp(path);
    // Two days are accepted because a run may cross midnight: before is taken ahead of the start,
    // Today() is read now, and the program stamped the file somewhere in between.
    EXPECT_TRUE(SameDay(stamp, before) || SameDay(stamp, Today()))
        << "date " << stamp.tm_year + 1900 << "-" << stamp.tm_mon + 1 << "-" << stamp.tm_mday;
    EXPECT_EQ(stamp.tm_hour, 14);
    EXPECT_EQ(stamp.tm_min, 32);
    EXPECT_EQ(stamp.tm_sec, 10);
  }

  void ExpectUntouched(const std::filesystem::path& path) {
    EXPECT_EQ(ReadWholeFile(path), original_) << "the contents changed";
    std::tm stamp = LocalStamp(path);
    EXPECT_EQ(stamp.tm_year + 1900, 2020);
    EXPECT_EQ(stamp.tm_mon + 1, 5);
    EXPECT_EQ(stamp.tm_mday, 6);
    EXPECT_EQ(stamp.tm_hour, 14);
    EXPECT_EQ(stamp.tm_min, 32);
    EXPECT_EQ(stamp.tm_sec, 10);
  }

  // Call it after ExpectExit, since it reads the exit status. The line is padded with blanks to
  // the full 80 columns, so leftovers behind it fail the test; it may hold at most 80 characters,
  // as 80 - line.size() is unsigned and would wrap round.
  void ExpectFinalLine(std::string_view line, int code) {
    EXPECT_EQ(screen().Text(23, 1, 80), std::string(line) + std::string(80 - line.size(), ' ')) << Diagnostics();
    EXPECT_TRUE(run().Status().exited);
    EXPECT_EQ(run().Status().code, code) << Diagnostics();
    EXPECT_EQ(run().TerminalLeftChanged(), std::vector<std::string>{});
    EXPECT_TRUE(CursorOnAFreshLine(screen()));
  }

  // Contents of the sample before the run. Tests that don't use PlaceTarget must fill it
  // themselves before Start.
  std::string original_;
};

TEST_F(WholeRun, EnterOnEveryQuestionKeepsTheSettingsAndStampsTheFileToday) {
  // Low and high both set (low wins), flags 0xFF and 07 (yes), 200 error-cycles.
  PlaceTarget({"00", "01", "01", "FF", "00", "07", "C8", "00"});
  const std::tm before = Today();
  Start();
  AnswerFrom(6, {"\r", "\r", "\r", "\r", "\r"});
  ExpectExit();

  const char* answers[] = {"L", "Y", "N", "Y", "200"};
  for (int i = 0; i < 5; ++i) {
    int row = kFirstQuestionRow + i;
    // The prompt fills columns 1 to 49 and the answer follows directly, so for "200" 52 cells are
    // compared.
    EXPECT_EQ(screen().Text(row, 1, 49 + static_cast<int>(std::strlen(answers[i]))),
              std::string(kPrompts[i]) + answers[i])
        << Diagnostics();
    EXPECT_EQ(screen().Attr(row, 1), 0x07) << screen().Describe(row, 1);
    EXPECT_EQ(screen().Attr(row, kFieldColumn), 0x0F) << screen().Describe(row, kFieldColumn);
  }
  ExpectFinalLine(kNormalEnd, 0);
  EXPECT_EQ(screen().Cursor(), (CursorPosition{24, 1}));
  EXPECT_EQ(screen().Bells(), 5) << "a beep before each question, none at the end";
  // Enter keeps the meaning of a setting, not its raw byte: the second touch flag is cleared, FF
  // and 07 both become 01, and C8 00 stays 200.
  ExpectOnlySettingsBecame(SampleBeside(), "00 01 00 01 00 01 C8 00");
  ExpectStampedToday(SampleBeside(), before);
}

TEST_F(WholeRun, TypedAnswersAreStoredLowerCaseIncluded) {
  PlaceTarget();  // touch current, accept too high dates, 5 error-cycles
  Start();
  AnswerFrom(6, {"h\r", "y\r", "n\r", "y\r", "42\r"});
  ExpectExit();
  ExpectFinalLine(kNormalEnd, 0);
  ExpectOnlySettingsBecame(SampleBeside(), "00 00 01 01 00 01 2A 00");
}

TEST_F(WholeRun, ARefusedAnswerAsksTheSameQuestionAgain) {
  PlaceTarget();
  Start();
  Answer(6, "x\r");
  // An empty answer types nothing; it lets the test look at the reopened field before it sends
  // more keys.
  Answer(6, "");
  EXPECT_EQ(screen().Char(6, kFieldColumn), U'X') << "the field starts from what was typed";
  EXPECT_EQ(screen().Row(7), std::string(80, ' ')) << "moved on after a refused answer";
  run().SendKeys("l\r");
  AnswerFrom(7, {"\r", "\r", "\r", "\r"});
  ExpectExit();
  ExpectFinalLine(kNormalEnd, 0);
  // Five questions and one repeat give six beeps.
  EXPECT_EQ(screen().Bells(), 6);
  ExpectOnlySettingsBecame(SampleBeside(), "00 01 00 00 01 00 05 00");
}

TEST_F(WholeRun, CtrlCInAFieldAbandonsItAndTheExitCodeStaysZero) {
  PlaceTarget();
  Start();
  Answer(6, "h");
  // The echoed H shows that the letter has reached the field. Without this wait the break could
  // arrive first, and there would be no typed text to abandon.
  ASSERT_TRUE(run().WaitForText(6, "H", kFieldColumn)) << Diagnostics();
  run().SendKeys("\x03");
  Answer(6, "");
  EXPECT_EQ(screen().Char(6, kFieldColumn), U'C') << "after Escape the field starts from its old text";
  run().SendKeys("\r");
  AnswerFrom(7, {"\r", "\r", "\r", "\r"});
  ExpectExit();
  ExpectFinalLine(kNormalEnd, 0);
  // A break inside a field leaves no ^C below the final line, unlike the break during a beep in
  // the next test.
  EXPECT_EQ(screen().Row(24), std::string(80, ' ')) << Diagnostics();
  // The typed h is not stored: the first three bytes still say current.
  ExpectOnlySettingsBecame(SampleBeside(), "01 00 00 00 01 00 05 00");
}

TEST_F(WholeRun, CtrlCInTheBeepBeforeQuestionTwoAsksItAgainAndEndsWith255) {
  PlaceTarget();
  const std::tm before = Today();
  Start();
  Answer(6, "\r");
  // The cursor is hidden during the beep, so waiting for that places the Ctrl-C between the two
  // questions and not in a field.
  WaitForCursorHidden();
  run().SendKeys("\x03");
  Answer(7, "y\r");  // asked once more: the break's key code was taken as Escape
  AnswerFrom(8, {"\r", "\r", "\r"});
  ExpectExit();
  ExpectFinalLine(kNormalEnd, 255);
  EXPECT_EQ(screen().Text(24, 1, 3), "^C ") << Diagnostics();
  EXPECT_EQ(screen().Bells(), 6) << "question 2 beeps twice";
  // The run still stores its answers despite exit code 255; the fourth byte is the y given when
  // question 2 was repeated.
  ExpectOnlySettingsBecame(SampleBeside(), "01 00 00 01 01 00 05 00");
  ExpectStampedToday(SampleBeside(), before);
}

TEST_F(WholeRun, FindsVovExeAlongPathWhenNoneIsBesideTheProgram) {
  PlaceSampleAt(PathDirectory() / "VOV.EXE", {"--offset", std::to_string(kBlockAt), "--stamp", kOldStamp});
  original_ = ReadWholeFile(PathDirectory() / "VOV.EXE");
  Start();
  AnswerFrom(6, {"l\r", "\r", "\r", "\r", "\r"});
  ExpectExit();
  ExpectFinalLine(kNormalEnd, 0);
  ExpectOnlySettingsBecame(PathDirectory() / "VOV.EXE", "00 01 00 00 01 00 05 00");
}

// DOS keeps 99 characters of a program's path; beside a program deeper than that, VOV.EXE is
// still found.
TEST_F(WholeRun, FindsVovExeBesideAProgramWhosePathIsLongerThanDosKeeps) {
  // Adds 24-letter directories, 25 characters with the slash, until the path has at least 140,
  // well beyond the 99.
  std::filesystem::path deep = Root();
  while (deep.string().size() < 140) deep /= std::string(24, 'd');
  std::filesystem::create_directories(deep);
  // The search starts beside the running program, so the program itself has to be copied down;
  // RunOptions then names this copy.
  std::filesystem::copy_file(Binary(), deep / "dovoze");
  PlaceSampleAt(deep / "VOV.EXE", {"--offset", std::to_string(kBlockAt), "--stamp", kOldStamp});
  original_ = ReadWholeFile(deep / "VOV.EXE");
  RunOptions options;
  options.binary = deep / "dovoze";
  Start(options);
  AnswerFrom(6, {"h\r", "\r", "\r", "\r", "\r"});
  ExpectExit();
  ExpectFinalLine(kNormalEnd, 0);
  ExpectOnlySettingsBecame(deep / "VOV.EXE", "00 00 01 00 01 00 05 00");
}

TEST_F(WholeRun, TheOneBesideTheProgramComesBeforePath) {
  PlaceTarget();
  PlaceSampleAt(PathDirectory() / "VOV.EXE", {"--offset", std::to_string(kBlockAt), "--stamp", kOldStamp});
  Start();
  AnswerFrom(6, {"l\r", "\r", "\r", "\r", "\r"});
  ExpectExit();
  ExpectFinalLine(kNormalEnd, 0);
  ExpectOnlySettingsBecame(SampleBeside(), "00 01 00 00 01 00 05 00");
  // original_ holds the contents of the other sample. The comparison works because both are
  // generated with the same arguments.
  ExpectUntouched(PathDirectory() / "VOV.EXE");
}

struct FileFailure {
  // Becomes the last part of the test's name, so it must be unique in the list and made of letters
  // and digits.
  const char* name;
  std::vector<std::string> sample;  // make_sample_vov arguments after the offset
  bool read_only;
  const char* line;
  const char* reason;  // after the file's name, on standard error once the terminal is given back
};

class FileFailures : public WholeRun, public ::testing::WithParamInterface<FileFailure> {};

TEST_P(FileFailures, EndWithTheirLineAndLeaveTheFileAsItWas) {
  const FileFailure& failure = GetParam();
  PlaceSample(failure.sample);
  original_ = ReadWholeFile(SampleBeside());
  // Taken away only after the generator has written and stamped the sample.
  if (failure.read_only) std::filesystem::permissions(SampleBeside(), std::filesystem::perms(0444));
  RunOptions options;
  // Keeps the reason off the terminal, where it would move the final screen, and lets it be
  // compared as a whole.
  options.stderr_to_file = true;
  Start(options);
  ExpectExit();
  // These failures also end with exit code 0; only the line and the reason tell them apart from a
  // normal end.
  ExpectFinalLine(failure.line, 0);
  EXPECT_EQ(ReadWholeFile(StderrFile()), "dovoze: " + SampleBeside().string() + ": " + failure.reason + "\n");
  EXPECT_EQ(screen().Bells(), 1) << "the beep before the error message";
  EXPECT_EQ(screen().Row(kFirstQuestionRow), std::string(80, ' ')) << "a question was asked";
  ExpectUntouched(SampleBeside());
}

// Each case passes --stamp, which ExpectUntouched relies on. In BlockCutByTheEnd the block starts
// at 12275 of 12288 bytes, so 13 remain: the settings would begin at 12284 and only 4 of the 8
// fit. MarkerAtByteZero expects a marker at the very start to count as none.
INSTANTIATE_TEST_SUITE_P(
    WholeRun, FileFailures,
    ::testing::Values(
        FileFailure{"NoMarker", {"--no-marker", "--stamp", kOldStamp}, false, "VOV.EXE is not release 8.01 !",
                    "holds no configuration block of release 8.01"},
        FileFailure{"MarkerAtByteZero", {"--size", "3000", "--offset", "0", "--stamp", kOldStamp}, false,
                    "VOV.EXE is not release 8.01 !", "holds no configuration block of release 8.01"},
        FileFailure{"BlockCutByTheEnd", {"--size", "12288", "--offset", "12275", "--stamp", kOldStamp}, false,
                    "I/O error while reading VOV.EXE !", "the block runs past the end of the file"},
        FileFailure{"ReadOnly", {"--stamp", kOldStamp}, true, "I/O error while opening VOV.EXE !",
                    "read-only: its owner may not write it"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dovoze::e2e
