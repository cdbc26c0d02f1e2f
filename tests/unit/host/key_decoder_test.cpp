/*
 * Feeds a KeyDecoder the bytes a terminal sends and checks the 16-bit keys it calls back with:
 * scan code in the high byte, character code in the low one. The table tests go through Decode,
 * which gives each row a decoder of its own, adds the bytes as one burst and then reports a full
 * settle time, so nothing held leaks into the next row. Sequences that give no key are mostly
 * followed by a plain letter, which shows where decoding picks up again. The timing tests call Add
 * and Timeout themselves; no test really waits, as the quiet time is just an argument.
 */
#include "platform/host/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/host/terminal_sequences.h"

namespace dovoze::host {
namespace {

// A decoder whose keys are kept until taken.
struct Decoded {
  std::vector<uint16_t> keys;
  // The callback holds this object's address, so a Decoded must stay where it was built; a copy
  // would still push into the original. keys is declared first so that it exists before the
  // decoder and outlives it.
  KeyDecoder decoder{[this](uint16_t key) { keys.push_back(key); }};
  // Leaves keys empty, so a second Take sees only what came since the first.
  std::vector<uint16_t> Take() { return std::exchange(keys, {}); }
};

// Feeds the bytes as one burst, then lets the terminal fall quiet.
std::vector<uint16_t> Decode(const std::string& bytes) {
  Decoded decoded;
  // Where char is signed, a byte such as C3h is negative; the cast makes it 0xC3 again.
  for (char c : bytes) decoded.decoder.Add(static_cast<uint8_t>(c));
  // Without this an Esc that ends the burst would stay held, and "Esc Esc" would lack its second
  // key.
  decoded.decoder.Timeout(KeyDecoder::kSettleMs);
  return decoded.Take();
}

struct Case {
  const char* name;
  // Built from a literal, so it ends at the first zero byte: a row written this way cannot test
  // NUL.
  std::string bytes;
  std::vector<uint16_t> keys;
};

void ExpectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

// A control byte keeps its letter's scan code: a is 1E61h, Ctrl+A 1E01h. Bytes 08h and 0Ah are the
// exceptions, read as Backspace and Enter and not as Ctrl+H and Ctrl+J.
TEST(KeyDecoder, SingleBytes) {
  ExpectAll({
      {"a", "a", {0x1E61}},
      {"A", "A", {0x1E41}},
      {"1", "1", {0x0231}},
      {"!", "!", {0x0221}},
      {"space", " ", {0x3920}},
      {"backslash", "\\", {0x2B5C}},
      {"tilde", "~", {0x297E}},
      {"question", "?", {0x353F}},
      {"Enter as CR", "\r", {0x1C0D}},
      {"Enter as LF", "\n", {0x1C0D}},
      {"Tab", "\t", {0x0F09}},
      {"Backspace as DEL", "\x7F", {0x0E08}},
      {"Backspace as BS", "\x08", {0x0E08}},
      {"Ctrl+A", "\x01", {0x1E01}},
      {"Ctrl+S (no flow control)", "\x13", {0x1F13}},
      {"Ctrl+Y", "\x19", {0x1519}},
      {"Ctrl+Z", "\x1A", {0x2C1A}},
      {"a word", "dir", {0x2064, 0x1769, 0x1372}},
  });
}

TEST(KeyDecoder, EveryPrintableCharacterIsItsOwnCodeWithAScanCode) {
  // Stops before 7Fh, which is Backspace (0E08h) and so not its own code.
  for (int c = 0x20; c < 0x7F; ++c) {
    std::optional<uint16_t> key = KeyOfByte(static_cast<uint8_t>(c));
    ASSERT_TRUE(key.has_value()) << c;
    EXPECT_EQ(*key & 0xFF, c);
    EXPECT_NE(*key >> 8, 0) << c;
  }
}

// C3h A9h carries the bits 00011 and 101001, U+00E9, which is 82h in code page 437; the scan code
// is 0. A broken character is dropped alone, and the z after it still counts.
TEST(KeyDecoder, Utf8CharactersOfCodePage437) {
  ExpectAll({
      {"e acute", "\xC3\xA9", {0x0082}},
      {"a umlaut", "\xC3\xA4", {0x0084}},
      {"light shade", "\xE2\x96\x91", {0x00B0}},
      {"sharp s", "\xC3\x9F", {0x00E1}},
      {"euro sign: not in code page 437", "\xE2\x82\xAC", {}},
      {"emoji: not in code page 437", "\xF0\x9F\x98\x80", {}},
      {"between letters", "a\xC3\xA9z", {0x1E61, 0x0082, 0x2C7A}},
      {"broken: lead byte then ASCII", "\xC3z", {0x2C7A}},
      {"stray continuation byte", "\x80z", {0x2C7A}},
  });
}

TEST(KeyDecoder, SequencesOfEachTerminalFamily) {
  ExpectAll({
      // xterm, VTE (normal cursor mode)
      {"Up", "\x1B[A", {0x4800}},
      {"Down", "\x1B[B", {0x5000}},
      {"Right", "\x1B[C", {0x4D00}},
      {"Left", "\x1B[D", {0x4B00}},
      {"Home", "\x1B[H", {0x4700}},
      {"End", "\x1B[F", {0x4F00}},
      {"Ins", "\x1B[2~", {0x5200}},
      {"Del", "\x1B[3~", {0x5300}},
      {"PgUp", "\x1B[5~", {0x4900}},
      {"PgDn", "\x1B[6~", {0x5100}},
      {"F1", "\x1BOP", {0x3B00}},
      {"F4", "\x1BOS", {0x3E00}},
      {"F5", "\x1B[15~", {0x3F00}},
      {"F6", "\x1B[17~", {0x4000}},
      {"F10", "\x1B[21~", {0x4400}},
      {"F11", "\x1B[23~", {0x8500}},
      {"F12", "\x1B[24~", {0x8600}},
      // application cursor mode (xterm, VTE, tmux, screen)
      {"SS3 Up", "\x1BOA", {0x4800}},
      {"SS3 Left", "\x1BOD", {0x4B00}},
      {"SS3 Home", "\x1BOH", {0x4700}},
      {"SS3 End", "\x1BOF", {0x4F00}},
      // the Linux console, tmux, screen
      {"Home as 1~", "\x1B[1~", {0x4700}},
      {"End as 4~", "\x1B[4~", {0x4F00}},
      {"console F1", "\x1B[[A", {0x3B00}},
      {"console F3", "\x1B[[C", {0x3D00}},
      {"console F5", "\x1B[[E", {0x3F00}},
      // rxvt
      {"Home as 7~", "\x1B[7~", {0x4700}},
      {"End as 8~", "\x1B[8~", {0x4F00}},
      {"F1 as 11~", "\x1B[11~", {0x3B00}},
      {"rxvt Ctrl+Left", "\x1BOd", {0x7300}},
      {"rxvt Ctrl+Right", "\x1BOc", {0x7400}},
      {"rxvt Ctrl+Home", "\x1B[7^", {0x7700}},
      {"rxvt Ctrl+End", "\x1B[8^", {0x7500}},
      {"rxvt Shift+Home", "\x1B[7$", {0x4700}},
      {"rxvt Shift+Del", "\x1B[3$", {0x5300}},
      // older terminals' Ctrl with the cursor keys
      {"old Ctrl+Left", "\x1B[5D", {0x7300}},
      {"old Ctrl+Right", "\x1B[5C", {0x7400}},
      // the application keypad, and a digit after it
      {"keypad Enter", "\x1BOM", {0x1C0D}},
      {"keypad 7 then 1", "\x1BOw\x1BOq", {0x4737, 0x4F31}},
      {"Shift+Tab", "\x1B[Z", {0x0F00}},
  });
}

// The modifier number is 1 plus Shift 1, Alt 2 and Ctrl 4: 5 is Ctrl, 7 is Ctrl+Alt, and 8 is all
// three. Shift is dropped for the cursor keys but gives F5 a code of its own, 5800h.
TEST(KeyDecoder, XtermModifierForms) {
  ExpectAll({
      {"Ctrl+Left", "\x1B[1;5D", {0x7300}},
      {"Ctrl+Right", "\x1B[1;5C", {0x7400}},
      {"Ctrl+Home", "\x1B[1;5H", {0x7700}},
      {"Ctrl+End", "\x1B[1;5F", {0x7500}},
      {"Ctrl+Shift+Left", "\x1B[1;6D", {0x7300}},
      {"Shift+Up is Up", "\x1B[1;2A", {0x4800}},
      {"Alt+Left", "\x1B[1;3D", {0x9B00}},
      {"Ctrl+Alt+Left: Ctrl wins over Alt", "\x1B[1;7D", {0x7300}},
      {"Ctrl+Alt+Shift+Up, the last modifier, is Ctrl+Up", "\x1B[1;8A", {0x8D00}},
      {"Ctrl+Del", "\x1B[3;5~", {0x9300}},
      {"Ctrl+PgUp", "\x1B[5;5~", {0x8400}},
      {"Ctrl+F1", "\x1B[1;5P", {0x5E00}},
      {"Shift+F5", "\x1B[15;2~", {0x5800}},
      {"Alt+F12", "\x1B[24;3~", {0x8C00}},
      {"Ctrl+Home as 1;5~", "\x1B[1;5~", {0x7700}},
      {"Ctrl+Shift+Tab: no PC key", "\x1B[1;6Z", {}},
  });
}

// The x must come out alone, as 2D78h: a sequence cut off too early would spill its tail as typed
// letters. Enter is different, since it breaks the sequence off and is still a key itself.
TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  ExpectAll({
      {"Meta+Up", "\x1B[1;9Ax", {0x2D78}},
      {"bracketed paste start", "\x1B[200~x", {0x2D78}},
      {"a device attributes answer", "\x1B[?1;2cx", {0x2D78}},
      {"with an intermediate byte", "\x1B[2 qx", {0x2D78}},
      {"unknown console key", "\x1B[[Zx", {0x2D78}},
      {"unknown SS3", "\x1BOZx", {0x2D78}},
      {"SS3 with parameters", "\x1BO5Px", {0x2D78}},
      {"broken by Enter", "\x1B[1\r", {0x1C0D}},
      {"overlong", "\x1B[" + std::string(200, '1') + "Ax", {0x2D78}},
  });
}

TEST(KeyDecoder, EscapeFollowedByANonSequenceByteIsEscThenThatKey) {
  // "\x1B" and "a" are separate literals because a hex escape takes every hex digit that follows,
  // and "\x1Ba" would be one number.
  ExpectAll({
      {"Esc a", "\x1B" "a", {0x011B, 0x1E61}},
      {"Esc Esc", "\x1B\x1B", {0x011B, 0x011B}},
      {"Esc Esc Up", "\x1B\x1B[A", {0x011B, 0x4800}},
      {"Esc then e acute", "\x1B\xC3\xA9", {0x011B, 0x0082}},
  });
}

TEST(KeyDecoder, LoneEscWaitsForTheSettleTime) {
  Decoded decoded;
  KeyDecoder& decoder = decoded.decoder;
  decoder.Add(0x1B);
  EXPECT_TRUE(decoder.Holding());
  decoder.Timeout(KeyDecoder::kSettleMs - 1);
  EXPECT_EQ(decoded.Take(), std::vector<uint16_t>{});
  // The limit is inclusive: exactly kSettleMs is enough, one less is not.
  decoder.Timeout(KeyDecoder::kSettleMs);
  EXPECT_EQ(decoded.Take(), std::vector<uint16_t>{0x011B});
  EXPECT_FALSE(decoder.Holding());
}

TEST(KeyDecoder, ASequenceArrivingInPiecesWithinTheSettleTimeIsOneKey) {
  Decoded decoded;
  KeyDecoder& decoder = decoded.decoder;
  for (char c : std::string("\x1B[1;5D")) {
    decoder.Add(static_cast<uint8_t>(c));
    decoder.Timeout(KeyDecoder::kSettleMs - 1);  // quiet time counts from the latest byte
  }
  EXPECT_EQ(decoded.Take(), std::vector<uint16_t>{0x7300});
}

// Only a lone Esc becomes a key on timing out. If "Esc [ 1 ;" were still held, the a would be
// taken as its final byte and lost.
TEST(KeyDecoder, ABegunSequenceThatTimesOutGivesNothing) {
  for (std::string begun : {"\x1B[", "\x1B[1;", "\x1BO", "\x1B[[", "\xE2\x96"}) {
    Decoded decoded;
  KeyDecoder& decoder = decoded.decoder;
    for (char c : begun) decoder.Add(static_cast<uint8_t>(c));
    decoder.Timeout(KeyDecoder::kSettleMs);
    decoder.Add('a');
    EXPECT_EQ(decoded.Take(), std::vector<uint16_t>{0x1E61}) << begun.size();
  }
}

TEST(KeyDecoder, EveryTableSequenceDecodesToItsOwnKey) {
  for (const TerminalSequence& sequence : TerminalSequences()) {
    std::vector<uint16_t> expected;
    // An entry without a key is one to swallow, so only the a is expected.
    if (sequence.key) expected.push_back(*sequence.key);
    expected.push_back(0x1E61);
    // substr(1) leaves the Esc out of the failure message, so a terminal showing it does not act
    // on it; it needs every entry to have at least one byte.
    EXPECT_EQ(Decode(sequence.bytes + "a"), expected) << sequence.bytes.substr(1);
  }
}

TEST(KeyDecoder, ClearDropsHeldBytes) {
  Decoded decoded;
  KeyDecoder& decoder = decoded.decoder;
  decoder.Add('a');
  decoder.Add(0x1B);
  decoder.Clear();
  EXPECT_FALSE(decoder.Holding());
  // Gives an Esc that outlived Clear its chance to come out.
  decoder.Timeout(KeyDecoder::kSettleMs);
  EXPECT_EQ(decoded.Take(), std::vector<uint16_t>{0x1E61}) << "the a was given at once, the held Esc is gone";
}

}  // namespace
}  // namespace dovoze::host
