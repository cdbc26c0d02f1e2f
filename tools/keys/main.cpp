// dovoze-keys: shows what this terminal sends for each key and the PC key code that dovoze makes
// of it, so a terminal whose keys do not work can be looked at, and its sequences added.
// Ctrl-C ends it.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/host/key_decoder.h"
#include "platform/pc_keys.h"

namespace {

std::string Hex(const std::string& bytes) {
  std::string text;
  char pair[4];
  for (unsigned char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02X ", c);
    text += pair;
  }
  return text;
}

void ShowKeys(dovoze::host::KeyDecoder& decoder, std::string& line) {
  while (std::optional<uint16_t> key = decoder.Take()) {
    char code[8];
    std::snprintf(code, sizeof code, "%04Xh", *key);
    line += code;
    const std::string_view name = dovoze::platform::PcKeyName(*key);
    if (!name.empty()) line += " (" + std::string(name) + ")";
    line += " ";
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
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(tty, TCSANOW, &raw);
  std::printf("Press keys; Ctrl-C ends. Each line: the bytes sent, then the PC key codes.\n");
  std::fflush(stdout);

  dovoze::host::KeyDecoder decoder;
  bool done = false;
  while (!done) {
    std::string bytes;
    pollfd wait{tty, POLLIN, 0};
    // Gather one key's burst: bytes that come within the decoder's settling time.
    while (::poll(&wait, 1, bytes.empty() ? -1 : dovoze::host::KeyDecoder::kSettleMs) > 0) {
      char byte = 0;
      if (::read(tty, &byte, 1) != 1) {
        done = true;
        break;
      }
      if (byte == 0x03) done = true;
      bytes += byte;
      decoder.Add(static_cast<uint8_t>(byte));
    }
    decoder.Timeout(dovoze::host::KeyDecoder::kSettleMs);
    std::string line = Hex(bytes) + "->  ";
    ShowKeys(decoder, line);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
  ::tcsetattr(tty, TCSANOW, &saved);
  return 0;
}
