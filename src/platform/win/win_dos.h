#pragma once
// DOS on Win32 files: drive letters, backslashes and case-blind names are native and pass
// through; names are DOS bytes in a code page; Win32 errors become DOS's numbers, the device's
// own failures critical errors; stamps in local time, applied at the close.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"

namespace dovoze::win {

class WinDos {
 public:
  // raise_critical puts a critical error (DOS's code) to whatever handler is installed and
  // returns its answer (a platform::CriticalAction value). The strings are in DOS form already.
  WinDos(std::function<uint8_t(uint8_t code)> raise_critical, unsigned code_page,
         const std::vector<std::string>& environment_strings, const std::string& program_path);
  ~WinDos();
  WinDos(const WinDos&) = delete;
  WinDos& operator=(const WinDos&) = delete;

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
  // Windows matches names without regard to case: a file has the one name it is asked by.
  std::vector<std::string> NativeNames(std::string_view dos_path);
  static std::string NativePath(std::string_view dos_path) { return std::string(dos_path); }
  // The system's message for the latest failure since the last take.
  std::string TakeFailureReason();
  // Closes whatever is still open, as DOS does when a program ends.
  void CloseAll();
  // True while a file has been written and not yet closed.
  bool WritePending() const;

 private:
  struct OpenFile;
  // A Win32 call's outcome: 0, or the DOS error it failed with (after the critical-error
  // handler, for the device's failures) and whether that means a full disk.
  struct Outcome {
    uint16_t error = 0;
    bool disk_full = false;
  };
  template <class Call>
  Outcome Run(Call call, bool may_retry);
  OpenFile* Find(uint16_t handle);
  uint16_t FreeHandle() const;
  uint16_t Failed(uint16_t error, std::string reason);  // keeps the reason; returns error

  std::function<uint8_t(uint8_t)> raise_critical_;
  unsigned code_page_;
  std::vector<uint8_t> environment_;
  std::map<uint16_t, std::unique_ptr<OpenFile>> files_;
  std::string failure_reason_;
};

}  // namespace dovoze::win
