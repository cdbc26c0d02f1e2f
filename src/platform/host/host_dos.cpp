#include "platform/host/host_dos.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <utility>

#include "platform/host/host_dos_environment.h"
#include "platform/host/host_dos_lookup.h"
#include "platform/host/posix_files.h"

namespace dovoze::host {

host_dos::ProgramDirectory::~ProgramDirectory() {
  if (fd >= 0) ::close(fd);
}

HostDos::HostDos(std::function<uint8_t(uint8_t code)> raise_critical,
                 const std::vector<std::string>& environ_strings, const std::string& program_path)
    : FileDos(std::make_unique<PosixFiles>(), std::move(raise_critical),
              [environ_strings, path = ProgramPathForDos(program_path, fd)] {
                return BuildEnvironmentBlock(environ_strings, path);
              }) {}

// DOS keeps at most 99 characters of a program's own path, and a program that finds its files
// beside itself finds nothing past that. A longer path is given through the program's directory,
// held open for the run, as /proc/self/fd/N/NAME: the same directory, in a few characters.
std::string HostDos::ProgramPathForDos(const std::string& program_path, int& directory) {
  constexpr std::size_t kMostKept = 99;
  const std::size_t slash = program_path.rfind('/');
  if (program_path.size() <= kMostKept || slash == std::string::npos) return program_path;
  const std::string parent = slash == 0 ? "/" : program_path.substr(0, slash);
  const int fd = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return program_path;
  std::string through = "/proc/self/fd/" + std::to_string(fd) + program_path.substr(slash);
  if (through.size() > kMostKept) {
    ::close(fd);
    return program_path;
  }
  directory = fd;
  return through;
}

std::vector<std::string> HostDos::NativeNames(std::string_view dos_path) {
  const Located found = Locate(HostPath(dos_path));
  if (found.error != 0) return {};
  std::vector<std::string> names = {found.path};
  for (std::string& other : Spellings(found.path)) {
    if (other != found.path) names.push_back(std::move(other));
  }
  return names;
}

std::string HostDos::NativePath(std::string_view dos_path) { return HostPath(dos_path); }

platform::DosDate HostDos::Today() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return {static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint8_t>(local.tm_mon + 1),
          static_cast<uint8_t>(local.tm_mday)};
}

}  // namespace dovoze::host
