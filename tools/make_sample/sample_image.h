#pragma once
// The bytes of a sample VOV.EXE: a DOS executable header, filler, and configuration blocks.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dovoze::sample {

// The eight bytes after the marker, offsets 9 to 16 of the block.
using BlockValues = std::array<uint8_t, 8>;

// Touch current, accept too high dates, five error-cycles.
inline constexpr BlockValues kDefaultValues = {1, 0, 0, 0, 1, 0, 5, 0};
inline constexpr uint32_t kDefaultSize = 12288;
inline constexpr uint32_t kLargestSize = 16u * 1024 * 1024;

struct SampleLayout {
  uint32_t size = kDefaultSize;
  // Where the marker's first byte goes; empty: DefaultBlockOffset(size).
  std::optional<uint32_t> block_offset;
  bool with_block = true;
  BlockValues values = kDefaultValues;
  // Further copies of the whole block (same values), written before the main one.
  std::vector<uint32_t> extra_offsets;
};

// Near the end, where an executable keeps its initialised data.
uint32_t DefaultBlockOffset(uint32_t size);

// The file's bytes; empty with error set when a marker would not fit whole.
std::vector<uint8_t> BuildSample(const SampleLayout& layout, std::string& error);

}  // namespace dovoze::sample
