/*
 * Feeds single lines and words to the scenario language's lowest layer. SplitWords cuts a line
 * into words, undoes escapes and turns UTF-8 into code page 437, while the Parse functions each
 * take one finished word and give a value or nothing. The tests are tables of input and result,
 * chosen around the limits of what is accepted.
 */
#include <gtest/gtest.h>

#include "lexer.h"

namespace dovoze::vpc {
namespace {

// A line and the words expected from it. Whether a word was quoted is part of the result, because
// the parser uses it: a quoted "keys" is no directive.
struct SplitCase {
  std::string line;
  std::vector<std::pair<std::string, bool>> words;  // text, quoted
};

TEST(SplitWords, Words) {
  // The raw strings hold the line just as a scenario file would. The last \x00 case gives its
  // length, 3, since a plain literal would end at the zero byte. A # opens a comment only as the
  // first thing on a line, so after "row 1" it is a word, and a carriage return at the end is
  // dropped. The shade E2 96 91 becomes 0xB0 and the accented letter C3 A9 becomes 0x82.
  const SplitCase cases[] = {
      {"keys \"a b\"  Enter\t\"\"", {{"keys", false}, {"a b", true}, {"Enter", false}, {"", true}}},
      {"expect stdout \"ok\\x0D\\x0A\"", {{"expect", false}, {"stdout", false}, {"ok\r\n", true}}},
      {R"("\"q\" \\")", {{"\"q\" \\", true}}},
      // A backslash that starts no escape is itself, so DOS paths need none.
      {R"(env "PATH=A:\;C:\UTIL")", {{"env", false}, {R"(PATH=A:\;C:\UTIL)", true}}},
      {R"(file C:\UTIL\VOV.EXE 10)", {{"file", false}, {R"(C:\UTIL\VOV.EXE)", false}, {"10", false}}},
      {"\"\xE2\x96\x91\xC3\xA9\" \xE2\x96\x93", {{"\xB0\x82", true}, {"\xB2", false}}},
      // \xHH is the byte itself, not a piece of UTF-8.
      {R"("\xC3\xA9\x00")", {{std::string("\xC3\xA9\0", 3), true}}},
      {"  # a comment", {}},
      {"", {}},
      {"expect row 1 #", {{"expect", false}, {"row", false}, {"1", false}, {"#", false}}},
      {"mouse\r", {{"mouse", false}}},
  };
  for (const SplitCase& c : cases) {
    std::vector<Word> words;
    std::string error;
    ASSERT_TRUE(SplitWords(c.line, words, error)) << c.line << ": " << error;
    // Copied into pairs, which compare with == and print in a failure message.
    std::vector<std::pair<std::string, bool>> got;
    for (const Word& w : words) got.emplace_back(w.text, w.quoted);
    EXPECT_EQ(got, c.words) << c.line;
  }
}

TEST(SplitWords, Errors) {
  // In the second case \" is an escaped quote, so the word is still open at the end of the line.
  // The code page cases cover a character it lacks, in quotes and without, and a UTF-8 sequence
  // cut off after C3; the message repeats the original bytes.
  const std::pair<std::string, std::string> cases[] = {
      {"keys \"abc", "a quote is not closed"},
      {"keys \"abc\\\"", "a quote is not closed"},
      {"keys \"a\"b", "a blank must follow the closing quote"},
      {"keys a\"b\"", "a quote inside a word: a\"b\""},
      {"keys \"\\x4\"", "\\x needs two hexadecimal digits"},
      {"keys \"\\xG0\"", "\\x needs two hexadecimal digits"},
      {"keys \"\xC4\x81\"", "text that code page 437 cannot hold: \"\xC4\x81\""},
      {"expect row 1 x\xE2\x82\xAC", "text that code page 437 cannot hold: \"x\xE2\x82\xAC\""},
      {"keys \"\xC3\"", "text that code page 437 cannot hold: \"\xC3\""},
  };
  for (const auto& [line, message] : cases) {
    std::vector<Word> words;
    std::string error;
    EXPECT_FALSE(SplitWords(line, words, error)) << line;
    EXPECT_EQ(error, message) << line;
  }
}

TEST(ParseNumber, DecimalAndHexadecimal) {
  // The whole word must be a number that fits 32 bits: 4294967295 is the last one taken and
  // 4294967296 gives nothing instead of wrapping to 0. Hexadecimal needs a small x and at least
  // one digit, and signs are refused.
  const std::pair<std::string, std::optional<uint32_t>> cases[] = {
      {"0", 0},         {"255", 255},        {"0x1E", 30},        {"0xff", 255},
      {"4294967295", UINT32_MAX},            {"0xFFFFFFFF", UINT32_MAX},
      {"4294967296", std::nullopt},          {"0x100000000", std::nullopt},
      {"0x", std::nullopt}, {"", std::nullopt}, {"12a", std::nullopt}, {"-1", std::nullopt},
      {"0X10", std::nullopt}, {"+7", std::nullopt}, {"1e3", std::nullopt},
  };
  for (const auto& [word, value] : cases) EXPECT_EQ(ParseNumber(word), value) << word;
}

TEST(ParseHexByte, TwoDigits) {
  // Exactly two digits with no prefix, in either case, so that a list such as 5A 01 00 reads
  // without ambiguity.
  EXPECT_EQ(ParseHexByte("08"), 0x08);
  EXPECT_EQ(ParseHexByte("fF"), 0xFF);
  EXPECT_EQ(ParseHexByte("8"), std::nullopt);
  EXPECT_EQ(ParseHexByte("0x8"), std::nullopt);
  EXPECT_EQ(ParseHexByte("G0"), std::nullopt);
}

TEST(ParseDateAndTime, CalendarAndClock) {
  // 2000 has a February 29 since it divides by 400, 1900 has none. The fields have fixed widths,
  // so a one-digit month or an extra digit at the end is refused.
  const std::pair<std::string, bool> dates[] = {
      {"2026-12-21", true},  {"2024-02-29", true},  {"2000-02-29", true},  {"1900-02-29", false},
      {"2026-02-29", false}, {"2026-04-31", false}, {"2026-13-01", false}, {"2026-00-10", false},
      {"2026-1-01", false},  {"2026/12/21", false}, {"2026-12-211", false},
  };
  for (const auto& [word, good] : dates) EXPECT_EQ(ParseDate(word).has_value(), good) << word;
  auto date = ParseDate("1994-03-01");
  // Checked first, as reading an empty optional below would be undefined.
  ASSERT_TRUE(date);
  EXPECT_EQ(date->year, 1994);
  EXPECT_EQ(date->month, 3);
  EXPECT_EQ(date->day, 1);

  const std::pair<std::string, bool> times[] = {
      {"14:32:10", true}, {"00:00:00", true},  {"23:59:58", true},
      {"24:00:00", false}, {"12:60:00", false}, {"12:00:60", false}, {"1:00:00", false},
  };
  for (const auto& [word, good] : times) EXPECT_EQ(ParseTime(word).has_value(), good) << word;
  auto time = ParseTime("14:32:10");
  ASSERT_TRUE(time);
  EXPECT_EQ(time->hour, 14);
  EXPECT_EQ(time->minute, 32);
  EXPECT_EQ(time->second, 10);
}

}  // namespace
}  // namespace dovoze::vpc
