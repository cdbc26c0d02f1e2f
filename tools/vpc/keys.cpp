/*
 * Maps scenario key names and single characters to 16-bit key codes; the codes come from the
 * platform layer, and the list here decides which names a scenario may use.
 */
#include "keys.h"

#include "platform/pc_keys.h"

namespace dovoze::vpc {
namespace {

// The key names of the scenario language; their codes are the PC keys'.
constexpr std::string_view kScenarioKeyNames[] = {
    "Enter", "Esc",   "Tab",       "Backspace", "Space",     "Ins",       "Del",      "Home",
    "End",   "Left",  "Right",     "Up",        "Down",      "PgUp",      "PgDn",     "F1",
    "F2",    "F3",    "F4",        "F5",        "F6",        "F7",        "F8",       "F9",
    "F10",   "Ctrl+Left", "Ctrl+Right", "Ctrl+Home", "Ctrl+End", "Ctrl+Backspace", "Ctrl+Enter",
};

}  // namespace

std::optional<uint16_t> NamedKeyCode(std::string_view name) {
  for (std::string_view known : kScenarioKeyNames) {
    if (known == name) return platform::PcKeyCode(name);
  }
  // "Ctrl+" is five characters, so name[5] is the letter: A in Ctrl+A.
  if (name.size() == 6 && name.starts_with("Ctrl+")) return platform::CtrlLetterCode(name[5]);
  return std::nullopt;
}

uint16_t CharacterKeyCode(uint8_t character) {
  // A character without a typing key is its own code: E1h becomes 00E1h.
  return platform::TypingKeyCode(character).value_or(character);
}

}  // namespace dovoze::vpc
