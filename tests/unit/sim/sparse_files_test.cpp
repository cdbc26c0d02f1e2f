// Sparse files of the virtual PC: the same bytes as a plain file under every write and cut, and
// through DOS the whole 32-bit range, without the memory.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "sim_test_support.h"

namespace dovoze::sim {
namespace {

using platform::kAccessReadWrite;
using platform::kSeekFromCurrent;
using platform::kSeekFromEnd;
using platform::kSeekFromStart;

// Random writes and cuts on a sparse file and on a plain one: both read the same everywhere and
// compare equal, in either order, whatever pieces the sparse one keeps.
TEST(SparseFiles, ReadAsAPlainFileUnderWritesAndCuts) {
  std::mt19937 random(18);
  for (int round = 0; round < 200; ++round) {
    const uint32_t size = random() % 300;
    SimFile sparse = SimFile::Sparse(size);
    SimFile plain;
    plain.bytes.assign(size, 0);
    for (int step = 0; step < 12; ++step) {
      if (random() % 5 == 0) {
        const uint32_t cut = random() % 320;
        sparse.Resize(cut);
        plain.Resize(cut);
      } else {
        std::vector<uint8_t> data(random() % 40);
        for (uint8_t& b : data) b = static_cast<uint8_t>(random() % 3);  // zeros too
        const uint32_t at = random() % 320;
        sparse.Write(at, data);
        plain.Write(at, data);
      }
      ASSERT_EQ(sparse.Size(), plain.Size()) << "round " << round << " step " << step;
      for (uint32_t at = 0; at <= plain.Size() + 2; at += 7) {
        ASSERT_EQ(sparse.Read(at, 13), plain.Read(at, 13)) << "round " << round << " at " << at;
      }
      ASSERT_TRUE(sparse == plain && plain == sparse) << "round " << round << " step " << step;
      for (auto piece = sparse.pieces.begin(); piece != sparse.pieces.end() && std::next(piece) != sparse.pieces.end();
           ++piece) {
        ASSERT_LT(piece->first + piece->second.size(), std::next(piece)->first) << "pieces that touch";
      }
    }
    SimFile changed = plain;
    if (changed.Size() > 0) {
      changed.Write(random() % changed.Size(), std::vector<uint8_t>{7});
      EXPECT_FALSE(sparse == changed) << "round " << round;
    }
  }
}

TEST(SparseFiles, DosAddressesThemUpTo4GiBLessOne) {
  SimPc pc;
  pc.MakeFile("C:\\BIG.EXE", SimFile::Sparse(3u << 30));
  pc.PutBytes("C:\\BIG.EXE", (3u << 30) - 2, {0xAB, 0xCD});
  const uint16_t handle = static_cast<uint16_t>(pc.Open("C:\\BIG.EXE", kAccessReadWrite).value);
  EXPECT_EQ(pc.Seek(handle, 0, kSeekFromEnd).value, 3u << 30);
  // From the start the 32 bits are a position, unsigned: -2 is 4 GiB - 2.
  EXPECT_EQ(pc.Seek(handle, static_cast<int32_t>((3u << 30) - 2), kSeekFromStart).value, (3u << 30) - 2);
  uint8_t got[4] = {};
  EXPECT_EQ(pc.Read(handle, got, 4).value, 2u);
  EXPECT_EQ(got[0], 0xAB);
  EXPECT_EQ(got[1], 0xCD);
  EXPECT_EQ(pc.Seek(handle, -2, kSeekFromStart).value, 0xFFFFFFFEu);
  const uint8_t three[3] = {1, 2, 3};
  EXPECT_EQ(pc.Write(handle, three, 3).value, 1u) << "a file ends at 4 GiB - 1";
  EXPECT_EQ(pc.File("C:\\BIG.EXE")->Size(), 0xFFFFFFFFu);
  EXPECT_EQ(pc.Seek(handle, 1, kSeekFromCurrent).error, 25) << "no position beyond 4 GiB - 1";
  EXPECT_EQ(pc.Seek(handle, -1, kSeekFromEnd).value, 0xFFFFFFFEu) << "from the end a distance, signed";
  EXPECT_EQ(pc.Read(handle, got, 4).value, 1u);
  EXPECT_EQ(got[0], 1);
}

}  // namespace
}  // namespace dovoze::sim
