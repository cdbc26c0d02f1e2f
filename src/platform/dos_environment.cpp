#include "platform/dos_environment.h"

#include <optional>
#include <string_view>

namespace dovoze::platform {
namespace {

constexpr std::string_view kPathPrefix = "PATH=";

// A NUL would end the string early, and an empty string would end the whole list.
bool FitsTheLayout(const std::string& text) {
  return !text.empty() && text.find('\0') == std::string::npos;
}

// Cuts PATH after its last whole entry that fits in room bytes (its NUL included), so that no
// entry is cut into the name of some other directory.
std::string PathCutToFit(std::string path_string, std::size_t room) {
  if (path_string.size() + 1 <= room) return path_string;
  std::size_t cut = path_string.rfind(';', room - 1);
  if (cut == std::string::npos || cut < kPathPrefix.size()) cut = kPathPrefix.size();
  path_string.resize(cut);
  return path_string;
}

}  // namespace

std::vector<uint8_t> LayOutEnvironmentBlock(const std::vector<std::string>& dos_strings,
                                            const std::string& dos_program_path) {
  std::vector<std::string> strings;
  for (const std::string& text : dos_strings) {
    if (FitsTheLayout(text)) strings.push_back(text);
  }

  // The first PATH string is the one a program finds; it goes in first, whatever its place.
  std::size_t room = kEnvironmentStringsMost - 1;  // the NUL that ends the list
  std::optional<std::size_t> path_index;
  for (std::size_t i = 0; i < strings.size(); ++i) {
    if (strings[i].starts_with(kPathPrefix)) {
      path_index = i;
      strings[i] = PathCutToFit(strings[i], room);
      room -= strings[i].size() + 1;
      break;
    }
  }
  std::vector<bool> kept(strings.size(), false);
  for (std::size_t i = 0; i < strings.size(); ++i) {
    if (i == path_index) {
      kept[i] = true;
    } else if (strings[i].size() + 1 <= room) {
      kept[i] = true;
      room -= strings[i].size() + 1;
    }
  }

  std::vector<uint8_t> block;
  for (std::size_t i = 0; i < strings.size(); ++i) {
    if (!kept[i]) continue;
    block.insert(block.end(), strings[i].begin(), strings[i].end());
    block.push_back(0);
  }
  // An empty list is two NULs, so that the count still follows the first pair of NULs.
  if (block.empty()) block.push_back(0);
  block.push_back(0);

  block.push_back(1);  // the count, a little-endian 1
  block.push_back(0);
  std::string own_path = dos_program_path.substr(0, dos_program_path.find('\0'));
  block.insert(block.end(), own_path.begin(), own_path.end());
  block.push_back(0);

  if (block.size() < kEnvironmentBlockLeast) block.resize(kEnvironmentBlockLeast, 0);
  return block;
}

}  // namespace dovoze::platform
