// A whole dialogue typed as a person types it, one key at a time with pauses, a slip put right
// with Backspace and answers that are refused; and the same run cut off by SIGHUP before its
// last answer.
#include <gtest/gtest.h>
#include <signal.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "e2e/dialogue_checks.h"
#include "e2e/dovoze_fixture.h"

namespace dovoze::e2e {
namespace {

constexpr int kBlockAt = 9000;
constexpr int kFieldsAt = kBlockAt + 9;
// An odd second, which a DOS stamp cannot hold: the file must keep it all the same.
constexpr const char* kOldStamp = "2020-05-06 14:32:11";
constexpr Milliseconds kPause{70};

class PersonAtTheTerminal : public DovozeRun {
 protected:
  // Touch current, no ignoring of time, too high dates accepted, no SFX-files, 5 error-cycles.
  void SetUp() override {
    DovozeRun::SetUp();
    PlaceSample({"--offset", std::to_string(kBlockAt), "--values", "01", "00", "00", "00", "01", "00", "05", "00",
                 "--stamp", kOldStamp});
    original_ = ReadWholeFile(SampleBeside());
    ASSERT_EQ(Hex(original_.substr(kFieldsAt, 8)), "01 00 00 00 01 00 05 00");
    stamp_before_ = LocalStamp(SampleBeside());
    ASSERT_EQ(Describe(stamp_before_), kOldStamp);
  }

  // Each key's bytes in one write, as a terminal sends a key, and a pause before the next.
  void Type(std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
      run().SendKeys(key);
      run().WaitFor([] { return false; }, kPause);
    }
  }

  // What the person sees in the field before going on.
  void ExpectFieldShows(int row, std::string_view text) {
    std::string line = std::string(kPrompts[row - kFirstQuestionRow]) + std::string(text);
    EXPECT_TRUE(run().WaitFor([&] { return screen().Text(row, 1, 80) == Padded(line); })) << Diagnostics();
  }

  // Questions 1 to 4, with a slip on question 2 and a refused letter on question 3.
  void AnswerTheLetterQuestions() {
    ASSERT_NO_FATAL_FAILURE(Answer(6, ""));
    Type({"h", "\r"});
    ASSERT_NO_FATAL_FAILURE(Answer(7, ""));
    Type({"n"});
    ExpectFieldShows(7, "N");
    Type({"\x7F"});  // Backspace, as terminals send it
    ExpectFieldShows(7, "");
    Type({"y", "\r"});
    ASSERT_NO_FATAL_FAILURE(Answer(8, ""));
    Type({"j", "\r"});
    ASSERT_NO_FATAL_FAILURE(Answer(8, ""));  // asked again, the J still there
    ExpectFieldShows(8, "J");
    Type({"n", "\r"});
    ASSERT_NO_FATAL_FAILURE(Answer(9, ""));
    Type({"\r"});
  }

  std::string original_;
  std::tm stamp_before_{};
};

TEST_F(PersonAtTheTerminal, InstallsStartToFinish) {
  const std::tm day_before = Today();
  Start();
  ASSERT_NO_FATAL_FAILURE(AnswerTheLetterQuestions());
  ASSERT_NO_FATAL_FAILURE(Answer(kNumberRow, ""));
  ExpectFieldShows(kNumberRow, "5");
  Type({"3", "0", "0", "\r"});
  ASSERT_TRUE(run().WaitForText(kNumberRow, kInvalidNumber, 1)) << Diagnostics();
  Type({" "});
  ASSERT_NO_FATAL_FAILURE(Answer(kNumberRow, ""));
  ExpectFieldShows(kNumberRow, "300");
  Type({"2", "0", "0", "\r"});
  ExpectExit();

  const char* answers[] = {"H", "Y", "N", "N", "200"};
  for (int i = 0; i < 5; ++i) {
    int row = kFirstQuestionRow + i;
    EXPECT_EQ(screen().Text(row, 1, 80), Padded(std::string(kPrompts[i]) + answers[i])) << Diagnostics();
  }
  EXPECT_EQ(screen().Text(23, 1, 80), Padded(kNormalEnd)) << Diagnostics();
  EXPECT_EQ(screen().Row(24), std::string(80, ' '));
  EXPECT_EQ(screen().Cursor(), (CursorPosition{24, 1}));
  EXPECT_EQ(screen().Bells(), 6) << "a beep before each question and one more for the refused letter";
  EXPECT_TRUE(run().Status().exited);
  EXPECT_EQ(run().Status().code, 0) << Diagnostics();
  EXPECT_EQ(run().TerminalLeftChanged(), std::vector<std::string>{});

  std::string after = ReadWholeFile(SampleBeside());
  ASSERT_EQ(after.size(), original_.size()) << "the file changed its length";
  EXPECT_EQ(Hex(after.substr(kFieldsAt, 8)), "00 00 01 01 00 00 C8 00");
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i >= kFieldsAt && i < kFieldsAt + 8) continue;
    if (after[i] != original_[i]) {
      ADD_FAILURE() << "byte " << i << " changed from " << Hex(original_.substr(i, 1)) << " to "
                    << Hex(after.substr(i, 1));
      break;
    }
  }
  std::tm stamp = LocalStamp(SampleBeside());
  EXPECT_TRUE(SameDay(stamp, day_before) || SameDay(stamp, Today())) << Describe(stamp);
  EXPECT_TRUE(SameTimeOfDay(stamp, stamp_before_)) << Describe(stamp) << ", was " << kOldStamp;
}

TEST_F(PersonAtTheTerminal, HangingUpBeforeTheLastAnswerLeavesTheFileAsItWas) {
  Start();
  ASSERT_NO_FATAL_FAILURE(AnswerTheLetterQuestions());
  ASSERT_NO_FATAL_FAILURE(Answer(kNumberRow, ""));
  Type({"2", "0"});
  ExpectFieldShows(kNumberRow, "20");
  run().Signal(SIGHUP);
  ExpectExit();

  EXPECT_TRUE(run().Status().exited) << run().Status().ToString();
  EXPECT_EQ(run().Status().code, 128 + SIGHUP);
  EXPECT_EQ(screen().Row(23), std::string(80, ' ')) << "wrote on after the signal\n" << Diagnostics();
  EXPECT_EQ(run().TerminalLeftChanged(), std::vector<std::string>{});
  EXPECT_EQ(ReadWholeFile(SampleBeside()), original_) << "the contents changed";
  EXPECT_EQ(Describe(LocalStamp(SampleBeside())), kOldStamp);
}

}  // namespace
}  // namespace dovoze::e2e
