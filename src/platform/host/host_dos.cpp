#include "platform/host/host_dos.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <new>
#include <utility>

#include "platform/host/host_dos_environment.h"
#include "platform/host/host_dos_lookup.h"

namespace dovoze::host {

using platform::DosResult;

HostDos::HostDos(std::function<uint8_t(uint8_t code)> raise_critical,
                 const std::vector<std::string>& environ_strings, const std::string& program_path)
    : environment_(BuildEnvironmentBlock(environ_strings, ProgramPathForDos(program_path))),
      files_(posix_files_, std::move(raise_critical)) {}

HostDos::~HostDos() {
  CloseAll();
  if (program_directory_ >= 0) ::close(program_directory_);
  if (!Reason().empty()) std::fprintf(stderr, "dovoze: %s\n", Reason().c_str());
}

// DOS keeps at most 99 characters of a program's own path, and a program that finds its files
// beside itself finds nothing past that. A longer path is given through the program's directory,
// held open for the run, as /proc/self/fd/N/NAME: the same directory, in a few characters.
std::string HostDos::ProgramPathForDos(const std::string& program_path) {
  constexpr std::size_t kMostKept = 99;
  const std::size_t slash = program_path.rfind('/');
  if (program_path.size() <= kMostKept || slash == std::string::npos) return program_path;
  const std::string directory = slash == 0 ? "/" : program_path.substr(0, slash);
  const int fd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return program_path;
  std::string through = "/proc/self/fd/" + std::to_string(fd) + program_path.substr(slash);
  if (through.size() > kMostKept) {
    ::close(fd);
    return program_path;
  }
  program_directory_ = fd;
  return through;
}

platform::DosVersionNumber HostDos::DosVersion() { return {5, 0}; }

DosResult HostDos::Open(std::string_view path, uint8_t access) { return files_.Open(path, access); }

DosResult HostDos::Read(uint16_t handle, uint8_t* buffer, uint16_t count) {
  return files_.Read(handle, buffer, count);
}

DosResult HostDos::Write(uint16_t handle, const uint8_t* buffer, uint16_t count) {
  return files_.Write(handle, buffer, count);
}

DosResult HostDos::Seek(uint16_t handle, int32_t offset, uint8_t origin) {
  return files_.Seek(handle, offset, origin);
}

DosResult HostDos::Close(uint16_t handle) { return files_.Close(handle); }

DosResult HostDos::CreateNew(std::string_view path, uint16_t like) { return files_.CreateNew(path, like); }

std::vector<std::string> HostDos::NativeNames(std::string_view dos_path) {
  const Located found = Locate(HostPath(dos_path));
  if (found.error != 0) return {};
  std::vector<std::string> names = {found.path};
  for (std::string& other : Spellings(found.path)) {
    if (other != found.path) names.push_back(std::move(other));
  }
  return names;
}

DosResult HostDos::GetStamp(uint16_t handle) { return files_.GetStamp(handle); }

DosResult HostDos::SetStamp(uint16_t handle, uint32_t stamp) { return files_.SetStamp(handle, stamp); }

platform::DosDate HostDos::Today() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return {static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint8_t>(local.tm_mon + 1),
          static_cast<uint8_t>(local.tm_mday)};
}

std::span<const uint8_t> HostDos::EnvironmentBlock() { return environment_; }

void* HostDos::Allocate(std::size_t size) { return new (std::nothrow) uint8_t[size]; }

void HostDos::Release(void* block, std::size_t /*size*/) { delete[] static_cast<uint8_t*>(block); }

void HostDos::CloseAll() { files_.CloseAll(); }

bool HostDos::WritePending() const { return files_.WritePending(); }

}  // namespace dovoze::host
