// Copies out of a mapped file give the file's own bytes in either direction, only while the
// fault handler is in place, and a file shortened by another program meanwhile spoils the copy
// that meets the cut instead of ending the program.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host_dos_fixture.h"
#include "platform/host/mapped_reads.h"
#include "platform/host/signals.h"

namespace dovoze::host::testing {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;
// Over a window of the mapping (16 MiB): the backward copies from the end cross into the next.
constexpr std::size_t kFileSize = 17 * kMiB;
constexpr std::size_t kRead = 4087;  // the search's own step

uint8_t ByteAt(uint64_t at) { return static_cast<uint8_t>((at * 2654435761u) >> 13); }

class MappedReadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "VOV.EXE";
    fd_ = Create(path_, kFileSize);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
  }

  static int Create(const std::string& path, std::size_t size) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = ByteAt(i);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0 && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return -1;
    if (fd >= 0 && fdatasync(fd) != 0) return -1;  // clean pages: an eviction drops them all
    return fd;
  }

  // Drops the file's pages from the page cache; false where the file system keeps any.
  bool Evict() {
    if (posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED) != 0) return false;
    void* map = mmap(nullptr, kFileSize, PROT_READ, MAP_SHARED, fd_, 0);
    if (map == MAP_FAILED) return false;
    std::vector<unsigned char> pages(kFileSize / 4096);
    const bool asked = mincore(map, kFileSize, pages.data()) == 0;
    munmap(map, kFileSize);
    return asked && std::none_of(pages.begin(), pages.end(), [](unsigned char page) { return (page & 1) != 0; });
  }

  static bool Holds(const std::vector<uint8_t>& got, uint64_t at) {
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (got[i] != ByteAt(at + i)) return false;
    }
    return true;
  }

  TempDir dir_;
  std::string path_;
  int fd_ = -1;
};

TEST_F(MappedReadsTest, CopiesTheFileBytesBackwardsAndForwards) {
  std::string error;
  std::unique_ptr<SignalWatch> watch = SignalWatch::Start({}, error);
  ASSERT_TRUE(watch) << error;
  MappedReads mapped;
  std::vector<uint8_t> got(kRead);
  uint64_t at = kFileSize - kRead;
  for (int piece = 0; piece < 300; ++piece, at -= kRead) {
    ASSERT_TRUE(mapped.Copy(fd_, at, got.data(), got.size())) << "at " << at;
    ASSERT_TRUE(Holds(got, at)) << "backwards, at " << at;
  }
  for (int piece = 0; piece < 300; ++piece, at += kRead) {
    ASSERT_TRUE(mapped.Copy(fd_, at, got.data(), got.size())) << "at " << at;
    ASSERT_TRUE(Holds(got, at)) << "forwards, at " << at;
  }
  EXPECT_FALSE(mapped.Copy(fd_, kFileSize - 100, got.data(), got.size())) << "past the end: the read's to answer";
}

TEST_F(MappedReadsTest, NotWithoutTheFaultHandlerNorForASmallFile) {
  std::vector<uint8_t> got(kRead);
  MappedReads unguarded;
  EXPECT_FALSE(unguarded.Copy(fd_, 0, got.data(), got.size()));

  std::string error;
  std::unique_ptr<SignalWatch> watch = SignalWatch::Start({}, error);
  ASSERT_TRUE(watch) << error;
  const int small = Create(dir_ / "SMALL.EXE", 40000);
  ASSERT_GE(small, 0);
  MappedReads mapped;
  EXPECT_FALSE(mapped.Copy(small, 0, got.data(), got.size()));
  close(small);
}

// Its faults would wait for the disk page by page, where the reads ask the kernel ahead.
TEST_F(MappedReadsTest, LeavesAFileFromTheDiskToTheReads) {
  if (!Evict()) GTEST_SKIP() << "the file system keeps the file's pages";
  std::string error;
  std::unique_ptr<SignalWatch> watch = SignalWatch::Start({}, error);
  ASSERT_TRUE(watch) << error;
  std::vector<uint8_t> got(kRead);
  // Read once, so that only the stretch around it is cached again, not the rest of its window.
  ASSERT_EQ(pread(fd_, got.data(), got.size(), kFileSize - kRead), static_cast<ssize_t>(kRead));
  MappedReads mapped;
  EXPECT_FALSE(mapped.Copy(fd_, kFileSize - kRead, got.data(), got.size()));
  EXPECT_FALSE(mapped.Copy(fd_, kFileSize - 2 * kRead, got.data(), got.size()));
}

// In a child of its own: a fault that the handler does not take ends the process.
TEST_F(MappedReadsTest, AFileCutShortMeanwhileSpoilsTheCopyNotTheProgram) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::string error;
    std::unique_ptr<SignalWatch> watch = SignalWatch::Start({}, error);
    if (!watch) _exit(2);
    MappedReads mapped;
    std::vector<uint8_t> got(kRead);
    // The first copy maps the window at the file's end and finds it in the page cache.
    if (!mapped.Copy(fd_, kFileSize - kRead, got.data(), got.size())) _exit(3);
    // Another program cuts the file short; the next copy, in the same window, lies past the
    // new end.
    const int other = open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (other < 0 || ftruncate(other, kFileSize - 3 * kMiB / 4) != 0) _exit(4);
    if (mapped.Copy(fd_, kFileSize - kMiB / 2, got.data(), got.size())) _exit(5);
    // The mapping is given up: what is left of the file is read from now on.
    if (mapped.Copy(fd_, 0, got.data(), got.size())) _exit(6);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace dovoze::host::testing
