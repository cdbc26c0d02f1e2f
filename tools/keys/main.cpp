// dovoze-keys: shows what this terminal sends for each key and what dovoze makes of it: the PC
// key code and the key's name, so a terminal whose keys do not work can be looked at, and its
// sequences added. The terminal's interrupt and quit characters (Ctrl-C and Ctrl+\ as a rule)
// are shown as dovoze takes them, as the break key and as the end of the run. The interrupt
// character ends it.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/host/key_decoder.h"
#include "platform/host/terminal_traits.h"
#include "platform/pc_keys.h"

namespace {

namespace platform = dovoze::platform;

std::string Hex(const std::string& bytes) {
  std::string text;
  char pair[4];
  for (unsigned char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02X ", c);
    text += pair;
  }
  return text;
}

// The key's name: from the table of PC keys, Ctrl with its letter, or the character it types.
std::string KeyName(uint16_t code) {
  if (std::string_view name = platform::PcKeyName(code); !name.empty()) return std::string(name);
  if (code == platform::kCtrlBreakCode) return "Ctrl-Break";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (platform::CtrlLetterCode(letter) == code) return std::string("Ctrl+") + letter;
  }
  const auto character = static_cast<uint8_t>(code & 0xFF);
  if (character > 0x20 && character < 0x7F) return std::string(1, static_cast<char>(character));
  if (character >= 0x80 && (code >> 8) == 0) {
    std::string glyph;
    platform::AppendUtf8(glyph, platform::Cp437ToUnicode(character));
    return glyph;
  }
  return "no PC key of that name";
}

void ShowKeys(std::vector<uint16_t>& decoded, std::string& line) {
  for (uint16_t key : decoded) {
    char code[8];
    std::snprintf(code, sizeof code, "%04Xh ", key);
    line += code + KeyName(key) + "  ";
  }
  decoded.clear();
}

// A control character that the terminal turns into a signal for dovoze, or none.
std::optional<cc_t> SignalCharacter(const termios& modes, int which) {
  cc_t c = modes.c_cc[which];
  if (c == _POSIX_VDISABLE) return std::nullopt;
  return c;
}

void Send(int tty, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(tty, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

int main() {
  int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  termios saved{};
  if (tty < 0 || ::tcgetattr(tty, &saved) != 0) {
    std::fprintf(stderr, "dovoze-keys: no terminal to read keys from\n");
    return 1;
  }
  const std::optional<cc_t> interrupt = SignalCharacter(saved, VINTR);
  const std::optional<cc_t> quit = SignalCharacter(saved, VQUIT);
  const std::optional<cc_t> suspend = SignalCharacter(saved, VSUSP);
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(tty, TCSANOW, &raw);
  // The keys in the mode that dovoze puts them in, so that they show what dovoze gets.
  const dovoze::host::TerminalTraits traits =
      dovoze::host::TraitsOf([](const char* name) { return std::getenv(name); }, [] { return true; });
  Send(tty, traits.keypad_on);
  std::printf("Press keys; Ctrl-C ends. Each line: the bytes sent, then the PC key codes and names.\n");
  std::fflush(stdout);

  std::vector<uint16_t> decoded;
  dovoze::host::KeyDecoder decoder([&decoded](uint16_t key) { decoded.push_back(key); });
  bool done = false;
  while (!done) {
    std::string bytes, keys;
    pollfd wait{tty, POLLIN, 0};
    // Gather one key's burst: bytes that come within the decoder's settling time.
    while (::poll(&wait, 1, bytes.empty() ? -1 : dovoze::host::KeyDecoder::kSettleMs) > 0) {
      char byte = 0;
      if (::read(tty, &byte, 1) != 1) {
        done = true;
        break;
      }
      bytes += byte;
      // dovoze never reads these: the terminal makes them signals.
      const auto c = static_cast<cc_t>(byte);
      if (c == interrupt || c == quit || c == suspend) {
        ShowKeys(decoded, keys);
        keys += c == interrupt ? "0000h Ctrl-Break: the break key (a field asks its question again; elsewhere dovoze "
                                 "ends with exit code 255)  "
                : c == quit    ? "no key: dovoze ends at once (SIGQUIT, exit code 131)  "
                               : "no key: dovoze stops (SIGTSTP; fg takes it back)  ";
        done = done || c == interrupt;
        continue;
      }
      decoder.Add(static_cast<uint8_t>(byte));
    }
    decoder.Timeout(dovoze::host::KeyDecoder::kSettleMs);
    ShowKeys(decoded, keys);
    std::printf("%s->  %s\n", Hex(bytes).c_str(), keys.c_str());
    std::fflush(stdout);
  }
  Send(tty, traits.keypad_off);
  ::tcsetattr(tty, TCSANOW, &saved);
  return 0;
}
