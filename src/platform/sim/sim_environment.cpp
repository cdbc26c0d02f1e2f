#include "platform/sim/sim_environment.h"

#include <algorithm>
#include <cstddef>

namespace dovoze::sim {

namespace {

// Comfortably more than the 32767 bytes searched for the end of the strings plus the count and
// the 100-byte window for the program's path.
constexpr std::size_t kBlockSize = 33 * 1024;
constexpr std::size_t kWindowAfterContent = 200;

// Filler for a block whose strings never end: single NULs only, and nothing that reads as
// the start of a PATH string.
constexpr std::size_t kFillerRun = 63;
constexpr uint8_t kFillerByte = 'X';

void Append(std::vector<uint8_t>& block, const std::string& text) {
  block.insert(block.end(), text.begin(), text.end());
  block.push_back(0);
}

std::vector<uint8_t> Terminated(const EnvironmentSetting& setting) {
  std::vector<uint8_t> block;
  for (const std::string& entry : setting.strings) Append(block, entry);
  // The list ends with one more NUL; an empty list is two NULs so that its end is found at 0.
  if (setting.strings.empty()) block.push_back(0);
  block.push_back(0);
  if (setting.version.major >= 3) {
    block.push_back(1);  // count of strings that follow, little-endian
    block.push_back(0);
    Append(block, setting.program_path);
  }
  block.resize(std::max(kBlockSize, block.size() + kWindowAfterContent), 0);
  return block;
}

std::vector<uint8_t> Unterminated(const EnvironmentSetting& setting) {
  std::vector<uint8_t> block;
  for (const std::string& entry : setting.strings) {
    if (!entry.empty()) Append(block, entry);
  }
  std::size_t size = std::max(kBlockSize, block.size() + kWindowAfterContent);
  while (block.size() < size) {
    block.insert(block.end(), kFillerRun, kFillerByte);
    block.push_back(0);
  }
  block.resize(size);
  return block;
}

}  // namespace

std::vector<uint8_t> BuildEnvironmentBlock(const EnvironmentSetting& setting) {
  return setting.unterminated ? Unterminated(setting) : Terminated(setting);
}

}  // namespace dovoze::sim
