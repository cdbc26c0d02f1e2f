#include "platform/win/key_translation.h"

#include <windows.h>

#include "platform/cp437.h"
#include "platform/us_keyboard.h"

namespace dovoze::win {
namespace {

// The keys that type no character, alone and with Shift, Ctrl or Alt.
struct ExtendedKey {
  uint16_t virtual_key;
  uint16_t plain, shift, ctrl, alt;
};
constexpr ExtendedKey kExtendedKeys[] = {
    {VK_UP, 0x4800, 0x4800, 0x8D00, 0x9800},     {VK_DOWN, 0x5000, 0x5000, 0x9100, 0xA000},
    {VK_RIGHT, 0x4D00, 0x4D00, 0x7400, 0x9D00},  {VK_LEFT, 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {VK_HOME, 0x4700, 0x4700, 0x7700, 0x9700},   {VK_END, 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {VK_INSERT, 0x5200, 0x5200, 0x9200, 0xA200}, {VK_DELETE, 0x5300, 0x5300, 0x9300, 0xA300},
    {VK_PRIOR, 0x4900, 0x4900, 0x8400, 0x9900},  {VK_NEXT, 0x5100, 0x5100, 0x7600, 0xA100},
    {VK_F1, 0x3B00, 0x5400, 0x5E00, 0x6800},     {VK_F2, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {VK_F3, 0x3D00, 0x5600, 0x6000, 0x6A00},     {VK_F4, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {VK_F5, 0x3F00, 0x5800, 0x6200, 0x6C00},     {VK_F6, 0x4000, 0x5900, 0x6300, 0x6D00},
    {VK_F7, 0x4100, 0x5A00, 0x6400, 0x6E00},     {VK_F8, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {VK_F9, 0x4300, 0x5C00, 0x6600, 0x7000},     {VK_F10, 0x4400, 0x5D00, 0x6700, 0x7100},
    {VK_F11, 0x8500, 0x8700, 0x8900, 0x8B00},    {VK_F12, 0x8600, 0x8800, 0x8A00, 0x8C00},
};

// Ctrl with a key whose control character the console does not give.
struct ControlKey {
  uint16_t virtual_key;
  uint16_t code;
};
constexpr ControlKey kControlKeys[] = {
    {'2', 0x0300},           // Ctrl+@
    {'6', 0x071E},           // Ctrl+^
    {VK_OEM_MINUS, 0x0C1F},  // Ctrl+_
};

constexpr uint32_t kCtrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
constexpr uint32_t kAlt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr uint16_t kShiftTab = 0x0F00;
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
    return alt ? key.alt : ctrl ? key.ctrl : shift ? key.shift : key.plain;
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
