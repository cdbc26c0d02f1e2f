// Console key events into the key codes of the PC keyboard BIOS.
#include "platform/win/key_translation.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace dovoze::win {
namespace {

// An empty code means that the event must give no key at all, which is not the same as a key whose
// code is zero.
struct KeyCase {
  const char* name;
  KeyEvent event;
  std::optional<uint16_t> code;
};

constexpr uint32_t kShift = SHIFT_PRESSED;
constexpr uint32_t kCtrl = LEFT_CTRL_PRESSED;
constexpr uint32_t kAlt = LEFT_ALT_PRESSED;
// Windows sets this bit for the separate cursor keys and leaves it out for the same keys on the
// keypad; both must give the same code, as Left and KeypadLeft do with 0x4B00.
constexpr uint32_t kEnhanced = ENHANCED_KEY;
// Windows reports AltGr as right Alt together with left Ctrl, so these two bits must not turn a
// typed character into an Alt or Ctrl code.
constexpr uint32_t kAltGr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;

// The event is a key going down; the Release case is spelled out in braces because its first field
// must be false.
KeyEvent Press(uint16_t virtual_key, uint16_t scan, char16_t unit, uint32_t control = 0) {
  return {true, virtual_key, scan, unit, control};
}

// A code holds the scan code in its high byte and the character in its low byte: Enter is 0x1C and
// 0x0D, so 0x1C0D. Keys that type nothing have a zero low byte, and some take another scan code
// with Ctrl or Alt, as Alt-1 goes from 0x02 to 0x78. The pasted 'x' comes with scan code 0, so
// 0x2D has to be found from the character.
const KeyCase kCases[] = {
    // The keys of the field editor.
    {"Left", Press(VK_LEFT, 0x4B, 0, kEnhanced), 0x4B00},
    {"CtrlLeft", Press(VK_LEFT, 0x4B, 0, kEnhanced | kCtrl), 0x7300},
    {"CtrlRight", Press(VK_RIGHT, 0x4D, 0, kEnhanced | RIGHT_CTRL_PRESSED), 0x7400},
    {"Home", Press(VK_HOME, 0x47, 0, kEnhanced), 0x4700},
    {"CtrlHome", Press(VK_HOME, 0x47, 0, kEnhanced | kCtrl), 0x7700},
    {"CtrlEnd", Press(VK_END, 0x4F, 0, kEnhanced | kCtrl), 0x7500},
    {"Ins", Press(VK_INSERT, 0x52, 0, kEnhanced), 0x5200},
    {"Del", Press(VK_DELETE, 0x53, 0, kEnhanced), 0x5300},
    {"F1", Press(VK_F1, 0x3B, 0), 0x3B00},
    {"ShiftF1", Press(VK_F1, 0x3B, 0, kShift), 0x5400},
    {"Enter", Press(VK_RETURN, 0x1C, u'\r'), 0x1C0D},
    {"Esc", Press(VK_ESCAPE, 0x01, 0x1B), 0x011B},
    {"EscWithoutItsCharacter", Press(VK_ESCAPE, 0x01, 0), 0x011B},
    {"Backspace", Press(VK_BACK, 0x0E, 0x08), 0x0E08},
    {"CtrlBackspace", Press(VK_BACK, 0x0E, 0x7F, kCtrl), 0x0E7F},
    {"CtrlA", Press('A', 0x1E, 0x01, kCtrl), 0x1E01},
    {"CtrlQ", Press('Q', 0x10, 0x11, RIGHT_CTRL_PRESSED), 0x1011},
    {"Letter", Press('H', 0x23, u'h'), 0x2368},
    {"ShiftedLetter", Press('H', 0x23, u'H', kShift), 0x2348},
    // The keypad: with Num Lock a digit, without it the cursor key.
    {"KeypadDigit", Press(VK_NUMPAD4, 0x4B, u'4'), 0x4B34},
    {"KeypadLeft", Press(VK_LEFT, 0x4B, 0), 0x4B00},
    // What the BIOS makes of Alt, Ctrl and Shift with typing keys.
    {"AltLetter", Press('A', 0x1E, u'a', kAlt), 0x1E00},
    {"AltDigit", Press('1', 0x02, u'1', kAlt), 0x7800},
    {"AltEquals", Press(VK_OEM_PLUS, 0x0D, u'=', kAlt), 0x8300},
    {"AltGrTypesItsCharacter", Press('Q', 0x10, u'@', kAltGr), 0x1040},
    {"ShiftTab", Press(VK_TAB, 0x0F, u'\t', kShift), 0x0F00},
    {"CtrlTwo", Press('2', 0x03, 0, kCtrl), 0x0300},
    {"CtrlSix", Press('6', 0x07, 0x1E, kCtrl), 0x071E},
    // A character of code page 437, and one without a scan code of its own (pasted).
    {"AccentedLetter", Press(0xDE, 0x28, u'\u00E9'), 0x2882},
    {"PastedLetter", Press(0, 0, u'x'), 0x2D78},
    // No key at all.
    {"Release", {false, VK_LEFT, 0x4B, 0, kEnhanced}, std::nullopt},
    {"ShiftAlone", Press(VK_SHIFT, 0x2A, 0, kShift), std::nullopt},
    {"AltAlone", Press(VK_MENU, 0x38, 0, kAlt), std::nullopt},
    {"CharacterBeyondCodePage437", Press('E', 0x12, u'\u20AC', kAltGr), std::nullopt},
};

class KeyTranslation : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTranslation, GivesTheBiosKeyCode) {
  const KeyCase& c = GetParam();
  std::optional<uint16_t> code = BiosKeyOf(c.event);
  // Both sides must agree on whether there is a key before either value is read; the message shows
  // the code that came where none was expected.
  ASSERT_EQ(code.has_value(), c.code.has_value()) << std::hex << code.value_or(0);
  if (code) {
    EXPECT_EQ(*code, *c.code) << std::hex << *code << " instead of " << *c.code;
  }
}

// GoogleTest takes only letters, digits and underscores in these names and needs each to be
// unique.
INSTANTIATE_TEST_SUITE_P(Keys, KeyTranslation, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dovoze::win
