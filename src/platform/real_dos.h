#pragma once
// DOS as a real machine gives it, whatever the operating system below: the machine's core calls
// it through this one face, which both real hosts answer through FileDos (file_dos.h).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"

namespace dovoze::platform {

class RealDos {
 public:
  virtual ~RealDos() = default;

  virtual DosVersionNumber DosVersion() = 0;
  virtual DosResult Open(std::string_view path, uint8_t access) = 0;
  virtual DosResult Read(uint16_t handle, uint8_t* buffer, uint16_t count) = 0;
  virtual DosResult Write(uint16_t handle, const uint8_t* buffer, uint16_t count) = 0;
  virtual DosResult Seek(uint16_t handle, int32_t offset, uint8_t origin) = 0;
  virtual DosResult Close(uint16_t handle) = 0;
  virtual DosResult CreateNew(std::string_view path, uint16_t like) = 0;
  virtual DosResult GetStamp(uint16_t handle) = 0;
  virtual DosResult SetStamp(uint16_t handle, uint32_t stamp) = 0;
  virtual DosDate Today() = 0;
  virtual std::span<const uint8_t> EnvironmentBlock() = 0;
  virtual void* Allocate(std::size_t size) = 0;
  virtual void Release(void* block, std::size_t size) = 0;
  // Closes whatever is still open, as DOS does when a program ends.
  virtual void CloseAll() = 0;
  // True while a file has been written and not yet closed.
  virtual bool WritePending() const = 0;
  // For what the program tells its user: as Pc's calls of the same names.
  virtual std::vector<std::string> NativeNames(std::string_view path) = 0;
  virtual std::string NativePath(std::string_view path) = 0;
  virtual std::string TakeFailureReason() = 0;
};

}  // namespace dovoze::platform
