/*
 * Turns bytes, numbers and stamps into text, and folds case to compare paths; Hex supplies the
 * digits for Quoted and HexBytes.
 */
#include "text.h"

#include <cstdio>

#include "platform/cp437.h"

namespace dovoze::vpc {

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only a to z change, so code page 437 letters above 7Fh keep their case and still differ in
    // SamePath.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool SamePath(std::string_view a, std::string_view b) { return UpperCase(a) == UpperCase(b); }

std::string Quoted(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    auto byte = static_cast<uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      // Hex gives "0x1B" for byte 1Bh; dropping its first two characters leaves "1B", written as
      // \x1B.
      out += "\\x" + Hex(byte, 2).substr(2);
    } else {
      platform::AppendUtf8(out, platform::Cp437ToUnicode(byte));
    }
  }
  return out + "\"";
}

std::string HexBytes(std::span<const uint8_t> bytes) {
  std::string out;
  for (uint8_t byte : bytes) {
    if (!out.empty()) out += ' ';
    out += Hex(byte, 2).substr(2);
  }
  return out;
}

std::string Hex(uint32_t value, int digits) {
  char text[16];
  // The digit count is a minimum: 0x607 with 4 gives "0x0607", while 0x12345 with 4 keeps all five
  // digits.
  std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
  return text;
}

std::string FormatStamp(const sim::FileStamp& stamp) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{stamp.year},
                unsigned{stamp.month}, unsigned{stamp.day}, unsigned{stamp.hour},
                unsigned{stamp.minute}, unsigned{stamp.second});
  return text;
}

}  // namespace dovoze::vpc
