// The number field's syntax against a reference written from its rules: an optional sign, then
// decimal digits whose magnitude stays below 2^31, or "$" and hexadecimal digits that fill at
// most 32 bits (read as signed); nothing else, and "-" negates on 32 bits.
// Input: the text itself (cut at 255 as a short string).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "common/short_string.h"
#include "editor/field_text.h"

namespace {

using dovoze::ShortString;

bool IsDecimal(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDecimal(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
int HexValue(char c) {
  if (IsDecimal(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// The digits without their leading zeros; what stays decides the size.
std::string_view Significant(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}

// The 32-bit pattern the digits stand for, or none: the size is judged by counting digits and
// comparing them as text, so no arithmetic can overflow on the way.
std::optional<uint32_t> Magnitude(std::string_view digits, bool hex) {
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (!(hex ? IsHex(c) : IsDecimal(c))) return std::nullopt;
  }
  const std::string_view kept = Significant(digits);
  if (hex && kept.size() > 8) return std::nullopt;
  if (!hex && (kept.size() > 10 || (kept.size() == 10 && kept >= "2147483648"))) return std::nullopt;
  uint64_t value = 0;
  for (char c : kept) value = value * (hex ? 16 : 10) + static_cast<uint64_t>(hex ? HexValue(c) : c - '0');
  return static_cast<uint32_t>(value);
}

std::optional<int32_t> Reference(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const bool hex = !text.empty() && text[0] == '$';
  if (hex) text.remove_prefix(1);
  const std::optional<uint32_t> bits = Magnitude(text, hex);
  if (!bits) return std::nullopt;
  const int64_t value = static_cast<int32_t>(*bits);
  return static_cast<int32_t>(static_cast<uint32_t>(negative ? -value : value));
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const ShortString text(std::string_view(reinterpret_cast<const char*>(data), size));

  const std::optional<int32_t> parsed = dovoze::ParseNumber(text);
  Check(parsed == Reference(text.view()));

  // What the field converts: the text without its outer spaces.
  const ShortString trimmed = dovoze::TrimSpaces(text);
  Check(trimmed.view() == Trimmed(text.view()));
  Check(dovoze::ParseNumber(trimmed) == Reference(Trimmed(text.view())));

  // A number shows as decimal text that reads back as itself, except the one value whose
  // magnitude decimal cannot hold.
  if (parsed) {
    const ShortString decimal = dovoze::DecimalText(*parsed);
    if (*parsed != INT32_MIN) {
      Check(dovoze::ParseNumber(decimal) == parsed);
    } else {
      Check(!dovoze::ParseNumber(decimal).has_value());
      Check(dovoze::ParseNumber(ShortString("$80000000")) == parsed);
    }
  }
  return 0;
}
