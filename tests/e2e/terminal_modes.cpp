/*
 * Parses a terminal byte stream for mode settings and lists those that end up different from a
 * terminal's start state. ScanModes walks the bytes once and passes each complete control sequence
 * in a Csi to Apply, which overwrites the matching entry of ModesSent, so the last setting wins.
 * ModesLeftChanged then compares that record with the defaults; what was never sent counts as
 * unchanged.
 */
#include "e2e/terminal_modes.h"

#include <array>

namespace dovoze::e2e {
namespace {

constexpr char kEsc = '\x1B';

struct ModeDefault {
  int mode;
  bool set;  // as a terminal starts
  const char* name;
};

// Modes outside this table are still recorded by Apply but not reported. The report follows the
// table's order.
constexpr std::array<ModeDefault, 14> kModeDefaults = {{
    {1, false, "application cursor keys"},
    {5, false, "reverse video"},
    {6, false, "origin mode"},
    {7, true, "autowrap"},
    {25, true, "cursor shown"},
    {47, false, "alternate screen"},
    {1047, false, "alternate screen"},
    {1049, false, "alternate screen"},
    {1000, false, "mouse reporting"},
    {1002, false, "mouse reporting"},
    {1003, false, "mouse reporting"},
    {1006, false, "mouse reporting (SGR)"},
    {1004, false, "focus reporting"},
    {2004, false, "bracketed paste"},
}};

// One control sequence: ESC [ <parameters> <intermediates> <final>.
struct Csi {
  std::string parameters;
  std::string intermediates;
  char final = 0;
};

// Reads the sequence after "ESC [" at bytes[at]; at moves past it. False when cut off.
bool ReadCsi(std::string_view bytes, std::size_t& at, Csi& csi) {
  while (at < bytes.size() && bytes[at] >= 0x30 && bytes[at] <= 0x3F) csi.parameters += bytes[at++];
  while (at < bytes.size() && bytes[at] >= 0x20 && bytes[at] <= 0x2F) csi.intermediates += bytes[at++];
  if (at >= bytes.size()) return false;
  csi.final = bytes[at++];
  return true;
}

// Splits at semicolons and reads an empty parameter as 0: "1;;25" gives 1, 0, 25. Other characters
// are skipped.
std::vector<int> Numbers(std::string_view text) {
  std::vector<int> numbers{0};
  bool any = false;
  for (char c : text) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      numbers.back() = numbers.back() * 10 + (c - '0');
      any = true;
    }
  }
  // Tells no parameter from an explicit 0, so that "ESC [ ? h" records no mode 0.
  if (!any && numbers.size() == 1) return {};
  return numbers;
}

void Apply(const Csi& csi, ModesSent& modes) {
  if (csi.intermediates.empty() && !csi.parameters.empty() && csi.parameters[0] == '?' &&
      (csi.final == 'h' || csi.final == 'l')) {
    // One sequence can set several modes: "?1000;1006" with final h records both as set.
    for (int mode : Numbers(csi.parameters.substr(1))) modes.private_modes[mode] = csi.final == 'h';
  } else if (csi.intermediates == " " && csi.final == 'q') {
    std::vector<int> numbers = Numbers(csi.parameters);
    // A missing number counts as style 0, which differs from kOwnCursorStyle and so is reported.
    modes.cursor_style = numbers.empty() ? 0 : numbers.front();
  } else if (csi.intermediates.empty() && csi.parameters.starts_with('?') && csi.final == 'c') {
    std::vector<int> numbers = Numbers(csi.parameters.substr(1));
    modes.console_cursor_size = numbers.empty() ? 0 : numbers.front();
  }
}

}  // namespace

ModesSent ScanModes(std::string_view bytes) {
  ModesSent modes;
  std::size_t at = 0;
  // Both ESC and the byte after it are needed, so a lone ESC at the end is ignored.
  while (at + 1 < bytes.size()) {
    if (bytes[at] != kEsc) {
      at++;
      continue;
    }
    char next = bytes[at + 1];
    at += 2;
    if (next == '[') {
      Csi csi;
      // A sequence cut off by the end of the stream changes no mode.
      if (!ReadCsi(bytes, at, csi)) break;
      Apply(csi, modes);
    } else if (next == '=' || next == '>') {
      modes.keypad_application = next == '=';
    }
  }
  return modes;
}

std::vector<std::string> ModesLeftChanged(const ModesSent& modes) {
  std::vector<std::string> changed;
  for (const ModeDefault& mode : kModeDefaults) {
    auto sent = modes.private_modes.find(mode.mode);
    if (sent == modes.private_modes.end() || sent->second == mode.set) continue;
    changed.push_back("ESC [ ? " + std::to_string(mode.mode) + (sent->second ? " h left set: " : " l left set: ") +
                      mode.name);
  }
  // An empty optional means no style was sent, which is no change.
  if (modes.cursor_style && *modes.cursor_style != kOwnCursorStyle) {
    changed.push_back("ESC [ " + std::to_string(*modes.cursor_style) +
                      " SP q left set: cursor style other than the terminal's own");
  }
  if (modes.console_cursor_size && *modes.console_cursor_size != 0) {
    changed.push_back("ESC [ ? " + std::to_string(*modes.console_cursor_size) +
                      " c left set: console cursor size other than its default");
  }
  if (modes.keypad_application.value_or(false)) changed.push_back("ESC = left set: application keypad");
  return changed;
}

}  // namespace dovoze::e2e
