#pragma once
// DOS on the real file system: DOS paths and the environment mapped to the host's, POSIX errors
// mapped to DOS error numbers, modification times as DOS stamps.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
  // The names the file system has for what the DOS path opens, the one taken first; none when
  // there is nothing by that name.
  std::vector<std::string> NativeNames(std::string_view dos_path);
  static std::string NativePath(std::string_view dos_path);
  // The reason of the latest failure since the last take, as the system words it.
  std::string TakeFailureReason();
  // Closes whatever is still open, as DOS does when a program ends.
  void CloseAll();
  // True while a file has been written and not yet closed.
  bool WritePending() const;

 private:
  struct OpenFile;
  // What a system call came to: its result, or the DOS error it failed with and its errno.
  struct Outcome {
    long long value = 0;
    uint16_t error = 0;
    int posix_error = 0;
  };
  template <class Call>
  Outcome Run(Call call, bool may_retry);
  OpenFile* Find(uint16_t handle);
  // 0 while the file held is still the one its name gives and nobody but this run has changed
  // it since the open; else the error that refuses the write.
  static uint16_t ChangedSinceSeen(const OpenFile& file);
  // Takes the file's state after this run's own change as the one to compare with.
  static void NoteOwnChange(OpenFile& file);
  platform::DosResult WriteWhole(OpenFile& file, const uint8_t* buffer, uint16_t count);
  // Writes back the bytes a short write of `stored` bytes at `at` replaced; false when it cannot.
  bool PutBack(OpenFile& file, off_t at, const std::vector<uint8_t>& before, uint32_t stored);
  static void KeepStamp(OpenFile& file);
  uint16_t FreeHandle() const;
  // Keeps why a call failed, for TakeFailureReason; returns error.
  uint16_t Failed(uint16_t error, std::string reason);

  std::string ProgramPathForDos(const std::string& program_path);

  std::function<uint8_t(uint8_t)> raise_critical_;
  int program_directory_ = -1;  // held open when the program's path is given through it
  std::vector<uint8_t> environment_;
  std::map<uint16_t, std::unique_ptr<OpenFile>> files_;
  std::string failure_reason_;
};

}  // namespace dovoze::host
