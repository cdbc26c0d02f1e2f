#include "platform/guarded_file.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace dovoze::platform {

namespace {
constexpr const char* kChanged = "it was changed or replaced since it was read; nothing was written";
}

GuardedFile::GuardedFile(std::unique_ptr<HostFile> file, HostFiles& files, DeviceCalls& calls, uint8_t mode,
                         const FileState& opened, std::string name, std::string& reason)
    : file_(std::move(file)),
      files_(files),
      calls_(calls),
      mode_(mode),
      opened_(opened),
      seen_(opened),
      name_(std::move(name)),
      reason_(reason) {
  ahead_.CheckFile(opened);
}

GuardedFile::~GuardedFile() {
  if (!closed_) Close();
}

DosResult GuardedFile::Read(uint8_t* buffer, uint16_t count) {
  const auto read = [&](uint8_t* into, std::size_t size, uint64_t at) {
    Transfer read = calls_.Run([&] { return file_->ReadAt(at, into, size); }, true);
    return read.fault ? ReadAhead::Got{0, read.fault.error} : ReadAhead::Got{static_cast<uint32_t>(read.count), 0};
  };
  const auto copy_cached = [&](uint64_t at, uint8_t* into, std::size_t size) { return file_->CopyCached(at, into, size); };
  ReadAhead::Got got = ahead_.Read(position_, buffer, count, read, copy_cached);
  // The bytes that came are reported; the next read meets the error.
  if (got.error) return {got.error};
  bytes_.NoteRead(position_, buffer, got.count);
  position_ += got.count;
  return {0, got.count};
}

DosResult GuardedFile::Write(const uint8_t* buffer, uint16_t count) {
  if (uint16_t changed = ChangedSinceSeen()) return {changed};
  ahead_.Forget();
  DosResult result = count == 0 ? Cut() : WriteWhole(buffer, count);
  NoteOwnChange();
  return result;
}

// The same file under the name, as long and with the same times as this run last saw it: a copy
// over the file, a rename or removal, a truncation or another program's write all show here.
uint16_t GuardedFile::ChangedSinceSeen() {
  FileState held;
  if (FileFault fault = calls_.Run([&] { return file_->State(held); }, true)) return fault.error;
  FileState named;
  if (file_->NamedState(named) || !named.SameFile(held) || !held.Unchanged(seen_)) {
    calls_.Note(FileFault{dos_error::kInvalidDiskChange}.Because(kChanged));
    return dos_error::kInvalidDiskChange;
  }
  return 0;
}

void GuardedFile::NoteOwnChange() {
  FileState now;
  if (!file_->State(now)) seen_ = now;
}

DosResult GuardedFile::Cut() {
  if (FileFault fault = calls_.Run([&] { return file_->Truncate(position_); }, true)) return {fault.error};
  written_ = true;
  bytes_.Clear();
  return {0, 0};
}

std::optional<std::vector<uint8_t>> GuardedFile::BytesAt(uint64_t at, std::size_t count, uint16_t& error) {
  std::vector<uint8_t> bytes(count);
  std::size_t got = 0;
  while (got < count) {
    Transfer read = calls_.Run([&] { return file_->ReadAt(at + got, bytes.data() + got, count - got); }, true);
    if (read.fault) {
      error = read.fault.error;
      return std::nullopt;
    }
    if (read.count == 0) break;
    got += read.count;
  }
  bytes.resize(got);
  return bytes;
}

// A block patched in place is stored whole or not at all: room for it is made sure of first, and
// where the file system cannot tell ahead, what a write cut short stored is put back.
DosResult GuardedFile::WriteWhole(const uint8_t* buffer, uint16_t count) {
  const uint64_t at = position_;
  uint16_t error = 0;
  std::optional<std::vector<uint8_t>> before = BytesAt(at, count, error);
  // A file that only lets itself be written is written unchecked, as DOS would.
  if (!before && mode_ != kAccessWrite) return {error};
  if (before && !bytes_.StillAsSeen(at, before->data(), before->size())) {
    calls_.Note(FileFault{dos_error::kInvalidDiskChange}.Because(kChanged));
    return {dos_error::kInvalidDiskChange};
  }

  if (!file_->RoomFor(at, count)) {
    calls_.Note(FileFault{dos_error::kDiskFull}.Because("no room for it on the disk or under the file size limit"));
    return {0, 0};
  }
  std::size_t total = 0;
  FileFault failure;
  while (total < count) {
    Transfer put = calls_.Run([&] { return file_->WriteAt(at + total, buffer + total, count - total); }, true);
    if (put.fault || put.count == 0) {
      failure = put.fault;
      break;
    }
    total += put.count;
  }
  if (total == count) {
    written_ = true;
    bytes_.Note(at, buffer, count);
    position_ += count;
    return {0, static_cast<uint32_t>(count)};
  }
  if (!before || !PutBack(at, *before, count)) {
    if (total == 0 && failure && !failure.disk_full) return {failure.error};
    // What is there now is told, as it is.
    written_ = written_ || total > 0;
    position_ += total;
    return {0, static_cast<uint32_t>(total)};
  }
  KeepStamp();
  // A full disk stores nothing and reports no error, as on DOS; any other failure is its own.
  if (failure && !failure.disk_full) return {failure.error};
  return {0, 0};
}

// Whatever the short write reported, the bytes are compared with what was there: only those it
// changed are written back, over room the file has, and a file it made longer is cut back.
bool GuardedFile::PutBack(uint64_t at, const std::vector<uint8_t>& before, std::size_t count) {
  uint16_t error = 0;
  std::optional<std::vector<uint8_t>> now = BytesAt(at, count, error);
  if (!now) return false;
  const std::size_t common = std::min(before.size(), now->size());
  std::size_t i = 0;
  while (i < common) {
    if (before[i] == (*now)[i]) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < common && before[end] != (*now)[end]) ++end;
    while (i < end) {
      Transfer put = calls_.Run([&] { return file_->WriteAt(at + i, before.data() + i, end - i); }, true);
      if (put.fault || put.count == 0) return false;
      i += put.count;
    }
  }
  FileState state;
  if (file_->State(state)) return false;
  return state.size <= seen_.size || !calls_.Run([&] { return file_->Truncate(seen_.size); }, true);
}

// The room check and a write put back mark the file modified on most file systems though no byte
// changed: a file left unwritten keeps the time it had.
void GuardedFile::KeepStamp() {
  FileState now;
  if (file_->State(now) || now.modified == seen_.modified) return;
  file_->SetModified(seen_.modified);
}

DosResult GuardedFile::Seek(int32_t offset, uint8_t origin) {
  // From the start, DOS's position is an unsigned 32-bit number: all of 4 GiB less a byte.
  if (origin == kSeekFromStart) {
    position_ = static_cast<uint32_t>(offset);
    return {0, static_cast<uint32_t>(offset)};
  }
  long long base = static_cast<long long>(position_);
  if (origin == kSeekFromEnd) {
    FileState state;
    if (FileFault fault = calls_.Run([&] { return file_->State(state); }, true)) return {fault.error};
    ahead_.CheckFile(state);
    base = static_cast<long long>(state.size);
  }
  // One before the start of the file is refused rather than wrapped, as is one past 4 GiB.
  const long long target = base + offset;
  if (target < 0 || target > std::numeric_limits<uint32_t>::max()) return {dos_error::kSeekError};
  position_ = static_cast<uint64_t>(target);
  return {0, static_cast<uint32_t>(target)};
}

DosResult GuardedFile::GetStamp() {
  if (stamp_time_) return {0, stamp_};  // set, to be applied at the close
  // As DOS, from what the open found, until the file is written.
  if (!written_) return {0, files_.StampOf(opened_.modified)};
  FileState state;
  if (FileFault fault = calls_.Run([&] { return file_->State(state); }, true)) return {fault.error};
  ahead_.CheckFile(state);
  return {0, files_.StampOf(state.modified)};
}

DosResult GuardedFile::SetStamp(uint32_t stamp) {
  std::optional<FileTime> time = files_.TimeOfStamp(stamp, opened_.modified);
  if (!time) return {dos_error::kInvalidData};  // a date or time that does not exist
  stamp_ = stamp;
  stamp_time_ = time;
  return {};
}

void GuardedFile::KeepModifiedOf(const GuardedFile& model) {
  stamp_time_ = model.opened_.modified;
  stamp_ = files_.StampOf(model.opened_.modified);
}

// Some file systems take a time and keep another (FAT through FUSE keeps none it is given): the
// stamp is read back, to DOS's two seconds, which every file system keeps.
uint16_t GuardedFile::ApplyStamp() {
  if (FileFault fault = calls_.Run([&] { return file_->SetModified(*stamp_time_); }, true)) {
    if (reason_.empty()) reason_ = "cannot set the date and time of " + name_;
    return fault.error;
  }
  FileState now;
  if (FileFault fault = calls_.Run([&] { return file_->State(now); }, true)) return fault.error;
  if (files_.StampOf(now.modified) == files_.StampOf(*stamp_time_)) return 0;
  if (reason_.empty()) reason_ = "the file system did not keep the date and time set on " + name_;
  return dos_error::kAccessDenied;
}

uint16_t GuardedFile::Close() {
  closed_ = true;
  uint16_t error = 0;
  // After the last write, so that it sticks. A stamp that does not stick fails the close: the
  // file is not as the run says it leaves it.
  if (stamp_time_) error = ApplyStamp();
  if (written_ || stamp_time_) {
    FileFault flushed = calls_.Run([&] { return file_->Flush(); }, false);
    if (!error) error = flushed.error;
  }
  FileFault closed = file_->Close();
  if (!error) error = closed.error;
  written_ = false;
  return error;
}

}  // namespace dovoze::platform
