#pragma once
// The guarded file's primitives on POSIX: DOS names found on a file system whose names have case,
// errno as DOS's error numbers, flock(2) as the hold, device and inode as the identity, change
// times where the kernel keeps them, fallocate(2) for room, modification times in nanoseconds.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_primitives.h"

namespace dovoze::host {

// The path a DOS path names on this file system: its backslashes as slashes.
std::string HostPath(std::string_view dos_path);

class PosixFiles : public platform::HostFiles {
 public:
  std::unique_ptr<platform::HostFile> Open(std::string_view dos_path, uint8_t mode, uint8_t sharing,
                                           platform::FileFault& fault) override;
  std::unique_ptr<platform::HostFile> CreateLike(std::string_view dos_path, platform::HostFile& model,
                                                 platform::FileFault& fault) override;
  std::string SystemMessage(int system_error) override;
  std::string HostName(std::string_view dos_path) override;
  uint32_t StampOf(platform::FileTime time) override;
  std::optional<platform::FileTime> TimeOfStamp(uint32_t stamp, platform::FileTime original) override;
};

}  // namespace dovoze::host
