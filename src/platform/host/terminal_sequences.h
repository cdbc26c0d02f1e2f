#pragma once
// What terminals send for keys, as PC key codes: single bytes (printable ASCII and control
// characters) and the escape sequences of xterm, VTE, the Linux console, tmux, screen and
// rxvt, with the xterm modifier forms expanded from templates, and the application keypad.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dovoze::host {

struct TerminalSequence {
  std::string bytes;
  std::optional<uint16_t> key;  // none: a known sequence that gives no PC key (swallowed)
};

// Every escape sequence, built once.
const std::vector<TerminalSequence>& TerminalSequences();

// The key code of a byte sent alone (ESC aside), or none for a byte that is no key.
std::optional<uint16_t> KeyOfByte(uint8_t byte);

}  // namespace dovoze::host
