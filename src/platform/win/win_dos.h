#pragma once
// DOS on Win32 files: the guarded file over Win32's calls (win32_files.h; drive letters,
// backslashes and case-blind names are native and pass through), the environment in DOS's form,
// the local date.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"
#include "platform/pc.h"
#include "platform/win/win32_files.h"

namespace dovoze::win {

class WinDos {
 public:
  // raise_critical puts a critical error (DOS's code) to whatever handler is installed and
  // returns its answer (a platform::CriticalAction value). The strings are in DOS form already.
  WinDos(std::function<uint8_t(uint8_t code)> raise_critical, unsigned code_page,
         const std::vector<std::string>& environment_strings, const std::string& program_path);
  // Tells on standard error why a file was refused or its stamp not kept: the machine gives the
  // console back before its DOS goes.
  ~WinDos();
  WinDos(const WinDos&) = delete;
  WinDos& operator=(const WinDos&) = delete;

  platform::DosVersionNumber DosVersion();  // 5.0
  platform::DosResult Open(std::string_view path, uint8_t access);
  platform::DosResult Read(uint16_t handle, uint8_t* buffer, uint16_t count);
  platform::DosResult Write(uint16_t handle, const uint8_t* buffer, uint16_t count);
  platform::DosResult Seek(uint16_t handle, int32_t offset, uint8_t origin);
  platform::DosResult Close(uint16_t handle);
  platform::DosResult CreateNew(std::string_view path, uint16_t like) { return files_.CreateNew(path, like); }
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
  // Windows matches names without regard to case: a file has the one name it is asked by.
  std::vector<std::string> NativeNames(std::string_view dos_path);
  std::string NativePath(std::string_view dos_path) { return std::string(dos_path); }
  std::string TakeFailureReason() { return files_.TakeFailureReason(); }
  // Why the first refused open or failed stamp failed; empty when nothing did.
  const std::string& Reason() const { return files_.Reason(); }

 private:
  unsigned code_page_;
  std::vector<uint8_t> environment_;
  Win32Files win32_files_;
  platform::DosFiles files_;
};

}  // namespace dovoze::win
