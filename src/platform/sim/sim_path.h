#pragma once
// DOS path names: a drive letter and the names from its root, in upper case.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dovoze::sim {

inline constexpr char kCurrentDrive = 'C';

struct DosPath {
  char drive = kCurrentDrive;
  std::vector<std::string> names;  // from the root; empty for the root itself

  std::string Canonical() const;  // "C:\UTIL\VOV.EXE"; "C:\" for a root
  friend bool operator==(const DosPath&, const DosPath&) = default;
};

struct PathResolution {
  uint16_t error = 0;  // 0, or 3 when the path climbs above a root or holds an empty name
  DosPath path;
};

// Resolves "X:\DIR\NAME", "X:NAME", "\DIR\NAME" and relative names against the current drive
// and the current directory of each drive (the root where none is given). "." and ".." are
// taken out; backslash and slash both separate names, as DOS takes them. Names are compared
// without regard to case, so they are kept in upper case.
PathResolution ResolvePath(std::string_view path, const std::map<char, DosPath>& current_directories);

}  // namespace dovoze::sim
