#include "platform/win/key_translation.h"

#include <windows.h>

#include <string_view>

#include "platform/cp437.h"
#include "platform/pc_keys.h"
#include "platform/us_keyboard.h"

namespace dovoze::win {
namespace {

using platform::KeyCode;

// The keys that type no character, by their virtual keys, and the names of their key codes
// alone and with Shift, Ctrl or Alt (Shift leaves the cursor and editing keys as they are).
struct ExtendedKey {
  uint16_t virtual_key;
  std::string_view plain, shift, ctrl, alt;
};
constexpr ExtendedKey kExtendedKeys[] = {
    {VK_UP, "Up", "Up", "Ctrl+Up", "Alt+Up"},
    {VK_DOWN, "Down", "Down", "Ctrl+Down", "Alt+Down"},
    {VK_RIGHT, "Right", "Right", "Ctrl+Right", "Alt+Right"},
    {VK_LEFT, "Left", "Left", "Ctrl+Left", "Alt+Left"},
    {VK_HOME, "Home", "Home", "Ctrl+Home", "Alt+Home"},
    {VK_END, "End", "End", "Ctrl+End", "Alt+End"},
    {VK_INSERT, "Ins", "Ins", "Ctrl+Ins", "Alt+Ins"},
    {VK_DELETE, "Del", "Del", "Ctrl+Del", "Alt+Del"},
    {VK_PRIOR, "PgUp", "PgUp", "Ctrl+PgUp", "Alt+PgUp"},
    {VK_NEXT, "PgDn", "PgDn", "Ctrl+PgDn", "Alt+PgDn"},
    {VK_F1, "F1", "Shift+F1", "Ctrl+F1", "Alt+F1"},
    {VK_F2, "F2", "Shift+F2", "Ctrl+F2", "Alt+F2"},
    {VK_F3, "F3", "Shift+F3", "Ctrl+F3", "Alt+F3"},
    {VK_F4, "F4", "Shift+F4", "Ctrl+F4", "Alt+F4"},
    {VK_F5, "F5", "Shift+F5", "Ctrl+F5", "Alt+F5"},
    {VK_F6, "F6", "Shift+F6", "Ctrl+F6", "Alt+F6"},
    {VK_F7, "F7", "Shift+F7", "Ctrl+F7", "Alt+F7"},
    {VK_F8, "F8", "Shift+F8", "Ctrl+F8", "Alt+F8"},
    {VK_F9, "F9", "Shift+F9", "Ctrl+F9", "Alt+F9"},
    {VK_F10, "F10", "Shift+F10", "Ctrl+F10", "Alt+F10"},
    {VK_F11, "F11", "Shift+F11", "Ctrl+F11", "Alt+F11"},
    {VK_F12, "F12", "Shift+F12", "Ctrl+F12", "Alt+F12"},
};

constexpr bool EveryNameIsAKey() {
  for (const ExtendedKey& key : kExtendedKeys) {
    for (std::string_view name : {key.plain, key.shift, key.ctrl, key.alt}) {
      if (!platform::PcKeyCode(name)) return false;
    }
  }
  return true;
}
static_assert(EveryNameIsAKey());

// Ctrl with a key whose control character the console does not give.
struct ControlKey {
  uint16_t virtual_key;
  uint16_t code;
};
constexpr ControlKey kControlKeys[] = {
    {'2', KeyCode("Ctrl+2")},
    {'6', KeyCode("Ctrl+6")},
    {VK_OEM_MINUS, KeyCode("Ctrl+-")},
};

constexpr uint32_t kCtrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
constexpr uint32_t kAlt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr uint16_t kShiftTab = KeyCode("Shift+Tab");
constexpr uint8_t kTab = 0x09;

bool IsModifierAlone(uint16_t virtual_key) {
  switch (virtual_key) {
    case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: case VK_CONTROL: case VK_LCONTROL:
    case VK_RCONTROL: case VK_MENU: case VK_LMENU: case VK_RMENU: case VK_CAPITAL:
    case VK_NUMLOCK: case VK_SCROLL: case VK_LWIN: case VK_RWIN:
      return true;
    default:
      return false;
  }
}

// Alt with a typing key: the scan code alone, and for the top row the codes of its own.
uint16_t AltCode(uint8_t scan) {
  if (scan >= 0x02 && scan <= 0x0D) return static_cast<uint16_t>((scan + 0x76) << 8);
  return static_cast<uint16_t>(scan << 8);
}

}  // namespace

std::optional<uint16_t> BiosKeyOf(const KeyEvent& event) {
  if (!event.down || IsModifierAlone(event.virtual_key)) return std::nullopt;
  const bool shift = (event.control & SHIFT_PRESSED) != 0;
  const bool ctrl = (event.control & kCtrl) != 0;
  const bool alt = (event.control & kAlt) != 0;
  // AltGr is Right Alt with Left Ctrl; what it types is a plain character.
  const bool alt_gr = (event.control & RIGHT_ALT_PRESSED) && (event.control & LEFT_CTRL_PRESSED) &&
                      event.unit >= 0x20;

  for (const ExtendedKey& key : kExtendedKeys) {
    if (key.virtual_key != event.virtual_key) continue;
    // With Num Lock on, the keypad's keys type digits instead; those come as characters.
    if (event.unit != 0 && (event.control & ENHANCED_KEY) == 0) break;
    return *platform::PcKeyCode(alt ? key.alt : ctrl ? key.ctrl : shift ? key.shift : key.plain);
  }
  if (ctrl && !alt) {
    for (const ControlKey& key : kControlKeys) {
      if (key.virtual_key == event.virtual_key) return key.code;
    }
  }
  // Wine's console on a terminal gives Esc without its character.
  const char16_t unit = event.unit == 0 && event.virtual_key == VK_ESCAPE ? char16_t{0x1B} : event.unit;
  if (unit == 0) return std::nullopt;

  std::optional<uint8_t> character = platform::Cp437OfCharacter(unit);
  if (!character) return std::nullopt;
  uint8_t scan = static_cast<uint8_t>(event.scan);
  if (scan == 0) scan = platform::UsScanCode(static_cast<char>(*character)).value_or(0);
  if (alt && !alt_gr && !ctrl && *character >= 0x20 && *character < 0x7F) return AltCode(scan);
  if (*character == kTab && shift) return kShiftTab;
  return static_cast<uint16_t>(scan << 8 | *character);
}

}  // namespace dovoze::win
