#include "platform/host/host_dos_environment.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace dovoze::host {
namespace {

constexpr std::string_view kPathPrefix = "PATH=";

std::string Replaced(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

std::string DosPathString(const std::string& path_string) {
  return Replaced(Replaced(path_string, ':', ';'), '/', '\\');
}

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

std::vector<uint8_t> BuildEnvironmentBlock(const std::vector<std::string>& environ_strings,
                                           const std::string& program_path) {
  std::vector<std::string> strings;
  for (const std::string& text : environ_strings) {
    if (FitsTheLayout(text)) strings.push_back(text);
  }

  // The first PATH string is the one a program finds; it goes in first, whatever its place.
  std::size_t room = kEnvironmentStringsMost - 1;  // the NUL that ends the list
  std::optional<std::size_t> path_index;
  for (std::size_t i = 0; i < strings.size(); ++i) {
    if (strings[i].starts_with(kPathPrefix)) {
      path_index = i;
      strings[i] = PathCutToFit(DosPathString(strings[i]), room);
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
  std::string own_path = Replaced(program_path.substr(0, program_path.find('\0')), '/', '\\');
  block.insert(block.end(), own_path.begin(), own_path.end());
  block.push_back(0);

  if (block.size() < kEnvironmentBlockLeast) block.resize(kEnvironmentBlockLeast, 0);
  return block;
}

}  // namespace dovoze::host
