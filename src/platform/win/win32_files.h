#pragma once
// The guarded file's primitives on Win32: DOS names in a code page, share modes as the hold (a
// file open for writing lets others read it, never write, rename or delete it), the volume's
// serial number and the file index as the identity, change times where the file system keeps
// them, times in 100-nanosecond ticks.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_primitives.h"

namespace dovoze::win {

class Win32Files : public platform::HostFiles {
 public:
  explicit Win32Files(unsigned code_page) : code_page_(code_page) {}

  std::unique_ptr<platform::HostFile> Open(std::string_view dos_path, uint8_t mode, uint8_t sharing,
                                           platform::FileFault& fault) override;
  std::unique_ptr<platform::HostFile> CreateLike(std::string_view dos_path, platform::HostFile& model,
                                                 platform::FileFault& fault) override;
  std::string SystemMessage(int system_error) override;
  uint32_t StampOf(platform::FileTime time) override;
  std::optional<platform::FileTime> TimeOfStamp(uint32_t stamp, platform::FileTime original) override;

 private:
  unsigned code_page_;
};

}  // namespace dovoze::win
