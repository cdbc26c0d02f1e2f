/*
 * Joins SimPc's file interface to the SimDos in impl_: set-up, checks and DOS calls are passed on,
 * most of the calls with their result going through impl_->Noted. It also puts DOS error codes
 * into words, which DoTakeFailureReason uses to explain the error held in impl_->last_error.
 */
#include "platform/sim/sim_impl.h"

#include <array>
#include <utility>

namespace dovoze::sim {

namespace {

struct ErrorText {
  uint16_t error;
  std::string_view text;
};

// The size must match the list: one entry too many does not compile, while one too few leaves an
// empty text for error 0.
constexpr std::array<ErrorText, 9> kErrorTexts = {{
    {dos_error::kFileNotFound, "file not found"},
    {dos_error::kPathNotFound, "path not found"},
    {dos_error::kAccessDenied, "access denied"},
    {dos_error::kInvalidHandle, "invalid handle"},
    {dos_error::kInvalidDrive, "invalid drive"},
    {dos_error::kReadFault, "read fault"},
    {dos_error::kGeneralFailure, "general failure"},
    {dos_error::kFileExists, "file exists"},
    {dos_error::kFailOnCriticalError, "fail on INT 24"},
}};

}  // namespace

// The reason as DOS's own error names it.
std::string DosErrorText(uint16_t error) {
  // Error 83, for instance, gives "fail on INT 24 (DOS error 83)".
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.error == error) return std::string(entry.text) + " (DOS error " + std::to_string(error) + ")";
  }
  // Codes without a text, such as kSeekError or kTooManyOpenFiles, are told by number alone.
  return "DOS error " + std::to_string(error);
}

// ---- Set-up ----------------------------------------------------------------------------------

void SimPc::SetDrive(char letter, DriveState state) { impl_->dos.SetDrive(letter, state); }
void SimPc::SetCurrentDirectory(char letter, std::string dir) { impl_->dos.SetCurrentDirectory(letter, dir); }
void SimPc::MakeDirectory(std::string path) { impl_->dos.MakeDirectory(path); }
void SimPc::MakeFile(std::string path, SimFile file) { impl_->dos.MakeFile(path, std::move(file)); }
void SimPc::PutBytes(const std::string& path, uint32_t offset, const std::vector<uint8_t>& bytes) {
  impl_->dos.PutBytes(path, offset, bytes);
}
// Faults are kept by path, so one can be set before its file exists. A relative path is resolved
// at this moment; a later change of the current directory does not move the fault.
void SimPc::FaultRead(const std::string& path, uint32_t after) { impl_->dos.FaultRead(path, after); }
void SimPc::FaultSeek(const std::string& path, uint32_t position) { impl_->dos.FaultSeek(path, position); }
void SimPc::FaultWrite(const std::string& path) { impl_->dos.FaultWrite(path); }
void SimPc::FaultClose(const std::string& path) { impl_->dos.FaultClose(path); }

// ---- What the run left ----------------------------------------------------------------------

const std::vector<OpenRecord>& SimPc::Opens() const { return impl_->dos.Opens(); }

std::vector<std::string> SimPc::Probes() const {
  std::vector<std::string> probes;
  for (const OpenRecord& open : impl_->dos.Opens()) {
    // Opens for reading alone, found or not, in the order they were tried. Read/write opens and
    // CreateNew's records are left out.
    if (open.access == platform::kAccessRead) probes.push_back(open.path);
  }
  return probes;
}

const SimFile* SimPc::File(const std::string& path) const { return impl_->dos.File(path); }
std::vector<std::string> SimPc::FilePaths() const { return impl_->dos.FilePaths(); }

// ---- DOS calls ----------------------------------------------------------------------------

platform::DosResult SimPc::DoOpen(std::string_view path, uint8_t access) {
  return impl_->Noted(impl_->dos.Open(path, access));
}
platform::DosResult SimPc::DoRead(uint16_t handle, uint8_t* buffer, uint16_t count) {
  return impl_->Noted(impl_->dos.Read(handle, buffer, count));
}
platform::DosResult SimPc::DoWrite(uint16_t handle, const uint8_t* buffer, uint16_t count) {
  return impl_->Noted(impl_->dos.Write(handle, buffer, count));
}
platform::DosResult SimPc::DoSeek(uint16_t handle, int32_t offset, uint8_t origin) {
  return impl_->Noted(impl_->dos.Seek(handle, offset, origin));
}
platform::DosResult SimPc::DoClose(uint16_t handle) { return impl_->Noted(impl_->dos.Close(handle)); }
platform::DosResult SimPc::DoCreateNew(std::string_view path, uint16_t like) {
  return impl_->Noted(impl_->dos.CreateNew(path, like));
}
// The stamp calls return their result directly, without Noted.
platform::DosResult SimPc::DoGetStamp(uint16_t handle) { return impl_->dos.GetStamp(handle); }
platform::DosResult SimPc::DoSetStamp(uint16_t handle, uint32_t stamp) { return impl_->dos.SetStamp(handle, stamp); }

// ---- Names and reasons --------------------------------------------------------------------

// DOS has one name for a file, whatever case it is asked in.
std::vector<std::string> SimPc::DoNativeNames(std::string_view path) {
  // Empty for a malformed path, a missing file and a directory alike, so the answer holds one name
  // at the most.
  std::string name = impl_->dos.FileName(path);
  if (name.empty()) return {};
  return {name};
}

// The virtual PC has no host path behind a name, so the path is its own native form.
std::string SimPc::DoNativePath(std::string_view path) { return std::string(path); }

std::string SimPc::DoTakeFailureReason() {
  // Taking the error clears it, so a reason is told once; asking again gives an empty string until
  // another error is held.
  const uint16_t error = std::exchange(impl_->last_error, 0);
  return error == 0 ? std::string() : DosErrorText(error);
}

}  // namespace dovoze::sim
