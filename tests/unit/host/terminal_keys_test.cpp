// The key decoder against what each terminal type sends for the keys DOVOZE uses, in both
// cursor-key modes and in keypad application mode. The sequences come from the terminfo
// database, taken once into data/terminal_keys.txt (data/make_terminal_keys.py), so that the
// decoder's test needs no terminfo. They are what a terminal sends once its entry's smkx is in
// effect, as DOVOZE puts it: the file holds each smkx too, and the program's own reading of
// the installed entries must send the same.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/key_decoder.h"
#include "platform/host/terminal_traits.h"

namespace dovoze::host {
namespace {

struct Row {
  std::string terminal, capability, bytes, key;
};

// The rows of the keys; the rows of each terminal's smkx go into keypad_modes when given.
std::vector<Row> ReadRows(std::map<std::string, std::string>* keypad_modes = nullptr) {
  std::ifstream in(std::string(HOST_TEST_DATA) + "/terminal_keys.txt");
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Row row;
    std::string hex;
    std::getline(fields, row.terminal, '\t');
    std::getline(fields, row.capability, '\t');
    std::getline(fields, hex, '\t');
    std::getline(fields, row.key, '\t');
    std::istringstream bytes(hex);
    for (unsigned byte; bytes >> std::hex >> byte;) row.bytes += static_cast<char>(byte);
    if (row.capability == "smkx") {
      if (keypad_modes != nullptr) (*keypad_modes)[row.terminal] = row.bytes;
      continue;
    }
    rows.push_back(row);
  }
  return rows;
}

// The PC key codes of the keys the data names; "none" is a sequence that is no PC key. Shift
// with a grey cursor or editing key is that key, as on the PC.
const std::map<std::string, std::optional<uint16_t>> kKeys = {
    {"Up", 0x4800},         {"Down", 0x5000},        {"Left", 0x4B00},        {"Right", 0x4D00},
    {"Home", 0x4700},       {"End", 0x4F00},         {"PgUp", 0x4900},        {"PgDn", 0x5100},
    {"Ins", 0x5200},        {"Del", 0x5300},         {"Backspace", 0x0E08},   {"F1", 0x3B00},
    {"Shift+Left", 0x4B00}, {"Shift+Right", 0x4D00}, {"Shift+Home", 0x4700},  {"Shift+End", 0x4F00},
    {"Shift+Ins", 0x5200},  {"Shift+Del", 0x5300},   {"Ctrl+Left", 0x7300},   {"Ctrl+Right", 0x7400},
    {"Ctrl+Home", 0x7700},  {"Ctrl+End", 0x7500},    {"Ctrl+Del", 0x9300},    {"KpEnter", 0x1C0D},
    {"Kp0", 0x5230},        {"Kp1", 0x4F31},         {"Kp2", 0x5032},         {"Kp3", 0x5133},
    {"Kp4", 0x4B34},        {"Kp5", 0x4C35},         {"Kp6", 0x4D36},         {"Kp7", 0x4737},
    {"Kp8", 0x4838},        {"Kp9", 0x4939},         {"Kp+", 0x4E2B},         {"Kp-", 0x4A2D},
    {"Kp*", 0x372A},        {"Kp/", 0x352F},         {"Kp.", 0x532E},         {"none", std::nullopt},
};

// PuTTY's keypad / * - send SS3 Q R S, which xterm and most others send for F2 to F4: those win.
const std::map<std::string, uint16_t> kTakenByFunctionKeys = {
    {"\x1BOQ", 0x3C00}, {"\x1BOR", 0x3D00}, {"\x1BOS", 0x3E00}};

std::vector<uint16_t> Decode(const std::string& bytes) {
  std::vector<uint16_t> keys;
  KeyDecoder decoder([&keys](uint16_t key) { keys.push_back(key); });
  for (char c : bytes) decoder.Add(static_cast<uint8_t>(c));
  decoder.Timeout(KeyDecoder::kSettleMs);
  return keys;
}

std::vector<uint16_t> Expected(const Row& row) {
  if (auto taken = kTakenByFunctionKeys.find(row.bytes); taken != kTakenByFunctionKeys.end()) {
    return {taken->second};
  }
  std::optional<uint16_t> key = kKeys.at(row.key);
  if (!key) return {};
  return {*key};
}

// A cursor key sent as CSI <final> in normal mode is SS3 <final> in application mode, and the
// other way round; terminfo lists only the one that programs switch on.
std::optional<std::string> OtherCursorMode(const std::string& bytes) {
  if (bytes.size() != 3 || bytes[0] != '\x1B' || std::string("ABCDHF").find(bytes[2]) == std::string::npos) {
    return std::nullopt;
  }
  if (bytes[1] == '[') return std::string("\x1BO") + bytes[2];
  if (bytes[1] == 'O') return std::string("\x1B[") + bytes[2];
  return std::nullopt;
}

std::string Printable(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) text += c == 0x1B ? std::string("ESC ") : std::string(1, static_cast<char>(c)) + " ";
  return text;
}

TEST(TerminalKeys, EachTerminalTypesSequencesDecodeToTheirKeys) {
  std::vector<Row> rows = ReadRows();
  ASSERT_FALSE(rows.empty()) << "no rows in " << HOST_TEST_DATA << "/terminal_keys.txt";
  for (const Row& row : rows) {
    ASSERT_TRUE(kKeys.contains(row.key)) << row.key;
    std::vector<uint16_t> expected = Expected(row);
    EXPECT_EQ(Decode(row.bytes), expected) << row.terminal << " " << row.capability << ": " << Printable(row.bytes);
    if (std::optional<std::string> other = OtherCursorMode(row.bytes)) {
      EXPECT_EQ(Decode(*other), expected)
          << row.terminal << " " << row.capability << " in the other cursor mode: " << Printable(*other);
    }
  }
}

// The mode the rows describe is the mode the program puts each terminal in: what it reads as
// the keypad's start from the installed entry is the smkx the rows were taken with (none for a
// terminal without one: its keys never change mode).
TEST(TerminalKeys, TheProgramSendsTheSmkxTheRowsWereTakenWith) {
  std::map<std::string, std::string> keypad_modes;
  std::vector<Row> rows = ReadRows(&keypad_modes);
  ASSERT_FALSE(keypad_modes.empty());
  std::set<std::string> terminals;
  for (const Row& row : rows) terminals.insert(row.terminal);
  for (const std::string& terminal : terminals) {
    GetEnv env = [&terminal](const char* name) -> const char* {
      return std::string_view(name) == "TERM" ? terminal.c_str() : nullptr;
    };
    const std::string expected = keypad_modes.contains(terminal) ? keypad_modes.at(terminal) : "";
    EXPECT_EQ(Printable(TraitsOf(env, [] { return true; }).keypad_on), Printable(expected)) << terminal;
  }
}

// The whole application keypad, whose digits terminfo does not list one by one.
TEST(TerminalKeys, KeypadApplicationModeIsThePcKeypad) {
  const std::pair<char, const char*> keypad[] = {
      {'M', "KpEnter"}, {'p', "Kp0"}, {'q', "Kp1"}, {'r', "Kp2"}, {'s', "Kp3"}, {'t', "Kp4"},
      {'u', "Kp5"},     {'v', "Kp6"}, {'w', "Kp7"}, {'x', "Kp8"}, {'y', "Kp9"}, {'k', "Kp+"},
      {'l', "Kp+"},     {'m', "Kp-"}, {'j', "Kp*"}, {'o', "Kp/"}, {'n', "Kp."}};
  for (auto [final, key] : keypad) {
    EXPECT_EQ(Decode(std::string("\x1BO") + final), std::vector<uint16_t>{*kKeys.at(key)}) << key;
  }
}

}  // namespace
}  // namespace dovoze::host
