#pragma once
// Plain ASCII stand-ins for the code page 437 glyphs, for a terminal whose locale is not UTF-8:
// box drawing as + - | =, shades and blocks as #, letters without their accents.
#include <cstdint>
#include <string_view>

namespace dovoze::host {

// 00h to 1Fh.
inline constexpr std::string_view kAsciiLow =
    " oo*****oo******"
    "><|!PS_|^v><L-^v";
// 7Fh to FFh.
inline constexpr std::string_view kAsciiHigh =
    "^"
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--//!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFOOd8fen"
    "=+><||/~o..vn2# ";
static_assert(kAsciiLow.size() == 0x20 && kAsciiHigh.size() == 0x81);

inline constexpr char AsciiStandIn(uint8_t code) {
  if (code < 0x20) return kAsciiLow[code];
  if (code < 0x7F) return static_cast<char>(code);
  return kAsciiHigh[code - 0x7F];
}

}  // namespace dovoze::host
