#pragma once
// DOS as a real machine gives it, whatever the operating system below: each host brings its own
// (its files, its environment), and the machine's core calls it through this one face.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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

// A host's own DOS class behind that face, called by name, so that the class needs no base.
template <class Dos>
class RealDosOf final : public RealDos {
 public:
  template <class... Args>
  explicit RealDosOf(Args&&... args) : dos_(std::forward<Args>(args)...) {}

  DosVersionNumber DosVersion() override { return dos_.DosVersion(); }
  DosResult Open(std::string_view path, uint8_t access) override { return dos_.Open(path, access); }
  DosResult Read(uint16_t handle, uint8_t* buffer, uint16_t count) override {
    return dos_.Read(handle, buffer, count);
  }
  DosResult Write(uint16_t handle, const uint8_t* buffer, uint16_t count) override {
    return dos_.Write(handle, buffer, count);
  }
  DosResult Seek(uint16_t handle, int32_t offset, uint8_t origin) override {
    return dos_.Seek(handle, offset, origin);
  }
  DosResult Close(uint16_t handle) override { return dos_.Close(handle); }
  DosResult CreateNew(std::string_view path, uint16_t like) override { return dos_.CreateNew(path, like); }
  DosResult GetStamp(uint16_t handle) override { return dos_.GetStamp(handle); }
  DosResult SetStamp(uint16_t handle, uint32_t stamp) override { return dos_.SetStamp(handle, stamp); }
  DosDate Today() override { return dos_.Today(); }
  std::span<const uint8_t> EnvironmentBlock() override { return dos_.EnvironmentBlock(); }
  void* Allocate(std::size_t size) override { return dos_.Allocate(size); }
  void Release(void* block, std::size_t size) override { dos_.Release(block, size); }
  void CloseAll() override { dos_.CloseAll(); }
  bool WritePending() const override { return dos_.WritePending(); }
  std::vector<std::string> NativeNames(std::string_view path) override { return dos_.NativeNames(path); }
  std::string NativePath(std::string_view path) override { return dos_.NativePath(path); }
  std::string TakeFailureReason() override { return dos_.TakeFailureReason(); }

 private:
  Dos dos_;
};

}  // namespace dovoze::platform
