/*
 * Tests the text helpers of the field editor: reading a number, writing a decimal, padding and
 * trimming. Number reading runs from a table of texts, each paired with the expected value or with
 * nullopt when the text must be refused, and the table's texts also supply the test names. The
 * other helpers are checked by direct calls.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "editor/field_text.h"

namespace dovoze {
namespace {

struct ParseCase {
  const char* text;
  std::optional<int32_t> number;
};

// The text spelled out, so that every case has a name of its own: "-$10" is Minus_Dollar_10.
std::string NameOf(const ParseCase& c) {
  struct Spelling {
    char c;
    const char* word;
  };
  // GoogleTest allows only letters, digits and underscores in a case name, so a sign needs a word
  // here. A character without an entry is copied as it is.
  constexpr Spelling kSpellings[] = {{'+', "Plus"}, {'-', "Minus"}, {'$', "Dollar"}, {' ', "Space"}};
  std::string name;
  for (const char* p = c.text; *p != '\0'; ++p) {
    std::string part(1, *p);
    for (const Spelling& s : kSpellings) {
      if (s.c == *p) part = std::string("_") + s.word + "_";
    }
    name += part;
  }
  // An empty case name is refused too.
  name = name.empty() ? "Empty" : name;
  // No leading, trailing or doubled underscores.
  std::string tidy;
  for (char ch : name) {
    // "+-1" arrives as _Plus__Minus_1: the first underscore and the second of the pair are
    // dropped, giving Plus_Minus_1.
    if (ch == '_' && (tidy.empty() || tidy.back() == '_')) continue;
    tidy += ch;
  }
  if (!tidy.empty() && tidy.back() == '_') tidy.pop_back();
  return tidy;
}

class ParseNumberTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseNumberTest, ReadsTheNumberOrRejectsTheText) {
  EXPECT_EQ(ParseNumber(GetParam().text), GetParam().number) << '"' << GetParam().text << '"';
}

// Decimal digits must fit 2147483647 before the sign is applied, so -2147483648 is refused. Hex
// digits fill a 32-bit pattern instead: $FFFFFFFF is -1, and its negative is 1.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseNumberTest,
    ::testing::Values(
        ParseCase{"0", 0}, ParseCase{"255", 255}, ParseCase{"007", 7}, ParseCase{"+7", 7},
        ParseCase{"-0", 0}, ParseCase{"-1", -1}, ParseCase{"-255", -255},
        ParseCase{"$FF", 255}, ParseCase{"$ff", 255}, ParseCase{"$aB", 0xAB},
        ParseCase{"+$10", 16}, ParseCase{"-$10", -16}, ParseCase{"$0", 0},
        ParseCase{"$000000000000FF", 255},  // leading zeros shift nothing out
        ParseCase{"2147483647", 2147483647}, ParseCase{"-2147483647", -2147483647},
        ParseCase{"$7FFFFFFF", 2147483647}, ParseCase{"$FFFFFFFF", -1},
        ParseCase{"$80000000", INT32_MIN}, ParseCase{"-$80000000", INT32_MIN},
        ParseCase{"-$FFFFFFFF", 1},
        // Rejected.
        ParseCase{"", std::nullopt}, ParseCase{"+", std::nullopt}, ParseCase{"-", std::nullopt},
        ParseCase{"$", std::nullopt}, ParseCase{"-$", std::nullopt},
        ParseCase{"1 2", std::nullopt}, ParseCase{"12a", std::nullopt},
        ParseCase{" 1", std::nullopt}, ParseCase{"1 ", std::nullopt},
        ParseCase{"$FG", std::nullopt}, ParseCase{"$-1", std::nullopt},
        ParseCase{"+-1", std::nullopt}, ParseCase{"--1", std::nullopt},
        ParseCase{"1$", std::nullopt}, ParseCase{"0x10", std::nullopt},
        ParseCase{"2147483648", std::nullopt}, ParseCase{"-2147483648", std::nullopt},
        ParseCase{"99999999999", std::nullopt}, ParseCase{"$100000000", std::nullopt},
        ParseCase{"$FFFFFFFF0", std::nullopt}),
    [](const auto& info) { return NameOf(info.param); });

TEST(DecimalText, SignAndDigitsOnly) {
  EXPECT_EQ(DecimalText(0).str(), "0");
  EXPECT_EQ(DecimalText(255).str(), "255");
  EXPECT_EQ(DecimalText(-1).str(), "-1");
  // ParseNumber refuses this text, so the lowest number can be written but not read back in
  // decimal.
  EXPECT_EQ(DecimalText(INT32_MIN).str(), "-2147483648");
}

TEST(PadRight, FillsUpToTheLengthAndNeverCuts) {
  EXPECT_EQ(PadRight("12", 5, ' ').str(), "12   ");
  EXPECT_EQ(PadRight("12345", 3, ' ').str(), "12345");
  EXPECT_EQ(PadRight("", 2, '.').str(), "..");
  EXPECT_EQ(PadRight("ab", 2, ' ').str(), "ab");
  // A length of 300 is capped at 255.
  EXPECT_EQ(PadRight("x", 300, ' ').size(), 255u);
}

TEST(TrimSpaces, BothEndsAndOnlyTheSpaceCharacter) {
  EXPECT_EQ(TrimSpaces("  ab c  ").str(), "ab c");
  EXPECT_EQ(TrimSpaces("    ").str(), "");
  EXPECT_EQ(TrimSpaces("").str(), "");
  // A tab ends the trimming, so the space behind it stays.
  EXPECT_EQ(TrimSpaces("\t x\t").str(), "\t x\t");
  EXPECT_EQ(TrimSpaces("x").str(), "x");
}

}  // namespace
}  // namespace dovoze
