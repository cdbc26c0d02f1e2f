/*
 * Splits a scenario line into code page 437 words and reads numbers, bytes, dates and times out of
 * finished words. SplitWords walks the line with one position and hands quoted words to
 * ReadQuoted, which moves that position past the closing quote. Both convert their text through
 * AppendCp437. The parsing functions keep no state and leave the wording of errors to their
 * caller.
 */
#include "lexer.h"

#include "platform/cp437.h"

namespace dovoze::vpc {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends UTF-8 text as code page 437.
bool AppendCp437(const std::string& utf8, std::string& out, std::string& error) {
  std::string bytes;
  // Converts into a separate string first, so a failure leaves out as it was.
  if (!platform::Utf8ToCp437(utf8, bytes)) {
    error = "text that code page 437 cannot hold: \"" + utf8 + "\"";
    return false;
  }
  out += bytes;
  return true;
}

// Reads a quoted word; pos stands after the opening quote and ends after the closing one.
// A backslash that starts none of the three escapes stands for itself, so DOS paths need none.
bool ReadQuoted(std::string_view line, std::size_t& pos, std::string& out, std::string& error) {
  // Kept apart because a \xHH byte is already code page 437 and must not go through the UTF-8
  // conversion; run is flushed before such a byte to keep the order.
  std::string run;  // UTF-8 since the last \xHH
  while (pos < line.size()) {
    char c = line[pos++];
    if (c == '"') return AppendCp437(run, out, error);
    // A backslash at the very end of the line has no next character to look at, so it counts as
    // text and the loop ends in the unclosed quote error.
    if (c != '\\' || pos == line.size()) {
      run += c;
    } else if (line[pos] == '"' || line[pos] == '\\') {
      run += line[pos++];
    } else if (line[pos] == 'x') {
      // pos stands on the x, with the digits one and two further on: \x41 gives 4 * 16 + 1 = 65,
      // and pos then moves on by three.
      int high = pos + 1 < line.size() ? HexDigit(line[pos + 1]) : -1;
      int low = pos + 2 < line.size() ? HexDigit(line[pos + 2]) : -1;
      if (high < 0 || low < 0) {
        error = "\\x needs two hexadecimal digits";
        return false;
      }
      if (!AppendCp437(run, out, error)) return false;
      run.clear();
      out += static_cast<char>(high * 16 + low);
      pos += 3;
    } else {
      run += c;
    }
  }
  error = "a quote is not closed";
  return false;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A field of exactly `width` decimal digits.
std::optional<unsigned> Digits(std::string_view text, std::size_t from, std::size_t width) {
  std::string_view field = text.substr(from, width);
  if (field.size() != width || !AllDigits(field)) return std::nullopt;
  unsigned value = 0;
  for (char c : field) value = value * 10 + static_cast<unsigned>(c - '0');
  return value;
}

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

bool SplitWords(std::string_view line, std::vector<Word>& words, std::string& error) {
  words.clear();
  std::size_t pos = 0;
  while (true) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos == line.size()) return true;
    // A # opens a comment only where the first word would start; after a word it is ordinary text.
    if (words.empty() && line[pos] == '#') return true;
    Word word;
    if (line[pos] == '"') {
      word.quoted = true;
      ++pos;
      if (!ReadQuoted(line, pos, word.text, error)) return false;
      if (pos < line.size() && !IsBlank(line[pos])) {
        error = "a blank must follow the closing quote";
        return false;
      }
    } else {
      std::size_t end = pos;
      while (end < line.size() && !IsBlank(line[end])) ++end;
      std::string utf8(line.substr(pos, end - pos));
      // An opening quote was handled above, so one found here stands inside the word, as in a"b.
      if (utf8.find('"') != std::string::npos) {
        error = "a quote inside a word: " + utf8;
        return false;
      }
      if (!AppendCp437(utf8, word.text, error)) return false;
      pos = end;
    }
    words.push_back(std::move(word));
  }
}

std::optional<uint32_t> ParseNumber(std::string_view word) {
  unsigned base = 10;
  if (word.starts_with("0x")) {
    base = 16;
    word.remove_prefix(2);
  }
  if (word.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : word) {
    int digit = HexDigit(c);
    // The letters count as 10 to 15, so 1a is refused in base 10. The prefix is lower case only:
    // 0X10 fails at its X.
    if (digit < 0 || static_cast<unsigned>(digit) >= base) return std::nullopt;
    value = value * base + static_cast<unsigned>(digit);
    // Checking after each digit keeps value within 32 bits before the next step, so the 64-bit
    // product cannot overflow.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

std::optional<uint8_t> ParseHexByte(std::string_view word) {
  if (word.size() != 2 || HexDigit(word[0]) < 0 || HexDigit(word[1]) < 0) return std::nullopt;
  return static_cast<uint8_t>(HexDigit(word[0]) * 16 + HexDigit(word[1]));
}

std::optional<Date> ParseDate(std::string_view word) {
  auto year = Digits(word, 0, 4), month = Digits(word, 5, 2), day = Digits(word, 8, 2);
  if (word.size() != 10 || word[4] != '-' || word[7] != '-' || !year || !month || !day) {
    return std::nullopt;
  }
  static constexpr unsigned kDaysInMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (*month < 1 || *month > 12 || *day < 1 || *day > kDaysInMonth[*month - 1]) return std::nullopt;
  // The table grants February 29 days; this takes the last one back in common years: 1900-02-29
  // fails, 2000-02-29 passes.
  if (*month == 2 && *day == 29 && !IsLeapYear(*year)) return std::nullopt;
  return Date{static_cast<uint16_t>(*year), static_cast<uint8_t>(*month), static_cast<uint8_t>(*day)};
}

std::optional<Time> ParseTime(std::string_view word) {
  auto hour = Digits(word, 0, 2), minute = Digits(word, 3, 2), second = Digits(word, 6, 2);
  if (word.size() != 8 || word[2] != ':' || word[5] != ':' || !hour || !minute || !second) {
    return std::nullopt;
  }
  if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  return Time{static_cast<uint8_t>(*hour), static_cast<uint8_t>(*minute), static_cast<uint8_t>(*second)};
}

}  // namespace dovoze::vpc
