#include "platform/win/win_dos.h"

#include <algorithm>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "platform/dos_environment.h"
#include "platform/win/dos_text.h"
#include "platform/win/win_dos_errors.h"
#include "platform/win/win_stamp.h"

namespace dovoze::win {

using platform::DosResult;

struct WinDos::OpenFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  uint8_t access = platform::kAccessRead;
  bool written = false;
  FILETIME opened_time = {};      // as the open found it, for the seconds a stamp keeps
  std::optional<uint32_t> stamp;  // set by SetStamp, applied at the close
  FILETIME stamp_time = {};
};

namespace {

constexpr uint16_t kFirstHandle = 5;  // 0 to 4 are DOS's standard devices
constexpr uint16_t kLastHandle = 19;  // DOS's 20 handles per program

constexpr DWORD kAccessRights[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};

// DOS's sharing modes (bits 4 to 6 of the access code) as what the others may do meanwhile.
// Compatibility mode, which the program's opens use, locks nobody out, as on DOS without SHARE.
constexpr DWORD kCompatibility = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kSharing[] = {kCompatibility, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};

// A drive letter that names no drive at all: the drive is not there to answer, as a drive
// without a disk does not.
bool NamesMissingDrive(const std::wstring& path) {
  if (path.size() < 2 || path[1] != L':' || !iswalpha(path[0])) return false;
  const wchar_t root[] = {path[0], L':', L'\\', L'\0'};
  return GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR;
}

// The system's own words for an error, on one line.
std::string SystemMessage(DWORD error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 && text != nullptr ? std::string(text, length) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                              message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "Windows error " + std::to_string(error) : message;
}

}  // namespace

WinDos::WinDos(std::function<uint8_t(uint8_t code)> raise_critical, unsigned code_page,
               const std::vector<std::string>& environment_strings, const std::string& program_path)
    : raise_critical_(std::move(raise_critical)),
      code_page_(code_page),
      environment_(platform::LayOutEnvironmentBlock(environment_strings, program_path)) {}

WinDos::~WinDos() { CloseAll(); }

// A device's failure goes to the critical-error handler and is retried when it answers Retry and
// a retry is sound; any other answer fails the call, as "fail" does from DOS 3.0 on.
template <class Call>
WinDos::Outcome WinDos::Run(Call call, bool may_retry) {
  for (;;) {
    DWORD error = call();
    if (error == ERROR_SUCCESS) return {};
    failure_reason_ = SystemMessage(error);
    DosErrorOf dos = DosErrorFor(error);
    if (!dos.critical) return {dos.error, dos.disk_full};
    uint8_t answer = raise_critical_ ? raise_critical_(*dos.critical)
                                     : static_cast<uint8_t>(platform::CriticalAction::Fail);
    if (!may_retry || answer != static_cast<uint8_t>(platform::CriticalAction::Retry)) {
      return {dos_error::kFailOnCriticalError};
    }
  }
}

WinDos::OpenFile* WinDos::Find(uint16_t handle) {
  auto it = files_.find(handle);
  return it == files_.end() ? nullptr : it->second.get();
}

uint16_t WinDos::FreeHandle() const {
  for (uint16_t handle = kFirstHandle; handle <= kLastHandle; ++handle) {
    if (!files_.contains(handle)) return handle;
  }
  return 0;
}

platform::DosVersionNumber WinDos::DosVersion() { return {5, 0}; }

DosResult WinDos::Open(std::string_view dos_path, uint8_t access) {
  const uint8_t mode = access & 0x07;
  const uint8_t sharing = (access >> 4) & 0x07;
  if (mode > platform::kAccessReadWrite || sharing >= std::size(kSharing)) return {dos_error::kInvalidAccess};
  uint16_t handle = FreeHandle();
  if (handle == 0) return {dos_error::kTooManyOpenFiles};
  // A name that the code page cannot spell names no file.
  std::optional<std::wstring> path = WideOfDos(dos_path.substr(0, dos_path.find('\0')), code_page_);
  if (!path || path->empty()) return {dos_error::kFileNotFound};

  // Looked at before it is opened, so that a directory or a read-only file is refused as DOS
  // refuses it, and a missing drive is the critical error of a drive that does not answer.
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  Outcome looked = Run(
      [&]() -> DWORD {
        if (NamesMissingDrive(*path)) return ERROR_NOT_READY;
        attributes = GetFileAttributesW(path->c_str());
        return attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_SUCCESS;
      },
      true);
  if (looked.error) return {looked.error};
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {Failed(dos_error::kAccessDenied, "a directory")};
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 && mode != platform::kAccessRead) {
    return {Failed(dos_error::kAccessDenied, "it has the read-only attribute")};
  }

  HANDLE file = INVALID_HANDLE_VALUE;
  Outcome opened = Run(
      [&]() -> DWORD {
        file = CreateFileW(path->c_str(), kAccessRights[mode], kSharing[sharing], nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        return file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
      },
      true);
  if (opened.error) return {opened.error};
  // A device (CON, NUL, a port) is no file to patch.
  FILETIME written_time = {};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileTime(file, nullptr, nullptr, &written_time)) {
    CloseHandle(file);
    return {Failed(dos_error::kAccessDenied, "a device, not a file")};
  }

  auto open_file = std::make_unique<OpenFile>();
  open_file->handle = file;
  open_file->access = mode;
  open_file->opened_time = written_time;
  files_[handle] = std::move(open_file);
  return {0, handle};
}

DosResult WinDos::Read(uint16_t handle, uint8_t* buffer, uint16_t count) {
  OpenFile* file = Find(handle);
  if (!file) return {dos_error::kInvalidHandle};
  if (file->access == platform::kAccessWrite) return {dos_error::kAccessDenied};
  uint32_t total = 0;
  while (total < count) {
    DWORD got = 0;
    Outcome read = Run(
        [&]() -> DWORD {
          return ReadFile(file->handle, buffer + total, count - total, &got, nullptr) ? ERROR_SUCCESS
                                                                                       : GetLastError();
        },
        true);
    if (read.error) {
      if (total > 0) break;  // the bytes that came are reported; the next read meets the error
      return {read.error};
    }
    if (got == 0) break;  // the end of the file
    total += got;
  }
  return {0, total};
}

DosResult WinDos::Write(uint16_t handle, const uint8_t* buffer, uint16_t count) {
  OpenFile* file = Find(handle);
  if (!file) return {dos_error::kInvalidHandle};
  if (file->access == platform::kAccessRead) return {dos_error::kAccessDenied};

  if (count == 0) {  // DOS's way to set the file's length: it ends at the file pointer
    Outcome cut = Run([&]() -> DWORD { return SetEndOfFile(file->handle) ? ERROR_SUCCESS : GetLastError(); }, true);
    if (cut.error) return {cut.error};
    file->written = true;
    return {0, 0};
  }

  // One call for the whole block: Win32 stores all of a disk file's write or fails it.
  DWORD put = 0;
  Outcome wrote = Run(
      [&]() -> DWORD { return WriteFile(file->handle, buffer, count, &put, nullptr) ? ERROR_SUCCESS : GetLastError(); },
      true);
  if (wrote.error) {
    // A full disk stores fewer bytes and reports no error.
    if (wrote.disk_full) return {0, put};
    return {wrote.error};
  }
  if (put > 0) file->written = true;
  return {0, put};
}

DosResult WinDos::Seek(uint16_t handle, int32_t offset, uint8_t origin) {
  OpenFile* file = Find(handle);
  if (!file) return {dos_error::kInvalidHandle};
  if (origin > platform::kSeekFromEnd) return {dos_error::kInvalidFunction};

  LARGE_INTEGER base = {};
  if (origin == platform::kSeekFromCurrent) {
    if (!SetFilePointerEx(file->handle, {}, &base, FILE_CURRENT)) return {DosErrorFor(GetLastError()).error};
  } else if (origin == platform::kSeekFromEnd) {
    if (!GetFileSizeEx(file->handle, &base)) return {DosErrorFor(GetLastError()).error};
  }
  // DOS positions are 32 bits; one before the start of the file is refused rather than wrapped.
  long long target = base.QuadPart + offset;
  if (target < 0 || target > std::numeric_limits<uint32_t>::max()) return {dos_error::kSeekError};
  LARGE_INTEGER to = {};
  to.QuadPart = target;
  if (!SetFilePointerEx(file->handle, to, nullptr, FILE_BEGIN)) return {DosErrorFor(GetLastError()).error};
  return {0, static_cast<uint32_t>(target)};
}

DosResult WinDos::Close(uint16_t handle) {
  auto it = files_.find(handle);
  if (it == files_.end()) return {dos_error::kInvalidHandle};
  std::unique_ptr<OpenFile> file = std::move(it->second);
  files_.erase(it);

  // After the last write, so that it sticks. DOS reports no failure to set a stamp.
  if (file->stamp) SetFileTime(file->handle, nullptr, nullptr, &file->stamp_time);
  uint16_t error = 0;
  if (file->written || file->stamp) {
    // A DOS close commits the file; a failed flush is not retried, as the data may be lost.
    error = Run([&]() -> DWORD { return FlushFileBuffers(file->handle) ? ERROR_SUCCESS : GetLastError(); }, false)
                .error;
  }
  if (!CloseHandle(file->handle) && error == 0) error = DosErrorFor(GetLastError()).error;
  return {error};
}

// The attributes of the copy are the model's; its handle may write even where they say read-only.
DosResult WinDos::CreateNew(std::string_view dos_path, uint16_t like) {
  OpenFile* model = Find(like);
  if (!model) return {dos_error::kInvalidHandle};
  uint16_t handle = FreeHandle();
  if (handle == 0) return {dos_error::kTooManyOpenFiles};
  std::optional<std::wstring> path = WideOfDos(dos_path.substr(0, dos_path.find('\0')), code_page_);
  if (!path || path->empty()) return {Failed(dos_error::kPathNotFound, "a name the code page cannot spell")};
  BY_HANDLE_FILE_INFORMATION information = {};
  if (!GetFileInformationByHandle(model->handle, &information)) {
    return {Failed(DosErrorFor(GetLastError()).error, SystemMessage(GetLastError()))};
  }
  constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  const DWORD attributes = information.dwFileAttributes & kKept;
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD created_error = ERROR_SUCCESS;
  Outcome created = Run(
      [&]() -> DWORD {
        file = CreateFileW(path->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
        created_error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        return created_error;
      },
      true);
  if (created_error == ERROR_FILE_EXISTS || created_error == ERROR_ALREADY_EXISTS) return {dos_error::kFileExists};
  if (created.error) return {created.error};
  auto open_file = std::make_unique<OpenFile>();
  open_file->handle = file;
  open_file->access = platform::kAccessWrite;
  open_file->opened_time = model->opened_time;  // a stamp set from the model's keeps its seconds
  files_[handle] = std::move(open_file);
  return {0, handle};
}

std::vector<std::string> WinDos::NativeNames(std::string_view dos_path) {
  std::optional<std::wstring> path = WideOfDos(dos_path.substr(0, dos_path.find('\0')), code_page_);
  if (!path || path->empty() || GetFileAttributesW(path->c_str()) == INVALID_FILE_ATTRIBUTES) return {};
  return {std::string(dos_path)};
}

uint16_t WinDos::Failed(uint16_t error, std::string reason) {
  failure_reason_ = std::move(reason);
  return error;
}

std::string WinDos::TakeFailureReason() { return std::exchange(failure_reason_, std::string()); }

DosResult WinDos::GetStamp(uint16_t handle) {
  OpenFile* file = Find(handle);
  if (!file) return {dos_error::kInvalidHandle};
  if (file->stamp) return {0, *file->stamp};  // set, to be applied at the close
  FILETIME written_time = {};
  if (!GetFileTime(file->handle, nullptr, nullptr, &written_time)) return {DosErrorFor(GetLastError()).error};
  return {0, StampOfFileTime(written_time)};
}

DosResult WinDos::SetStamp(uint16_t handle, uint32_t stamp) {
  OpenFile* file = Find(handle);
  if (!file) return {dos_error::kInvalidHandle};
  std::optional<FILETIME> time = FileTimeOfStamp(stamp, file->opened_time);
  if (!time) return {dos_error::kInvalidData};  // a date or time that does not exist
  file->stamp = stamp;
  file->stamp_time = *time;
  return {};
}

platform::DosDate WinDos::Today() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  return {now.wYear, static_cast<uint8_t>(now.wMonth), static_cast<uint8_t>(now.wDay)};
}

std::span<const uint8_t> WinDos::EnvironmentBlock() { return environment_; }

void* WinDos::Allocate(std::size_t size) { return new (std::nothrow) uint8_t[size]; }

void WinDos::Release(void* block, std::size_t /*size*/) { delete[] static_cast<uint8_t*>(block); }

void WinDos::CloseAll() {
  while (!files_.empty()) Close(files_.begin()->first);
}

bool WinDos::WritePending() const {
  return std::any_of(files_.begin(), files_.end(), [](const auto& entry) { return entry.second->written; });
}

}  // namespace dovoze::win
