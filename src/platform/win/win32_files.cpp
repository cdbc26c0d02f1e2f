#include "platform/win/win32_files.h"

#include <windows.h>

#include <string>

#include "platform/pc.h"
#include "platform/win/dos_text.h"
#include "platform/win/win_dos_errors.h"
#include "platform/win/win_stamp.h"

namespace dovoze::win {

using platform::FileFault;
using platform::FileState;
using platform::FileTime;
using platform::Transfer;

namespace {

FileFault FaultOf(DWORD win32_error) {
  DosErrorOf dos = DosErrorFor(win32_error);
  FileFault fault{dos.error, dos.critical, dos.disk_full};
  fault.system_error = static_cast<int>(win32_error);
  return fault;
}

FileFault LastFault() { return FaultOf(GetLastError()); }

FileTime TicksOf(const FILETIME& time) {
  return static_cast<FileTime>(static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
}

FILETIME FileTimeOf(FileTime ticks) {
  const auto bits = static_cast<uint64_t>(ticks);
  return {static_cast<DWORD>(bits), static_cast<DWORD>(bits >> 32)};
}

uint64_t Joined(DWORD high, DWORD low) { return static_cast<uint64_t>(high) << 32 | low; }

OVERLAPPED At(uint64_t offset) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

FileFault StateOf(HANDLE handle, FileState& state) {
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(handle, &info)) return LastFault();
  state = {info.dwVolumeSerialNumber, Joined(info.nFileIndexHigh, info.nFileIndexLow),
           Joined(info.nFileSizeHigh, info.nFileSizeLow), TicksOf(info.ftLastWriteTime), std::nullopt};
  FILE_BASIC_INFO basic = {};
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) && basic.ChangeTime.QuadPart != 0) {
    state.changed = basic.ChangeTime.QuadPart;
  }
  return {};
}

// A drive letter that names no drive at all: the drive is not there to answer, as a drive
// without a disk does not.
bool NamesMissingDrive(const std::wstring& path) {
  if (path.size() < 2 || path[1] != L':' || !iswalpha(path[0])) return false;
  const wchar_t root[] = {path[0], L':', L'\\', L'\0'};
  return GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR;
}

// DOS's sharing modes (bits 4 to 6 of the access code) as what the others may do meanwhile.
// Compatibility mode, which the program's opens use, locks nobody out, as on DOS without SHARE;
// a file opened for writing is held all the same (see Open).
constexpr DWORD kCompatibility = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kSharing[] = {kCompatibility, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};

class Win32File : public platform::HostFile {
 public:
  Win32File(HANDLE handle, std::wstring path) : handle_(handle), path_(std::move(path)) {}
  ~Win32File() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HANDLE handle() const { return handle_; }

  Transfer ReadAt(uint64_t offset, uint8_t* into, std::size_t size) override {
    OVERLAPPED at = At(offset);
    DWORD got = 0;
    if (ReadFile(handle_, into, static_cast<DWORD>(size), &got, &at)) return {got, {}};
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return {0, {}};
    return {0, FaultOf(error)};
  }

  Transfer WriteAt(uint64_t offset, const uint8_t* from, std::size_t size) override {
    OVERLAPPED at = At(offset);
    DWORD put = 0;
    if (WriteFile(handle_, from, static_cast<DWORD>(size), &put, &at)) return {put, {}};
    return {0, LastFault()};
  }

  FileFault State(FileState& state) override { return StateOf(handle_, state); }

  FileFault NamedState(FileState& state) override {
    HANDLE named = CreateFileW(path_.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return LastFault();
    FileFault fault = StateOf(named, state);
    CloseHandle(named);
    return fault;
  }

  FileFault Truncate(uint64_t length) override {
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    if (!SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end)) return LastFault();
    return {};
  }

  FileFault SetModified(FileTime time) override {
    const FILETIME written = FileTimeOf(time);
    if (!SetFileTime(handle_, nullptr, nullptr, &written)) return LastFault();
    return {};
  }

  // Tried by setting the last access time to what it is: the same right as the stamp's, and
  // nothing of the file's own stamp moves.
  const char* WhyNoStamp() override {
    FILETIME accessed = {};
    if (GetFileTime(handle_, nullptr, &accessed, nullptr) && SetFileTime(handle_, nullptr, &accessed, nullptr)) {
      return nullptr;
    }
    return "no right to write its attributes (its date and time)";
  }

  // Win32 reserves no room ahead of a write; the guard puts back what a write cut short stored.
  bool RoomFor(uint64_t /*offset*/, std::size_t /*count*/) override { return true; }

  FileFault Flush() override {
    if (!FlushFileBuffers(handle_)) return LastFault();
    return {};
  }

  FileFault Close() override {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) return LastFault();
    return {};
  }

 private:
  HANDLE handle_;
  const std::wstring path_;
};

HANDLE OpenExisting(const std::wstring& path, DWORD rights, DWORD share) {
  return CreateFileW(path.c_str(), rights, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::unique_ptr<platform::HostFile> Win32Files::Open(std::string_view dos_path, uint8_t mode, uint8_t sharing,
                                                     FileFault& fault) {
  if (sharing >= std::size(kSharing)) {
    fault = {dos_error::kInvalidAccess};
    return nullptr;
  }
  // A name that the code page cannot spell names no file.
  std::optional<std::wstring> path = WideOfDos(dos_path.substr(0, dos_path.find('\0')), code_page_);
  if (!path || path->empty()) {
    fault = {dos_error::kFileNotFound};
    return nullptr;
  }
  // Looked at before it is opened, so that a directory or a read-only file is refused as DOS
  // refuses it, and a missing drive is the critical error of a drive that does not answer.
  if (NamesMissingDrive(*path)) {
    fault = FaultOf(ERROR_NOT_READY);
    return nullptr;
  }
  const DWORD attributes = GetFileAttributesW(path->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    fault = LastFault();
    return nullptr;
  }
  const bool writing = mode != platform::kAccessRead;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    fault = FileFault{dos_error::kAccessDenied}.Because("a directory");
    return nullptr;
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 && writing) {
    fault = FileFault{dos_error::kAccessDenied}.Because("it has the read-only attribute");
    return nullptr;
  }

  // Held while it is open for writing: others may read it (the search's look of a second run),
  // never write, rename or delete it. Readable by the guard whatever the mode, where it may be.
  const DWORD share = writing ? kSharing[sharing] & FILE_SHARE_READ : kSharing[sharing];
  HANDLE handle = OpenExisting(*path, writing ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, share);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED && mode == platform::kAccessWrite) {
    handle = OpenExisting(*path, GENERIC_WRITE, share);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    fault = LastFault();
    return nullptr;
  }
  auto file = std::make_unique<Win32File>(handle, *path);
  // A device (CON, NUL, a port) is no file to patch.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    fault = FileFault{dos_error::kAccessDenied}.Because("a device, not a file");
    return nullptr;
  }
  return file;
}

// The attributes of the copy are the model's; its handle may write even where they say read-only.
std::unique_ptr<platform::HostFile> Win32Files::CreateLike(std::string_view dos_path, platform::HostFile& model,
                                                           FileFault& fault) {
  std::optional<std::wstring> path = WideOfDos(dos_path.substr(0, dos_path.find('\0')), code_page_);
  if (!path || path->empty()) {
    fault = FileFault{dos_error::kPathNotFound}.Because("a name the code page cannot spell");
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION information = {};
  if (!GetFileInformationByHandle(static_cast<Win32File&>(model).handle(), &information)) {
    fault = LastFault();
    return nullptr;
  }
  constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  const DWORD attributes = information.dwFileAttributes & kKept;
  HANDLE handle = CreateFileW(path->c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    fault = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? FileFault{dos_error::kFileExists}
                                                                         : FaultOf(error);
    return nullptr;
  }
  return std::make_unique<Win32File>(handle, *path);
}

// The system's own words for an error, on one line.
std::string Win32Files::SystemMessage(int system_error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(system_error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 && text != nullptr ? std::string(text, length) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                              message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "Windows error " + std::to_string(system_error) : message;
}

uint32_t Win32Files::StampOf(FileTime time) { return StampOfFileTime(FileTimeOf(time)); }

std::optional<FileTime> Win32Files::TimeOfStamp(uint32_t stamp, FileTime original) {
  std::optional<FILETIME> time = FileTimeOfStamp(stamp, FileTimeOf(original));
  if (!time) return std::nullopt;
  return TicksOf(*time);
}

}  // namespace dovoze::win
