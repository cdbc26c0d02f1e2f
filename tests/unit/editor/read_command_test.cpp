/*
 * Tests how key presses become editor commands. ReadCommand is driven with scripted key codes and
 * must yield the right command while taking no key beyond it; MatchKeys is given the typed bytes
 * directly and must tell a full match from a partial one or none; ControlOf is checked alone. Two
 * parameterized suites run against KeyTable, and small tables written in the tests show rules of
 * order and length that do not depend on it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "editor/key_table.h"
#include "editor/read_command.h"
#include "platform/pc_keys.h"

namespace dovoze {
namespace {

// Key codes as the keyboard reports them: scan code high, character low.
using platform::KeyCode;
// The result is dereferenced unchecked, so pass only characters that have a typing code.
constexpr uint16_t Typing(char c) { return *platform::TypingKeyCode(static_cast<uint8_t>(c)); }
constexpr uint16_t kCtrlBreak = platform::kCtrlBreakCode;
constexpr uint16_t kCtrlQ = KeyCode("Ctrl+Q");
constexpr uint16_t kKeyD = Typing('D'), kKeyd = Typing('d'), kCtrlD = KeyCode("Ctrl+D");
constexpr uint16_t kKeyL = Typing('L'), kKeyS = Typing('S'), kKeyY = Typing('Y'), kKeyy = Typing('y');
constexpr uint16_t kLeft = KeyCode("Left"), kHome = KeyCode("Home"), kF1 = KeyCode("F1"), kF2 = KeyCode("F2");
constexpr uint16_t kEnter = KeyCode("Enter"), kCtrlM = KeyCode("Ctrl+M"), kCtrlEnter = KeyCode("Ctrl+Enter");
constexpr uint16_t kEsc = KeyCode("Esc"), kCtrlLeftBracket = KeyCode("Ctrl+[");
constexpr uint16_t kBackspace = KeyCode("Backspace"), kCtrlH = KeyCode("Ctrl+H"), kCtrlBackspace = KeyCode("Ctrl+Backspace");
constexpr uint16_t kTab = KeyCode("Tab"), kCtrlC = KeyCode("Ctrl+C"), kCtrlP = KeyCode("Ctrl+P");
constexpr uint16_t kSpace = KeyCode("Space"), kTilde = Typing('~');
constexpr uint16_t kEAcute = 0x0082, kNbsp = 0x00FF;  // typed with Alt on the keypad: no scan code
// ReadCommand must leave this key in the queue; one read too many takes it and upsets both the
// read count and the rest.
constexpr uint16_t kSentinel = Typing('Z');  // queued after every case

// Feeds scripted keys and fails the test when asked for more than it has.
class ScriptedReader {
 public:
  explicit ScriptedReader(std::vector<uint16_t> keys) : keys_(keys.begin(), keys.end()) {}
  // The routine holds a pointer to this reader, so the reader must outlive it. Routines taken from
  // one reader share its queue and count.
  KeyReaderRoutine Routine() {
    return [this]() -> uint16_t {
      if (keys_.empty()) {
        ADD_FAILURE() << "read past the scripted keys";
        // ADD_FAILURE does not leave the lambda, so a key still has to be returned.
        return kEsc;
      }
      uint16_t key = keys_.front();
      keys_.pop_front();
      ++reads_;
      return key;
    };
  }
  int reads() const { return reads_; }
  const std::deque<uint16_t>& left() const { return keys_; }

 private:
  std::deque<uint16_t> keys_;
  int reads_ = 0;
};

struct ReadCase {
  std::vector<uint16_t> keys;  // every key of one command, all of them consumed
  uint8_t command;
  uint8_t control_follow_keys = 1;
};

// GoogleTest prints a failing case through this. std::hex stays in force until std::dec, and int{}
// keeps the bytes from printing as characters.
std::ostream& operator<<(std::ostream& out, const ReadCase& c) {
  out << "keys";
  for (uint16_t key : c.keys) out << ' ' << std::hex << key;
  return out << std::dec << " -> " << int{c.command} << " follow " << int{c.control_follow_keys};
}

std::string Hex(unsigned value, int digits) {
  char text[8];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// Keys_1011_2044_Gives_7, and _Alone when the later keys are not taken as control characters.
std::string NameOf(const ReadCase& c) {
  std::string name = "Keys";
  for (uint16_t key : c.keys) name += "_" + Hex(key, 4);
  name += "_Gives_" + std::to_string(c.command);
  // Ctrl+Q, Ctrl+D gives CmdEnd with either setting, so without the suffix two cases would have
  // the same name, which GoogleTest rejects.
  return c.control_follow_keys != 0 ? name : name + "_Alone";
}

class ReadCommandTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadCommandTest, ReadsExactlyTheSequenceAndYieldsItsCommand) {
  const ReadCase& c = GetParam();
  std::vector<uint16_t> script = c.keys;
  script.push_back(kSentinel);
  ScriptedReader reader(script);
  // A value not among the scripted keys, so the check below proves that ReadCommand wrote it.
  uint16_t key = 0xABCD;
  uint8_t command = ReadCommand(KeyTable, reader.Routine(), key, c.control_follow_keys);
  EXPECT_EQ(command, c.command);
  EXPECT_EQ(reader.reads(), static_cast<int>(c.keys.size()));
  EXPECT_EQ(key, c.keys.back()) << "the key variable holds the last key read";
  ASSERT_EQ(reader.left().size(), 1u);
}

// A letter after Ctrl+Q is turned into its control character before matching: 0x1011 then 0x2044
// becomes 11 04, the sequence of CmdEnd. A code whose low byte is zero is matched as 00 and its
// high byte, so 0xED00 corresponds to 00 ED.
INSTANTIATE_TEST_SUITE_P(
    Keys, ReadCommandTest,
    ::testing::Values(
        // Two-key sequences; later letters count as their control characters.
        ReadCase{{kCtrlQ, kKeyD}, CmdEnd}, ReadCase{{kCtrlQ, kKeyd}, CmdEnd},
        ReadCase{{kCtrlQ, kCtrlD}, CmdEnd}, ReadCase{{kCtrlQ, kKeyL}, CmdRestore},
        ReadCase{{kCtrlQ, kKeyS}, CmdHome}, ReadCase{{kCtrlQ, kKeyY}, CmdDeleteToEnd},
        ReadCase{{kCtrlQ, kKeyy}, CmdDeleteToEnd},
        // Abandoned sequences consume their keys and do nothing.
        ReadCase{{kCtrlQ, kLeft}, CmdNone}, ReadCase{{kCtrlQ, kCtrlQ}, CmdNone},
        ReadCase{{kCtrlQ, kSpace}, CmdNone},
        // Without ControlFollowKeys only the control character itself completes a sequence.
        ReadCase{{kCtrlQ, kKeyd}, CmdNone, 0}, ReadCase{{kCtrlQ, kCtrlD}, CmdEnd, 0},
        // The first key is never converted: a letter is a character, not Ctrl+letter.
        ReadCase{{kKeyD}, CmdChar}, ReadCase{{kKeyd}, CmdChar},
        // Single keys of the table; matching looks at the character code only.
        ReadCase{{kCtrlBreak}, CmdEscape}, ReadCase{{kEsc}, CmdEscape},
        ReadCase{{kCtrlLeftBracket}, CmdEscape}, ReadCase{{kEnter}, CmdAccept},
        ReadCase{{kCtrlM}, CmdAccept}, ReadCase{{kBackspace}, CmdBackspace},
        ReadCase{{kCtrlH}, CmdBackspace}, ReadCase{{kCtrlBackspace}, CmdBackspace},
        ReadCase{{kCtrlP}, CmdLiteral}, ReadCase{{kF1}, CmdHelp}, ReadCase{{kHome}, CmdHome},
        ReadCase{{kLeft}, CmdLeft}, ReadCase{{0x7300}, CmdWordLeft},
        ReadCase{{0x7700}, CmdDeleteToStart}, ReadCase{{0x1E01}, CmdWordLeft},
        ReadCase{{0x1F13}, CmdLeft}, ReadCase{{0x1519}, CmdDeleteLine},
        ReadCase{{0xEF00}, CmdAccept}, ReadCase{{0xEE00}, CmdEscape}, ReadCase{{0xED00}, CmdHelp},
        // Unclaimed keys: control characters and extended keys do nothing, the rest are text.
        ReadCase{{kTab}, CmdNone}, ReadCase{{kCtrlC}, CmdNone}, ReadCase{{kCtrlEnter}, CmdNone},
        ReadCase{{kF2}, CmdNone}, ReadCase{{0x4800}, CmdNone}, ReadCase{{kSpace}, CmdChar},
        ReadCase{{kTilde}, CmdChar}, ReadCase{{kEAcute}, CmdChar}, ReadCase{{kNbsp}, CmdChar}),
    [](const auto& info) { return NameOf(info.param); });

struct MatchCase {
  std::vector<uint8_t> typed;
  MatchResult result;
  uint8_t command;
};

std::ostream& operator<<(std::ostream& out, const MatchCase& c) {
  out << "typed";
  for (uint8_t byte : c.typed) out << ' ' << std::hex << int{byte};
  return out << std::dec << " -> " << int{c.result} << ", " << int{c.command};
}

// Typed_11_04_Gives_1_7: the bytes, the result and the command.
std::string NameOf(const MatchCase& c) {
  std::string name = "Typed";
  for (uint8_t byte : c.typed) name += "_" + Hex(byte, 2);
  return name + "_Gives_" + std::to_string(int{c.result}) + "_" + std::to_string(c.command);
}

class MatchKeysTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchKeysTest, AgainstTheKeyTable) {
  const MatchCase& c = GetParam();
  // Not zero, so the 0 expected without a full match must be written by MatchKeys.
  uint8_t command = 0xEE;
  EXPECT_EQ(MatchKeys(KeyTable, c.typed.data(), static_cast<uint16_t>(c.typed.size()), command),
            c.result);
  EXPECT_EQ(command, c.command);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, MatchKeysTest,
    ::testing::Values(MatchCase{{0x11}, PartialMatch, 0}, MatchCase{{0x00}, PartialMatch, 0},
                      MatchCase{{0x11, 0x04}, FullMatch, CmdEnd},
                      MatchCase{{0x11, 0x19}, FullMatch, CmdDeleteToEnd},
                      MatchCase{{0x11, 0x00}, NoMatch, 0},
                      MatchCase{{0x11, 0x00, 0x4B}, NoMatch, 0},
                      MatchCase{{0x00, 0x00}, FullMatch, CmdEscape},
                      MatchCase{{0x00, 0xED}, FullMatch, CmdHelp},
                      MatchCase{{0x00, 0x3C}, NoMatch, 0}, MatchCase{{0x7F}, FullMatch, CmdBackspace},
                      MatchCase{{0x41}, NoMatch, 0}, MatchCase{{0x09}, NoMatch, 0}),
    [](const auto& info) { return NameOf(info.param); });

// An entry is a count, the key bytes and the command; the count covers the bytes after it, so 3,
// 11, 04, CmdEnd is a two-key command. A count of 0 ends the table.
TEST(MatchKeys, TheFirstAgreeingEntryDecides) {
  // A short entry before a longer one that starts the same way, and the other way round.
  const uint8_t short_first[] = {2, 0x11, CmdHome, 3, 0x11, 0x04, CmdEnd, 0};
  const uint8_t long_first[] = {3, 0x11, 0x04, CmdEnd, 2, 0x11, CmdHome, 0};
  const uint8_t one[] = {0x11};
  const uint8_t two[] = {0x11, 0x04};
  uint8_t command = 0xEE;
  EXPECT_EQ(MatchKeys(short_first, one, 1, command), FullMatch);
  EXPECT_EQ(command, CmdHome);
  // The short entry agrees with the first byte and decides, so the full match behind it is never
  // reached.
  EXPECT_EQ(MatchKeys(short_first, two, 2, command), PartialMatch);
  EXPECT_EQ(command, 0);
  // Here the longer entry decides, and the short command cannot be had. A table in which one
  // sequence begins another loses one of them in either order.
  EXPECT_EQ(MatchKeys(long_first, one, 1, command), PartialMatch);
  EXPECT_EQ(command, 0);
}

TEST(ReadCommand, ASequenceThatWouldOutgrowItsRoomIsAbandoned) {
  // An entry without key bytes agrees with every sequence, so it never decides.
  const uint8_t endless[] = {1, CmdHome, 0};
  // A loop without a limit would use up these twenty keys and fail in the reader.
  ScriptedReader reader(std::vector<uint16_t>(20, kKeyD));
  uint16_t key = 0;
  EXPECT_EQ(ReadCommand(endless, reader.Routine(), key, 1), CmdNone);
  // The bounds leave open whether the limit is noticed before or after one more key is read.
  EXPECT_LE(reader.reads(), MaxTypedLength + 1);
  EXPECT_GE(reader.reads(), MaxTypedLength);
}

TEST(ReadCommand, UsesTheTableItIsGiven) {
  const uint8_t table[] = {2, 'x', CmdHelp, 0};
  // 0x2D78 carries 'x', 0x78, which matches the table unconverted as a first key. The second call
  // goes on with 0x1559, whose 'Y' has no entry and so counts as text.
  ScriptedReader reader({0x2D78, 0x1559});
  uint16_t key = 0;
  EXPECT_EQ(ReadCommand(table, reader.Routine(), key, 1), CmdHelp);
  EXPECT_EQ(ReadCommand(table, reader.Routine(), key, 1), CmdChar);
}

TEST(ControlOf, LettersAndTheCodes40To5FBecomeControlCharacters) {
  struct Row {
    uint8_t in, out;
  };
  // Small letters are taken as capitals, then 0x40 comes off: 'd' is 0x64, its capital 0x44, the
  // result 0x04. '@' at 0x40 stays, since the conversion starts at 0x41. 0xE1 is 'a' with the top
  // bit set and must not be taken for it.
  const Row rows[] = {{'a', 0x01}, {'d', 0x04}, {'z', 0x1A}, {'A', 0x01}, {'Z', 0x1A},
                      {'[', 0x1B}, {'\\', 0x1C}, {'_', 0x1F}, {'@', 0x40}, {'`', 0x60},
                      {'{', 0x7B}, {0x04, 0x04}, {0x00, 0x00}, {'1', '1'}, {0x82, 0x82},
                      {0xE1, 0xE1}, {0x7F, 0x7F}};
  for (const Row& row : rows) EXPECT_EQ(ControlOf(row.in), row.out) << "in " << int{row.in};
}

}  // namespace
}  // namespace dovoze
