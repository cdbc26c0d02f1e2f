#pragma once
// The operating system's own file calls, as each real machine gives them to the guarded file:
// open and hold, positioned reads and writes, what the file system says of a file and of its
// name, a new length, a new modification time, room made sure of, and the close. Each call
// answers at once with its result or its fault; retries and the critical-error handler are the
// caller's.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dovoze::platform {

// A failed call: DOS's error number, the critical-error code when the device itself failed, and
// whether the failure means that the disk (or the file's room on it) is full.
struct FileFault {
  FileFault() = default;
  FileFault(uint16_t error_number, std::optional<uint8_t> critical_code = std::nullopt, bool full = false)
      : error(error_number), critical(critical_code), disk_full(full) {}

  uint16_t error = 0;
  std::optional<uint8_t> critical;
  bool disk_full = false;
  // Why, for the user: the system's own error code (HostFiles::SystemMessage words it), or the
  // host's own words where the system gave none.
  int system_error = 0;
  const char* why = nullptr;
  explicit operator bool() const { return error != 0; }
  FileFault& Because(const char* text) {
    why = text;
    return *this;
  }
};

// A moment in the file system's own clock and units; only compared, and turned into DOS stamps
// by the host that made it.
using FileTime = int64_t;

// What the file system says of a file: which one it is, its length and its times.
struct FileState {
  uint64_t volume = 0;  // the device, or the volume's serial number
  uint64_t index = 0;   // the inode, or the file index
  uint64_t size = 0;
  FileTime modified = 0;
  std::optional<FileTime> changed;  // where the file system keeps a change time

  bool SameFile(const FileState& other) const { return volume == other.volume && index == other.index; }
  // The same file, as long and with the same times: nobody has changed it meanwhile.
  bool Unchanged(const FileState& other) const {
    return SameFile(other) && size == other.size && modified == other.modified && changed == other.changed;
  }
};

// A count of bytes moved, or the fault that stopped the call before any moved.
struct Transfer {
  std::size_t count = 0;
  FileFault fault;
};

// One open file of the host. Its calls never touch a file pointer.
class HostFile {
 public:
  virtual ~HostFile() = default;
  // One read at offset: fewer bytes than asked at the end of the file, none past it.
  virtual Transfer ReadAt(uint64_t offset, uint8_t* into, std::size_t size) = 0;
  // Copies count bytes at offset straight out of the file system's cache, where the host can
  // and the bytes are there; false leaves the read to ReadAt.
  virtual bool CopyCached(uint64_t /*offset*/, uint8_t* /*into*/, std::size_t /*count*/) { return false; }
  // One write at offset: it may store fewer bytes than asked.
  virtual Transfer WriteAt(uint64_t offset, const uint8_t* from, std::size_t size) = 0;
  // Of the open file itself.
  virtual FileFault State(FileState& state) = 0;
  // Of whatever file the name it was opened by names now.
  virtual FileFault NamedState(FileState& state) = 0;
  virtual FileFault Truncate(uint64_t length) = 0;
  virtual FileFault SetModified(FileTime time) = 0;
  // Whether this run may set the file's modification time; the reason when it may not.
  virtual const char* WhyNoStamp() = 0;
  // Makes sure of room for count bytes at offset before the write goes, so that a write that does
  // not fit stores nothing; false when there is none. Must not change the file's times.
  virtual bool RoomFor(uint64_t offset, std::size_t count) = 0;
  // Commits what was written. Not to be retried: a failed flush may have lost the data.
  virtual FileFault Flush() = 0;
  virtual FileFault Close() = 0;  // once, last
};

// The host's file system.
class HostFiles {
 public:
  virtual ~HostFiles() = default;
  // Opens an existing regular file by its DOS name (mode: a DOS access mode, sharing: DOS's
  // sharing bits). One opened for writing is held against every other writer that asks until
  // its close, and can be read by the guard whatever the mode.
  virtual std::unique_ptr<HostFile> Open(std::string_view dos_path, uint8_t mode, uint8_t sharing,
                                         FileFault& fault) = 0;
  // A new file by its DOS name, never over one that exists (kFileExists then), held and readable
  // as a file opened for writing is, with the mode (or attributes) of model.
  virtual std::unique_ptr<HostFile> CreateLike(std::string_view dos_path, HostFile& model, FileFault& fault) = 0;
  // The system's own words for one of its error codes.
  virtual std::string SystemMessage(int system_error) = 0;
  // The name as the host's own user writes it, for what is told on standard error.
  virtual std::string HostName(std::string_view dos_path) { return std::string(dos_path); }
  // The DOS stamp of a moment, in local time.
  virtual uint32_t StampOf(FileTime time) = 0;
  // The moment a stamp stands for, nothing for a stamp of no real date and time. When its time
  // of day is original's (to DOS's two seconds), original's seconds and fraction are kept.
  virtual std::optional<FileTime> TimeOfStamp(uint32_t stamp, FileTime original) = 0;
};

}  // namespace dovoze::platform
