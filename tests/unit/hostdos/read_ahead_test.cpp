// The host's DOS reads ahead in large blocks and keeps the file pointer itself. Its answers are
// checked call by call against a plain file that makes one system call per DOS call (a move is
// an lseek, a read a read, a write a write), on two copies of the same file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host_dos_fixture.h"
#include "platform/dos_errors.h"
#include "platform/read_ahead.h"

namespace dovoze::host::testing {
using platform::ReadAhead;
namespace {

using platform::DosResult;
using platform::kSeekFromCurrent;
using platform::kSeekFromEnd;
using platform::kSeekFromStart;

constexpr uint32_t kBlock = ReadAhead::kBlockSize;

// DOS over a descriptor without any cache: what the host did before it read ahead.
class PlainFile {
 public:
  explicit PlainFile(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
  ~PlainFile() { close(fd_); }

  DosResult Seek(int32_t offset, uint8_t origin) {
    long long base = 0;
    if (origin == kSeekFromCurrent) base = lseek(fd_, 0, SEEK_CUR);
    struct stat status = {};
    if (origin == kSeekFromEnd) base = fstat(fd_, &status) == 0 ? status.st_size : -1;  // the pointer stays
    long long target = origin == kSeekFromStart ? static_cast<uint32_t>(offset) : base + offset;
    if (target < 0 || target > std::numeric_limits<uint32_t>::max()) return {platform::dos_error::kSeekError};
    return {0, static_cast<uint32_t>(lseek(fd_, target, SEEK_SET))};
  }
  DosResult Read(uint8_t* buffer, uint16_t count) {
    uint32_t total = 0;
    while (total < count) {
      ssize_t got = read(fd_, buffer + total, count - total);
      if (got <= 0) break;
      total += static_cast<uint32_t>(got);
    }
    return {0, total};
  }
  DosResult Write(const uint8_t* buffer, uint16_t count) {
    if (count == 0) return {0, static_cast<uint32_t>(ftruncate(fd_, lseek(fd_, 0, SEEK_CUR)))};
    return {0, static_cast<uint32_t>(write(fd_, buffer, count))};
  }

 private:
  int fd_;
};

std::string RandomBytes(std::mt19937& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// Read system calls of this process so far, pread included.
long long ReadCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "syscr:") return value;
  }
  return -1;
}

// The read system calls that body makes, less those of looking at the count.
template <class Body>
long long ReadCallsOf(Body body) {
  const long long first = ReadCalls();
  const long long before = ReadCalls();
  const long long idle = before - first;
  body();
  return ReadCalls() - before - idle;
}

// Whether a read that must not wait for the disk is understood where path lies.
bool CanTellCachedReads(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  uint8_t byte = 0;
  iovec piece = {&byte, 1};
  const bool told = preadv2(fd, &piece, 1, 0, RWF_NOWAIT) >= 0 || errno != EOPNOTSUPP;
  close(fd);
  return told;
}

// Both copies of the file, stepped alike; every answer compared.
class Twins : public ::testing::Test {
 protected:
  void Start(const std::string& content) {
    WriteFile(dir_ / "cached", content);
    WriteFile(dir_ / "plain", content);
    dos_ = MakeDos(script_);
    DosResult opened = dos_->Open(DosForm(dir_ / "cached"), platform::kAccessReadWrite);
    ASSERT_TRUE(opened.ok());
    handle_ = static_cast<uint16_t>(opened.value);
    plain_ = std::make_unique<PlainFile>(dir_ / "plain");
  }

  void Seek(int32_t offset, uint8_t origin) {
    DosResult cached = dos_->Seek(handle_, offset, origin);
    DosResult plain = plain_->Seek(offset, origin);
    EXPECT_EQ(cached.error, plain.error) << Step() << "seek " << offset << " from " << int(origin);
    if (plain.ok()) {
      EXPECT_EQ(cached.value, plain.value) << Step() << "seek " << offset;
    }
  }
  void Read(uint16_t count) {
    std::vector<uint8_t> cached(count + 1u, 0xEE);
    std::vector<uint8_t> plain(count + 1u, 0xEE);
    DosResult from_cache;
    cached_reads_ += ReadCallsOf([&] { from_cache = dos_->Read(handle_, cached.data(), count); });
    DosResult from_file = plain_->Read(plain.data(), count);
    EXPECT_EQ(from_cache.error, from_file.error) << Step() << "read " << count;
    EXPECT_EQ(from_cache.value, from_file.value) << Step() << "read " << count;
    EXPECT_TRUE(cached == plain) << Step() << "the bytes of a read of " << count;
  }
  void Write(const std::string& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto count = static_cast<uint16_t>(bytes.size());
    DosResult cached = dos_->Write(handle_, data, count);
    DosResult plain = plain_->Write(data, count);
    EXPECT_EQ(cached.error, plain.error) << Step() << "write " << count;
    EXPECT_EQ(cached.value, count == 0 ? 0 : plain.value) << Step() << "write " << count;
  }
  // Another program changes both files: truncate to size, then bytes at offset.
  void ChangeOutside(long long size, long long offset, const std::string& bytes) {
    for (const char* name : {"cached", "plain"}) {
      int fd = open((dir_ / name).c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_EQ(ftruncate(fd, size), 0);
      ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
      close(fd);
    }
  }
  void ExpectSameFiles() {
    ASSERT_EQ(dos_->Close(handle_).error, 0);
    plain_.reset();
    EXPECT_TRUE(ReadFile(dir_ / "cached") == ReadFile(dir_ / "plain")) << "the files differ";
  }
  std::string Step() { return "step " + std::to_string(++steps_) + ": "; }

  TempDir dir_;
  CriticalScript script_;
  std::unique_ptr<HostDos> dos_;
  uint16_t handle_ = 0;
  std::unique_ptr<PlainFile> plain_;
  int steps_ = 0;
  long long cached_reads_ = 0;  // read system calls of the cached side
};

// The reads of the marker search: the last 4096 bytes, then backwards in steps of 4087, each
// piece moved to first; then the block read at what it found. A few large reads cover them all.
TEST_F(Twins, TheSearchsBackwardReadsGetTheSameBytesFromAFewLargeReads) {
  std::mt19937 random(1);
  const uint32_t size = 3 * kBlock + 1234;
  Start(RandomBytes(random, size));
  Seek(0, kSeekFromEnd);
  int32_t start = static_cast<int32_t>(size) - 4096;
  Seek(start, kSeekFromStart);
  Read(4096);
  while (start > 0) {
    const int32_t count = std::min(start, 4087);
    start -= count;
    Seek(start, kSeekFromStart);
    Read(static_cast<uint16_t>(count));
  }
  Seek(kBlock + 5, kSeekFromStart);
  Read(17);
  // Where the file system cannot say whether a read would wait (tmpfs), the first backward
  // read's probe is refused and read again.
  EXPECT_LE(cached_reads_, CanTellCachedReads(dir_ / "plain") ? 6 : 7)
      << "read system calls for " << steps_ << " DOS calls";
  ExpectSameFiles();
}

TEST_F(Twins, AFileShorterThanOneReadIsReadOnce) {
  std::mt19937 random(2);
  Start(RandomBytes(random, 3000));
  Seek(0, kSeekFromEnd);
  Seek(0, kSeekFromStart);
  Read(4096);
  EXPECT_EQ(cached_reads_, 1) << "the whole file in one read";
  Read(4096);
  EXPECT_EQ(cached_reads_, 2) << "a read at the end asks the file again: it may have grown";
  ExpectSameFiles();
}

// Writes through the handle, at, across and past the end of what was read ahead, each followed
// by reads of what it changed and of what is around it.
TEST_F(Twins, AWriteIsSeenByEveryReadAfterIt) {
  std::mt19937 random(3);
  Start(RandomBytes(random, kBlock + 100));
  struct Case {
    int32_t at;
    uint32_t length;
  };
  const Case cases[] = {
      {10, 17}, {kBlock - 8, 17}, {kBlock + 95, 40}, {kBlock + 300, 9}, {0, 1},
  };
  for (const Case& c : cases) {
    Seek(0, kSeekFromStart);
    Read(4096);
    Seek(c.at - 3 > 0 ? c.at - 3 : 0, kSeekFromStart);
    Read(64);  // what the write will change is now held
    Seek(c.at, kSeekFromStart);
    Write(RandomBytes(random, c.length));
    Seek(0, kSeekFromCurrent);
    Seek(c.at - 3 > 0 ? c.at - 3 : 0, kSeekFromStart);
    Read(64);
    Seek(-64, kSeekFromEnd);
    Read(200);
  }
  Seek(50, kSeekFromStart);
  Write("");  // the file now ends at 50
  Seek(0, kSeekFromStart);
  Read(4096);
  Seek(0, kSeekFromEnd);
  ExpectSameFiles();
}

// Two handles on one file: what one writes, the other reads, also where it had read ahead.
TEST(HostDosReadAhead, AWriteThroughOneHandleIsReadThroughAnother) {
  TempDir dir;
  WriteFile(dir / "f", std::string(10000, 'a'));
  CriticalScript script;
  auto dos = MakeDos(script);
  const auto reader = static_cast<uint16_t>(dos->Open(DosForm(dir / "f"), platform::kAccessRead).value);
  const auto writer = static_cast<uint16_t>(dos->Open(DosForm(dir / "f"), platform::kAccessReadWrite).value);
  uint8_t byte = 0;
  ASSERT_EQ(dos->Read(reader, &byte, 1).value, 1u);  // the reader's block holds the whole file now
  ASSERT_EQ(dos->Seek(writer, 5000, kSeekFromStart).value, 5000u);
  const uint8_t written = 'b';
  ASSERT_EQ(dos->Write(writer, &written, 1).value, 1u);
  ASSERT_EQ(dos->Seek(reader, 5000, kSeekFromStart).value, 5000u);
  ASSERT_EQ(dos->Read(reader, &byte, 1).value, 1u);
  EXPECT_EQ(byte, 'b');
  dos->CloseAll();
}

// Another program grows or shrinks the file between two DOS calls. A read past the end that
// was read asks the file again; the next move from the end asks the file system for the length,
// and the reads after it see the file as it is now.
TEST_F(Twins, AFileThatChangesBetweenCallsIsReadAsItIsNow) {
  std::mt19937 random(4);
  Start(RandomBytes(random, kBlock / 2));
  struct Change {
    const char* what;
    long long size;
    long long offset;
    uint32_t length;
  };
  const Change changes[] = {
      {"grows past the block's end", kBlock / 2 + 5000, kBlock / 2, 5000},
      {"shrinks inside the block", 1000, 900, 100},
      {"rewritten shorter", 999, 0, 999},
      {"grows to two blocks", 2 * kBlock + 10, 1000, 2 * kBlock + 10 - 1000},
  };
  for (bool read_at_old_end : {true, false}) {
    for (const Change& change : changes) {
      SCOPED_TRACE(change.what);
      Seek(0, kSeekFromStart);
      Read(4096);
      Seek(-100, kSeekFromEnd);
      Read(4096);  // up to the end as it was
      ChangeOutside(change.size, change.offset, RandomBytes(random, change.length));
      if (read_at_old_end) Read(4096);  // the grown bytes, or nothing
      Seek(-100, kSeekFromEnd);
      Read(4096);
      Seek(0, kSeekFromStart);
      Read(4096);
    }
  }
  ExpectSameFiles();
}

// Every call in random order, sizes and places around the block's edges and the file's end.
TEST_F(Twins, RandomCallsGiveTheSameAnswers) {
  std::mt19937 random(5);
  Start(RandomBytes(random, 2 * kBlock + 777));
  const int32_t places[] = {0, 1, 4095, 4096, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock, 2 * kBlock + 777};
  const uint16_t counts[] = {0, 1, 9, 17, 4087, 4096, 65535};
  for (int i = 0; i < 3000; ++i) {
    const int32_t jitter = static_cast<int32_t>(random() % 64) - 32;
    // Not before the start: from there DOS moves to the last 4 GiB, which the plain file follows.
    const int32_t place = std::max(0, places[random() % std::size(places)] + jitter);
    switch (random() % 8) {
      case 0: Seek(place, kSeekFromStart); break;
      case 1: Seek(jitter * 100, kSeekFromCurrent); break;
      case 2: Seek(jitter, kSeekFromEnd); break;
      case 3:
        if (random() % 16 == 0) {
          Write(RandomBytes(random, random() % 3 == 0 ? 0 : random() % 5000));
          break;
        }
        [[fallthrough]];
      default: Read(counts[random() % std::size(counts)]); break;
    }
  }
  ExpectSameFiles();
}

}  // namespace
}  // namespace dovoze::host::testing
