/*
 * Runs whole field edits on a simulated PC. An EditorBench joins the machine, its screen and a
 * FieldEditor; a test sets options, queues the keys and then calls EditText, which takes keys
 * until one of them ends the field. The bench records the cursor and other state at every key
 * read, so the tests can look into a running edit as well as at what it leaves behind. One table
 * covers text, screen row and cursor; the tests after it need checks the table has no room for.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/field_editor.h"
#include "editor_bench.h"
#include "keys.h"

namespace dovoze {
namespace {

using namespace test_keys;
using test::DriverSettings;
using test::EditorBench;

constexpr uint8_t kRow = 6;
constexpr uint8_t kPromptAttr = 7, kFieldAttr = 15, kControlAttr = 14;
const ShortString kPrompt = "Q: ";  // the field starts at column 4

// Passing kFieldAttr as control_attr makes control characters look like text, the situation in
// which a literal may be refused.
FieldLayout Field(uint8_t max_length, uint8_t control_attr = kControlAttr) {
  return {.prompt = kPrompt, .row = kRow, .column = 1, .max_length = max_length, .prompt_attr = kPromptAttr,
          .field_attr = kFieldAttr, .control_attr = control_attr};
}

// The editor's own settings. In the cases below they open the field in insert mode with the cursor
// after the text, and typed letters keep their case.
void Defaults(FieldEditor&) {}

struct FieldCase {
  const char* name;
  void (*setup)(FieldEditor&);
  std::string text;
  uint8_t max_length;
  std::vector<uint16_t> keys;  // the last one ends the field
  std::string result;
  uint8_t escaped;
  std::string line;  // columns 1 to 16 of the row when the field has ended
  int cursor;        // the cursor's column when the last key was read
};

std::ostream& operator<<(std::ostream& out, const FieldCase& c) { return out << c.name; }

class EditTextTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(EditTextTest, EndsWithTheResultTheScreenAndTheCursorExpected) {
  const FieldCase& c = GetParam();
  EditorBench bench(kRow);
  c.setup(bench.editor);
  // Cells the field never draws stay dots, so the expected line also shows where the field ends.
  bench.Dots();
  bench.Queue(c.keys);
  ShortString text(c.text);
  // Neither 0 nor 1, so EditText has to write the flag.
  uint8_t escaped = 7;
  // FAIL reports why the simulation stopped and returns, so the checks below never judge an
  // unfinished edit.
  try {
    bench.editor.EditText(Field(c.max_length), escaped, text);
  } catch (const sim::RunStopped& stopped) {
    FAIL() << stopped.reason;
  }
  EXPECT_EQ(text.str(), c.result);
  EXPECT_EQ(escaped, c.escaped);
  EXPECT_EQ(bench.Line(1, 16), c.line);
  ASSERT_EQ(bench.reads.size(), c.keys.size()) << "one read per key, none after the end";
  // The cursor is taken from the last read because EditText puts it back where it was before
  // returning.
  EXPECT_EQ(bench.reads.back().cursor, (platform::ScreenPosition{static_cast<uint8_t>(c.cursor), kRow}));
}

// In the cases these settings start the field in overwrite mode on the first character, turn typed
// letters into capitals and show control characters as letters.
void Driver(FieldEditor& e) { DriverSettings(e); }
void DriverNoExtraColumn(FieldEditor& e) {
  DriverSettings(e);
  // The cell after the last character is gone, so in a full text the cursor stays on the last one.
  e.ExtraColumn = 0;
}
void DriverControlsAsThemselves(FieldEditor& e) {
  DriverSettings(e);
  e.CtrlAsLetter = 0;
}
void NoExtraColumn(FieldEditor& e) { e.ExtraColumn = 0; }
void KeepBlanks(FieldEditor& e) { e.TrimBlanks = 0; }
// With eight characters and the cursor after them, at 9, the view shows 7 to 9, "gh ", and the
// cursor is at column 4 + 2. After a backspace, a view that reaches the end of the text steps back
// one character, while one with more text behind it stays.
void ThreeColumnsShown(FieldEditor& e) { e.VisibleWidth = 3; }
// Each character is drawn as 0x07, while the result keeps the real text.
void Masked(FieldEditor& e) { e.MaskText = 1; }

// The field starts at column 4, so character n of an unscrolled text is at column 3 + n: the word
// cd in "ab cd ef" starts at character 4, hence cursor 7. With the extra column, length 10 takes
// eleven cells, columns 4 to 14, and leaves two dots of the sixteen. In NoCommandFirstKeeps the
// Tab yields no command, so the h after it is still the first and replaces C. The NUL result needs
// std::string(1, '\0') because a plain literal would convert to an empty string.
INSTANTIATE_TEST_SUITE_P(
    Fields, EditTextTest,
    ::testing::Values(
        // The first command decides whether the text is replaced.
        FieldCase{"TypingFirstReplaces", Driver, "C", 1, {Key('h'), kEnter}, "H", 0, "Q: H ...........", 5},
        FieldCase{"MovingFirstKeeps", Driver, "C", 1, {kRight, Key('h'), kEnter}, "C", 0, "Q: C ...........", 5},
        FieldCase{"NoCommandFirstKeeps", Driver, "C", 1, {kTab, Key('h'), kEnter}, "H", 0, "Q: H ...........", 5},
        // Escape and restore go back to the text the field was given.
        FieldCase{"EscapeReturnsTheGivenText", Driver, "abc", 5, {Key('x'), Key('y'), kEsc}, "abc", 1, "Q: abc   .......", 6},
        FieldCase{"CtrlBreakIsEscape", Driver, "abc", 5, {Key('x'), kCtrlBreak}, "abc", 1, "Q: abc   .......", 5},
        FieldCase{"RestoreToTheStart", Driver, "abc", 5, {Key('x'), kCtrlR, kEnter}, "abc", 0, "Q: abc   .......", 4},
        FieldCase{"RestoreToTheEnd", Defaults, "abc", 5, {Key('x'), kCtrlR, kEnter}, "abc", 0, "Q: abc   .......", 7},
        // Full texts.
        FieldCase{"InsertIntoAFullTextDrops", Defaults, "abc", 3, {kHome, Key('x'), kEnter}, "abc", 0, "Q: abc .........", 4},
        FieldCase{"OverwriteTheLastThenDrop", Driver, "abc", 3, {kRight, kRight, Key('x'), Key('y'), kEnter}, "abX", 0, "Q: abX .........", 7},
        FieldCase{"WithoutExtraColumnTheCursorStaysOnTheLast", DriverNoExtraColumn, "abc", 3, {kEnd, Key('x'), kEnter}, "abX", 0, "Q: abX..........", 6},
        FieldCase{"InsertAfterToggle", Driver, "abc", 5, {kIns, Key('x'), kEnter}, "Xabc", 0, "Q: Xabc  .......", 5},
        // Words of "ab cd ef".
        FieldCase{"WordRightFromTheStart", Driver, "ab cd ef", 10, {kCtrlRight, kEnter}, "ab cd ef", 0, "Q: ab cd ef   ..", 7},
        FieldCase{"WordRightFromASpace", Driver, "ab cd ef", 10, {kRight, kRight, kCtrlRight, kEnter}, "ab cd ef", 0, "Q: ab cd ef   ..", 10},
        FieldCase{"WordRightToTheEnd", Driver, "ab cd ef", 10, {kCtrlF, kCtrlF, kCtrlF, kCtrlF, kEnter}, "ab cd ef", 0, "Q: ab cd ef   ..", 12},
        FieldCase{"WordLeftFromTheEnd", Driver, "ab cd ef", 10, {kEnd, kCtrlLeft, kEnter}, "ab cd ef", 0, "Q: ab cd ef   ..", 10},
        FieldCase{"WordLeftToTheStart", Driver, "ab cd ef", 10, {kCtrlRight, kCtrlA, kCtrlA, kEnter}, "ab cd ef", 0, "Q: ab cd ef   ..", 4},
        FieldCase{"WordLeftOverLeadingSpaces", Driver, "  ab", 10, {kRight, kRight, kCtrlLeft, kEnter}, "ab", 0, "Q:   ab       ..", 4},
        FieldCase{"DeleteWordAndItsSpace", Driver, "ab cd ef", 10, {kCtrlRight, kCtrlT, kEnter}, "ab ef", 0, "Q: ab ef      ..", 7},
        FieldCase{"DeleteWordOnASpace", Driver, "ab cd ef", 10, {kRight, kRight, kCtrlT, kEnter}, "abcd ef", 0, "Q: abcd ef    ..", 6},
        // Deletions.
        FieldCase{"DeleteToEnd", Driver, "abcdef", 10, {kRight, kRight, kCtrlEnd, kEnter}, "ab", 0, "Q: ab         ..", 6},
        FieldCase{"DeleteToStart", Driver, "abcdef", 10, {kRight, kRight, kCtrlHome, kEnter}, "cdef", 0, "Q: cdef       ..", 4},
        FieldCase{"DeleteLine", Driver, "abcdef", 10, {kCtrlY, kEnter}, "", 0, "Q:            ..", 4},
        FieldCase{"DeleteUnderTheCursor", Driver, "abcdef", 10, {kDel, kEnter}, "bcdef", 0, "Q: bcdef      ..", 4},
        FieldCase{"DeleteAfterTheTextDoesNothing", Driver, "abcdef", 10, {kEnd, kDel, kEnter}, "abcdef", 0, "Q: abcdef     ..", 10},
        FieldCase{"Backspace", Driver, "abcdef", 10, {kEnd, kBackspace, kEnter}, "abcde", 0, "Q: abcde      ..", 9},
        FieldCase{"BackspaceOnTheFirstDoesNothing", Driver, "abcdef", 10, {kBackspace, kEnter}, "abcdef", 0, "Q: abcdef     ..", 4},
        // Two-key commands, and a sequence that yields nothing.
        FieldCase{"CtrlQD", Driver, "abcdef", 10, {kCtrlQ, Key('d'), kEnter}, "abcdef", 0, "Q: abcdef     ..", 10},
        FieldCase{"CtrlQS", Driver, "abcdef", 10, {kEnd, kCtrlQ, Key('s'), kEnter}, "abcdef", 0, "Q: abcdef     ..", 4},
        FieldCase{"CtrlQY", Driver, "abcdef", 10, {kRight, kRight, kCtrlQ, Key('y'), kEnter}, "ab", 0, "Q: ab         ..", 6},
        FieldCase{"CtrlQLeftIsConsumed", Driver, "abcdef", 10, {kEnd, kCtrlQ, kLeft, kEnter}, "abcdef", 0, "Q: abcdef     ..", 10},
        // Literal characters.
        FieldCase{"LiteralControlShownAsLetter", Driver, "", 5, {kCtrlP, kCtrlA, kEnter}, "\x01", 0, "Q: A     .......", 5},
        FieldCase{"LiteralExtendedKeyIsZero", Driver, "", 5, {kCtrlP, kF1, kEnter}, std::string(1, '\0'), 0, "Q: @     .......", 5},
        FieldCase{"LiteralControlShownAsItself", DriverControlsAsThemselves, "", 5, {kCtrlP, kCtrlA, kEnter}, "\x01", 0, "Q: \x01     .......", 5},
        FieldCase{"LiteralFirstReplaces", Driver, "abc", 5, {kCtrlP, Key('x'), kEnter}, "X", 0, "Q: X     .......", 5},
        // Lengths.
        FieldCase{"MaxLengthZero", Defaults, "abc", 0, {Key('x'), kCtrlP, Key('y'), kEnter}, "", 0, "Q:  ............", 4},
        FieldCase{"MaxLengthZeroWithoutExtraColumn", NoExtraColumn, "abc", 0, {Key('x'), kLeft, kRight, kEnd, kCtrlT, kEnter}, "", 0, "Q: .............", 4},
        FieldCase{"LongerTextIsCut", Driver, "abcdef", 3, {kEnter}, "abc", 0, "Q: abc .........", 4},
        // Blanks are trimmed from the result, not from the last drawing.
        FieldCase{"TrimBothEnds", Defaults, "  ab  ", 10, {kEnter}, "ab", 0, "Q:   ab       ..", 10},
        FieldCase{"TrimSpacesAlone", Defaults, "    ", 10, {kEnter}, "", 0, "Q:            ..", 8},
        FieldCase{"KeepBlanks", KeepBlanks, "  ab  ", 10, {kEnter}, "  ab  ", 0, "Q:   ab       ..", 10},
        FieldCase{"EscapeTrimsToo", Driver, " ab ", 10, {Key('x'), kEsc}, "ab", 1, "Q:  ab        ..", 5},
        // A narrow view scrolls with the cursor.
        FieldCase{"ViewFollowsTheCursorToTheEnd", ThreeColumnsShown, "abcdefgh", 10, {kEnter}, "abcdefgh", 0, "Q: gh ..........", 6},
        FieldCase{"ViewFollowsTheCursorHome", ThreeColumnsShown, "abcdefgh", 10, {kHome, kEnter}, "abcdefgh", 0, "Q: abc..........", 4},
        FieldCase{"TypingFirstShowsTheViewFromTheStart", ThreeColumnsShown, "abcdefgh", 10, {Key('x'), kEnter}, "x", 0, "Q: x  ..........", 5},
        FieldCase{"ViewStepsBackOnBackspace", ThreeColumnsShown, "abcdefgh", 10, {kBackspace, kEnter}, "abcdefg", 0, "Q: fg ..........", 6},
        FieldCase{"ViewStepsBackToTheStartOnBackspace", ThreeColumnsShown, "abc", 10, {kBackspace, kEnter}, "ab", 0, "Q: ab ..........", 6},
        FieldCase{"ViewStepsBackWhenItsEndMeetsTheText", ThreeColumnsShown, "abcdefgh", 10, {kLeft, kLeft, kLeft, kLeft, kRight, kBackspace, kEnter}, "abcdfgh", 0, "Q: dfg..........", 5},
        FieldCase{"ViewStaysWhenTheTextGoesOnPastIt", ThreeColumnsShown, "abcdefgh", 10, {kHome, kRight, kRight, kRight, kRight, kBackspace, kEnter}, "abcefgh", 0, "Q: cef..........", 5},
        FieldCase{"MaskedText", Masked, "abc", 5, {kEnter}, "abc", 0, "Q: \x07\x07\x07   .......", 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditText, DrawsPromptTextControlsAndPadInTheirAttributes) {
  EditorBench bench(kRow);
  DriverSettings(bench.editor);
  bench.Dots();
  bench.Queue({kEnter});
  ShortString text = "a\x01z";
  uint8_t escaped = 0;
  bench.editor.EditText(Field(4), escaped, text);
  // With length 4 and the extra column the field has five cells: a, the 0x01 drawn as A, z and two
  // of padding. Their attributes are F, E, F, F, F; the 7s after them belong to the untouched
  // dots.
  EXPECT_EQ(bench.Line(1, 10), "Q: aAz  ..");
  EXPECT_EQ(bench.Attrs(1, 10), "777FEFFF77");
}

TEST(EditText, MaxLength255CountsAs254) {
  EditorBench bench(1);
  bench.Queue({kEnd, Key('x'), kEnter});
  ShortString text(std::string(255, 'a'));
  uint8_t escaped = 0;
  FieldLayout field = Field(255);
  // Without a prompt the field starts at column 1, which the cell arithmetic below needs.
  field.prompt = ShortString();
  field.row = 1;
  bench.editor.EditText(field, escaped, text);
  EXPECT_EQ(text.str(), std::string(254, 'a'));
  // The field is 255 cells wide and runs on into the following rows.
  EXPECT_EQ(bench.pc.CellAt(4, 14).ch, 'a');
  // Three rows of 80 hold 240 cells, so cell 254 is row 4, column 14, the last a. Cell 255 is the
  // extra column, blank but in the field's attribute.
  EXPECT_EQ(bench.pc.CellAt(4, 15).ch, ' ');
  EXPECT_EQ(bench.pc.CellAt(4, 15).attr, kFieldAttr);
}

TEST(EditText, CursorShapeFollowsTheModeAndIsABlockForALiteral) {
  EditorBench bench(kRow);
  DriverSettings(bench.editor);
  // Each entry of reads holds the shape in force while its key was awaited. So Ctrl+P shows its
  // block at entry 2, when x is awaited, and the insert shape is back at entry 3.
  bench.Queue({kIns, kCtrlP, Key('x'), kIns, kEnter});
  ShortString text;
  uint8_t escaped = 0;
  bench.editor.EditText(Field(5), escaped, text);
  ASSERT_EQ(bench.reads.size(), 5u);
  // The high byte is the first scan line, the low byte the last: 6 to 7 is the underline, 5 to 7
  // the half block, 0 to 7 the full one.
  const uint16_t underline = 0x0607, half_block = 0x0507, block = 0x0007;
  EXPECT_EQ(bench.reads[0].shape, underline);
  EXPECT_EQ(bench.reads[1].shape, half_block);
  EXPECT_EQ(bench.reads[2].shape, block);
  EXPECT_EQ(bench.reads[3].shape, half_block);
  EXPECT_EQ(bench.reads[4].shape, underline);
}

TEST(EditText, RestoresCursorTrapBreakAndMousePointer) {
  for (bool pointer_shown : {false, true}) {
    SCOPED_TRACE(pointer_shown ? "pointer shown" : "pointer hidden");
    EditorBench bench(kRow);
    bench.pc.SetMouse(true);
    bench.screen.StartMouse();
    if (pointer_shown) bench.screen.ShowMousePointer();
    // A place and shape the field does not use itself, so finding them again shows that they were
    // restored.
    bench.screen.RestoreCursor({.column = 50, .row = 20}, 0x0E0F);
    bench.Queue({Key('x'), kEnter});
    ShortString text = "abc";
    uint8_t escaped = 0;
    bench.editor.EditText(Field(5), escaped, text);
    ASSERT_EQ(bench.reads.size(), 2u);
    EXPECT_EQ(bench.reads[0].trap_break, 0) << "Ctrl-Break is a key while the field is open";
    EXPECT_EQ(bench.reads[0].mouse_shown, pointer_shown ? 1 : 0);
    EXPECT_EQ(bench.screen.TrapBreak, 1);
    EXPECT_EQ(bench.pc.Cursor(), (platform::ScreenPosition{50, 20}));
    EXPECT_EQ(bench.pc.Shape(), 0x0E0F);
    EXPECT_EQ(bench.screen.MousePointerShown, pointer_shown ? 1 : 0);
  }
}

TEST(EditText, LeavesTheInsertBitAsItsLastModeSetIt) {
  struct Row {
    uint8_t start_in_insert;
    bool bit_before;
    std::vector<uint16_t> keys;
    bool bit_after;
  };
  // In the first two rows the bit starts opposite to the mode, so the field's own setting must
  // win. The others toggle: one Ins flips the bit, two bring it back, and ending with Esc still
  // leaves the last mode.
  const Row rows[] = {{1, false, {kEnter}, true},  {0, true, {kEnter}, false},
                      {0, false, {kIns, kEnter}, true}, {1, true, {kIns, kEnter}, false},
                      {0, false, {kIns, kIns, kEsc}, false}};
  for (const Row& row : rows) {
    EditorBench bench(kRow);
    bench.editor.StartInInsert = row.start_in_insert;
    bench.screen.SetInsertState(row.bit_before);
    bench.Queue(row.keys);
    ShortString text;
    uint8_t escaped = 0;
    bench.editor.EditText(Field(5), escaped, text);
    EXPECT_EQ(bench.screen.InsertState(), row.bit_after) << int{row.start_in_insert} << " " << row.keys.size();
  }
}

TEST(EditText, WritesTheCallersTextOnlyWhenItEnds) {
  EditorBench bench(kRow);
  ShortString text = "abc";
  std::vector<std::string> seen;
  // Called by F1 in the middle of the edit. By then x has replaced the text in the field, yet the
  // caller's variable must still read abc; the second F1 shows that the edit went on.
  bench.editor.HelpHandler = [&](uint8_t kind, uint32_t value, uint16_t topic) {
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(topic, 9);
    seen.push_back(text.str());
  };
  bench.editor.HelpTopic = 9;
  bench.Queue({Key('x'), kF1, kF1, kEnter});
  uint8_t escaped = 0;
  bench.editor.EditText(Field(5), escaped, text);
  EXPECT_EQ(seen, (std::vector<std::string>{"abc", "abc"}));
  EXPECT_EQ(text.str(), "x");
}

TEST(EditText, LiteralIsRefusedOnlyWhenControlsWouldLookLikeText) {
  struct Row {
    uint8_t control_attr;
    uint8_t ctrl_as_letter;
    const char* result;
    int cursor;  // when Enter is read
  };
  // Refused, Ctrl+P leaves Ctrl+A to be read as the command it is: to the word cd.
  const Row rows[] = {{kFieldAttr, 1, "ab cd", 7},
                      {kFieldAttr, 0, "ab cd\x01", 10},
                      {kControlAttr, 1, "ab cd\x01", 10}};
  for (const Row& row : rows) {
    // Names the row in a failure: attribute 15 with flag 1 prints 151.
    SCOPED_TRACE(int{row.control_attr} * 10 + row.ctrl_as_letter);
    EditorBench bench(kRow);
    DriverSettings(bench.editor);
    bench.editor.CtrlAsLetter = row.ctrl_as_letter;
    // End puts the cursor at column 9. If Ctrl+P is refused, Ctrl+A moves back to the c of cd,
    // column 7; if it is taken, 0x01 is added and the cursor is at 10.
    bench.Queue({kEnd, kCtrlP, kCtrlA, kEnter});
    ShortString text = "ab cd";
    uint8_t escaped = 0;
    bench.editor.EditText(Field(8, row.control_attr), escaped, text);
    EXPECT_EQ(text.str(), row.result);
    ASSERT_EQ(bench.reads.size(), 4u);
    EXPECT_EQ(bench.reads[3].cursor.column, row.cursor);
  }
}

TEST(EditText, CtrlBreakInAFieldLeavesNoPendingBreak) {
  EditorBench bench(kRow);
  // A break pending from before the field is cleared by one pressed inside it.
  bench.pc.QueueBreak();
  // Outside a field the break is returned as key code 0 and marked as pending, the state the field
  // has to clear.
  EXPECT_EQ(bench.screen.WaitForKey(), 0);
  ASSERT_TRUE(bench.screen.BreakPending());
  bench.pc.QueueBreak();
  ShortString text = "abc";
  uint8_t escaped = 0;
  bench.editor.EditText(Field(5), escaped, text);
  EXPECT_EQ(escaped, 1);
  EXPECT_FALSE(bench.screen.BreakPending());
}

}  // namespace
}  // namespace dovoze
