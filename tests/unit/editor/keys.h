#pragma once
// Key codes for the editor's tests, as the keyboard reports them: scan code high, character low.
#include <cstdint>
#include <string_view>
#include <vector>

namespace dovoze::test_keys {

inline constexpr uint16_t kCtrlBreak = 0x0000;
inline constexpr uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kTab = 0x0F09;
inline constexpr uint16_t kBackspace = 0x0E08, kIns = 0x5200, kDel = 0x5300, kF1 = 0x3B00, kF2 = 0x3C00;
inline constexpr uint16_t kHome = 0x4700, kEnd = 0x4F00, kLeft = 0x4B00, kRight = 0x4D00;
inline constexpr uint16_t kCtrlLeft = 0x7300, kCtrlRight = 0x7400;
inline constexpr uint16_t kCtrlEnd = 0x7500, kCtrlHome = 0x7700;
inline constexpr uint16_t kCtrlA = 0x1E01, kCtrlF = 0x2106, kCtrlP = 0x1910, kCtrlQ = 0x1011;
inline constexpr uint16_t kCtrlR = 0x1312, kCtrlT = 0x1414, kCtrlY = 0x1519;

// A typed character; its scan code does not matter to the editor.
constexpr uint16_t Key(char ch) { return static_cast<uint16_t>(0x2000 | static_cast<uint8_t>(ch)); }

inline std::vector<uint16_t> Typed(std::string_view text) {
  std::vector<uint16_t> keys;
  for (char ch : text) keys.push_back(Key(ch));
  return keys;
}

}  // namespace dovoze::test_keys
