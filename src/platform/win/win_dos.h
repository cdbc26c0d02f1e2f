#pragma once
// DOS on Win32 files: the guarded file over Win32's calls (win32_files.h; drive letters,
// backslashes and case-blind names are native and pass through), the environment in DOS's form,
// the local date.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_dos.h"
#include "platform/pc.h"

namespace dovoze::win {

class WinDos final : public platform::FileDos {
 public:
  // raise_critical puts a critical error (DOS's code) to whatever handler is installed and
  // returns its answer (a platform::CriticalAction value). The strings are in DOS form already.
  WinDos(std::function<uint8_t(uint8_t code)> raise_critical, unsigned code_page,
         const std::vector<std::string>& environment_strings, const std::string& program_path);

  platform::DosDate Today() override;
  // Windows matches names without regard to case: a file has the one name it is asked by.
  std::vector<std::string> NativeNames(std::string_view dos_path) override;
  std::string NativePath(std::string_view dos_path) override { return std::string(dos_path); }

 private:
  unsigned code_page_;
};

}  // namespace dovoze::win
