#include "platform/host/host_dos_lookup.h"

#include <dirent.h>

#include <algorithm>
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

bool IsRegularFile(const std::string& path) {
  struct stat status = {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The other spellings of `name` in `directory`: a regular file before anything else (DOS has one
// name for them all, and only a file can be opened), then the first in byte order; nothing when
// there is none. Sets errno when the directory cannot be read.
std::optional<std::string> OtherCase(const std::string& directory, const std::string& name) {
  DIR* dir = opendir(directory.c_str());
  if (!dir) return std::nullopt;
  std::optional<std::string> best;
  bool best_is_file = false;
  while (const dirent* entry = readdir(dir)) {
    std::string_view candidate = entry->d_name;
    if (candidate == name || !EqualIgnoringCase(candidate, name)) continue;
    const bool is_file = IsRegularFile(directory + "/" + std::string(candidate));
    if (!best || (is_file && !best_is_file) || (is_file == best_is_file && candidate < *best)) {
      best = std::string(candidate);
      best_is_file = is_file;
    }
  }
  closedir(dir);
  errno = 0;
  return best;
}

struct PathParts {
  std::string directory;  // for opendir
  std::string prefix;     // what goes before a name found in it
  std::string name;
};

PathParts Split(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  return {slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash), path.substr(0, name_start),
          path.substr(name_start)};
}

}  // namespace

std::vector<std::string> Spellings(const std::string& path) {
  const PathParts parts = Split(path);
  std::vector<std::string> names;
  if (parts.name.empty()) return names;
  DIR* dir = opendir(parts.directory.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    if (EqualIgnoringCase(entry->d_name, parts.name)) names.push_back(parts.prefix + entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

Located Locate(const std::string& path) {
  Located found{path};
  const bool exists = stat(path.c_str(), &found.status) == 0;
  if (exists && S_ISREG(found.status.st_mode)) return found;
  found.error = exists ? 0 : errno;
  if (!exists && found.error != ENOENT) return found;

  std::size_t slash = path.rfind('/');
  std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  std::string directory = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  std::string name = path.substr(name_start);

  std::optional<std::string> other = name.empty() ? std::nullopt : OtherCase(directory, name);
  if (!other) {
    if (exists) return found;
    if (errno == EIO)
      found.error = EIO;
    else
      found.error = IsDirectory(directory) ? ENOENT : ENOTDIR;
    return found;
  }
  Located spelled{path.substr(0, name_start) + *other};
  spelled.error = stat(spelled.path.c_str(), &spelled.status) == 0 ? 0 : errno;
  // A name as given that is no file gives way only to another spelling that is one.
  if (exists && (spelled.error != 0 || !S_ISREG(spelled.status.st_mode))) return found;
  return spelled;
}

}  // namespace dovoze::host
