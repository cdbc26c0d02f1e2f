#include "files/dos_file.h"

#include <utility>

#include "platform/dos_errors.h"

namespace dovoze {

namespace {
using platform::dos_error::kInvalidHandle;
}

void DosFileLayer::Assign(DosFile& file, const ShortString& name) {
  file.name = name;
  file.handle = 0;
  file.open = false;
}

void DosFileLayer::Reset(DosFile& file) {
  if (io_result_ != 0) return;
  if (file.open) Close(file);
  if (io_result_ != 0) return;
  const platform::DosResult result = pc_.Open(file.name.view(), FileMode);
  Note(result);
  if (!result.ok()) return;
  file.handle = static_cast<uint16_t>(result.value);
  file.open = true;
}

void DosFileLayer::CreateNew(DosFile& file, const DosFile& like) {
  if (!Ready(like)) return;
  if (file.open) Close(file);
  if (io_result_ != 0) return;
  const platform::DosResult result = pc_.CreateNew(file.name.view(), like.handle);
  Note(result);
  if (!result.ok()) return;
  file.handle = static_cast<uint16_t>(result.value);
  file.open = true;
}

// From the start, DOS takes the 32 bits of CX:DX as an unsigned position.
void DosFileLayer::Seek(DosFile& file, uint32_t position) {
  if (!Ready(file)) return;
  Note(pc_.Seek(file.handle, static_cast<int32_t>(position), platform::kSeekFromStart));
}

uint32_t DosFileLayer::FileSize(DosFile& file) {
  if (!Ready(file)) return 0;
  const platform::DosResult here = pc_.Seek(file.handle, 0, platform::kSeekFromCurrent);
  Note(here);
  if (!here.ok()) return 0;
  const platform::DosResult end = pc_.Seek(file.handle, 0, platform::kSeekFromEnd);
  Note(end);
  if (!end.ok()) return 0;
  Note(pc_.Seek(file.handle, static_cast<int32_t>(here.value), platform::kSeekFromStart));
  return end.value;
}

uint16_t DosFileLayer::BlockRead(DosFile& file, uint8_t* buffer, uint16_t count) {
  if (!Ready(file)) return 0;
  const platform::DosResult result = pc_.Read(file.handle, buffer, count);
  Note(result);
  return result.ok() ? static_cast<uint16_t>(result.value) : 0;
}

uint16_t DosFileLayer::BlockWrite(DosFile& file, const uint8_t* buffer, uint16_t count) {
  if (!Ready(file)) return 0;
  const platform::DosResult result = pc_.Write(file.handle, buffer, count);
  Note(result);
  return result.ok() ? static_cast<uint16_t>(result.value) : 0;
}

void DosFileLayer::Close(DosFile& file) {
  if (!Ready(file)) return;
  Note(pc_.Close(file.handle));
  file.open = false;
}

platform::DosResult DosFileLayer::GetFTime(const DosFile& file) {
  if (!file.open) return {kInvalidHandle, 0};
  return pc_.GetStamp(file.handle);
}

platform::DosResult DosFileLayer::SetFTime(const DosFile& file, uint32_t stamp) {
  if (!file.open) return {kInvalidHandle, 0};
  return pc_.SetStamp(file.handle, stamp);
}

uint16_t DosFileLayer::TakeIoResult() { return std::exchange(io_result_, 0); }

bool DosFileLayer::Ready(const DosFile& file) {
  if (io_result_ != 0) return false;
  if (!file.open) {
    io_result_ = kFileNotOpen;
    return false;
  }
  return true;
}

void DosFileLayer::Note(const platform::DosResult& result) {
  if (!result.ok()) io_result_ = result.error;
}

}  // namespace dovoze
