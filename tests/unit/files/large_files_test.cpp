// Files beyond 2 GiB, up to the 4 GiB - 1 that DOS addresses, on sparse files of the virtual PC:
// searched whole from their end and patched at the place found.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "files/files.h"
#include "installer/configuration_block.h"
#include "platform/sim/sim_pc.h"

namespace dovoze {
namespace {

// The first offset that a signed 32-bit number cannot hold; rows sit just below it, across it and
// above it.
constexpr uint32_t k2GiB = 0x80000000u;
constexpr uint32_t kMostDos = 0xFFFFFFFFu;  // 4 GiB - 1
const std::vector<uint8_t> kMarker(BlockMarker.begin(), BlockMarker.end());

// Each row places markers at the given offsets, and found is the highest of them. Where there are
// two, the one at byte 1 would win in a search from the start.
struct Case {
  const char* what;
  uint32_t size;
  std::vector<uint32_t> markers;
  uint32_t found;
};

TEST(LargeFiles, AreSearchedWholeFromTheEndAndPatchedWhereFound) {
  // A nine-byte marker at 2 GiB - 4 has four bytes below the line and five from it on. The one at
  // 4 GiB - 1 - 4096 - 4 splits the same way at the start of the last 4096 bytes, so a search that
  // looked at each chunk on its own would miss it.
  const Case cases[] = {
      {"2 GiB - 4096, at its end", k2GiB - 4096, {1, k2GiB - 4096 - 17}, k2GiB - 4096 - 17},
      {"2 GiB, at its end", k2GiB, {1, k2GiB - 17}, k2GiB - 17},
      {"2 GiB, in the chunk before the last", k2GiB, {1, k2GiB - 5000}, k2GiB - 5000},
      {"2 GiB + 1 MiB, across 2 GiB", k2GiB + (1u << 20), {1, k2GiB - 4}, k2GiB - 4},
      {"2 GiB + 1 MiB, just above 2 GiB", k2GiB + (1u << 20), {1, k2GiB}, k2GiB},
      {"3 GiB, the block's last byte the file's", 3u << 30, {1, (3u << 30) - 17}, (3u << 30) - 17},
      {"4 GiB - 1, at its end", kMostDos, {1, kMostDos - 17}, kMostDos - 17},
      {"4 GiB - 1, across its last chunk's start", kMostDos, {1, kMostDos - 4096 - 4}, kMostDos - 4096 - 4},
      {"4 GiB - 1, only at byte 1", kMostDos, {1}, 1},
  };
  // Marker plus eight bytes makes the 17 of a whole block, which the write of BlockLength bytes
  // below relies on.
  std::vector<uint8_t> answered = kMarker;
  answered.insert(answered.end(), {0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x05, 0x00});
  for (const Case& c : cases) {
    sim::SimPc pc;
    pc.MakeFile("C:\\VOV.EXE", sim::SimFile::Sparse(c.size));
    for (uint32_t at : c.markers) pc.PutBytes("C:\\VOV.EXE", at, kMarker);
    // A copy taken before the patch, with the change applied to it, serves for comparing the whole
    // file.
    sim::SimFile expected = *pc.File("C:\\VOV.EXE");
    expected.Write(c.found, answered);

    Files files(pc);
    PatchFile file;
    const uint32_t position = files.patch.OpenAndFind("C:\\VOV.EXE", file, kMarker.data(), BlockMarkerLength);
    ASSERT_EQ(files.patch.FileError, 0) << c.what;
    EXPECT_EQ(position, c.found) << c.what;
    std::vector<uint8_t> block(BlockLength, 0xEE);
    files.patch.ReadBlockAt(file, position, block.data(), BlockLength);
    EXPECT_EQ(files.patch.FileError, 0) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + BlockMarkerLength), kMarker) << c.what;
    files.patch.WriteBlockAt(file, position, answered.data(), BlockLength);
    EXPECT_EQ(files.patch.FileError, 0) << c.what;
    files.patch.ClosePatchFile(file);

    const sim::SimFile& now = *pc.File("C:\\VOV.EXE");
    // Closing gives the file a new date, so the stamp is left out of the comparison.
    expected.stamp = now.stamp;
    EXPECT_TRUE(now == expected) << c.what << ": the 17 bytes at " << c.found << " and nothing else changed";
    EXPECT_EQ(now.Size(), c.size) << c.what;
  }
}

}  // namespace
}  // namespace dovoze
