/*
 * Checks the backward search of OpenAndFind against a simple model of the same chunk order, on
 * files held by a simulated machine. The model is first proved on hand-written cases and then
 * gives the expected positions for random files, whose matches can arise by chance. Both Search
 * helpers return the position with the error, since position 0 means a match at byte 0 as well as
 * no match.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "files/files.h"
#include "installer/configuration_block.h"
#include "platform/sim/sim_pc.h"

namespace dovoze {
namespace {

using sim::SimFile;
using sim::SimPc;

constexpr int64_t kChunk = 4096;
const std::vector<uint8_t> kMarker(BlockMarker.begin(), BlockMarker.end());

// Plainly: chunks from the end, the first the last 4096 bytes, each one before it ending L bytes
// into the one after; the lowest match inside the first chunk, from the end, that has one.
int32_t Reference(const std::vector<uint8_t>& file, const std::vector<uint8_t>& pattern) {
  // Signed sizes let a file shorter than a chunk give a negative start, which is then clamped to
  // 0.
  const int64_t size = static_cast<int64_t>(file.size());
  const int64_t l = static_cast<int64_t>(pattern.size());
  if (l == 0) return 0;
  // Scanning upwards makes the first hit the lowest; a range shorter than the pattern gives -1
  // without a comparison.
  auto lowest_in = [&](int64_t from, int64_t to) -> int64_t {  // matches wholly in [from, to)
    for (int64_t i = from; i + l <= to; ++i) {
      if (std::equal(pattern.begin(), pattern.end(), file.begin() + i)) return i;
    }
    return -1;
  };
  int64_t start = std::max<int64_t>(size - kChunk, 0);
  int64_t end = size;
  for (;;) {
    if (const int64_t hit = lowest_in(start, end); hit >= 0) return static_cast<int32_t>(hit);
    if (start == 0) return 0;
    // A chunk tries starts up to 4096 - L past its own, and the step back is just as long, so no
    // start is skipped. With L = 9 and 10000 bytes, the first chunk begins at 5904 and the next
    // covers 1817 to 5913, which holds a marker at 5900 whole. L must stay below 4096, or the
    // start would stop moving back.
    end = start + l;
    start = std::max<int64_t>(start - (kChunk - l), 0);
  }
}

struct Searched {
  int32_t position;
  uint16_t error;
};

// Takes the caller's machine, so that a test can set up faults before the search; the pattern's
// length must fit in 16 bits.
Searched Search(SimPc& pc, const std::vector<uint8_t>& pattern) {
  Files files(pc);
  PatchFile file;
  const int32_t position = files.patch.OpenAndFind("C:\\VOV.EXE", file, pattern.data(),
                                             static_cast<uint16_t>(pattern.size()));
  return {position, files.patch.FileError};
}

// A fresh machine for each file keeps faults and blocks from carrying over. The blocks are counted
// once the inner Search has returned and its Files object is gone.
Searched Search(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& pattern) {
  SimPc pc;
  pc.MakeFile("C:\\VOV.EXE", SimFile{bytes, {}, false, false});
  Searched searched = Search(pc, pattern);
  EXPECT_EQ(pc.OutstandingBlocks(), 0u) << "the search buffer is released";
  return searched;
}

// Each position must leave room for the whole marker before the end, as the copy checks no bounds.
std::vector<uint8_t> WithMarkers(std::size_t size, const std::vector<int64_t>& at) {
  std::vector<uint8_t> bytes(size, 'x');
  for (int64_t p : at) std::copy(kMarker.begin(), kMarker.end(), bytes.begin() + p);
  return bytes;
}

TEST(SearchFromEnd, NamedCases) {
  struct Case {
    const char* what;
    std::size_t size;
    std::vector<int64_t> markers;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"empty file", 0, {}, 0},
      {"shorter than the marker", 8, {}, 0},
      {"the whole file", 9, {0}, 0},
      {"marker at byte 0 and nowhere else", 50000, {0}, 0},
      {"the last bytes of the file", 20000, {20000 - 9}, 20000 - 9},
      {"file of 4100, marker at 2", 4100, {2}, 2},
      {"across the boundary of the last chunk", 10000, {10000 - 4096 - 4}, 10000 - 4096 - 4},
      {"just before the last chunk", 10000, {10000 - 4096 - 9}, 10000 - 4096 - 9},
      {"twice in the last chunk: the lower", 30000, {26000, 29000}, 26000},
      {"near the start and near the end: near the end", 30000, {100, 29000}, 29000},
      {"twice in one earlier chunk", 30000, {100, 200}, 100},
      {"one in the overlap and one below it", 4096 + 4087 + 100, {4, 4091}, 4091},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = WithMarkers(c.size, c.markers);
    // The model must meet the hand-written answer before it is used to judge others. In the last
    // case the second chunk covers 100 to 4196, so it finds 4091 and leaves the marker at 4
    // outside.
    ASSERT_EQ(Reference(bytes, kMarker), c.expected) << c.what << ": the reference itself";
    const Searched searched = Search(bytes, kMarker);
    EXPECT_EQ(searched.position, c.expected) << c.what;
    EXPECT_EQ(searched.error, 0) << c.what;
  }
}

// Files of every size near the chunk boundaries and beyond, the marker placed at random, often
// more than once and overlapping, in a filler made of the marker's own bytes.
TEST(SearchFromEnd, AgreesWithTheReference) {
  std::mt19937 random(801);
  std::vector<std::size_t> sizes;
  for (std::size_t s = 0; s <= 9000; s += 97) sizes.push_back(s);
  // With a 9-byte marker the step is 4087. At 8183 bytes the second chunk begins exactly at 0; one
  // byte more calls for a third.
  for (std::size_t edge : {4087, 4096, 4105, 8174, 8183, 8192, 8201}) {
    for (std::size_t s = edge - 12; s <= edge + 12; ++s) sizes.push_back(s);
  }
  for (std::size_t size : sizes) {
    for (int round = 0; round < 4; ++round) {
      std::vector<uint8_t> bytes(size);
      for (uint8_t& b : bytes) b = kMarker[random() % kMarker.size()];
      const int count = static_cast<int>(random() % 4);
      // The size check also keeps the unsigned subtraction below from wrapping. A later copy may
      // spoil an earlier one, so the expected position comes from the model and not from the
      // places chosen here.
      for (int k = 0; k < count && size >= kMarker.size(); ++k) {
        const std::size_t at = random() % (size - kMarker.size() + 1);
        std::copy(kMarker.begin(), kMarker.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
      }
      const Searched searched = Search(bytes, kMarker);
      ASSERT_EQ(searched.position, Reference(bytes, kMarker)) << "size " << size << " round " << round;
      ASSERT_EQ(searched.error, 0);
    }
  }
}

// Other pattern lengths move the overlap; short patterns and long ones alike.
TEST(SearchFromEnd, AgreesForOtherPatternLengths) {
  std::mt19937 random(17);
  // From 2049 on, the overlap is more than half a chunk; at 4095 each step back is a single byte.
  for (std::size_t length : {1u, 2u, 100u, 2047u, 2048u, 2049u, 4000u, 4095u}) {
    for (int round = 0; round < 30; ++round) {
      const std::size_t size = random() % 14000;
      std::vector<uint8_t> pattern(length);
      for (uint8_t& b : pattern) b = static_cast<uint8_t>('a' + random() % 2);
      std::vector<uint8_t> bytes(size);
      // The filler's third letter never occurs in a pattern, yet patterns of one or two bytes
      // still match often by chance.
      for (uint8_t& b : bytes) b = static_cast<uint8_t>('a' + random() % 3);
      for (int k = 0; k < 2 && size >= length; ++k) {
        const std::size_t at = random() % (size - length + 1);
        std::copy(pattern.begin(), pattern.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
      }
      const Searched searched = Search(bytes, pattern);
      ASSERT_EQ(searched.position, Reference(bytes, pattern)) << "length " << length << " size " << size;
      ASSERT_EQ(searched.error, 0);
    }
  }
}

TEST(SearchFromEnd, EmptyPatternIsNeverFound) {
  const std::vector<uint8_t> bytes = WithMarkers(20000, {19000});
  const Searched searched = Search(bytes, {});
  EXPECT_EQ(searched.position, 0);
  EXPECT_EQ(searched.error, 0);
}

// A marker in the last chunk costs one read: a fault on the second read is never reached.
TEST(SearchFromEnd, StopsAtTheFirstChunkWithAMatch) {
  SimPc pc;
  pc.MakeFile("C:\\VOV.EXE", SimFile{WithMarkers(100000, {99000}), {}, false, false});
  // The chunk read first begins at 95904 and holds the marker at 99000, so an error here would
  // show a needless further read.
  pc.FaultRead("C:\\VOV.EXE", 1);
  const Searched searched = Search(pc, kMarker);
  EXPECT_EQ(searched.position, 99000);
  EXPECT_EQ(searched.error, 0);
}

}  // namespace
}  // namespace dovoze
