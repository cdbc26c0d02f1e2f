#include "files/find_bytes.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace dovoze {
namespace {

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
  std::mt19937 random(2601);
  for (int round = 0; round < 20000; ++round) {
    std::string buffer(random() % 40, ' '), pattern(random() % 5, ' ');
    for (char& c : buffer) c = static_cast<char>('a' + random() % 3);
    for (char& c : pattern) c = static_cast<char>('a' + random() % 3);
    const auto hit = std::search(buffer.begin(), buffer.end(), pattern.begin(), pattern.end());
    const uint16_t expected = pattern.empty() || hit == buffer.end()
                                  ? kNoMatch
                                  : static_cast<uint16_t>(hit - buffer.begin());
    ASSERT_EQ(Find(buffer, pattern), expected) << buffer << " / " << pattern;
  }
}

// The buffer ends right at an unreadable page: any read at or past n faults.
class GuardedBuffer {
 public:
  GuardedBuffer() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    void* map = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return;
    base_ = static_cast<uint8_t*>(map);
    mprotect(base_ + page_, page_, PROT_NONE);
  }
  ~GuardedBuffer() {
    if (base_) munmap(base_, 2 * page_);
  }
  bool ok() const { return base_ != nullptr; }
  // Places the bytes so that the last one is the last readable byte.
  const uint8_t* Place(const std::string& bytes) {
    uint8_t* at = base_ + page_ - bytes.size();
    std::memcpy(at, bytes.data(), bytes.size());
    return at;
  }

 private:
  std::size_t page_;
  uint8_t* base_ = nullptr;
};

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
  EXPECT_EQ(FindBytes(data, 7, pattern, 3), 4);
  EXPECT_EQ(FindBytes(data, 6, pattern, 3), kNoMatch);
}

}  // namespace
}  // namespace dovoze
