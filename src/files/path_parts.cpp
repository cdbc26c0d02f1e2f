#include "files/path_parts.h"

namespace dovoze {

bool IsPathDelimiter(uint8_t ch) {
  return PathDelimiters.find(static_cast<char>(ch)) != std::string_view::npos;
}

ShortString DirectoryPart(const ShortString& path) {
  std::size_t k = 0;  // position, from 1, of the last delimiter
  for (std::size_t i = path.size(); i > 0 && k == 0; --i) {
    if (IsPathDelimiter(path[i - 1])) k = i;
  }
  if (k == 0) return {};
  if (k == 1) return path.Left(1);
  if (path[k - 1] == '\\') {
    // A root backslash stays: C:\ is a directory, C: alone is the drive's current one.
    return path.Left(path[k - 2] == ':' ? k : k - 1);
  }
  return path.Left(k);
}

ShortString EnsureDirSeparator(const ShortString& path) {
  if (path.empty() || IsPathDelimiter(path[path.size() - 1])) return path;
  ShortString result = path;
  result.Append(uint8_t{'\\'});
  return result;
}

}  // namespace dovoze
