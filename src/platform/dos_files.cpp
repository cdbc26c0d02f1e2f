/*
 * Turns DOS file calls on numbered handles into calls on guarded host files, and decides which
 * opens and handles are refused before a guarded file is reached. Open and CreateNew pick a free
 * slot, open the host file through calls_, take its state and store a GuardedFile; the other calls
 * look the slot up and hand the work on. All the guarded files share calls_ and reason_ by
 * reference, so a fault met in any of them can be told later through TakeFailureReason or Reason.
 */
#include "platform/dos_files.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace dovoze::platform {
namespace {

constexpr uint16_t kFirstHandle = 5;  // 0 to 4 are DOS's standard devices
constexpr uint16_t kLastHandle = 19;  // the last of DOS's 20 handles per program

// The largest file DOS can address: its positions are 32 bits.
constexpr uint64_t kLargestFile = std::numeric_limits<uint32_t>::max();

}  // namespace

DosFiles::DosFiles(HostFiles& files, std::function<uint8_t(uint8_t code)> raise_critical)
    : files_(files), calls_(std::move(raise_critical)) {}

// The open files refer to calls_ and reason_, so they are closed while both still exist.
DosFiles::~DosFiles() { CloseAll(); }

// Null for a closed handle, for 20 and above, and for 0 to 4, whose slots are never filled.
GuardedFile* DosFiles::Find(uint16_t handle) {
  static_assert(kLastHandle < std::tuple_size_v<decltype(open_)>);
  return handle <= kLastHandle ? open_[handle].get() : nullptr;
}

// The lowest free handle, or 0 when all 15 are in use; 0 cannot be mistaken for a file since the
// search starts at 5.
uint16_t DosFiles::FreeHandle() const {
  for (uint16_t handle = kFirstHandle; handle <= kLastHandle; ++handle) {
    if (!open_[handle]) return handle;
  }
  return 0;
}

DosResult DosFiles::Open(std::string_view dos_path, uint8_t access) {
  // The low three bits are the access mode and bits 4 to 6 the sharing: 0x42 gives mode 2 and
  // sharing 4.
  const uint8_t mode = access & 0x07;
  const uint8_t sharing = (access >> 4) & 0x07;
  if (mode > kAccessReadWrite) return {dos_error::kInvalidAccess};
  const uint16_t handle = FreeHandle();
  if (handle == 0) return {dos_error::kTooManyOpenFiles};

  std::unique_ptr<HostFile> file;
  FileFault fault = calls_.Run(
      [&] {
        FileFault opened;
        file = files_.Open(dos_path, mode, sharing, opened);
        return opened;
      },
      true);
  if (fault) return {fault.error};

  // Refused before anything is read or written: a file that would not be left as the run says.
  // (The stamp is tried first: on some hosts the trial moves the file's change time.)
  std::string why;
  // Refusal texts are kept by pointer in the fault and in refusal_, so what WhyNoStamp returns
  // must outlive this call.
  const char* refusal = nullptr;
  const char* no_stamp = mode == kAccessRead ? nullptr : file->WhyNoStamp();
  FileState state;
  fault = calls_.Run([&] { return file->State(state); }, true);
  if (!fault && mode != kAccessRead) {
    // A file of 4294967295 bytes passes and one of 4294967296 is refused; opened for reading only,
    // either is let through.
    if (state.size > kLargestFile) {
      refusal = "4 GiB or more, beyond what DOS can address";
      why = files_.HostName(dos_path) + " is " + refusal;
    } else if (no_stamp) {
      refusal = no_stamp;
      why = "cannot keep the date and time of " + files_.HostName(dos_path) + ": " + no_stamp;
    }
    if (refusal) {
      fault = FileFault{dos_error::kAccessDenied}.Because(refusal);
      calls_.Note(fault);
    }
  }
  if (fault) {
    file->Close();
    // Only the first refusal is kept, and a failed State call leaves no reason here.
    if (reason_.empty() && refusal) {
      reason_ = why;
      refusal_ = refusal;
    }
    return {fault.error};
  }
  open_[handle] = std::make_unique<GuardedFile>(std::move(file), files_, calls_, mode, state,
                                                files_.HostName(dos_path), reason_);
  return {0, handle};
}

DosResult DosFiles::Read(uint16_t handle, uint8_t* buffer, uint16_t count) {
  GuardedFile* file = Find(handle);
  if (!file) return {dos_error::kInvalidHandle};
  if (file->mode() == kAccessWrite) return {dos_error::kAccessDenied};
  return file->Read(buffer, count);
}

DosResult DosFiles::Write(uint16_t handle, const uint8_t* buffer, uint16_t count) {
  GuardedFile* file = Find(handle);
  if (!file) return {dos_error::kInvalidHandle};
  if (file->mode() == kAccessRead) return {dos_error::kAccessDenied};
  DosResult result = file->Write(buffer, count);
  // Every handle's block: another handle may hold bytes of the same file.
  for (auto& open : open_) {
    // Done even when the write failed, since one cut short may have stored some bytes.
    if (open) open->Forget();
  }
  return result;
}

DosResult DosFiles::Seek(uint16_t handle, int32_t offset, uint8_t origin) {
  GuardedFile* file = Find(handle);
  if (!file) return {dos_error::kInvalidHandle};
  if (origin > kSeekFromEnd) return {dos_error::kInvalidFunction};
  return file->Seek(offset, origin);
}

DosResult DosFiles::Close(uint16_t handle) {
  if (!Find(handle)) return {dos_error::kInvalidHandle};
  // The slot is emptied first, so the handle is free again even when the close reports an error.
  std::unique_ptr<GuardedFile> file = std::move(open_[handle]);
  return {file->Close()};
}

DosResult DosFiles::CreateNew(std::string_view dos_path, uint16_t like) {
  GuardedFile* model = Find(like);
  if (!model) return {dos_error::kInvalidHandle};
  const uint16_t handle = FreeHandle();
  if (handle == 0) return {dos_error::kTooManyOpenFiles};
  std::unique_ptr<HostFile> file;
  FileFault fault = calls_.Run(
      [&] {
        FileFault created;
        file = files_.CreateLike(dos_path, model->host_file(), created);
        return created;
      },
      true);
  if (fault) return {fault.error};
  FileState state;
  if ((fault = calls_.Run([&] { return file->State(state); }, true))) {
    file->Close();
    return {fault.error};
  }
  // Write access makes Read refuse this handle, while the guard can still read the file to check
  // its own writes. The state just taken is what the first write is compared with.
  auto copy = std::make_unique<GuardedFile>(std::move(file), files_, calls_, kAccessWrite, state,
                                            std::string(dos_path), reason_);
  copy->KeepModifiedOf(*model);
  open_[handle] = std::move(copy);
  return {0, handle};
}

std::string DosFiles::TakeFailureReason() {
  const FileFault fault = calls_.TakeLastFault();
  if (!fault) return {};
  // Compares pointers, not text: a match means the kept refusal is being told now, so it is
  // dropped and a later one can take its place. A reason left by a failed stamp has no refusal_
  // and stays.
  if (fault.why != nullptr && fault.why == refusal_) {
    reason_.clear();
    refusal_ = nullptr;
  }
  if (fault.why != nullptr) return fault.why;
  if (fault.system_error != 0) return files_.SystemMessage(fault.system_error);
  return {};
}

DosResult DosFiles::GetStamp(uint16_t handle) {
  GuardedFile* file = Find(handle);
  if (!file) return {dos_error::kInvalidHandle};
  return file->GetStamp();
}

DosResult DosFiles::SetStamp(uint16_t handle, uint32_t stamp) {
  GuardedFile* file = Find(handle);
  if (!file) return {dos_error::kInvalidHandle};
  return file->SetStamp(stamp);
}

// Close errors are dropped here, though a stamp that failed still leaves its reason. A second call
// finds empty slots and does nothing.
void DosFiles::CloseAll() {
  for (uint16_t handle = kFirstHandle; handle <= kLastHandle; ++handle) {
    if (open_[handle]) Close(handle);
  }
}

// A file cut to a new length counts as written; a stamp waiting for the close does not.
bool DosFiles::WritePending() const {
  return std::any_of(open_.begin(), open_.end(), [](const auto& open) { return open && open->written(); });
}

}  // namespace dovoze::platform
