#pragma once
// The keys of a US PC keyboard by name, and the key code the keyboard BIOS gives for each:
// character code in the low byte, scan code in the high byte. One table for the host's
// terminal decoder, the scenario runner, dovoze-keys and the tests.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/table_text.h"
#include "platform/us_keyboard.h"

namespace dovoze::platform {

struct PcKey {
  TableText<14> name;
  uint16_t code;
};

inline constexpr PcKey kPcKeys[] = {
    // Keys that type a control character, or a space.
    {"Enter", 0x1C0D}, {"Esc", 0x011B}, {"Tab", 0x0F09}, {"Backspace", 0x0E08}, {"Space", 0x3920},
    {"Ctrl+Enter", 0x1C0A}, {"Ctrl+Backspace", 0x0E7F}, {"Ctrl+2", 0x0300}, {"Ctrl+6", 0x071E},
    {"Ctrl+-", 0x0C1F}, {"Ctrl+[", 0x1A1B}, {"Ctrl+]", 0x1B1D}, {"Ctrl+\\", 0x2B1C},
    // The cursor and editing keys, alone and with Ctrl or Alt; Shift leaves them as they are.
    {"Up", 0x4800}, {"Ctrl+Up", 0x8D00}, {"Alt+Up", 0x9800},
    {"Down", 0x5000}, {"Ctrl+Down", 0x9100}, {"Alt+Down", 0xA000},
    {"Right", 0x4D00}, {"Ctrl+Right", 0x7400}, {"Alt+Right", 0x9D00},
    {"Left", 0x4B00}, {"Ctrl+Left", 0x7300}, {"Alt+Left", 0x9B00},
    {"Home", 0x4700}, {"Ctrl+Home", 0x7700}, {"Alt+Home", 0x9700},
    {"End", 0x4F00}, {"Ctrl+End", 0x7500}, {"Alt+End", 0x9F00},
    {"Ins", 0x5200}, {"Ctrl+Ins", 0x9200}, {"Alt+Ins", 0xA200},
    {"Del", 0x5300}, {"Ctrl+Del", 0x9300}, {"Alt+Del", 0xA300},
    {"PgUp", 0x4900}, {"Ctrl+PgUp", 0x8400}, {"Alt+PgUp", 0x9900},
    {"PgDn", 0x5100}, {"Ctrl+PgDn", 0x7600}, {"Alt+PgDn", 0xA100},
    {"Shift+Tab", 0x0F00},
    // The function keys, alone and with Shift, Ctrl or Alt.
    {"F1", 0x3B00}, {"Shift+F1", 0x5400}, {"Ctrl+F1", 0x5E00}, {"Alt+F1", 0x6800},
    {"F2", 0x3C00}, {"Shift+F2", 0x5500}, {"Ctrl+F2", 0x5F00}, {"Alt+F2", 0x6900},
    {"F3", 0x3D00}, {"Shift+F3", 0x5600}, {"Ctrl+F3", 0x6000}, {"Alt+F3", 0x6A00},
    {"F4", 0x3E00}, {"Shift+F4", 0x5700}, {"Ctrl+F4", 0x6100}, {"Alt+F4", 0x6B00},
    {"F5", 0x3F00}, {"Shift+F5", 0x5800}, {"Ctrl+F5", 0x6200}, {"Alt+F5", 0x6C00},
    {"F6", 0x4000}, {"Shift+F6", 0x5900}, {"Ctrl+F6", 0x6300}, {"Alt+F6", 0x6D00},
    {"F7", 0x4100}, {"Shift+F7", 0x5A00}, {"Ctrl+F7", 0x6400}, {"Alt+F7", 0x6E00},
    {"F8", 0x4200}, {"Shift+F8", 0x5B00}, {"Ctrl+F8", 0x6500}, {"Alt+F8", 0x6F00},
    {"F9", 0x4300}, {"Shift+F9", 0x5C00}, {"Ctrl+F9", 0x6600}, {"Alt+F9", 0x7000},
    {"F10", 0x4400}, {"Shift+F10", 0x5D00}, {"Ctrl+F10", 0x6700}, {"Alt+F10", 0x7100},
    {"F11", 0x8500}, {"Shift+F11", 0x8700}, {"Ctrl+F11", 0x8900}, {"Alt+F11", 0x8B00},
    {"F12", 0x8600}, {"Shift+F12", 0x8800}, {"Ctrl+F12", 0x8A00}, {"Alt+F12", 0x8C00},
    // The keypad with NumLock on.
    {"Keypad 0", 0x5230}, {"Keypad 1", 0x4F31}, {"Keypad 2", 0x5032}, {"Keypad 3", 0x5133},
    {"Keypad 4", 0x4B34}, {"Keypad 5", 0x4C35}, {"Keypad 6", 0x4D36}, {"Keypad 7", 0x4737},
    {"Keypad 8", 0x4838}, {"Keypad 9", 0x4939}, {"Keypad +", 0x4E2B}, {"Keypad -", 0x4A2D},
    {"Keypad *", 0x372A}, {"Keypad /", 0x352F}, {"Keypad .", 0x532E},
};

// What the keyboard gives for Ctrl-Break.
inline constexpr uint16_t kCtrlBreakCode = 0x0000;

// Ctrl with a capital letter: the letter's scan code and the control code 01h to 1Ah, also where a
// key of its own types that code (Ctrl+M is 320Dh, Enter 1C0Dh).
constexpr std::optional<uint16_t> CtrlLetterCode(char letter) {
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  const uint8_t control = static_cast<uint8_t>(letter - 'A' + 1);
  return static_cast<uint16_t>(*UsScanCode(static_cast<char>(letter - 'A' + 'a')) << 8 | control);
}

// A key by its name in the table, or Ctrl+A to Ctrl+Z.
constexpr std::optional<uint16_t> PcKeyCode(std::string_view name) {
  for (const PcKey& key : kPcKeys) {
    if (std::string_view(key.name) == name) return key.code;
  }
  if (name.size() == 6 && name.starts_with("Ctrl+")) return CtrlLetterCode(name[5]);
  return std::nullopt;
}

// As PcKeyCode, for a name fixed in the code: a name that is no key does not compile.
consteval uint16_t KeyCode(std::string_view name) {
  const std::optional<uint16_t> code = PcKeyCode(name);
  if (!code) throw "no such PC key";
  return *code;
}

enum class Modifier { None, Shift, Ctrl, Alt };

// A key with one modifier held: the code of its own form where the table has one ("Ctrl+Up");
// Shift leaves a key that has no Shift form as it is; none for a key that has no such form.
inline std::optional<uint16_t> PcKeyWith(std::string_view key, Modifier modifier) {
  constexpr std::string_view kPrefixes[] = {"", "Shift+", "Ctrl+", "Alt+"};
  const std::string name = std::string(kPrefixes[static_cast<int>(modifier)]) + std::string(key);
  if (std::optional<uint16_t> code = PcKeyCode(name)) return code;
  if (modifier == Modifier::Shift) return PcKeyCode(key);
  return std::nullopt;
}

// The name of a key code, the first in the table; empty for none.
constexpr std::string_view PcKeyName(uint16_t code) {
  for (const PcKey& key : kPcKeys) {
    if (key.code == code) return key.name;
  }
  return {};
}

// The keys that type a control character although they are not Ctrl with its letter.
inline constexpr std::string_view kControlCharacterKeys[] = {
    "Ctrl+2", "Backspace", "Tab", "Ctrl+Enter", "Enter",  "Esc",
    "Ctrl+\\", "Ctrl+]",   "Ctrl+6", "Ctrl+-",  "Ctrl+Backspace",
};

// The keystroke that types an ASCII character (00h to 7Fh), or none above 7Fh.
constexpr std::optional<uint16_t> TypingKeyCode(uint8_t character) {
  if (character >= 0x80) return std::nullopt;
  for (std::string_view name : kControlCharacterKeys) {
    const uint16_t code = *PcKeyCode(name);
    if ((code & 0xFF) == character) return code;
  }
  if (character >= 0x01 && character <= 0x1A) return CtrlLetterCode(static_cast<char>('A' + character - 1));
  const std::optional<uint8_t> scan = UsScanCode(static_cast<char>(character));
  if (!scan) return std::nullopt;
  return static_cast<uint16_t>(*scan << 8 | character);
}

}  // namespace dovoze::platform
