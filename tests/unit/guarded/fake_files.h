#pragma once
// A file system in memory for the guarded file, every fault of the host's calls at hand: files
// whose times move as a real file system moves them (or not at all, as FAT's through FUSE), other
// programs' changes, writes cut short, reads that fail past a place, no room, no right to stamp.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_errors.h"
#include "platform/file_primitives.h"

namespace dovoze::platform::testing {

struct FakeDisk;

// One file: its bytes (a longer size reads as zeros past them), identity and times.
struct FakeInode {
  std::vector<uint8_t> bytes;
  uint64_t size = 0;
  uint64_t index = 0;
  FileTime modified = 1000;
  FileTime changed = 1000;
};

struct FakeDisk {
  bool keeps_times = true;  // false: neither time ever moves (FAT through FUSE)
  FileTime clock = 5000;
  std::map<std::string, std::shared_ptr<FakeInode>> names;
  uint64_t next_index = 1;

  // Faults of the next calls.
  std::optional<std::size_t> write_stores;  // the next write stores this many bytes, then fails
  FileFault write_fails_with = {dos_error::kDiskFull, std::nullopt, true};
  std::optional<uint64_t> reads_fail_from;  // a read at or past this offset fails
  bool room = true;
  const char* no_stamp = nullptr;
  bool set_modified_fails = false;
  bool set_modified_ignored = false;  // the call succeeds and the time stays

  // What was called.
  int writes = 0;
  int reads = 0;

  std::shared_ptr<FakeInode> Make(const std::string& name, const std::string& bytes) {
    auto inode = std::make_shared<FakeInode>();
    inode->bytes.assign(bytes.begin(), bytes.end());
    inode->size = bytes.size();
    inode->index = next_index++;
    names[name] = inode;
    return inode;
  }
  std::string Bytes(const std::string& name) {
    const FakeInode& inode = *names.at(name);
    std::string bytes(inode.bytes.begin(), inode.bytes.end());
    bytes.resize(inode.size, '\0');
    return bytes;
  }
  void Touch(FakeInode& inode, bool modify) {
    ++clock;
    if (!keeps_times) return;
    if (modify) inode.modified = clock;
    inode.changed = clock;
  }
  // Another program writes bytes at at, as any write does.
  void Rewrite(const std::string& name, uint64_t at, const std::string& bytes) {
    FakeInode& inode = *names.at(name);
    Store(inode, at, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    Touch(inode, true);
  }
  static void Store(FakeInode& inode, uint64_t at, const uint8_t* from, std::size_t count) {
    if (inode.bytes.size() < at + count) inode.bytes.resize(at + count);
    std::memcpy(inode.bytes.data() + at, from, count);
    inode.size = std::max<uint64_t>(inode.size, at + count);
  }
};

class FakeFile : public HostFile {
 public:
  FakeFile(FakeDisk& disk, std::string name, std::shared_ptr<FakeInode> inode)
      : disk_(disk), name_(std::move(name)), inode_(std::move(inode)) {}

  Transfer ReadAt(uint64_t offset, uint8_t* into, std::size_t size) override {
    ++disk_.reads;
    if (disk_.reads_fail_from && offset + size > *disk_.reads_fail_from) {
      return {0, {dos_error::kFailOnCriticalError, critical_error::kReadFault}};
    }
    if (offset >= inode_->size) return {0, {}};
    const std::size_t count = static_cast<std::size_t>(std::min<uint64_t>(size, inode_->size - offset));
    for (std::size_t i = 0; i < count; ++i) {
      into[i] = offset + i < inode_->bytes.size() ? inode_->bytes[offset + i] : 0;
    }
    return {count, {}};
  }
  Transfer WriteAt(uint64_t offset, const uint8_t* from, std::size_t size) override {
    ++disk_.writes;
    std::size_t count = size;
    if (disk_.write_stores) count = std::min(count, *disk_.write_stores);
    if (count > 0) {
      FakeDisk::Store(*inode_, offset, from, count);
      disk_.Touch(*inode_, true);
    }
    if (disk_.write_stores) {
      disk_.write_stores.reset();
      if (count < size) return {count, disk_.write_fails_with};
    }
    return {count, {}};
  }
  FileFault State(FileState& state) override {
    state = StateOf(*inode_);
    return {};
  }
  FileFault NamedState(FileState& state) override {
    auto it = disk_.names.find(name_);
    if (it == disk_.names.end()) return {dos_error::kFileNotFound};
    state = StateOf(*it->second);
    return {};
  }
  FileFault Truncate(uint64_t length) override {
    inode_->size = length;
    if (inode_->bytes.size() > length) inode_->bytes.resize(length);
    disk_.Touch(*inode_, true);
    return {};
  }
  FileFault SetModified(FileTime time) override {
    if (disk_.set_modified_fails) return {dos_error::kAccessDenied};
    if (!disk_.set_modified_ignored) inode_->modified = time;
    disk_.Touch(*inode_, false);
    return {};
  }
  const char* WhyNoStamp() override { return disk_.no_stamp; }
  bool RoomFor(uint64_t, std::size_t) override { return disk_.room; }
  FileFault Flush() override { return {}; }
  FileFault Close() override { return {}; }

 private:
  static FileState StateOf(const FakeInode& inode) { return {7, inode.index, inode.size, inode.modified, inode.changed}; }

  FakeDisk& disk_;
  std::string name_;
  std::shared_ptr<FakeInode> inode_;
};

class FakeFiles : public HostFiles {
 public:
  explicit FakeFiles(FakeDisk& disk) : disk_(disk) {}

  std::unique_ptr<HostFile> Open(std::string_view dos_path, uint8_t, uint8_t, FileFault& fault) override {
    auto it = disk_.names.find(std::string(dos_path));
    if (it == disk_.names.end()) {
      fault = {dos_error::kFileNotFound};
      return nullptr;
    }
    return std::make_unique<FakeFile>(disk_, it->first, it->second);
  }
  std::unique_ptr<HostFile> CreateLike(std::string_view dos_path, HostFile&, FileFault& fault) override {
    const std::string name(dos_path);
    if (disk_.names.contains(name)) {
      fault = {dos_error::kFileExists};
      return nullptr;
    }
    return std::make_unique<FakeFile>(disk_, name, disk_.Make(name, ""));
  }
  std::string SystemMessage(int system_error) override { return "error " + std::to_string(system_error); }
  // A stamp is the moment itself, to keep the arithmetic out of sight.
  uint32_t StampOf(FileTime time) override { return static_cast<uint32_t>(time); }
  std::optional<FileTime> TimeOfStamp(uint32_t stamp, FileTime) override { return stamp; }

 private:
  FakeDisk& disk_;
};

}  // namespace dovoze::platform::testing
