#pragma once
// Key codes for the editor's tests, as the keyboard reports them: scan code high, character low.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/pc_keys.h"

namespace dovoze::test_keys {

using platform::KeyCode;

inline constexpr uint16_t kCtrlBreak = platform::kCtrlBreakCode;
inline constexpr uint16_t kEnter = KeyCode("Enter"), kEsc = KeyCode("Esc"), kTab = KeyCode("Tab");
inline constexpr uint16_t kBackspace = KeyCode("Backspace"), kIns = KeyCode("Ins"), kDel = KeyCode("Del");
inline constexpr uint16_t kF1 = KeyCode("F1"), kF2 = KeyCode("F2");
inline constexpr uint16_t kHome = KeyCode("Home"), kEnd = KeyCode("End"), kLeft = KeyCode("Left"),
                          kRight = KeyCode("Right");
inline constexpr uint16_t kCtrlLeft = KeyCode("Ctrl+Left"), kCtrlRight = KeyCode("Ctrl+Right");
inline constexpr uint16_t kCtrlEnd = KeyCode("Ctrl+End"), kCtrlHome = KeyCode("Ctrl+Home");
inline constexpr uint16_t kCtrlA = KeyCode("Ctrl+A"), kCtrlF = KeyCode("Ctrl+F"), kCtrlP = KeyCode("Ctrl+P"),
                          kCtrlQ = KeyCode("Ctrl+Q");
inline constexpr uint16_t kCtrlR = KeyCode("Ctrl+R"), kCtrlT = KeyCode("Ctrl+T"), kCtrlY = KeyCode("Ctrl+Y");

// A typed character; its scan code does not matter to the editor.
constexpr uint16_t Key(char ch) { return static_cast<uint16_t>(0x2000 | static_cast<uint8_t>(ch)); }

inline std::vector<uint16_t> Typed(std::string_view text) {
  std::vector<uint16_t> keys;
  for (char ch : text) keys.push_back(Key(ch));
  return keys;
}

}  // namespace dovoze::test_keys
