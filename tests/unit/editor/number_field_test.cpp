/*
 * Runs the editor's number questions on scripted keys and checks the value, the escaped flag and
 * what the screen showed at each key read. A test queues its whole script before it asks, since
 * the question runs to its end within one call. EditorBench records the screen just before a key
 * is taken, so reads[n] shows the effect of the n keys before it. A rejected entry costs one more
 * key to end the message, and the scripts and the expected read counts allow for that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "editor/field_editor.h"
#include "editor/field_text.h"
#include "editor_bench.h"
#include "keys.h"

namespace dovoze {
namespace {

using namespace test_keys;
using test::DriverSettings;
using test::EditorBench;

// The dialogue's question: row 10, column 1, three digits after a 49-character prompt, so the
// message line is 53 columns wide and the field takes columns 50 to 53.
constexpr uint8_t kRow = 10;
// The two must differ: Attrs shows them as '7' and 'F', which is how a test tells the field's
// colour from the prompt's.
constexpr uint8_t kPromptAttr = 7, kFieldAttr = 15;
const ShortString kPrompt = "How many error cycles shall VOV run (0 to 255)?  ";

FieldLayout Field(uint8_t max_length, const ShortString& prompt = kPrompt) {
  return {.prompt = prompt, .row = kRow, .column = 1, .max_length = max_length, .prompt_attr = kPromptAttr,
          .field_attr = kFieldAttr};
}
// Tests compare it with a '.' added: the dot in column 54 proves that the message stops at the end
// of the line it covers.
const std::string kMessageLine = PadRight(ShortString(InvalidNumberMessage), 53, ' ').str();

class NumberBench : public EditorBench {
 public:
  NumberBench() : EditorBench(kRow) {
    DriverSettings(editor);
    Dots();
  }
  // Runs the dialogue's number question on value.
  void Ask(uint16_t& value) {
    // A run the virtual PC stops becomes a test failure with its reason. The failure is not fatal,
    // so the checks after Ask still run.
    try {
      editor.EditNumber(Field(3), 0, 255, escaped, value);
    } catch (const sim::RunStopped& stopped) {
      ADD_FAILURE() << stopped.reason;
    }
  }
  // Counts the BEL characters (7) sent to standard output.
  int Bells() const {
    const std::vector<uint8_t>& out = pc.Stdout();
    return static_cast<int>(std::count(out.begin(), out.end(), uint8_t{7}));
  }
  // Neither 0 nor 1, so a check for either shows that EditNumber has set it.
  uint8_t escaped = 9;
};

struct EntryCase {
  const char* name;
  std::vector<uint16_t> keys;       // the entry, ending with Enter
  std::optional<uint16_t> accepted;  // none: rejected
};

// Lets GoogleTest print a failing case by its name instead of its bytes.
std::ostream& operator<<(std::ostream& out, const EntryCase& c) { return out << c.name; }

class NumberEntryTest : public ::testing::TestWithParam<EntryCase> {};

// A rejected entry shows the message until a key is pressed; Esc then leaves the value alone.
TEST_P(NumberEntryTest, AcceptsWellFormedNumbersInRangeOnly) {
  const EntryCase& c = GetParam();
  NumberBench bench;
  bench.Queue(c.keys);
  // The q ends the message and the Esc then leaves the question.
  if (!c.accepted) bench.Queue({Key('q'), kEsc});
  uint16_t value = 5;
  bench.Ask(value);
  if (c.accepted) {
    EXPECT_EQ(value, *c.accepted);
    EXPECT_EQ(bench.escaped, 0);
    EXPECT_EQ(bench.reads.size(), c.keys.size());
  } else {
    // For "256" and Enter, reads 0 to 3 are the entry, read 4 finds the message and read 5 is the
    // Esc. The assertion also guards the index below.
    ASSERT_EQ(bench.reads.size(), c.keys.size() + 2);
    EXPECT_EQ(bench.reads[c.keys.size()].line.substr(0, 54), kMessageLine + ".");
    EXPECT_EQ(value, 5);
    EXPECT_EQ(bench.escaped, 1);
  }
  // The line is wide enough for the message, so the bell stays silent even for a rejected entry.
  EXPECT_EQ(bench.Bells(), 0);
}

// The first typed character replaces the 5 on show, so three digits fit; Enter alone keeps it.
// "$10" giving 16 proves the base, and "-0" passes the range check where "-1" fails. The names
// become parts of test names, so they must be unique and without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Entries, NumberEntryTest,
    ::testing::Values(EntryCase{"Decimal", {Key('2'), Key('5'), Key('5'), kEnter}, 255},
                      EntryCase{"Zero", {Key('0'), kEnter}, 0},
                      EntryCase{"Unchanged", {kEnter}, 5},
                      EntryCase{"Hex", {Key('$'), Key('f'), Key('f'), kEnter}, 255},
                      EntryCase{"Plus", {Key('+'), Key('7'), kEnter}, 7},
                      EntryCase{"MinusZero", {Key('-'), Key('0'), kEnter}, 0},
                      EntryCase{"SpacesAround", {Key(' '), Key('7'), Key(' '), kEnter}, 7},
                      EntryCase{"AboveRange", {Key('2'), Key('5'), Key('6'), kEnter}, std::nullopt},
                      EntryCase{"BelowRange", {Key('-'), Key('1'), kEnter}, std::nullopt},
                      EntryCase{"SpaceInside", {Key('1'), Key(' '), Key('2'), kEnter}, std::nullopt},
                      EntryCase{"TrailingLetter", {Key('1'), Key('2'), Key('a'), kEnter}, std::nullopt},
                      EntryCase{"Empty", {kCtrlY, kEnter}, std::nullopt},
                      EntryCase{"SignAlone", {Key('-'), kEnter}, std::nullopt},
                      EntryCase{"HexDigits", {Key('$'), Key('1'), Key('0'), kEnter}, 16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NumberField, ARejectedEntryShowsTheMessageThenComesBackForEditing) {
  ASSERT_EQ(kPrompt.size(), 49u);
  NumberBench bench;
  // Read 4, the F2, finds the message; read 5, the 7, finds the question again.
  bench.Queue({Key('2'), Key('5'), Key('6'), kEnter, kF2, Key('7'), kEnter});
  uint16_t value = 5;
  bench.Ask(value);
  EXPECT_EQ(value, 7);
  ASSERT_EQ(bench.reads.size(), 7u);
  // While the message waits it covers the prompt and the field; column 54 is left alone.
  const test::KeyRead& message = bench.reads[4];
  EXPECT_EQ(message.line.substr(0, 54), kMessageLine + ".");
  EXPECT_EQ(message.trap_break, 1);
  // Any key, an extended one too, brings back the prompt and the rejected text, and a typed
  // character replaces that text again.
  const test::KeyRead& retry = bench.reads[5];
  EXPECT_EQ(retry.line.substr(0, 54), kPrompt.str() + "256 .");
  EXPECT_EQ(retry.cursor, (platform::ScreenPosition{50, kRow}));
  EXPECT_EQ(bench.Line(1, 54), kPrompt.str() + "7   .");
}

TEST(NumberField, TheMessageIsInTheFieldAttribute) {
  NumberBench bench;
  std::string attrs_while_waiting;
  // The bench's reader has to be kept before it is replaced, because the new one calls it to
  // record and fetch the key.
  KeyReaderRoutine reader = bench.editor.KeyReader;
  bench.editor.KeyReader = [&] {
    // KeyRead holds no attributes, so they are taken here. Two finished reads mean that x and
    // Enter are done and the message is waiting for the third key.
    if (bench.reads.size() == 2) attrs_while_waiting = bench.Attrs(1, 54);
    return reader();
  };
  bench.Queue({Key('x'), kEnter, Key('q'), kEsc});
  uint16_t value = 5;
  bench.Ask(value);
  // The last digit is the dot in column 54, still in the attribute Dots gave it.
  EXPECT_EQ(attrs_while_waiting, std::string(53, 'F') + "7");
}

TEST(NumberField, EscapeShowsTheValueEvenAfterARejectedEntry) {
  for (bool rejected_first : {false, true}) {
    SCOPED_TRACE(rejected_first ? "after a rejected entry" : "at once");
    NumberBench bench;
    // 999 is above 255, so this script passes through the message before 44 is typed. Neither
    // number may remain on the screen after Esc.
    if (rejected_first) bench.Queue({Key('9'), Key('9'), Key('9'), kEnter, Key('q')});
    bench.Queue({Key('4'), Key('4'), kEsc});
    uint16_t value = 5;
    bench.Ask(value);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(bench.escaped, 1);
    EXPECT_EQ(bench.Line(1, 54), kPrompt.str() + "5   .");
  }
}

TEST(NumberField, AValueLongerThanTheFieldIsShownAndAcceptedCut) {
  NumberBench bench;
  bench.Queue({kEnter});
  uint16_t value = 1000;
  bench.Ask(value);
  ASSERT_EQ(bench.reads.size(), 1u);
  EXPECT_EQ(bench.reads[0].line.substr(49, 5), "100 .");
  // Enter reads back the text in the field, not the value passed in, so 1000 cut to "100" returns
  // 100 even though the entry was not touched.
  EXPECT_EQ(value, 100);
}

TEST(NumberField, ANarrowLineOnlyRingsTheBell) {
  // Prompt, field and one column: 33 columns or more have room for the message.
  struct Row {
    std::size_t prompt_length;
    bool message;
  };
  // With three digits and the extra column the lines are 32, 33 and 7 columns wide, which puts the
  // first two on either side of the limit.
  for (Row row : {Row{28, false}, Row{29, true}, Row{3, false}}) {
    SCOPED_TRACE(row.prompt_length);
    EditorBench bench(kRow);
    DriverSettings(bench.editor);
    bench.Queue({Key('x'), kEnter});
    if (row.message) bench.Queue({Key('q')});
    bench.Queue({kEsc});
    uint16_t value = 5;
    uint8_t escaped = 0;
    ShortString prompt(std::string(row.prompt_length, 'p'));
    bench.editor.EditNumber(Field(3, prompt), 0, 255, escaped, value);
    const std::vector<uint8_t>& out = bench.pc.Stdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), uint8_t{7}), row.message ? 0 : 1);
    ASSERT_EQ(bench.reads.size(), row.message ? 4u : 3u);
    // The third read follows the refusal in both cases: it is the q that ends the message, or the
    // Esc when only the bell rang.
    std::string after = bench.reads[2].line;
    if (row.message) {
      EXPECT_EQ(after.substr(0, 33), PadRight(ShortString(InvalidNumberMessage), 33, ' ').str());
    } else {
      // The refused text stays in the field, as a capital because ForceUpperCase is on.
      EXPECT_EQ(after.substr(0, row.prompt_length + 4), std::string(row.prompt_length, 'p') + "X   ");
    }
    EXPECT_EQ(escaped, 1);
    EXPECT_EQ(value, 5);
  }
}

TEST(NumberField, CtrlBreakWhileTheMessageWaitsLeavesAPendingBreak) {
  NumberBench bench;
  bench.Queue({Key('x'), kEnter});
  // Takes the place of the q that ends the message in the other scripts. The break must still be
  // pending once the question is over.
  bench.pc.QueueBreak();
  bench.Queue({kEsc});
  uint16_t value = 5;
  bench.Ask(value);
  EXPECT_EQ(bench.escaped, 1);
  EXPECT_TRUE(bench.screen.BreakPending());
}

TEST(NumberField, CtrlPDoesNothingAndTheOptionsComeBack) {
  NumberBench bench;
  // Unlike the 1 from DriverSettings, so the check at the end shows that the caller's own setting
  // came back.
  bench.editor.TrimBlanks = 0;
  bench.editor.CtrlAsLetter = 0;
  // Refused, Ctrl+P leaves Ctrl+A to move the cursor to the start, where a space replaces the
  // 1; the number is read trimmed. Taken literally, Ctrl+A would spoil the number.
  bench.Queue({kEnd, kCtrlP, kCtrlA, Key(' '), kEnter});
  uint16_t value = 12;
  bench.Ask(value);
  // Had Ctrl+A not moved the cursor, the space would have followed the 12 and the result would be
  // 12.
  EXPECT_EQ(value, 2);
  EXPECT_EQ(bench.escaped, 0);
  EXPECT_EQ(bench.reads.size(), 5u);
  EXPECT_EQ(bench.editor.TrimBlanks, 0);
  EXPECT_EQ(bench.editor.CtrlAsLetter, 0);
}

TEST(NumberField, MousePointerComesBackAsItWas) {
  for (bool pointer_shown : {false, true}) {
    SCOPED_TRACE(pointer_shown ? "pointer shown" : "pointer hidden");
    NumberBench bench;
    bench.pc.SetMouse(true);
    bench.screen.StartMouse();
    if (pointer_shown) bench.screen.ShowMousePointer();
    bench.Queue({Key('x'), kEnter, Key('q'), kEsc});
    uint16_t value = 5;
    bench.Ask(value);
    ASSERT_EQ(bench.reads.size(), 4u);
    // The third read is the q, taken with the message on the screen.
    EXPECT_EQ(bench.reads[2].mouse_shown, pointer_shown ? 1 : 0) << "while the message waits";
    EXPECT_EQ(bench.screen.MousePointerShown, pointer_shown ? 1 : 0);
  }
}

struct RangeCase {
  int32_t low, high;
  const char* entry;
  std::optional<int32_t> accepted;
};

TEST(EditLongNumber, EqualBoundsAcceptAnyNumberOtherwiseTheRange) {
  // Equal bounds switch the range check off. Hexadecimal fills all 32 bits, so "$FFFFFFFF" is -1
  // and "$80000000" is INT32_MIN, yet the same lowest number in decimal is rejected. With bounds
  // of -10 and 10, "$A" is the last value inside and "$B" the first outside.
  const RangeCase cases[] = {
      {0, 0, "-5", -5},
      {0, 0, "$80000000", INT32_MIN},
      {0, 0, "$FFFFFFFF", -1},
      {0, 0, "-2147483648", std::nullopt},
      {0, 0, "2147483647", 2147483647},
      {-10, 10, "-10", -10},
      {-10, 10, "-11", std::nullopt},
      {-10, 10, "$A", 10},
      {-10, 10, "$B", std::nullopt},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.entry);
    EditorBench bench(kRow);
    DriverSettings(bench.editor);
    bench.Queue(Typed(c.entry));
    bench.Queue({kEnter});
    if (!c.accepted) bench.Queue({Key('q'), kEsc});
    int32_t value = 3;
    uint8_t escaped = 0;
    // Eleven characters hold the longest entry, "-2147483648".
    bench.editor.EditLongNumber(Field(11), c.low, c.high, escaped, value);
    // A rejected entry left with Esc must keep the starting 3.
    EXPECT_EQ(value, c.accepted.value_or(3));
    EXPECT_EQ(escaped, c.accepted ? 0 : 1);
  }
}

TEST(EditNumber, EqualBoundsMeanTheWholeUnsignedRange) {
  const struct {
    const char* entry;
    std::optional<uint16_t> accepted;
  } cases[] = {{"65535", 65535}, {"0", 0}, {"65536", std::nullopt}, {"-1", std::nullopt},
               {"$FFFF", 65535}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EditorBench bench(kRow);
    DriverSettings(bench.editor);
    bench.Queue(Typed(c.entry));
    bench.Queue({kEnter});
    if (!c.accepted) bench.Queue({Key('q'), kEsc});
    uint16_t value = 3;
    uint8_t escaped = 0;
    // Bounds of 7 and 7 do not mean that only 7 is allowed: 0 and 65535 pass, while 65536 and -1
    // fail because they do not fit 16 unsigned bits.
    bench.editor.EditNumber(Field(5), 7, 7, escaped, value);
    EXPECT_EQ(value, c.accepted.value_or(3));
    EXPECT_EQ(escaped, c.accepted ? 0 : 1);
  }
}

}  // namespace
}  // namespace dovoze
