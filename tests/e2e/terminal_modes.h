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

struct ModesSent {
  std::map<int, bool> private_modes;  // the last setting of each mode sent
  std::optional<int> cursor_style;    // the last style sent, 0 the terminal's own
  std::optional<int> console_cursor_size;  // the last size sent, 0 the console's default
  std::optional<bool> keypad_application;
};

ModesSent ScanModes(std::string_view bytes);

// Each mode the stream leaves other than a terminal has it before a program starts, in words
// ("ESC [ ? 1049 h left set: alternate screen"); empty when all were given back.
std::vector<std::string> ModesLeftChanged(const ModesSent& modes);

}  // namespace dovoze::e2e
