#pragma once
// DOS's file calls on a real machine: DOS's handles, access modes and errors over the host's
// own files, each open file guarded for the patch in place (guarded_file.h). A file opened for
// writing that DOS could not address whole (4 GiB or more) or whose stamp this run could not
// keep is refused at the open, with the reason kept for standard error.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/device_calls.h"
#include "platform/file_primitives.h"
#include "platform/guarded_file.h"
#include "platform/pc.h"

namespace dovoze::platform {

class DosFiles {
 public:
  // raise_critical: as for DeviceCalls.
  DosFiles(HostFiles& files, std::function<uint8_t(uint8_t code)> raise_critical);
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  DosResult Open(std::string_view dos_path, uint8_t access);
  DosResult Read(uint16_t handle, uint8_t* buffer, uint16_t count);
  DosResult Write(uint16_t handle, const uint8_t* buffer, uint16_t count);
  DosResult Seek(uint16_t handle, int32_t offset, uint8_t origin);
  DosResult Close(uint16_t handle);
  // A new file with the mode of the open file like, taking like's date and time as the open
  // found them at its close; kFileExists when the name is taken.
  DosResult CreateNew(std::string_view dos_path, uint16_t like);
  DosResult GetStamp(uint16_t handle);
  DosResult SetStamp(uint16_t handle, uint32_t stamp);
  // Closes whatever is still open, as DOS does when a program ends.
  void CloseAll();
  // True while a file has been written and not yet closed.
  bool WritePending() const;
  // Why the first refused open or failed stamp failed, in words for standard error; empty when
  // nothing did.
  const std::string& Reason() const { return reason_; }
  // Why the latest call that failed since the last take failed, for the user; empty when none
  // did or nobody can say. A refused open told here is not told again as the Reason.
  std::string TakeFailureReason();

 private:
  GuardedFile* Find(uint16_t handle);
  uint16_t FreeHandle() const;

  HostFiles& files_;
  DeviceCalls calls_;
  std::string reason_;
  const char* refusal_ = nullptr;  // the refusal at the open that set reason_
  // By handle, so that each read and seek finds its file by an index, not a search.
  std::array<std::unique_ptr<GuardedFile>, 20> open_;  // DOS's 20 handles per program
};

}  // namespace dovoze::platform
