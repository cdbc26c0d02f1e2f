#pragma once
// The words of a scenario line, and the numbers, byte lists, dates and times inside words.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovoze::vpc {

struct Word {
  std::string text;  // code page 437 bytes
  bool quoted = false;
};

// Splits a line into words: blanks separate them, a word in double quotes may hold blanks and
// the escapes \" \\ \xHH. Text is UTF-8 and becomes code page 437. A comment or blank line has
// no words. False, with a message, when the line cannot be read.
bool SplitWords(std::string_view line, std::vector<Word>& words, std::string& error);

// Decimal, or hexadecimal after "0x"; nothing when the word is no number or above 32 bits.
std::optional<uint32_t> ParseNumber(std::string_view word);
// Two hexadecimal digits.
std::optional<uint8_t> ParseHexByte(std::string_view word);

struct Date {
  uint16_t year = 0;
  uint8_t month = 0, day = 0;
};
struct Time {
  uint8_t hour = 0, minute = 0, second = 0;
};
// YYYY-MM-DD, a real calendar day.
std::optional<Date> ParseDate(std::string_view word);
// HH:MM:SS
std::optional<Time> ParseTime(std::string_view word);

}  // namespace dovoze::vpc
