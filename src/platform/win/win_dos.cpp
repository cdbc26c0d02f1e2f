/*
 * Ties the DOS file layer to Win32: the constructor hands FileDos a Win32Files for the code page,
 * the critical-error callback and a function that lays out the environment block. The name lookup
 * and the date go straight to Windows.
 */
#include "platform/win/win_dos.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <utility>

#include "platform/dos_environment.h"
#include "platform/win/dos_text.h"
#include "platform/win/win32_files.h"

namespace dovoze::win {

WinDos::WinDos(std::function<uint8_t(uint8_t code)> raise_critical, unsigned code_page,
               const std::vector<std::string>& environment_strings, const std::string& program_path)
    : FileDos(std::make_unique<Win32Files>(code_page), std::move(raise_critical),
              [environment_strings, program_path] {
                // The lambda holds its own copies of the strings, so it can run after the
                // constructor's arguments are gone.
                return platform::LayOutEnvironmentBlock(environment_strings, program_path);
              }),
      code_page_(code_page) {}

std::vector<std::string> WinDos::NativeNames(std::string_view dos_path) {
  // Only the part before a NUL is looked up; without one, find gives npos and substr keeps the
  // whole name.
  std::optional<std::wstring> path = WideOfDos(dos_path.substr(0, dos_path.find('\0')), code_page_);
  if (!path || path->empty() || GetFileAttributesW(path->c_str()) == INVALID_FILE_ATTRIBUTES) return {};
  return {std::string(dos_path)};
}

platform::DosDate WinDos::Today() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  return {now.wYear, static_cast<uint8_t>(now.wMonth), static_cast<uint8_t>(now.wDay)};
}

}  // namespace dovoze::win
