#include "platform/host/own_process.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace dovoze::host {

std::vector<std::string> EnvironmentStrings() {
  std::vector<std::string> strings;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) strings.emplace_back(*entry);
  return strings;
}

// On the stack: a heap buffer of this size is a fresh page zeroed at start for a path of a few
// dozen bytes.
bool ProgramPath(std::string& path, std::string& error) {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n < 0 || static_cast<std::size_t>(n) == sizeof buffer) {
    error = std::string("cannot find the running program: /proc/self/exe: ") +
            std::strerror(n < 0 ? errno : ENAMETOOLONG);
    return false;
  }
  path.assign(buffer, static_cast<std::size_t>(n));
  return true;
}

}  // namespace dovoze::host
