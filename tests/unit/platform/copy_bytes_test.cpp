// The read-ahead's copies, forwards and backwards: every length, at any alignment of either side,
// moves exactly its bytes and writes nothing beside them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/copy_bytes.h"

namespace dovoze::platform {
namespace {

class CopyBytesTest : public testing::TestWithParam<void (*)(uint8_t*, const uint8_t*, std::size_t)> {};

TEST_P(CopyBytesTest, MovesExactlyTheBytesAskedFor) {
  constexpr std::size_t kRoom = 4096 + 256;
  std::vector<uint8_t> source(kRoom);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 131 + 7);
  // Around the vector moves' widths, their unrolled step, and the search's own reads.
  const std::size_t lengths[] = {0, 1, 2, 15, 31, 32, 33, 63, 64, 95, 127, 128, 129, 160, 255, 256, 1000, 4087, 4096};
  for (std::size_t length : lengths) {
    for (std::size_t from : {0, 1, 8, 31, 33}) {
      for (std::size_t to : {0, 3, 16, 32}) {
        std::vector<uint8_t> target(kRoom, 0xEE);
        GetParam()(target.data() + 64 + to, source.data() + from, length);
        for (std::size_t i = 0; i < target.size(); ++i) {
          const bool inside = i >= 64 + to && i < 64 + to + length;
          const uint8_t expected = inside ? source[from + i - 64 - to] : 0xEE;
          ASSERT_EQ(target[i], expected) << "length " << length << " from +" << from << " to +" << to << ", byte " << i;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothDirections, CopyBytesTest, testing::Values(CopyBytes, CopyBytesDescending));

}  // namespace
}  // namespace dovoze::platform
