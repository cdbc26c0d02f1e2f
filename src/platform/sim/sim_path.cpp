/*
 * Turns a DOS path into a drive letter and a list of upper-case names, and such a list back into
 * text. ResolvePath picks its starting directory from the drive prefix and the leading separator,
 * then walks the rest name by name and stops at the first error.
 */
#include "platform/sim/sim_path.h"

#include "platform/dos_errors.h"

namespace dovoze::sim {

namespace {

using platform::dos_error::kPathNotFound;

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string DosPath::Canonical() const {
  std::string text{drive, ':', '\\'};
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += '\\';
    text += names[i];
  }
  return text;
}

PathResolution ResolvePath(std::string_view path, const std::map<char, DosPath>& current_directories) {
  PathResolution result;
  std::size_t at = 0;
  if (path.size() >= 2 && path[1] == ':') {
    result.path.drive = UpperAscii(path[0]);
    at = 2;
  }
  if (at < path.size() && IsSeparator(path[at])) {
    ++at;
  } else if (auto current = current_directories.find(result.path.drive); current != current_directories.end()) {
    result.path.names = current->second.names;
  }
  // "C:", "\" and an empty path end here; the loop below would take the missing name for an error.
  if (at == path.size()) return result;  // the directory itself

  std::string name;
  // Runs one step past the end to finish the last name, so "C:\UTIL\" ends in an empty name and
  // gives error 3.
  for (std::size_t i = at; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) {
      name += UpperAscii(path[i]);
      continue;
    }
    if (name.empty()) {
      result.error = kPathNotFound;
    } else if (name == "..") {
      if (result.path.names.empty()) result.error = kPathNotFound;
      else result.path.names.pop_back();
    } else if (name != ".") {
      result.path.names.push_back(name);
    }
    if (result.error) return result;
    name.clear();
  }
  return result;
}

}  // namespace dovoze::sim
