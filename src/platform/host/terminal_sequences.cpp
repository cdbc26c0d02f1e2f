#include "platform/host/terminal_sequences.h"

#include <string_view>

#include "platform/pc_keys.h"
#include "platform/table_text.h"

namespace dovoze::host {
namespace {

// ---- Single bytes -------------------------------------------------------------------------

// Bytes a terminal sends for another key than the one that types them.
struct ByteKey {
  uint8_t byte;
  uint16_t key;
};
constexpr ByteKey kTerminalBytes[] = {
    {0x0A, platform::KeyCode("Enter")},      // LF, where the terminal maps CR
    {0x7F, platform::KeyCode("Backspace")},  // DEL
};

// ---- Escape sequences -------------------------------------------------------------------

enum class Mod { Plain, Shift, Ctrl };

// How a sequence takes the xterm modifier parameter: not at all, CSI 1;<m> <final> (from the
// sequence's last byte), or CSI <n>;<m> ~.
enum class Template { None, Final, Tilde };

struct Form {
  platform::TableText<5> bytes;
  platform::TableText<9> key;  // its name among the PC keys
  Mod mod;
  Template modifiers;
};
constexpr Form kForms[] = {
    // xterm, VTE, tmux, screen: cursor keys in normal and application mode.
    {"\x1B[A", "Up", Mod::Plain, Template::Final},
    {"\x1B[B", "Down", Mod::Plain, Template::Final},
    {"\x1B[C", "Right", Mod::Plain, Template::Final},
    {"\x1B[D", "Left", Mod::Plain, Template::Final},
    {"\x1B[H", "Home", Mod::Plain, Template::Final},
    {"\x1B[F", "End", Mod::Plain, Template::Final},
    {"\x1BOA", "Up", Mod::Plain, Template::None},
    {"\x1BOB", "Down", Mod::Plain, Template::None},
    {"\x1BOC", "Right", Mod::Plain, Template::None},
    {"\x1BOD", "Left", Mod::Plain, Template::None},
    {"\x1BOH", "Home", Mod::Plain, Template::None},
    {"\x1BOF", "End", Mod::Plain, Template::None},
    {"\x1B[Z", "Shift+Tab", Mod::Plain, Template::None},
    // xterm, VTE: F1 to F4.
    {"\x1BOP", "F1", Mod::Plain, Template::Final},
    {"\x1BOQ", "F2", Mod::Plain, Template::Final},
    {"\x1BOR", "F3", Mod::Plain, Template::Final},
    {"\x1BOS", "F4", Mod::Plain, Template::Final},
    // The editing keypad and the function keys as CSI <n> ~ (the Linux console, tmux and
    // screen send Home and End as 1~ and 4~, rxvt as 7~ and 8~).
    {"\x1B[1~", "Home", Mod::Plain, Template::Tilde},
    {"\x1B[2~", "Ins", Mod::Plain, Template::Tilde},
    {"\x1B[3~", "Del", Mod::Plain, Template::Tilde},
    {"\x1B[4~", "End", Mod::Plain, Template::Tilde},
    {"\x1B[5~", "PgUp", Mod::Plain, Template::Tilde},
    {"\x1B[6~", "PgDn", Mod::Plain, Template::Tilde},
    {"\x1B[7~", "Home", Mod::Plain, Template::Tilde},
    {"\x1B[8~", "End", Mod::Plain, Template::Tilde},
    {"\x1B[11~", "F1", Mod::Plain, Template::Tilde},
    {"\x1B[12~", "F2", Mod::Plain, Template::Tilde},
    {"\x1B[13~", "F3", Mod::Plain, Template::Tilde},
    {"\x1B[14~", "F4", Mod::Plain, Template::Tilde},
    {"\x1B[15~", "F5", Mod::Plain, Template::Tilde},
    {"\x1B[17~", "F6", Mod::Plain, Template::Tilde},
    {"\x1B[18~", "F7", Mod::Plain, Template::Tilde},
    {"\x1B[19~", "F8", Mod::Plain, Template::Tilde},
    {"\x1B[20~", "F9", Mod::Plain, Template::Tilde},
    {"\x1B[21~", "F10", Mod::Plain, Template::Tilde},
    {"\x1B[23~", "F11", Mod::Plain, Template::Tilde},
    {"\x1B[24~", "F12", Mod::Plain, Template::Tilde},
    // The Linux console: F1 to F5.
    {"\x1B[[A", "F1", Mod::Plain, Template::None},
    {"\x1B[[B", "F2", Mod::Plain, Template::None},
    {"\x1B[[C", "F3", Mod::Plain, Template::None},
    {"\x1B[[D", "F4", Mod::Plain, Template::None},
    {"\x1B[[E", "F5", Mod::Plain, Template::None},
    // rxvt: its own Shift and Ctrl forms.
    {"\x1B[a", "Up", Mod::Shift, Template::None},
    {"\x1B[b", "Down", Mod::Shift, Template::None},
    {"\x1B[c", "Right", Mod::Shift, Template::None},
    {"\x1B[d", "Left", Mod::Shift, Template::None},
    {"\x1BOa", "Up", Mod::Ctrl, Template::None},
    {"\x1BOb", "Down", Mod::Ctrl, Template::None},
    {"\x1BOc", "Right", Mod::Ctrl, Template::None},
    {"\x1BOd", "Left", Mod::Ctrl, Template::None},
    {"\x1B[7^", "Home", Mod::Ctrl, Template::None},
    {"\x1B[8^", "End", Mod::Ctrl, Template::None},
    {"\x1B[2^", "Ins", Mod::Ctrl, Template::None},
    {"\x1B[3^", "Del", Mod::Ctrl, Template::None},
    {"\x1B[5^", "PgUp", Mod::Ctrl, Template::None},
    {"\x1B[6^", "PgDn", Mod::Ctrl, Template::None},
    {"\x1B[7$", "Home", Mod::Shift, Template::None},
    {"\x1B[8$", "End", Mod::Shift, Template::None},
    {"\x1B[2$", "Ins", Mod::Shift, Template::None},
    {"\x1B[3$", "Del", Mod::Shift, Template::None},
    {"\x1B[5$", "PgUp", Mod::Shift, Template::None},
    {"\x1B[6$", "PgDn", Mod::Shift, Template::None},
    // Older terminals: Ctrl with the cursor keys as CSI 5 <final>.
    {"\x1B[5A", "Up", Mod::Ctrl, Template::None},
    {"\x1B[5B", "Down", Mod::Ctrl, Template::None},
    {"\x1B[5C", "Right", Mod::Ctrl, Template::None},
    {"\x1B[5D", "Left", Mod::Ctrl, Template::None},
    // The application keypad (xterm, VTE, rxvt, PuTTY, the Linux console; screen sets it on the
    // terminal outside) as the PC keypad with NumLock on. The comma, which a PC keypad lacks,
    // stands where the PC's plus is, and PuTTY sends it for plus. PuTTY's / * - (SS3 Q R S) are
    // xterm's F2 to F4 and stay those.
    {"\x1BOM", "Enter", Mod::Plain, Template::None},
    {"\x1BOp", "Keypad 0", Mod::Plain, Template::None},
    {"\x1BOq", "Keypad 1", Mod::Plain, Template::None},
    {"\x1BOr", "Keypad 2", Mod::Plain, Template::None},
    {"\x1BOs", "Keypad 3", Mod::Plain, Template::None},
    {"\x1BOt", "Keypad 4", Mod::Plain, Template::None},
    {"\x1BOu", "Keypad 5", Mod::Plain, Template::None},
    {"\x1BOv", "Keypad 6", Mod::Plain, Template::None},
    {"\x1BOw", "Keypad 7", Mod::Plain, Template::None},
    {"\x1BOx", "Keypad 8", Mod::Plain, Template::None},
    {"\x1BOy", "Keypad 9", Mod::Plain, Template::None},
    {"\x1BOk", "Keypad +", Mod::Plain, Template::None},
    {"\x1BOl", "Keypad +", Mod::Plain, Template::None},  // the comma
    {"\x1BOm", "Keypad -", Mod::Plain, Template::None},
    {"\x1BOj", "Keypad *", Mod::Plain, Template::None},
    {"\x1BOo", "Keypad /", Mod::Plain, Template::None},
    {"\x1BOn", "Keypad .", Mod::Plain, Template::None},
};

// xterm's modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4); with Meta (9 and up) no PC key.
constexpr int kShiftBit = 1, kAltBit = 2, kCtrlBit = 4;
constexpr int kFirstModifier = 2, kLastModifier = 8;

std::optional<uint16_t> CodeOf(std::string_view key, Mod mod) {
  switch (mod) {
    case Mod::Plain: return platform::PcKeyWith(key, platform::Modifier::None);
    case Mod::Shift: return platform::PcKeyWith(key, platform::Modifier::Shift);
    case Mod::Ctrl: return platform::PcKeyWith(key, platform::Modifier::Ctrl);
  }
  return std::nullopt;
}

std::optional<uint16_t> CodeWithModifier(std::string_view key, int modifier) {
  int bits = modifier - 1;
  if (bits & kCtrlBit) return CodeOf(key, Mod::Ctrl);
  if (bits & kAltBit) return platform::PcKeyWith(key, platform::Modifier::Alt);
  if (bits & kShiftBit) return CodeOf(key, Mod::Shift);
  return CodeOf(key, Mod::Plain);
}

std::string Expand(const Form& form, int modifier) {
  std::string_view bytes = form.bytes;
  std::string m = std::to_string(modifier);
  if (form.modifiers == Template::Final) return "\x1B[1;" + m + bytes.back();
  // CSI <n> ~ becomes CSI <n> ; <m> ~
  return std::string(bytes.substr(0, bytes.size() - 1)) + ";" + m + "~";
}

std::vector<TerminalSequence> BuildSequences() {
  std::vector<TerminalSequence> sequences;
  for (const Form& form : kForms) {
    sequences.push_back({std::string(form.bytes), CodeOf(form.key, form.mod)});
    if (form.modifiers == Template::None) continue;
    for (int modifier = kFirstModifier; modifier <= kLastModifier; ++modifier) {
      sequences.push_back({Expand(form, modifier), CodeWithModifier(form.key, modifier)});
    }
  }
  return sequences;
}

}  // namespace

const std::vector<TerminalSequence>& TerminalSequences() {
  static const std::vector<TerminalSequence> sequences = BuildSequences();
  return sequences;
}

std::optional<uint16_t> KeyOfByte(uint8_t byte) {
  for (const ByteKey& row : kTerminalBytes) {
    if (row.byte == byte) return row.key;
  }
  return platform::TypingKeyCode(byte);
}

}  // namespace dovoze::host
