/*
 * Rewrites PATH and the program's path into DOS form on a copy of the host's strings, then leaves
 * the layout of the block to the platform code.
 */
#include "platform/host/host_dos_environment.h"

#include <algorithm>
#include <string_view>

namespace dovoze::host {
namespace {

std::string Replaced(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

}  // namespace

std::vector<uint8_t> BuildEnvironmentBlock(const std::vector<std::string>& environ_strings,
                                           const std::string& program_path) {
  std::vector<std::string> strings = environ_strings;
  // Only the first PATH string is the one a program finds.
  auto path = std::find_if(strings.begin(), strings.end(), [](const std::string& text) {
    return text.starts_with("PATH=") && text.find('\0') == std::string::npos;
  });
  if (path != strings.end()) *path = Replaced(Replaced(*path, ':', ';'), '/', '\\');
  return platform::LayOutEnvironmentBlock(strings, Replaced(program_path, '/', '\\'));
}

}  // namespace dovoze::host
