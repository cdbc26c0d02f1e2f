#pragma once
// DOS as both real machines give it: DOS's file calls over the host's own files (dos_files.h),
// the environment block, the allocations, version 5.0, and the reason a file was refused told
// on standard error at the end. A host brings its file primitives, the making of its
// environment in DOS's form, its date and its own names for a DOS path.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"
#include "platform/file_primitives.h"
#include "platform/pc.h"
#include "platform/real_dos.h"

namespace dovoze::platform {

class FileDos : public RealDos {
 public:
  // Tells on standard error why a file was refused or its stamp not kept: the machine gives its
  // screen back before its DOS goes.
  ~FileDos() override;
  FileDos(const FileDos&) = delete;
  FileDos& operator=(const FileDos&) = delete;

  DosVersionNumber DosVersion() final { return {5, 0}; }
  DosResult Open(std::string_view path, uint8_t access) final { return files_.Open(path, access); }
  DosResult Read(uint16_t handle, uint8_t* buffer, uint16_t count) final {
    return files_.Read(handle, buffer, count);
  }
  DosResult Write(uint16_t handle, const uint8_t* buffer, uint16_t count) final {
    return files_.Write(handle, buffer, count);
  }
  DosResult Seek(uint16_t handle, int32_t offset, uint8_t origin) final {
    return files_.Seek(handle, offset, origin);
  }
  DosResult Close(uint16_t handle) final { return files_.Close(handle); }
  DosResult CreateNew(std::string_view path, uint16_t like) final { return files_.CreateNew(path, like); }
  DosResult GetStamp(uint16_t handle) final { return files_.GetStamp(handle); }
  DosResult SetStamp(uint16_t handle, uint32_t stamp) final { return files_.SetStamp(handle, stamp); }
  std::span<const uint8_t> EnvironmentBlock() final;
  void* Allocate(std::size_t size) final;
  void Release(void* block, std::size_t size) final;
  void CloseAll() final { files_.CloseAll(); }
  bool WritePending() const final { return files_.WritePending(); }
  std::string TakeFailureReason() final { return files_.TakeFailureReason(); }
  // Why the first refused open or failed stamp failed; empty when nothing did.
  const std::string& Reason() const { return files_.Reason(); }

 protected:
  // raise_critical puts a critical error (DOS's code, 12 for a general failure) to whatever
  // handler is installed and returns its answer (a CriticalAction value). make_environment lays
  // out the environment block when it is first asked for, which is after the first screen.
  FileDos(std::unique_ptr<HostFiles> host_files, std::function<uint8_t(uint8_t code)> raise_critical,
          std::function<std::vector<uint8_t>()> make_environment);

 private:
  std::unique_ptr<HostFiles> host_files_;
  DosFiles files_;
  std::function<std::vector<uint8_t>()> make_environment_;
  std::vector<uint8_t> environment_;
};

}  // namespace dovoze::platform
