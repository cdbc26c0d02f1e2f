/*
 * Finds the configuration block in a program image by its marker and describes it in text.
 * ReportBlock leads: the search from the end picks the block, the search from the start lists the
 * remaining markers, and the bytes after the marker are then given as words and in hex. The result
 * is true only for a whole block that does not start at byte 0; the report is filled in either
 * way.
 */
#include "block_report.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "installer/configuration_block.h"

namespace dovoze::sample {
namespace {

constexpr uint32_t kChunkLength = 4096;
constexpr uint32_t kMarkerLength = BlockMarker.size();

// The lowest match lying wholly inside [begin, end).
std::optional<uint32_t> LowestMatch(const std::vector<uint8_t>& image, uint32_t begin, uint32_t end) {
  auto first = image.begin() + begin;
  auto last = image.begin() + end;
  auto found = std::search(first, last, BlockMarker.begin(), BlockMarker.end());
  if (found == last) return std::nullopt;
  return static_cast<uint32_t>(found - image.begin());
}

std::string YesNo(uint8_t flag) { return flag != 0 ? "yes" : "no"; }

// The flags are independent and are joined: 1, 0, 1 gives "current+high", and three zeros give
// "none".
std::string TouchInWords(const uint8_t* values) {
  struct Choice {
    uint8_t offset;  // from the first byte after the marker
    const char* word;
  };
  constexpr std::array<Choice, 3> kChoices = {{{0, "current"}, {1, "low"}, {2, "high"}}};
  std::string words;
  for (const Choice& choice : kChoices) {
    if (values[choice.offset] == 0) continue;
    if (!words.empty()) words += "+";
    words += choice.word;
  }
  return words.empty() ? "none" : words;
}

std::string ListOf(const std::vector<uint32_t>& positions) {
  std::string list;
  for (uint32_t at : positions) list += (list.empty() ? "" : ", ") + std::to_string(at);
  return list;
}

}  // namespace

std::vector<uint32_t> MarkerPositions(const std::vector<uint8_t>& image) {
  std::vector<uint32_t> positions;
  const uint32_t size = static_cast<uint32_t>(image.size());
  for (uint32_t from = 0;;) {
    std::optional<uint32_t> at = LowestMatch(image, from, size);
    if (!at) return positions;
    positions.push_back(*at);
    // Moves on by one byte only, so that matches overlapping each other are all found.
    from = *at + 1;
  }
}

// Looks through windows of 4096 bytes from the end towards the start, but takes the lowest match
// inside a window, so with two markers in one window the earlier wins. For 10000 bytes the first
// window starts at 5904.
std::optional<uint32_t> MarkerFoundFromEnd(const std::vector<uint8_t>& image) {
  const uint32_t size = static_cast<uint32_t>(image.size());
  const uint32_t step = kChunkLength - kMarkerLength;
  uint32_t begin = size > kChunkLength ? size - kChunkLength : 0;
  uint32_t end = size;
  for (;;) {
    if (std::optional<uint32_t> at = LowestMatch(image, begin, end)) return at;
    if (begin == 0) return std::nullopt;
    // The next window reaches one marker length into the last one, so a marker lying across the
    // border is still found whole.
    end = begin + kMarkerLength;
    // The smaller of the two keeps the unsigned position from going below 0; the window that
    // starts at 0 is the last.
    begin -= std::min(step, begin);
  }
}

std::string SettingsInWords(const uint8_t* values) {
  // The low byte comes first: 0x2C and 0x01 give 300. The caller must have at least 8 bytes at
  // values.
  const unsigned cycles = values[6] | values[7] << 8;
  return "touch: " + TouchInWords(values) + "\nignore time: " + YesNo(values[3]) +
         "\naccept too high dates: " + YesNo(values[4]) + "\nprocess SFX-files: " + YesNo(values[5]) +
         "\nerror-cycles: " + std::to_string(cycles);
}

std::string HexBytes(const uint8_t* bytes, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    text += (i == 0 ? "" : " ") + std::string(pair);
  }
  return text;
}

bool ReportBlock(const std::vector<uint8_t>& image, std::string& report) {
  report = "size: " + std::to_string(image.size()) + " bytes\n";
  std::optional<uint32_t> at = MarkerFoundFromEnd(image);
  if (!at) {
    report += "no configuration block\n";
    return false;
  }

  // The length counts the marker too. A match lies wholly inside the image, so present is never
  // less than the marker length and the subtraction below cannot wrap.
  const uint32_t present = std::min<uint32_t>(static_cast<uint32_t>(image.size()) - *at, BlockLength);
  const uint8_t* values = image.data() + *at + kMarkerLength;
  report += "block at: " + std::to_string(*at) + "\n";
  std::vector<uint32_t> others = MarkerPositions(image);
  std::erase(others, *at);
  if (!others.empty()) report += "other markers at: " + ListOf(others) + "\n";

  if (present < BlockLength) {
    report += "cut short: " + std::to_string(present) + " of " + std::to_string(BlockLength) + " bytes\n";
    report += "bytes: " + HexBytes(values, present - kMarkerLength) + "\n";
    return false;
  }
  report += SettingsInWords(values) + "\n";
  report += "bytes: " + HexBytes(values, BlockLength - kMarkerLength) + "\n";
  if (*at == 0) {
    report += "a block at byte 0 is taken as missing\n";
    return false;
  }
  return true;
}

}  // namespace dovoze::sample
