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

bool ProgramPath(std::string& path, std::string& error) {
  std::string buffer(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n < 0 || static_cast<std::size_t>(n) == buffer.size()) {
    error = std::string("cannot find the running program: /proc/self/exe: ") +
            std::strerror(n < 0 ? errno : ENAMETOOLONG);
    return false;
  }
  buffer.resize(static_cast<std::size_t>(n));
  path = buffer;
  return true;
}

}  // namespace dovoze::host
