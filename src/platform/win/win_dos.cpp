#include "platform/win/win_dos.h"

#include <windows.h>

#include <cstdio>
#include <new>
#include <optional>
#include <utility>

#include "platform/dos_environment.h"
#include "platform/win/dos_text.h"

namespace dovoze::win {

using platform::DosResult;

WinDos::WinDos(std::function<uint8_t(uint8_t code)> raise_critical, unsigned code_page,
               const std::vector<std::string>& environment_strings, const std::string& program_path)
    : code_page_(code_page),
      environment_(platform::LayOutEnvironmentBlock(environment_strings, program_path)),
      win32_files_(code_page),
      files_(win32_files_, std::move(raise_critical)) {}

std::vector<std::string> WinDos::NativeNames(std::string_view dos_path) {
  std::optional<std::wstring> path = WideOfDos(dos_path.substr(0, dos_path.find('\0')), code_page_);
  if (!path || path->empty() || GetFileAttributesW(path->c_str()) == INVALID_FILE_ATTRIBUTES) return {};
  return {std::string(dos_path)};
}

WinDos::~WinDos() {
  CloseAll();
  if (!Reason().empty()) std::fprintf(stderr, "dovoze: %s\n", Reason().c_str());
}

platform::DosVersionNumber WinDos::DosVersion() { return {5, 0}; }

DosResult WinDos::Open(std::string_view path, uint8_t access) { return files_.Open(path, access); }

DosResult WinDos::Read(uint16_t handle, uint8_t* buffer, uint16_t count) {
  return files_.Read(handle, buffer, count);
}

DosResult WinDos::Write(uint16_t handle, const uint8_t* buffer, uint16_t count) {
  return files_.Write(handle, buffer, count);
}

DosResult WinDos::Seek(uint16_t handle, int32_t offset, uint8_t origin) {
  return files_.Seek(handle, offset, origin);
}

DosResult WinDos::Close(uint16_t handle) { return files_.Close(handle); }

DosResult WinDos::GetStamp(uint16_t handle) { return files_.GetStamp(handle); }

DosResult WinDos::SetStamp(uint16_t handle, uint32_t stamp) { return files_.SetStamp(handle, stamp); }

platform::DosDate WinDos::Today() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  return {now.wYear, static_cast<uint8_t>(now.wMonth), static_cast<uint8_t>(now.wDay)};
}

std::span<const uint8_t> WinDos::EnvironmentBlock() { return environment_; }

void* WinDos::Allocate(std::size_t size) { return new (std::nothrow) uint8_t[size]; }

void WinDos::Release(void* block, std::size_t /*size*/) { delete[] static_cast<uint8_t*>(block); }

void WinDos::CloseAll() { files_.CloseAll(); }

bool WinDos::WritePending() const { return files_.WritePending(); }

}  // namespace dovoze::win
