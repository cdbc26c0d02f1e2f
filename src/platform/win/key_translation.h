#pragma once
// Console key events as the PC keyboard BIOS reports keys: scan code high, character low, 0 for
// the character of an extended key.
#include <cstdint>
#include <optional>

namespace dovoze::win {

// What a console key event carries (KEY_EVENT_RECORD's fields).
struct KeyEvent {
  bool down = true;
  uint16_t virtual_key = 0;
  uint16_t scan = 0;
  char16_t unit = 0;     // the UTF-16 character, 0 for none
  uint32_t control = 0;  // dwControlKeyState: shift, ctrl, alt, enhanced key
};

// The key code of a key press; none for a release, a modifier alone, or a character that code
// page 437 lacks.
std::optional<uint16_t> BiosKeyOf(const KeyEvent& event);

}  // namespace dovoze::win
