/*
 * Checks the byte search with hand-picked cases, with random comparison against std::search, and
 * on memory that faults when read past its end. Strings are passed to FindBytes with explicit
 * lengths, so zero bytes are ordinary data; the answer is the offset of the first match, or
 * kNoMatch.
 */
#include "files/find_bytes.h"
#include "unit/files/guarded_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace dovoze {
namespace {

// Lengths are narrowed to 16 bits, so a buffer given here must stay below 65536 bytes.
uint16_t Find(const std::string& buffer, const std::string& pattern) {
  return FindBytes(reinterpret_cast<const uint8_t*>(buffer.data()),
                   static_cast<uint16_t>(buffer.size()),
                   reinterpret_cast<const uint8_t*>(pattern.data()),
                   static_cast<uint16_t>(pattern.size()));
}

struct Case {
  std::string buffer, pattern;
  uint16_t expected;
};

TEST(FindBytes, Table) {
  // The rows with zero bytes give their length explicitly, because a literal would otherwise end
  // at its first zero. In the last row the zero at 0 is followed by x, so the pair of zeros is
  // found at 2.
  const std::vector<Case> cases = {
      {"abc", "", kNoMatch},                      // empty pattern
      {"", "", kNoMatch},
      {"ab", "abc", kNoMatch},                    // buffer shorter than the pattern
      {"", "a", kNoMatch},
      {"abc", "abc", 0},                          // the whole buffer
      {"abcdef", "abc", 0},                       // at the very start
      {"xxabc", "abc", 2},                        // at the very end
      {"aaaab", "aab", 2},                        // first byte everywhere, rest only late
      {"abababac", "abac", 4},
      {"ab ab ab", "ab", 0},                      // the first of several
      {"xyzxyz", "zx", 2},
      {"abcab", "abd", kNoMatch},
      {"abcabx", "x", 5},
      {std::string("a\0\0b\0\0", 6), std::string("\0\0", 2), 1},
      {std::string("\0x\0\0", 4), std::string("\0\0", 2), 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Find(c.buffer, c.pattern), c.expected) << '"' << c.buffer << "\" / \"" << c.pattern << '"';
  }
}

// Against the standard search, on a small alphabet so that partial matches abound.
TEST(FindBytes, AgreesWithStandardSearch) {
  // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
  std::mt19937 random(2601);
  for (int round = 0; round < 20000; ++round) {
    std::string buffer(random() % 40, ' '), pattern(random() % 5, ' ');
    for (char& c : buffer) c = static_cast<char>('a' + random() % 3);
    for (char& c : pattern) c = static_cast<char>('a' + random() % 3);
    const auto hit = std::search(buffer.begin(), buffer.end(), pattern.begin(), pattern.end());
    // An empty pattern needs its own branch: std::search matches it at the start, which would be
    // 0, while FindBytes answers kNoMatch.
    const uint16_t expected = pattern.empty() || hit == buffer.end()
                                  ? kNoMatch
                                  : static_cast<uint16_t>(hit - buffer.begin());
    ASSERT_EQ(Find(buffer, pattern), expected) << buffer << " / " << pattern;
  }
}

TEST(FindBytes, ReadsNothingPastTheBuffer) {
  GuardedBuffer guarded;
  ASSERT_TRUE(guarded.ok());
  const std::vector<Case> cases = {
      {"xxxxxxxxVU", "VUZ801IZ", kNoMatch},  // a match would have to run past the end
      {"xxxxxxxxxV", "VUZ", kNoMatch},       // first byte as the very last byte
      {"VVVVVVVVVV", "VU", kNoMatch},
      {"xxxxxVUZ", "VUZ", 5},
      {"a", "a", 0},
  };
  for (const Case& c : cases) {
    const uint8_t* buffer = guarded.Place(c.buffer);
    // Called directly with the guarded pointer, since Find would search the string's own memory,
    // where an overread need not fault.
    EXPECT_EQ(FindBytes(buffer, static_cast<uint16_t>(c.buffer.size()),
                        reinterpret_cast<const uint8_t*>(c.pattern.data()),
                        static_cast<uint16_t>(c.pattern.size())),
              c.expected)
        << c.buffer;
  }
}

TEST(FindBytes, LengthLimitsTheSearchNotTheMemory) {
  const std::string bytes = "xxxxabc";
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto* pattern = reinterpret_cast<const uint8_t*>("abc");
  // A match at 4 needs bytes 4 to 6, so length 7 finds it and length 6 does not, although the byte
  // is there in memory.
  EXPECT_EQ(FindBytes(data, 7, pattern, 3), 4);
  EXPECT_EQ(FindBytes(data, 6, pattern, 3), kNoMatch);
}

}  // namespace
}  // namespace dovoze
