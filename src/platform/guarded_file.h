#pragma once
// One open file of a real machine, guarded for the patch in place: a write goes only into the
// file this run opened and as it last saw it (its name still names it, its length and times are
// as they were, and the bytes under the write are the bytes it read there); it is stored whole
// or not at all; a file left unwritten keeps its stamp. The file pointer lives here, and reads
// are served from a read-ahead block.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/device_calls.h"
#include "platform/file_primitives.h"
#include "platform/pc.h"
#include "platform/read_ahead.h"
#include "platform/seen_bytes.h"

namespace dovoze::platform {

class GuardedFile {
 public:
  // opened: the file's state as the open found it. Reasons for standard error go to reason
  // (kept when it holds one already).
  GuardedFile(std::unique_ptr<HostFile> file, HostFiles& files, DeviceCalls& calls, uint8_t mode,
              const FileState& opened, std::string name, std::string& reason);
  ~GuardedFile();
  GuardedFile(const GuardedFile&) = delete;
  GuardedFile& operator=(const GuardedFile&) = delete;

  uint8_t mode() const { return mode_; }
  // True from its first byte written to its close.
  bool written() const { return written_; }

  DosResult Read(uint8_t* buffer, uint16_t count);
  // A count of 0 ends the file at the pointer, as DOS does.
  DosResult Write(const uint8_t* buffer, uint16_t count);
  DosResult Seek(int32_t offset, uint8_t origin);
  DosResult GetStamp();
  DosResult SetStamp(uint32_t stamp);
  // Sets the stamp (when one was set), commits what was written and closes; the first failure.
  uint16_t Close();
  // A copy of model: it takes model's date and time as the open found them, to the fraction,
  // at its close.
  void KeepModifiedOf(const GuardedFile& model);
  HostFile& host_file() { return *file_; }
  // Another handle wrote to the file: what this one read ahead may be old.
  void Forget() { ahead_.Forget(); }

 private:
  // 0 while the name still names this file and it is as this run last left or saw it.
  uint16_t ChangedSinceSeen();
  void NoteOwnChange();
  DosResult Cut();
  DosResult WriteWhole(const uint8_t* buffer, uint16_t count);
  // The file's bytes at at, as many as it has of count; nothing when they cannot be read.
  std::optional<std::vector<uint8_t>> BytesAt(uint64_t at, std::size_t count, uint16_t& error);
  // Undoes a write cut short: the bytes it changed from before, the length, the time.
  bool PutBack(uint64_t at, const std::vector<uint8_t>& before, std::size_t count);
  void KeepStamp();
  // Sets the stamp and reads it back; 0, or the error that fails the close.
  uint16_t ApplyStamp();

  std::unique_ptr<HostFile> file_;
  HostFiles& files_;
  DeviceCalls& calls_;
  const uint8_t mode_;
  const FileState opened_;  // for the stamp DOS reports until the file is written
  FileState seen_;          // as the open found it, or as this run's own last change left it
  const std::string name_;
  std::string& reason_;
  uint64_t position_ = 0;
  bool written_ = false;
  bool closed_ = false;
  std::optional<FileTime> stamp_time_;  // set by SetStamp, applied at the close
  uint32_t stamp_ = 0;
  ReadAhead ahead_;
  SeenBytes bytes_;
};

}  // namespace dovoze::platform
