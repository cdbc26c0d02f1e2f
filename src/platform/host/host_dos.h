#pragma once
// DOS on the real file system: the guarded file over POSIX's calls (posix_files.h), the
// environment and the program's path in DOS's form, the local date.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"
#include "platform/host/posix_files.h"
#include "platform/pc.h"

namespace dovoze::host {

class HostDos {
 public:
  // raise_critical puts a critical error (DOS's code, 12 for a general failure) to whatever
  // handler is installed and returns its answer (a platform::CriticalAction value).
  // environ_strings and program_path are the host's: "NAME=value" strings and the real path of
  // the running executable.
  HostDos(std::function<uint8_t(uint8_t code)> raise_critical,
          const std::vector<std::string>& environ_strings, const std::string& program_path);
  // Tells on standard error why a file was refused or its stamp not kept: the machine gives the
  // terminal back before its DOS goes.
  ~HostDos();
  HostDos(const HostDos&) = delete;
  HostDos& operator=(const HostDos&) = delete;

  platform::DosVersionNumber DosVersion();  // 5.0
  platform::DosResult Open(std::string_view path, uint8_t access);
  platform::DosResult Read(uint16_t handle, uint8_t* buffer, uint16_t count);
  platform::DosResult Write(uint16_t handle, const uint8_t* buffer, uint16_t count);
  platform::DosResult Seek(uint16_t handle, int32_t offset, uint8_t origin);
  platform::DosResult Close(uint16_t handle);
  platform::DosResult CreateNew(std::string_view path, uint16_t like);
  platform::DosResult GetStamp(uint16_t handle);
  platform::DosResult SetStamp(uint16_t handle, uint32_t stamp);
  platform::DosDate Today();
  std::span<const uint8_t> EnvironmentBlock();
  void* Allocate(std::size_t size);
  void Release(void* block, std::size_t size);
  // Closes whatever is still open, as DOS does when a program ends.
  void CloseAll();
  // True while a file has been written and not yet closed.
  bool WritePending() const;
  // The names the file system has for what the DOS path opens, the one taken first; none when
  // there is nothing by that name.
  std::vector<std::string> NativeNames(std::string_view dos_path);
  std::string NativePath(std::string_view dos_path) { return HostPath(dos_path); }
  std::string TakeFailureReason() { return files_.TakeFailureReason(); }
  // Why the first refused open or failed stamp failed; empty when nothing did.
  const std::string& Reason() const { return files_.Reason(); }

 private:
  std::string ProgramPathForDos(const std::string& program_path);

  int program_directory_ = -1;  // held open when the program's path is given through it
  std::vector<uint8_t> environment_;
  PosixFiles posix_files_;
  platform::DosFiles files_;
};

}  // namespace dovoze::host
