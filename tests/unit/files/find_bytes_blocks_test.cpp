// FindBytes over buffers long enough for its block-wise scan, where a match may begin in any
// lane of a block, in the scalar tail after the blocks, or across the boundary between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "files/find_bytes.h"
#include "unit/files/guarded_buffer.h"

namespace dovoze {
namespace {

uint16_t Expected(const std::string& buffer, const std::string& pattern) {
  const auto hit = std::search(buffer.begin(), buffer.end(), pattern.begin(), pattern.end());
  return pattern.empty() || hit == buffer.end() ? kNoMatch : static_cast<uint16_t>(hit - buffer.begin());
}

uint16_t Find(const uint8_t* buffer, std::size_t n, const std::string& pattern) {
  return FindBytes(buffer, static_cast<uint16_t>(n), reinterpret_cast<const uint8_t*>(pattern.data()),
                   static_cast<uint16_t>(pattern.size()));
}

// Two letters, so that first and last bytes match often and the rest decides.
TEST(FindBytesBlocks, AgreesWithStandardSearch) {
  std::mt19937 random(4096);
  for (int round = 0; round < 20000; ++round) {
    std::string buffer(random() % 160, 'a'), pattern(1 + random() % 12, 'a');
    for (char& c : buffer) c = random() % 4 == 0 ? 'b' : 'a';
    for (char& c : pattern) c = random() % 2 == 0 ? 'b' : 'a';
    if (random() % 2 == 0 && buffer.size() >= pattern.size()) {
      buffer.replace(random() % (buffer.size() - pattern.size() + 1), pattern.size(), pattern);
    }
    ASSERT_EQ(Find(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size(), pattern),
              Expected(buffer, pattern))
        << buffer << " / " << pattern;
  }
}

// Every length up to a few blocks, the last byte of the buffer right before an unreadable
// page: no load of the scan may reach it, and a match ending at the last byte is found.
TEST(FindBytesBlocks, ReadsNothingPastTheBufferAtAnyLength) {
  GuardedBuffer guarded;
  ASSERT_TRUE(guarded.ok());
  for (const std::string& pattern : {std::string("Z"), std::string("ZZ"), std::string("VUZ801IZ"),
                                    std::string("\x08VUZ801IZ")}) {
    for (std::size_t n = pattern.size(); n <= 100; ++n) {
      // The pattern's last byte everywhere, its full form only at the very end.
      std::string bytes(n, pattern.back());
      bytes.replace(n - pattern.size(), pattern.size(), pattern);
      const uint8_t* at = guarded.Place(bytes);
      ASSERT_EQ(Find(at, n, pattern), Expected(bytes, pattern)) << n << " / " << pattern;
      ASSERT_EQ(Find(at, n - 1, pattern), Expected(bytes.substr(0, n - 1), pattern))
          << n << " / " << pattern;
    }
  }
}

}  // namespace
}  // namespace dovoze
