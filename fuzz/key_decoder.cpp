// The host's terminal key decoder on arbitrary byte streams with timeouts between them: it
// never crashes, never holds bytes past a settling timeout, yields no more keys than it was
// given bytes, and yields only key codes that a PC keyboard gives.
// Input: the first byte is an escape value E; after it every byte is fed to the decoder, except
// that E followed by a byte T is a quiet time of T milliseconds (T = E: the byte E itself), and
// E followed by nothing clears the decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>

#include "fuzz_input.h"
#include "platform/host/key_decoder.h"

namespace {

using dovoze::fuzz::FuzzInput;

void Check(bool holds) {
  if (!holds) std::abort();
}

// The key codes of a US PC keyboard through the BIOS (scan code high, character low), written
// out from the keyboard's own tables.
std::set<uint16_t> PcKeyCodes() {
  std::set<uint16_t> codes;
  const auto add = [&](uint8_t scan, uint8_t ch) { codes.insert(static_cast<uint16_t>(scan << 8 | ch)); };
  // The typing keys: scan code, then the character unshifted and shifted.
  struct TypingKey {
    uint8_t scan;
    char plain, shifted;
  };
  constexpr TypingKey kTyping[] = {
      {0x29, '`', '~'}, {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'},
      {0x06, '5', '%'}, {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('},
      {0x0B, '0', ')'}, {0x0C, '-', '_'}, {0x0D, '=', '+'}, {0x1A, '[', '{'}, {0x1B, ']', '}'},
      {0x2B, '\\', '|'}, {0x27, ';', ':'}, {0x28, '\'', '"'}, {0x33, ',', '<'}, {0x34, '.', '>'},
      {0x35, '/', '?'}, {0x39, ' ', ' '}};
  for (const TypingKey& key : kTyping) {
    add(key.scan, static_cast<uint8_t>(key.plain));
    add(key.scan, static_cast<uint8_t>(key.shifted));
  }
  // The letters by row; Ctrl gives the control character and Alt the scan code alone.
  constexpr const char* kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  constexpr uint8_t kRowStarts[] = {0x10, 0x1E, 0x2C};
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; kRows[row][i] != '\0'; ++i) {
      const uint8_t scan = static_cast<uint8_t>(kRowStarts[row] + i);
      const char letter = kRows[row][i];
      add(scan, static_cast<uint8_t>(letter));
      add(scan, static_cast<uint8_t>(letter - 'a' + 'A'));
      add(scan, static_cast<uint8_t>(letter - 'a' + 1));
      add(scan, 0);
    }
  }
  // Alt with the digit row, -, =.
  for (uint8_t scan = 0x78; scan <= 0x83; ++scan) add(scan, 0);
  // Esc, Backspace, Tab, Enter and the control characters of the punctuation keys.
  for (uint16_t code : {0x011B, 0x0E08, 0x0E7F, 0x0F09, 0x0F00, 0x1C0D, 0x1C0A, 0x1A1B, 0x1B1D,
                        0x2B1C, 0x071E, 0x0C1F, 0x0300}) {
    codes.insert(code);
  }
  // F1 to F10 alone, with Shift, Ctrl and Alt; F11 and F12 the same.
  for (uint8_t f = 0; f < 10; ++f) {
    for (uint8_t base : {0x3B, 0x54, 0x5E, 0x68}) add(static_cast<uint8_t>(base + f), 0);
  }
  for (uint8_t scan = 0x85; scan <= 0x8C; ++scan) add(scan, 0);
  // The cursor and editing keys alone (and with Shift), with Ctrl and with Alt.
  for (uint8_t scan : {0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53}) add(scan, 0);
  for (uint8_t scan : {0x77, 0x8D, 0x84, 0x73, 0x74, 0x75, 0x91, 0x76, 0x92, 0x93}) add(scan, 0);
  for (uint8_t scan : {0x97, 0x98, 0x99, 0x9B, 0x9D, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3}) add(scan, 0);
  // The keypad with NumLock on: the digit keys' scan codes with their digits, then + - * / .
  constexpr char kKeypadDigits[] = "789-456+1230.";
  for (uint8_t i = 0; kKeypadDigits[i] != '\0'; ++i) {
    add(static_cast<uint8_t>(0x47 + i), static_cast<uint8_t>(kKeypadDigits[i]));
  }
  add(0x37, '*');
  add(0x35, '/');
  // Any character typed with Alt on the numeric keypad: its code with no scan code.
  for (int ch = 1; ch <= 0xFF; ++ch) add(0, static_cast<uint8_t>(ch));
  return codes;
}

const std::set<uint16_t>& Whitelist() {
  static const std::set<uint16_t> codes = PcKeyCodes();
  return codes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const uint8_t escape = input.Byte();
  std::size_t fed = 0;
  std::size_t keys = 0;
  dovoze::host::KeyDecoder decoder([&](uint16_t key) {
    Check(Whitelist().contains(key));
    ++keys;
  });
  const auto take_all = [&] { Check(keys <= fed); };

  while (!input.empty()) {
    const uint8_t byte = input.Byte();
    if (byte != escape) {
      decoder.Add(byte);
      ++fed;
    } else if (input.empty()) {
      decoder.Clear();
      Check(!decoder.Holding());
    } else if (const uint8_t quiet = input.Byte(); quiet == escape) {
      decoder.Add(byte);
      ++fed;
    } else {
      decoder.Timeout(quiet);
      if (quiet >= dovoze::host::KeyDecoder::kSettleMs) Check(!decoder.Holding());
    }
    take_all();
  }
  // However the stream ended, a settling timeout leaves nothing held.
  decoder.Timeout(dovoze::host::KeyDecoder::kSettleMs);
  take_all();
  Check(!decoder.Holding());
  return 0;
}
