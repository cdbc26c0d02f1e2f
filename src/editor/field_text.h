#pragma once
// The text helpers of the fields: blanks trimmed, number syntax, padding.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/short_string.h"

namespace dovoze {

// Without its leading and then its trailing spaces (20h only); spaces alone become empty.
ShortString TrimSpaces(const ShortString& text);

// The number a trimmed text stands for: an optional sign, then decimal digits with a magnitude
// below 2^31, or "$" and hexadecimal digits filling at most 32 bits (read as signed). Nothing
// else may follow. None when the text is not such a number.
std::optional<int32_t> ParseNumber(const ShortString& text);

// The value a number field accepts from its trimmed text: a number within low..high (equal
// bounds take any). None when the field refuses the text.
std::optional<int32_t> AcceptedNumber(const ShortString& text, int32_t low, int32_t high);

// The value in decimal: a minus sign when negative, no leading zeros, no spaces.
ShortString DecimalText(int32_t value);

// text right-filled with fill up to length; never cut.
ShortString PadRight(const ShortString& text, std::size_t length, uint8_t fill);

}  // namespace dovoze
