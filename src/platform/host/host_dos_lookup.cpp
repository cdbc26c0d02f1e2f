#include "platform/host/host_dos_lookup.h"

#include <dirent.h>

#include <cerrno>
#include <optional>
#include <string_view>

namespace dovoze::host {
namespace {

char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat status = {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The other spellings of `name` in `directory`: the first in byte order, or nothing.
// Sets errno when the directory cannot be read.
std::optional<std::string> OtherCase(const std::string& directory, const std::string& name) {
  DIR* dir = opendir(directory.c_str());
  if (!dir) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = readdir(dir)) {
    std::string_view candidate = entry->d_name;
    if (candidate != name && EqualIgnoringCase(candidate, name) && (!best || candidate < *best)) {
      best = std::string(candidate);
    }
  }
  closedir(dir);
  errno = 0;
  return best;
}

}  // namespace

Located Locate(const std::string& path) {
  Located found{path};
  if (stat(path.c_str(), &found.status) == 0) return found;
  found.error = errno;
  if (found.error != ENOENT) return found;

  std::size_t slash = path.rfind('/');
  std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  std::string directory = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  std::string name = path.substr(name_start);

  std::optional<std::string> other = name.empty() ? std::nullopt : OtherCase(directory, name);
  if (!other) {
    if (errno == EIO)
      found.error = EIO;
    else
      found.error = IsDirectory(directory) ? ENOENT : ENOTDIR;
    return found;
  }
  found.path = path.substr(0, name_start) + *other;
  found.error = stat(found.path.c_str(), &found.status) == 0 ? 0 : errno;
  return found;
}

}  // namespace dovoze::host
