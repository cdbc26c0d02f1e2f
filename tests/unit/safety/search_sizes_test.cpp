#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "files/files.h"
#include "installer/configuration_block.h"
#include "platform/sim/sim_pc.h"
#include "reference/search_from_end.h"

namespace dovoze {
namespace {

constexpr std::size_t kLargest = 9000;
const std::vector<uint8_t> kMarker(BlockMarker.begin(), BlockMarker.end());

// Counts the reads: one per chunk, and no more.
class CountingPc : public sim::SimPc {
 public:
  platform::DosResult DoRead(uint16_t handle, uint8_t* buffer, uint16_t count) override {
    ++reads;
    return SimPc::DoRead(handle, buffer, count);
  }
  int reads = 0;
};

// The marker's bytes backwards, over and over: its first byte comes often and its prefix
// never, so every candidate is compared and none matches.
std::vector<uint8_t> Filler(std::size_t size) {
  const std::vector<uint8_t> backwards(kMarker.rbegin(), kMarker.rend());
  std::vector<uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = backwards[i % backwards.size()];
  return bytes;
}

// Where a chunk of a file of this size begins, and where the match reaching furthest into the
// overlap with the chunk after it begins, with their neighbours; the ends of the file.
std::vector<std::size_t> EdgePositions(std::size_t size) {
  const int64_t l = static_cast<int64_t>(kMarker.size());
  const int64_t last = static_cast<int64_t>(size) - l;
  std::set<int64_t> edges = {0, 1, last - 1, last};
  for (int64_t start = std::max<int64_t>(static_cast<int64_t>(size) - reference::kChunk, 0); start > 0;) {
    const int64_t before = std::max<int64_t>(start - (reference::kChunk - l), 0);
    for (int64_t d : {-1, 0, 1}) {
      edges.insert(start + d);
      edges.insert(before + d);
    }
    start = before;
  }
  std::vector<std::size_t> positions;
  for (int64_t p : edges) {
    if (p >= 0 && p <= last) positions.push_back(static_cast<std::size_t>(p));
  }
  return positions;
}

// Every size from 0 to 9000 bytes: no marker; the marker alone at each edge; and a second copy
// halfway below or above it, where the chunk nearest the end that holds one decides and, within
// it, the lower. One read per chunk up to that one.
TEST(SearchFromEnd, EverySizeAcrossTheChunkBoundaries) {
  for (std::size_t size = 0; size <= kLargest; ++size) {
    const std::vector<uint8_t> filler = Filler(size);
    std::vector<std::vector<std::size_t>> cases = {{}};
    for (std::size_t p : EdgePositions(size)) {
      cases.push_back({p});
      cases.push_back({p, p / 2});
      cases.push_back({p, p + (size - kMarker.size() - p + 1) / 2});
    }
    CountingPc pc;
    for (const std::vector<std::size_t>& at : cases) {
      std::vector<uint8_t> bytes = filler;
      for (std::size_t p : at) std::copy(kMarker.begin(), kMarker.end(), bytes.begin() + static_cast<std::ptrdiff_t>(p));
      pc.MakeFile("C:\\VOV.EXE", sim::SimFile{bytes, {}, false, false});
      pc.reads = 0;
      Files files(pc);
      PatchFile file;
      const int32_t position = files.patch.OpenAndFind("C:\\VOV.EXE", file, kMarker.data(), BlockMarkerLength);
      const reference::ChunkedResult expected = reference::SearchFromEnd(bytes, kMarker);
      ASSERT_EQ(files.patch.FileError, 0) << "size " << size;
      ASSERT_EQ(position, expected.position) << "size " << size << ", marker at " << ::testing::PrintToString(at);
      ASSERT_EQ(pc.reads, expected.chunks) << "size " << size << ", marker at " << ::testing::PrintToString(at);
      ASSERT_EQ(pc.OutstandingBlocks(), 0u);
      files.patch.ClosePatchFile(file);
    }
  }
}

// The reference itself on the named cases, so that agreeing with it means something.
TEST(SearchFromEnd, ReferenceOnNamedCases) {
  struct Case {
    std::size_t size;
    std::vector<std::size_t> at;
    int64_t position;
    int chunks;
  };
  const Case cases[] = {
      {0, {}, 0, 1},
      {4096, {0}, 0, 1},
      {4100, {2}, 2, 2},                         // the second chunk: 4 bytes and the overlap
      {4100, {4}, 4, 1},                         // the first chunk begins at 4
      {10000, {10000 - 4096 - 4}, 10000 - 4096 - 4, 2},  // across the last boundary
      {9000, {100, 8000}, 8000, 1},              // the one near the end
      {9000, {100, 200}, 100, 3},                // the lower in one chunk
      {9000, {}, 0, 3},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Filler(c.size);
    for (std::size_t p : c.at) std::copy(kMarker.begin(), kMarker.end(), bytes.begin() + static_cast<std::ptrdiff_t>(p));
    const reference::ChunkedResult result = reference::SearchFromEnd(bytes, kMarker);
    EXPECT_EQ(result.position, c.position) << "size " << c.size;
    EXPECT_EQ(result.chunks, c.chunks) << "size " << c.size;
  }
}

}  // namespace
}  // namespace dovoze
