#pragma once
// The terminal modes that a program's byte stream leaves set: DEC private modes (ESC [ ? n h/l),
// the cursor style (ESC [ n SP q), the Linux console's cursor size (ESC [ ? n c) and the keypad
// mode (ESC = / ESC >).
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovoze::e2e {

// The cursor style that the terminals these tests run as give back as their own: their entries'
// Se (xterm, st), or the steady block where an entry has none. ESC [ 0 SP q is not it: xterm
// takes it as a blinking block.
inline constexpr int kOwnCursorStyle = 2;

struct ModesSent {
  std::map<int, bool> private_modes;  // the last setting of each mode sent
  std::optional<int> cursor_style;    // the last style sent
  std::optional<int> console_cursor_size;  // the last size sent, 0 the console's default
  std::optional<bool> keypad_application;
};

ModesSent ScanModes(std::string_view bytes);

// Each mode the stream leaves other than a terminal has it before a program starts, in words
// ("ESC [ ? 1049 h left set: alternate screen"); empty when all were given back.
std::vector<std::string> ModesLeftChanged(const ModesSent& modes);

}  // namespace dovoze::e2e
