/*
 * Converts between a field's text and its 32-bit value. ParseNumber strips the sign and the "$",
 * lets ParseDigits collect the magnitude, and applies the sign last; AcceptedNumber adds the
 * bounds check. A refused text comes back as an empty optional, so callers can tell it from the
 * number 0. DecimalText, PadRight and TrimSpaces prepare text for showing and reading.
 */
#include "editor/field_text.h"

#include <string>

namespace dovoze {

namespace {

// A character that is no digit keeps 0xFF, which fails the same test as a digit too big for the
// base: 'A' gives 10 and is refused in base 10.
std::optional<uint8_t> DigitValue(uint8_t ch, uint8_t base) {
  uint8_t digit = 0xFF;
  if (ch >= '0' && ch <= '9') digit = static_cast<uint8_t>(ch - '0');
  if (ch >= 'A' && ch <= 'F') digit = static_cast<uint8_t>(ch - 'A' + 10);
  if (ch >= 'a' && ch <= 'f') digit = static_cast<uint8_t>(ch - 'a' + 10);
  if (digit >= base) return std::nullopt;
  return digit;
}

// The digits from index i to the end as a 32-bit pattern; none for a bad digit, no digits,
// or a number too large.
std::optional<uint32_t> ParseDigits(std::string_view text, std::size_t i, uint8_t base) {
  constexpr uint32_t kDecimalLimit = 0x80000000u;  // 2^31: the magnitude must stay below
  if (i >= text.size()) return std::nullopt;
  uint32_t bits = 0;
  for (; i < text.size(); ++i) {
    std::optional<uint8_t> digit = DigitValue(static_cast<uint8_t>(text[i]), base);
    if (!digit) return std::nullopt;
    if (base == 16) {
      if ((bits >> 28) != 0) return std::nullopt;  // a set bit would be shifted out
      bits = bits << 4 | *digit;
    } else {
      // bits is below 2^31 here, so the 64-bit product cannot overflow: 214748364 followed by 7
      // passes, followed by 8 it reaches the limit.
      uint64_t next = uint64_t{bits} * 10 + *digit;
      if (next >= kDecimalLimit) return std::nullopt;
      bits = static_cast<uint32_t>(next);
    }
  }
  return bits;
}

}  // namespace

std::optional<int32_t> ParseNumber(const ShortString& text) {
  std::string_view view = text.view();
  std::size_t i = 0;
  bool negative = false;
  if (i < view.size() && (view[i] == '+' || view[i] == '-')) {
    negative = view[i] == '-';
    ++i;
  }
  std::optional<uint32_t> bits;
  if (i < view.size() && view[i] == '$') {
    bits = ParseDigits(view, i + 1, 16);
  } else {
    bits = ParseDigits(view, i, 10);
  }
  if (!bits) return std::nullopt;
  // Negated on 32 bits, so that "-$80000000" wraps as the hardware would.
  return static_cast<int32_t>(negative ? 0u - *bits : *bits);
}

std::optional<int32_t> AcceptedNumber(const ShortString& text, int32_t low, int32_t high) {
  std::optional<int32_t> parsed = ParseNumber(text);
  if (parsed && low != high && (*parsed < low || *parsed > high)) return std::nullopt;
  return parsed;
}

ShortString DecimalText(int32_t value) { return ShortString(std::to_string(value)); }

ShortString PadRight(const ShortString& text, std::size_t length, uint8_t fill) {
  // Append drops a byte at capacity, so without the second test a length above 255 would loop
  // forever.
  ShortString padded = text;
  while (padded.size() < length && padded.size() < ShortString::kCapacity) padded.Append(fill);
  return padded;
}

ShortString TrimSpaces(const ShortString& text) {
  std::string_view view = text.view();
  std::size_t first = view.find_first_not_of(' ');
  if (first == std::string_view::npos) return ShortString();
  std::size_t last = view.find_last_not_of(' ');
  return ShortString(view.substr(first, last - first + 1));
}

}  // namespace dovoze
