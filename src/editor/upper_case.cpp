#include "editor/upper_case.h"

#include <array>

namespace dovoze {

namespace {

constexpr uint8_t kFirstAccented = 0x81;
constexpr uint8_t kLastAccented = 0xA7;

// The capitals of 81h..A7h, in code order.
constexpr std::array<uint8_t, kLastAccented - kFirstAccented + 1> kAccentedCapitals = {
    0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45,  // 81..88
    0x45, 0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F, 0x90,  // 89..90
    0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59,  // 91..98
    0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0x41,  // 99..A0
    0x49, 0x4F, 0x55, 0xA5, 0xA5, 0x41, 0x4F,        // A1..A7
};
static_assert(kAccentedCapitals.size() == 39);

}  // namespace

uint8_t UpperCase437(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return static_cast<uint8_t>(ch - 0x20);
  if (ch >= kFirstAccented && ch <= kLastAccented) return kAccentedCapitals[ch - kFirstAccented];
  return ch;
}

}  // namespace dovoze
