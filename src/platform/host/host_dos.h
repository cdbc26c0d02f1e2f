#pragma once
// DOS on the real file system: the guarded file over POSIX's calls (posix_files.h), the
// environment and the program's path in DOS's form, the local date.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_dos.h"
#include "platform/pc.h"

namespace dovoze::host {

namespace host_dos {
// Made before the DOS whose program path may pass through it, and closed after its files.
struct ProgramDirectory {
  ProgramDirectory() = default;
  ~ProgramDirectory();
  ProgramDirectory(const ProgramDirectory&) = delete;
  ProgramDirectory& operator=(const ProgramDirectory&) = delete;
  int fd = -1;  // held open when the program's path is given through it
};
}  // namespace host_dos

class HostDos final : private host_dos::ProgramDirectory, public platform::FileDos {
 public:
  // raise_critical puts a critical error (DOS's code, 12 for a general failure) to whatever
  // handler is installed and returns its answer (a platform::CriticalAction value).
  // environ_strings and program_path are the host's: "NAME=value" strings and the real path of
  // the running executable.
  HostDos(std::function<uint8_t(uint8_t code)> raise_critical,
          const std::vector<std::string>& environ_strings, const std::string& program_path);

  platform::DosDate Today() override;
  // The names the file system has for what the DOS path opens, the one taken first; none when
  // there is nothing by that name.
  std::vector<std::string> NativeNames(std::string_view dos_path) override;
  std::string NativePath(std::string_view dos_path) override;

 private:
  static std::string ProgramPathForDos(const std::string& program_path, int& directory);
};

}  // namespace dovoze::host
