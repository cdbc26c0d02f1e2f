// Keys typed through the terminal's own sequences into the dialogue's fields: after each case
// the field's cells, the cursor's place and shape; a lone Esc between the cases asks the
// question again from its first text; at the end the block that the keys left in the file.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "e2e/dialogue_checks.h"
#include "e2e/dovoze_fixture.h"

namespace dovoze::e2e {
namespace {

constexpr int kBlockAt = 9000;
constexpr int kFieldsAt = kBlockAt + 9;
constexpr int kFieldAttr = 0x0F;
constexpr int kUnderline = VTERM_PROP_CURSORSHAPE_UNDERLINE;  // overwrite mode
constexpr int kBar = VTERM_PROP_CURSORSHAPE_BAR_LEFT;         // insert mode

struct FieldCase {
  const char* name;
  std::string keys;   // as a terminal sends them
  std::string shown;  // the field's cells, the extra column included
  int cursor_column;
  int shape = kUnderline;
};

// Question 1 starts from "C": one character and the extra column.
const FieldCase kTextCases[] = {
    {"a typed letter replaces the text", "h", "H ", 51},
    {"Right (CSI C), then a letter that no longer fits", "\x1B[Ch", "C ", 51},
    {"Right (SS3 C), Left (SS3 D), then a letter over the C", "\x1BOC\x1BODh", "H ", 51},
    {"Ins (CSI 2~): a bar, and a full text takes no more", "\x1B[2~h\x1B[4~", "C ", 51, kBar},
    {"Ins, Del (CSI 3~), then a letter is inserted", "\x1B[2~\x1B[3~l", "L ", 51, kBar},
    {"End (SS3 F), Backspace as BS", "\x1BOF\x08", "  ", 50},
    {"End (CSI F), Backspace as DEL", "\x1B[F\x7F", "  ", 50},
    {"Ctrl+Q then Ctrl+D: to the end", "\x11\x04", "C ", 51},
};

// Question 5 starts from 123: three digits and the extra column.
const FieldCase kNumberCases[] = {
    {"Right (CSI C)", "\x1B[C", "123 ", 51},
    {"Right twice (SS3 C), Left (CSI D)", "\x1BOC\x1BOC\x1B[D", "123 ", 51},
    {"End (CSI F)", "\x1B[F", "123 ", 53},
    {"End (SS3 F), Left (SS3 D)", "\x1BOF\x1BOD", "123 ", 52},
    {"End (CSI 4~)", "\x1B[4~", "123 ", 53},
    {"End, Home (CSI H), then a digit over the first", "\x1B[F\x1B[H" "9", "923 ", 51},
    {"End (CSI 4~), Home (CSI 1~), then a digit", "\x1B[4~\x1B[1~" "9", "923 ", 51},
    {"End (SS3 F), Home (SS3 H), then a digit", "\x1BOF\x1BOH" "9", "923 ", 51},
    {"Del (CSI 3~) on the first digit", "\x1B[3~", "23  ", 50},
    {"Right, Del", "\x1B[C\x1B[3~", "13  ", 51},
    {"Right, then a digit overwrites", "\x1B[C" "9", "193 ", 52},
    {"Ins (CSI 2~): a bar; Del, Right, then a digit is inserted", "\x1B[2~\x1B[3~\x1B[C" "9", "293 ", 52, kBar},
    {"a first typed digit empties the field", "9", "9   ", 51},
    {"Ctrl+Left (CSI 1;5D) back over a space to the word", "\x1B[C \x1B[1;5D", "1 3 ", 50},
    {"Ctrl+Right (CSI 1;5C) to the next word", "\x1B[C \x1B[H\x1B[1;5C", "1 3 ", 52},
    {"End, Backspace as DEL", "\x1B[F\x7F", "12  ", 52},
    {"End, Backspace as BS", "\x1B[F\x08", "12  ", 52},
    {"Backspace on the first digit does nothing; End", "\x08\x7F\x1B[F", "123 ", 53},
    {"Ctrl+Q then d: to the end", "\x11" "d", "123 ", 53},
    {"an unknown sequence (F5) types nothing, then a digit", "\x1B[15~" "9", "923 ", 51},
};

class Keys : public DovozeRun {
 protected:
  void PlaceTarget(const std::vector<std::string>& values) {
    std::vector<std::string> arguments = {"--offset", std::to_string(kBlockAt), "--values"};
    arguments.insert(arguments.end(), values.begin(), values.end());
    PlaceSample(arguments);
    original_ = ReadWholeFile(SampleBeside());
    ASSERT_FALSE(original_.empty());
  }

  bool FieldShows(int row, const std::string& shown, int column, int shape) const {
    return screen().Text(row, 1, 80) == Padded(kPrompts[row - kFirstQuestionRow] + shown) &&
           screen().Cursor() == CursorPosition{row, column} && screen().Properties().cursor_visible &&
           screen().Properties().cursor_shape == shape;
  }

  // Waits for the field to show what is expected and the program to fall quiet, then checks
  // every part of it, so that a failure names what differs.
  void ExpectField(int row, const std::string& shown, int column, int shape) {
    run().WaitFor([&] { return FieldShows(row, shown, column, shape); });
    WaitForQuiet(run());
    EXPECT_EQ(screen().Text(row, 1, 80), Padded(kPrompts[row - kFirstQuestionRow] + shown)) << Diagnostics();
    EXPECT_EQ(screen().Cursor(), (CursorPosition{row, column})) << Diagnostics();
    EXPECT_TRUE(screen().Properties().cursor_visible);
    EXPECT_EQ(screen().Properties().cursor_shape, shape) << "1 block, 2 underline, 3 bar";
    for (int c = kFieldColumn; c < kFieldColumn + CellCount(shown); ++c) {
      if (screen().Char(row, c) != U' ') {
        EXPECT_EQ(screen().Attr(row, c), kFieldAttr) << screen().Describe(row, c);
      }
    }
  }

  // A lone Esc: a beep, and the same question again from the text it first had, in overwrite
  // mode whatever mode the field was left in.
  void EscapeAndReopen(int row, const std::string& initial) {
    const int bells = screen().Bells();
    run().SendKeys("\x1B");
    ASSERT_NO_FATAL_FAILURE(Answer(row, ""));
    ExpectField(row, initial, kFieldColumn, kUnderline);
    EXPECT_EQ(screen().Bells(), bells + 1) << "one beep before the question is asked again";
  }

  void RunCases(int row, const std::string& initial, std::span<const FieldCase> cases) {
    for (const FieldCase& c : cases) {
      SCOPED_TRACE(c.name);
      run().SendKeys(c.keys);
      ExpectField(row, c.shown, c.cursor_column, c.shape);
      ASSERT_NO_FATAL_FAILURE(EscapeAndReopen(row, initial));
    }
  }

  void ExpectEndedWithBlock(const std::string& settings) {
    ExpectExit();
    EXPECT_EQ(screen().Text(23, 1, 80), Padded(kNormalEnd)) << Diagnostics();
    EXPECT_EQ(run().Status().code, 0) << Diagnostics();
    EXPECT_EQ(run().TerminalLeftChanged(), std::vector<std::string>{});
    std::string now = ReadWholeFile(SampleBeside());
    ASSERT_EQ(now.size(), original_.size());
    EXPECT_EQ(Hex(now.substr(kFieldsAt, 8)), settings);
    EXPECT_EQ(now.substr(0, kFieldsAt) + now.substr(kFieldsAt + 8),
              original_.substr(0, kFieldsAt) + original_.substr(kFieldsAt + 8));
  }

  std::string original_;
};

TEST_F(Keys, EditTheTextQuestionAndEAcuteIsTypedAsCapitalButRefused) {
  PlaceTarget({"01", "00", "00", "00", "01", "00", "05", "00"});
  Start();
  ASSERT_NO_FATAL_FAILURE(Answer(6, ""));
  ExpectField(6, "C ", kFieldColumn, kUnderline);
  ASSERT_NO_FATAL_FAILURE(RunCases(6, "C ", kTextCases));

  // é in UTF-8 becomes code page 437's é, which the driver's upper-casing makes É (90h).
  run().SendKeys("\xC3\xA9");
  ExpectField(6, "É ", 51, kUnderline);
  const int bells = screen().Bells();
  run().SendKeys("\r");
  ASSERT_NO_FATAL_FAILURE(Answer(6, ""));
  ExpectField(6, "É ", kFieldColumn, kUnderline);
  EXPECT_EQ(screen().Bells(), bells + 1) << "a refused answer beeps and asks again";
  EXPECT_EQ(screen().Row(7), std::string(80, ' ')) << "moved on after a refused answer";

  run().SendKeys("l\r");
  for (int row = 7; row <= 10; ++row) ASSERT_NO_FATAL_FAILURE(Answer(row, "\r"));
  ExpectEndedWithBlock("00 01 00 00 01 00 05 00");
}

TEST_F(Keys, EditTheNumberQuestion) {
  PlaceTarget({"01", "00", "00", "00", "01", "00", "7B", "00"});
  Start();
  for (int row = 6; row <= 9; ++row) ASSERT_NO_FATAL_FAILURE(Answer(row, "\r"));
  ASSERT_NO_FATAL_FAILURE(Answer(kNumberRow, ""));
  ExpectField(kNumberRow, "123 ", kFieldColumn, kUnderline);
  ASSERT_NO_FATAL_FAILURE(RunCases(kNumberRow, "123 ", kNumberCases));

  // É is no digit: the message over the prompt and the field until a key, an extended one too.
  run().SendKeys("\xC3\xA9");
  ExpectField(kNumberRow, "É   ", 51, kUnderline);
  run().SendKeys("\r");
  ASSERT_TRUE(run().WaitForText(kNumberRow, kInvalidNumber, 1)) << Diagnostics();
  WaitForQuiet(run());
  EXPECT_EQ(screen().Text(kNumberRow, 1, 80), Padded(kInvalidNumber)) << Diagnostics();
  EXPECT_EQ(screen().Attr(kNumberRow, 1), kFieldAttr) << screen().Describe(kNumberRow, 1);
  run().SendKeys("\x1B[C");
  ASSERT_NO_FATAL_FAILURE(Answer(kNumberRow, ""));
  ExpectField(kNumberRow, "É   ", kFieldColumn, kUnderline);
  // Esc after the refusal gives back the stored value, not the refused text.
  ASSERT_NO_FATAL_FAILURE(EscapeAndReopen(kNumberRow, "123 "));

  // End, two Backspaces, Ins, Home, a digit: 41.
  run().SendKeys("\x1B[F\x7F\x08\x1B[2~\x1B[H" "4");
  ExpectField(kNumberRow, "41  ", 51, kBar);
  run().SendKeys("\r");
  ExpectEndedWithBlock("01 00 00 00 01 00 29 00");
}

}  // namespace
}  // namespace dovoze::e2e
