#include "platform/host/key_table.h"

#include <array>
#include <string_view>

#include "platform/us_keyboard.h"

namespace dovoze::host {
namespace {

// ---- Single bytes -------------------------------------------------------------------------

// Control bytes whose key is not Ctrl with a letter.
struct ByteKey {
  uint8_t byte;
  uint16_t key;
};
constexpr ByteKey kControlKeys[] = {
    {0x00, 0x0300},  // Ctrl+@ (Ctrl+2)
    {0x08, 0x0E08},  // BS: Backspace
    {0x09, 0x0F09},  // Tab
    {0x0A, 0x1C0D},  // LF: Enter
    {0x0D, 0x1C0D},  // CR: Enter
    {0x1B, 0x011B},  // Esc
    {0x1C, 0x2B1C},  // Ctrl+Backslash
    {0x1D, 0x1B1D},  // Ctrl+]
    {0x1E, 0x071E},  // Ctrl+^ (Ctrl+6)
    {0x1F, 0x0C1F},  // Ctrl+_ (Ctrl+-)
    {0x7F, 0x0E08},  // DEL: Backspace
};


// ---- Escape sequences -------------------------------------------------------------------

enum class Key { Up, Down, Right, Left, Home, End, Ins, Del, PgUp, PgDn, BackTab,
                 F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12 };

// The PC codes of each key alone and with Shift, Ctrl or Alt (0: that combination has none).
struct KeyCodes {
  Key key;
  uint16_t plain, shift, ctrl, alt;
};
constexpr KeyCodes kKeyCodes[] = {
    {Key::Up, 0x4800, 0x4800, 0x8D00, 0x9800},    {Key::Down, 0x5000, 0x5000, 0x9100, 0xA000},
    {Key::Right, 0x4D00, 0x4D00, 0x7400, 0x9D00}, {Key::Left, 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {Key::Home, 0x4700, 0x4700, 0x7700, 0x9700},  {Key::End, 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {Key::Ins, 0x5200, 0x5200, 0x9200, 0xA200},   {Key::Del, 0x5300, 0x5300, 0x9300, 0xA300},
    {Key::PgUp, 0x4900, 0x4900, 0x8400, 0x9900},  {Key::PgDn, 0x5100, 0x5100, 0x7600, 0xA100},
    {Key::BackTab, 0x0F00, 0x0F00, 0, 0},
    {Key::F1, 0x3B00, 0x5400, 0x5E00, 0x6800},    {Key::F2, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {Key::F3, 0x3D00, 0x5600, 0x6000, 0x6A00},    {Key::F4, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {Key::F5, 0x3F00, 0x5800, 0x6200, 0x6C00},    {Key::F6, 0x4000, 0x5900, 0x6300, 0x6D00},
    {Key::F7, 0x4100, 0x5A00, 0x6400, 0x6E00},    {Key::F8, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {Key::F9, 0x4300, 0x5C00, 0x6600, 0x7000},    {Key::F10, 0x4400, 0x5D00, 0x6700, 0x7100},
    {Key::F11, 0x8500, 0x8700, 0x8900, 0x8B00},   {Key::F12, 0x8600, 0x8800, 0x8A00, 0x8C00},
};

enum class Mod { Plain, Shift, Ctrl };

// How a sequence takes the xterm modifier parameter: not at all, CSI 1;<m> <final> (from the
// sequence's last byte), or CSI <n>;<m> ~.
enum class Template { None, Final, Tilde };

struct Form {
  std::string_view bytes;
  Key key;
  Mod mod;
  Template modifiers;
};
constexpr Form kForms[] = {
    // xterm, VTE, tmux, screen: cursor keys in normal and application mode.
    {"\x1B[A", Key::Up, Mod::Plain, Template::Final},
    {"\x1B[B", Key::Down, Mod::Plain, Template::Final},
    {"\x1B[C", Key::Right, Mod::Plain, Template::Final},
    {"\x1B[D", Key::Left, Mod::Plain, Template::Final},
    {"\x1B[H", Key::Home, Mod::Plain, Template::Final},
    {"\x1B[F", Key::End, Mod::Plain, Template::Final},
    {"\x1BOA", Key::Up, Mod::Plain, Template::None},
    {"\x1BOB", Key::Down, Mod::Plain, Template::None},
    {"\x1BOC", Key::Right, Mod::Plain, Template::None},
    {"\x1BOD", Key::Left, Mod::Plain, Template::None},
    {"\x1BOH", Key::Home, Mod::Plain, Template::None},
    {"\x1BOF", Key::End, Mod::Plain, Template::None},
    {"\x1B[Z", Key::BackTab, Mod::Plain, Template::None},
    // xterm, VTE: F1 to F4.
    {"\x1BOP", Key::F1, Mod::Plain, Template::Final},
    {"\x1BOQ", Key::F2, Mod::Plain, Template::Final},
    {"\x1BOR", Key::F3, Mod::Plain, Template::Final},
    {"\x1BOS", Key::F4, Mod::Plain, Template::Final},
    // The editing keypad and the function keys as CSI <n> ~ (the Linux console, tmux and
    // screen send Home and End as 1~ and 4~, rxvt as 7~ and 8~).
    {"\x1B[1~", Key::Home, Mod::Plain, Template::Tilde},
    {"\x1B[2~", Key::Ins, Mod::Plain, Template::Tilde},
    {"\x1B[3~", Key::Del, Mod::Plain, Template::Tilde},
    {"\x1B[4~", Key::End, Mod::Plain, Template::Tilde},
    {"\x1B[5~", Key::PgUp, Mod::Plain, Template::Tilde},
    {"\x1B[6~", Key::PgDn, Mod::Plain, Template::Tilde},
    {"\x1B[7~", Key::Home, Mod::Plain, Template::Tilde},
    {"\x1B[8~", Key::End, Mod::Plain, Template::Tilde},
    {"\x1B[11~", Key::F1, Mod::Plain, Template::Tilde},
    {"\x1B[12~", Key::F2, Mod::Plain, Template::Tilde},
    {"\x1B[13~", Key::F3, Mod::Plain, Template::Tilde},
    {"\x1B[14~", Key::F4, Mod::Plain, Template::Tilde},
    {"\x1B[15~", Key::F5, Mod::Plain, Template::Tilde},
    {"\x1B[17~", Key::F6, Mod::Plain, Template::Tilde},
    {"\x1B[18~", Key::F7, Mod::Plain, Template::Tilde},
    {"\x1B[19~", Key::F8, Mod::Plain, Template::Tilde},
    {"\x1B[20~", Key::F9, Mod::Plain, Template::Tilde},
    {"\x1B[21~", Key::F10, Mod::Plain, Template::Tilde},
    {"\x1B[23~", Key::F11, Mod::Plain, Template::Tilde},
    {"\x1B[24~", Key::F12, Mod::Plain, Template::Tilde},
    // The Linux console: F1 to F5.
    {"\x1B[[A", Key::F1, Mod::Plain, Template::None},
    {"\x1B[[B", Key::F2, Mod::Plain, Template::None},
    {"\x1B[[C", Key::F3, Mod::Plain, Template::None},
    {"\x1B[[D", Key::F4, Mod::Plain, Template::None},
    {"\x1B[[E", Key::F5, Mod::Plain, Template::None},
    // rxvt: its own Shift and Ctrl forms.
    {"\x1B[a", Key::Up, Mod::Shift, Template::None},
    {"\x1B[b", Key::Down, Mod::Shift, Template::None},
    {"\x1B[c", Key::Right, Mod::Shift, Template::None},
    {"\x1B[d", Key::Left, Mod::Shift, Template::None},
    {"\x1BOa", Key::Up, Mod::Ctrl, Template::None},
    {"\x1BOb", Key::Down, Mod::Ctrl, Template::None},
    {"\x1BOc", Key::Right, Mod::Ctrl, Template::None},
    {"\x1BOd", Key::Left, Mod::Ctrl, Template::None},
    {"\x1B[7^", Key::Home, Mod::Ctrl, Template::None},
    {"\x1B[8^", Key::End, Mod::Ctrl, Template::None},
    {"\x1B[2^", Key::Ins, Mod::Ctrl, Template::None},
    {"\x1B[3^", Key::Del, Mod::Ctrl, Template::None},
    {"\x1B[5^", Key::PgUp, Mod::Ctrl, Template::None},
    {"\x1B[6^", Key::PgDn, Mod::Ctrl, Template::None},
    {"\x1B[7$", Key::Home, Mod::Shift, Template::None},
    {"\x1B[8$", Key::End, Mod::Shift, Template::None},
    {"\x1B[2$", Key::Ins, Mod::Shift, Template::None},
    {"\x1B[3$", Key::Del, Mod::Shift, Template::None},
    {"\x1B[5$", Key::PgUp, Mod::Shift, Template::None},
    {"\x1B[6$", Key::PgDn, Mod::Shift, Template::None},
    // Older terminals: Ctrl with the cursor keys as CSI 5 <final>.
    {"\x1B[5A", Key::Up, Mod::Ctrl, Template::None},
    {"\x1B[5B", Key::Down, Mod::Ctrl, Template::None},
    {"\x1B[5C", Key::Right, Mod::Ctrl, Template::None},
    {"\x1B[5D", Key::Left, Mod::Ctrl, Template::None},
};

// The application keypad (xterm, VTE, rxvt, PuTTY, the Linux console; screen sets it on the
// terminal outside) as the PC keypad with NumLock on. The comma, which a PC keypad lacks, stands
// where the PC's plus is, and PuTTY sends it for plus. PuTTY's / * - (SS3 Q R S) are xterm's
// F2 to F4 and stay those.
struct KeypadKey {
  std::string_view bytes;
  uint16_t key;
};
constexpr KeypadKey kKeypad[] = {
    {"\x1BOM", 0x1C0D},  // Enter
    {"\x1BOp", 0x5230}, {"\x1BOq", 0x4F31}, {"\x1BOr", 0x5032}, {"\x1BOs", 0x5133},
    {"\x1BOt", 0x4B34}, {"\x1BOu", 0x4C35}, {"\x1BOv", 0x4D36}, {"\x1BOw", 0x4737},
    {"\x1BOx", 0x4838}, {"\x1BOy", 0x4939},
    {"\x1BOk", 0x4E2B},  // +
    {"\x1BOl", 0x4E2B},  // , where the PC has +
    {"\x1BOm", 0x4A2D},  // -
    {"\x1BOj", 0x372A},  // *
    {"\x1BOo", 0x352F},  // /
    {"\x1BOn", 0x532E},  // .
};

// xterm's modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4); with Meta (9 and up) no PC key.
constexpr int kShiftBit = 1, kAltBit = 2, kCtrlBit = 4;
constexpr int kFirstModifier = 2, kLastModifier = 8;

const KeyCodes& CodesOf(Key key) {
  for (const KeyCodes& codes : kKeyCodes) {
    if (codes.key == key) return codes;
  }
  return kKeyCodes[0];  // every Key has its row
}

std::optional<uint16_t> Present(uint16_t code) {
  if (code == 0) return std::nullopt;
  return code;
}

std::optional<uint16_t> CodeOf(Key key, Mod mod) {
  const KeyCodes& codes = CodesOf(key);
  switch (mod) {
    case Mod::Plain: return Present(codes.plain);
    case Mod::Shift: return Present(codes.shift);
    case Mod::Ctrl: return Present(codes.ctrl);
  }
  return std::nullopt;
}

std::optional<uint16_t> CodeWithModifier(Key key, int modifier) {
  const KeyCodes& codes = CodesOf(key);
  int bits = modifier - 1;
  if (bits & kCtrlBit) return Present(codes.ctrl);
  if (bits & kAltBit) return Present(codes.alt);
  if (bits & kShiftBit) return Present(codes.shift);
  return Present(codes.plain);
}

std::string Expand(const Form& form, int modifier) {
  std::string_view bytes = form.bytes;
  std::string m = std::to_string(modifier);
  if (form.modifiers == Template::Final) return "\x1B[1;" + m + bytes.back();
  // CSI <n> ~ becomes CSI <n> ; <m> ~
  return std::string(bytes.substr(0, bytes.size() - 1)) + ";" + m + "~";
}

std::vector<KeySequence> BuildSequences() {
  std::vector<KeySequence> sequences;
  for (const Form& form : kForms) {
    sequences.push_back({std::string(form.bytes), CodeOf(form.key, form.mod)});
    if (form.modifiers == Template::None) continue;
    for (int modifier = kFirstModifier; modifier <= kLastModifier; ++modifier) {
      sequences.push_back({Expand(form, modifier), CodeWithModifier(form.key, modifier)});
    }
  }
  for (const KeypadKey& key : kKeypad) sequences.push_back({std::string(key.bytes), key.key});
  return sequences;
}

}  // namespace

const std::vector<KeySequence>& KeySequences() {
  static const std::vector<KeySequence> sequences = BuildSequences();
  return sequences;
}

std::optional<uint16_t> KeyOfByte(uint8_t byte) {
  for (const ByteKey& row : kControlKeys) {
    if (row.byte == byte) return row.key;
  }
  if (byte >= 0x01 && byte <= 0x1A) {  // Ctrl with a letter: the letter's scan code
    return static_cast<uint16_t>(*platform::UsScanCode(static_cast<char>('a' + byte - 1)) << 8 | byte);
  }
  if (byte >= 0x20 && byte < 0x7F) {
    return static_cast<uint16_t>(*platform::UsScanCode(static_cast<char>(byte)) << 8 | byte);
  }
  return std::nullopt;
}

}  // namespace dovoze::host
