#include "keys.h"

#include <array>

#include "platform/us_keyboard.h"

namespace dovoze::vpc {
namespace {

struct ControlKey {
  uint8_t character;
  uint8_t scan;
};

// Control characters with a key of their own, or typed with Ctrl and a key that is no letter.
// The other codes 01h to 1Ah are Ctrl and the letter.
constexpr ControlKey kControlKeys[] = {
    {0x00, 0x03}, {0x08, 0x0E}, {0x09, 0x0F}, {0x0A, 0x1C}, {0x0D, 0x1C}, {0x1B, 0x01},
    {0x1C, 0x2B}, {0x1D, 0x1B}, {0x1E, 0x07}, {0x1F, 0x0C}, {0x7F, 0x0E},
};

constexpr std::array<uint8_t, 128> BuildScanCodes() {
  std::array<uint8_t, 128> scan{};
  for (const platform::TypingKey& key : platform::kUsTypingKeys) {
    scan[static_cast<uint8_t>(key.plain)] = key.scan;
    scan[static_cast<uint8_t>(key.shifted)] = key.scan;
  }
  for (char letter = 'a'; letter <= 'z'; ++letter) scan[letter - 'a' + 1] = scan[static_cast<uint8_t>(letter)];
  for (const ControlKey& key : kControlKeys) scan[key.character] = key.scan;
  return scan;
}

constexpr std::array<uint8_t, 128> kScanCodes = BuildScanCodes();

struct NamedKey {
  std::string_view name;
  uint16_t code;
};

constexpr NamedKey kNamedKeys[] = {
    {"Enter", 0x1C0D},      {"Esc", 0x011B},         {"Tab", 0x0F09},        {"Backspace", 0x0E08},
    {"Space", 0x3920},      {"Ins", 0x5200},         {"Del", 0x5300},        {"Home", 0x4700},
    {"End", 0x4F00},        {"Left", 0x4B00},        {"Right", 0x4D00},      {"Up", 0x4800},
    {"Down", 0x5000},       {"PgUp", 0x4900},        {"PgDn", 0x5100},       {"F1", 0x3B00},
    {"F2", 0x3C00},         {"F3", 0x3D00},          {"F4", 0x3E00},         {"F5", 0x3F00},
    {"F6", 0x4000},         {"F7", 0x4100},          {"F8", 0x4200},         {"F9", 0x4300},
    {"F10", 0x4400},        {"Ctrl+Left", 0x7300},   {"Ctrl+Right", 0x7400}, {"Ctrl+Home", 0x7700},
    {"Ctrl+End", 0x7500},   {"Ctrl+Backspace", 0x0E7F}, {"Ctrl+Enter", 0x1C0A},
};

}  // namespace

std::optional<uint16_t> NamedKeyCode(std::string_view name) {
  for (const NamedKey& key : kNamedKeys) {
    if (key.name == name) return key.code;
  }
  // Ctrl with a letter: the letter's key, and the control code 01h to 1Ah, also where a key of
  // its own types that code (Ctrl+M is 320Dh, Enter 1C0Dh).
  if (name.size() == 6 && name.starts_with("Ctrl+") && name[5] >= 'A' && name[5] <= 'Z') {
    int letter = name[5] - 'A';
    return static_cast<uint16_t>(kScanCodes['a' + letter] << 8 | (letter + 1));
  }
  return std::nullopt;
}

uint16_t CharacterKeyCode(uint8_t character) {
  if (character >= 0x80) return character;
  return static_cast<uint16_t>(kScanCodes[character] << 8 | character);
}

}  // namespace dovoze::vpc
