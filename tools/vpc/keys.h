#pragma once
// Key codes of a US PC keyboard: character code in the low byte, scan code in the high byte.
#include <cstdint>
#include <optional>
#include <string_view>

namespace dovoze::vpc {

// Enter, Esc, F1, Ctrl+Left, Ctrl+A, ...; nothing for a name that is none of them.
std::optional<uint16_t> NamedKeyCode(std::string_view name);
// The keystroke that types a code page 437 character; above 7Fh there is no key (scan code 0).
uint16_t CharacterKeyCode(uint8_t character);

}  // namespace dovoze::vpc
