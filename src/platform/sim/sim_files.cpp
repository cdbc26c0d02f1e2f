#include "platform/sim/sim_impl.h"

namespace dovoze::sim {

// ---- Set-up ----------------------------------------------------------------------------------

void SimPc::SetDrive(char letter, DriveState state) { impl_->dos.SetDrive(letter, state); }
void SimPc::SetCurrentDirectory(char letter, std::string dir) { impl_->dos.SetCurrentDirectory(letter, dir); }
void SimPc::MakeDirectory(std::string path) { impl_->dos.MakeDirectory(path); }
void SimPc::MakeFile(std::string path, SimFile file) { impl_->dos.MakeFile(path, std::move(file)); }
void SimPc::PutBytes(const std::string& path, uint32_t offset, const std::vector<uint8_t>& bytes) {
  impl_->dos.PutBytes(path, offset, bytes);
}
void SimPc::FaultRead(const std::string& path, uint32_t after) { impl_->dos.FaultRead(path, after); }
void SimPc::FaultSeek(const std::string& path, uint32_t position) { impl_->dos.FaultSeek(path, position); }
void SimPc::FaultWrite(const std::string& path) { impl_->dos.FaultWrite(path); }
void SimPc::FaultClose(const std::string& path) { impl_->dos.FaultClose(path); }

// ---- What the run left ----------------------------------------------------------------------

const std::vector<OpenRecord>& SimPc::Opens() const { return impl_->dos.Opens(); }

std::vector<std::string> SimPc::Probes() const {
  std::vector<std::string> probes;
  for (const OpenRecord& open : impl_->dos.Opens()) {
    if (open.access == platform::kAccessRead) probes.push_back(open.path);
  }
  return probes;
}

const SimFile* SimPc::File(const std::string& path) const { return impl_->dos.File(path); }
std::vector<std::string> SimPc::FilePaths() const { return impl_->dos.FilePaths(); }

// ---- DOS calls ----------------------------------------------------------------------------

platform::DosResult SimPc::DoOpen(std::string_view path, uint8_t access) { return impl_->dos.Open(path, access); }
platform::DosResult SimPc::DoRead(uint16_t handle, uint8_t* buffer, uint16_t count) {
  return impl_->dos.Read(handle, buffer, count);
}
platform::DosResult SimPc::DoWrite(uint16_t handle, const uint8_t* buffer, uint16_t count) {
  return impl_->dos.Write(handle, buffer, count);
}
platform::DosResult SimPc::DoSeek(uint16_t handle, int32_t offset, uint8_t origin) {
  return impl_->dos.Seek(handle, offset, origin);
}
platform::DosResult SimPc::DoClose(uint16_t handle) { return impl_->dos.Close(handle); }
platform::DosResult SimPc::DoGetStamp(uint16_t handle) { return impl_->dos.GetStamp(handle); }
platform::DosResult SimPc::DoSetStamp(uint16_t handle, uint32_t stamp) { return impl_->dos.SetStamp(handle, stamp); }

}  // namespace dovoze::sim
