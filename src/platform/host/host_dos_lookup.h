#pragma once
// Finding a file by its DOS name on a file system whose names have case.
#include <sys/stat.h>

#include <string>
#include <vector>

namespace dovoze::host {

struct Located {
  std::string path;         // the name the file was found by
  struct stat status = {};  // what stat(2) says of it (links followed)
  int error = 0;            // 0, or the errno of the failure
};

// Finds path as given or, when no such regular file exists, the name in its directory that
// equals its last part without regard to ASCII case: a regular file before anything else, then
// the first such name in byte order. The directory part is taken as given. A missing file in an
// existing directory fails with ENOENT; a directory of the path that is missing, or is not one,
// fails with ENOTDIR.
Located Locate(const std::string& path);

// Every name in path's directory that equals its last part without regard to ASCII case, in
// byte order; empty when the directory cannot be read.
std::vector<std::string> Spellings(const std::string& path);

}  // namespace dovoze::host
