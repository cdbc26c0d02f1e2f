#include "sample_image.h"

#include <algorithm>

#include "installer/configuration_block.h"

namespace dovoze::sample {
namespace {

constexpr uint32_t kHeaderLength = 32;  // two paragraphs, no relocations
constexpr uint32_t kPageLength = 512;

void PutWord(std::vector<uint8_t>& image, uint32_t at, uint32_t word) {
  if (at < image.size()) image[at] = static_cast<uint8_t>(word & 0xFF);
  if (at + 1 < image.size()) image[at + 1] = static_cast<uint8_t>((word >> 8) & 0xFF);
}

// An "MZ" header whose page counts agree with the file's size; cut when the file is shorter.
void PutHeader(std::vector<uint8_t>& image) {
  const uint32_t size = static_cast<uint32_t>(image.size());
  const uint32_t pages = (size + kPageLength - 1) / kPageLength;
  std::fill(image.begin(), image.begin() + std::min(size, kHeaderLength), uint8_t{0});
  PutWord(image, 0, 'M' | 'Z' << 8);
  PutWord(image, 2, size % kPageLength);
  PutWord(image, 4, pages);
  PutWord(image, 6, 0);                    // relocations
  PutWord(image, 8, kHeaderLength / 16);   // header paragraphs
  PutWord(image, 10, 0x0100);              // least extra memory, paragraphs
  PutWord(image, 12, 0xFFFF);              // most extra memory
  PutWord(image, 14, (size - std::min(size, kHeaderLength)) / 16);  // SS after the image
  PutWord(image, 16, 0x4000);              // SP
  PutWord(image, 20, 0x0000);              // IP
  PutWord(image, 22, 0x0000);              // CS
  PutWord(image, 24, 0x001C);              // relocation table
}

// Code-like noise from a fixed seed. Byte 8 never appears, so the marker (which starts with
// it) can only be where a block is put.
void PutFiller(std::vector<uint8_t>& image) {
  uint32_t state = 0x2F6E2B1u;
  for (uint8_t& byte : image) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 16);
    if (byte == BlockMarker[0]) byte = 0x90;
  }
}

// The whole block, or as much of it as the file holds.
void PutBlock(std::vector<uint8_t>& image, uint32_t at, const BlockValues& values) {
  std::array<uint8_t, BlockLength> block{};
  std::copy(BlockMarker.begin(), BlockMarker.end(), block.begin());
  std::copy(values.begin(), values.end(), block.begin() + BlockMarker.size());
  const uint32_t room = static_cast<uint32_t>(image.size()) - at;
  std::copy_n(block.begin(), std::min<uint32_t>(room, BlockLength), image.begin() + at);
}

bool MarkerFits(uint32_t size, uint32_t at) {
  return at <= size && size - at >= BlockMarker.size();
}

}  // namespace

uint32_t DefaultBlockOffset(uint32_t size) {
  if (size >= 1024) return size - 600;
  if (size >= kHeaderLength + BlockLength) return kHeaderLength + (size - kHeaderLength - BlockLength) / 2;
  return size >= BlockLength ? size - BlockLength : 0;
}

std::vector<uint8_t> BuildSample(const SampleLayout& layout, std::string& error) {
  if (layout.size > kLargestSize) {
    error = "size larger than " + std::to_string(kLargestSize);
    return {};
  }
  std::vector<uint32_t> offsets = layout.extra_offsets;
  if (layout.with_block) offsets.push_back(layout.block_offset.value_or(DefaultBlockOffset(layout.size)));
  for (uint32_t at : offsets) {
    if (!MarkerFits(layout.size, at)) {
      error = "a marker at " + std::to_string(at) + " does not fit in " + std::to_string(layout.size) +
              " bytes";
      return {};
    }
  }

  std::vector<uint8_t> image(layout.size);
  PutFiller(image);
  PutHeader(image);
  for (uint32_t at : offsets) PutBlock(image, at, layout.values);  // the main block last
  return image;
}

}  // namespace dovoze::sample
