// Reads for the read-ahead's blocks give the file's own bytes in any order, and a file read
// backwards from the disk gets the stretch below the reads asked for, while one read forwards
// does not.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host_dos_fixture.h"
#include "platform/host/backward_prefetch.h"

namespace dovoze::host::testing {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kBlock = 256 * 1024;
constexpr std::size_t kFileSize = 32 * kMiB;

uint8_t ByteAt(uint64_t at) { return static_cast<uint8_t>((at * 2654435761u) >> 13); }

class BackwardPrefetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "VOV.EXE";
    std::vector<uint8_t> bytes(kFileSize);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = ByteAt(i);
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd_, 0);
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(fdatasync(fd_), 0);  // clean pages: an eviction drops them all
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
  }

  // Drops the file's pages from the page cache; false where the file system keeps them.
  bool Evict() { return posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED) == 0 && CachedPages(0, kFileSize) == 0; }

  std::size_t CachedPages(uint64_t from, uint64_t to) {
    void* map = mmap(nullptr, kFileSize, PROT_READ, MAP_SHARED, fd_, 0);
    if (map == MAP_FAILED) return 0;
    std::vector<unsigned char> pages(kFileSize / 4096);
    const bool ok = mincore(map, kFileSize, pages.data()) == 0;
    munmap(map, kFileSize);
    std::size_t cached = 0;
    for (uint64_t page = from / 4096; ok && page < to / 4096; ++page) cached += pages[page] & 1;
    return cached;
  }

  // Whether the pages of [from, to) all come into the page cache within a few seconds (the
  // kernel reads what it was asked for while the caller goes on).
  bool ComesIn(uint64_t from, uint64_t to) {
    for (int tries = 0; tries < 100; ++tries) {
      if (CachedPages(from, to) == (to - from) / 4096) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void ExpectRead(BackwardPrefetch& prefetch, uint64_t at, std::size_t size) {
    std::vector<uint8_t> got(size);
    ASSERT_EQ(prefetch.Read(fd_, at, got.data(), size), static_cast<ssize_t>(std::min(size, kFileSize - at)));
    for (std::size_t i = 0; at + i < kFileSize && i < size; ++i) {
      ASSERT_EQ(got[i], ByteAt(at + i)) << "byte " << at + i;
    }
  }

  TempDir dir_;
  std::string path_;
  int fd_ = -1;
};

TEST_F(BackwardPrefetchTest, EveryReadGivesTheFilesBytesCachedOrFromTheDisk) {
  struct Read {
    uint64_t at;
    std::size_t size;
  };
  // Forwards, backwards in blocks, small reads between, a jump far below, the end of the file.
  const std::vector<Read> reads = {{kFileSize - kBlock, kBlock},      {kFileSize - 2 * kBlock, kBlock},
                                   {kFileSize - 2 * kBlock + 10, 9},  {kFileSize - 3 * kBlock, kBlock},
                                   {3 * kBlock, kBlock},              {2 * kBlock, kBlock},
                                   {0, kBlock},                       {kBlock, kBlock},
                                   {kFileSize - 100, kBlock}};
  for (bool evicted : {false, true}) {
    SCOPED_TRACE(evicted ? "evicted" : "cached");
    if (evicted && !Evict()) GTEST_SKIP() << "the file system here keeps the file's pages: nothing to evict";
    BackwardPrefetch prefetch;
    for (const Read& read : reads) ExpectRead(prefetch, read.at, read.size);
  }
}

TEST_F(BackwardPrefetchTest, AFileReadBackwardsFromTheDiskGetsTheStretchBelowAskedFor) {
  if (!Evict()) GTEST_SKIP() << "the file system here keeps the file's pages: nothing to evict";
  BackwardPrefetch prefetch;
  const uint64_t top = kFileSize - kBlock;
  ExpectRead(prefetch, top, kBlock);
  ExpectRead(prefetch, top - kBlock, kBlock);
  // A few megabytes below the reads, which the kernel would not have read on its own.
  EXPECT_TRUE(ComesIn(top - 4 * kMiB, top - kBlock));
}

TEST_F(BackwardPrefetchTest, AFileReadForwardsGetsNothingBelowAskedFor) {
  if (!Evict()) GTEST_SKIP() << "the file system here keeps the file's pages: nothing to evict";
  BackwardPrefetch prefetch;
  const uint64_t middle = kFileSize / 2;
  ExpectRead(prefetch, middle, kBlock);
  ExpectRead(prefetch, middle + kBlock, kBlock);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(CachedPages(0, middle), 0u);
}

}  // namespace
}  // namespace dovoze::host::testing
