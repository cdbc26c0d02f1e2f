/*
 * Builds a large file that is mostly hole and later checks that only the allowed bytes of it
 * differ. Make lays the file out, stamps it and keeps in made_ the data stretches the file system
 * reports. ExpectAsMadeBut puts the allowed change into a copy of made_, reads the stretches again
 * and compares places and contents. Make has to succeed first, since the check rests on the path,
 * size and data it stored.
 */
#include "e2e/sparse_target.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace dovoze::e2e {
namespace {

namespace fs = std::filesystem;

// Far more than the few file-system blocks the copies of a block take.
constexpr off_t kMostData = off_t{1} << 20;

using FileData = std::map<uint64_t, std::string>;

// Each stretch of data that SEEK_DATA and SEEK_HOLE show, read whole. Empty with why set on an
// error or a stretch too large to be what was written.
FileData DataOf(const fs::path& path, std::string& why) {
  FileData data;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = std::string("cannot open: ") + std::strerror(errno);
    return {};
  }
  // SEEK_DATA gives the first data at or after at, SEEK_HOLE the end of that stretch. The end of
  // the file counts as a hole, so data reaching it ends there too.
  for (off_t at = 0;;) {
    const off_t begins = ::lseek(fd, at, SEEK_DATA);
    if (begins < 0) break;  // ENXIO: no data after at
    const off_t ends = ::lseek(fd, begins, SEEK_HOLE);
    // Checked before the buffer is allocated: where holes are reported as data, one stretch could
    // span gigabytes.
    if (ends - begins > kMostData) {
      why = "a stretch of data of " + std::to_string(ends - begins) + " bytes at " + std::to_string(begins);
      data.clear();
      break;
    }
    std::string bytes(static_cast<std::size_t>(ends - begins), '\0');
    if (::pread(fd, bytes.data(), bytes.size(), begins) != static_cast<ssize_t>(bytes.size())) {
      why = "a short read at " + std::to_string(begins);
      data.clear();
      break;
    }
    data.emplace(static_cast<uint64_t>(begins), std::move(bytes));
    at = ends;
  }
  ::close(fd);
  return data;
}

std::vector<uint64_t> Places(const FileData& data) {
  std::vector<uint64_t> places;
  for (const auto& stretch : data) places.push_back(stretch.first);
  return places;
}

}  // namespace

void SparseTarget::Make(const fs::path& path, uint64_t size, const std::string& block,
                        const std::vector<uint64_t>& places, const char* stamp) {
  path_ = path;
  size_ = size;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0) << std::strerror(errno);
  for (uint64_t at : places) {
    ASSERT_EQ(::pwrite(fd, block.data(), block.size(), static_cast<off_t>(at)), static_cast<ssize_t>(block.size()))
        << std::strerror(errno);
  }
  ASSERT_EQ(::close(fd), 0);
  struct stat status = {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  // st_blocks counts units of 512 bytes, so 2048 of them are just within the limit and 2049 skip.
  // The skip returns from Make alone, with made_ not yet filled.
  if (static_cast<off_t>(status.st_blocks) * 512 > kMostData) {
    GTEST_SKIP() << "the file system of " << path.parent_path() << " keeps no sparse files";
  }
  std::tm local{};
  ASSERT_NE(::strptime(stamp, "%Y-%m-%d %H:%M:%S", &local), nullptr) << stamp;
  // Lets mktime work out whether summer time held at that local time.
  local.tm_isdst = -1;
  // Set after the last write, which would move the modification time; the access time is left
  // alone.
  const timespec times[2] = {{0, UTIME_OMIT}, {std::mktime(&local), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << std::strerror(errno);
  std::string why;
  made_ = DataOf(path, why);
  ASSERT_FALSE(made_.empty()) << why;
}

void SparseTarget::ExpectAsMadeBut(uint64_t offset, const std::string& bytes) const {
  FileData want = made_;
  bool placed = bytes.empty();
  for (auto& [at, stretch] : want) {
    // The bytes must lie wholly in one stretch: with 4096 bytes at 4096, 6 bytes at 5000 end at
    // 5006, within 8192, and replace those from index 904.
    if (offset >= at && offset + bytes.size() <= at + stretch.size()) {
      stretch.replace(static_cast<std::size_t>(offset - at), bytes.size(), bytes);
      placed = true;
    }
  }
  ASSERT_TRUE(placed) << "the bytes expected at " << offset << " lie in no stretch of data";
  EXPECT_EQ(fs::file_size(path_), size_) << "the file changed its length";
  std::string why;
  const FileData now = DataOf(path_, why);
  ASSERT_FALSE(now.empty()) << why;
  EXPECT_EQ(Places(now), Places(want)) << "data written where there was a hole";
  for (const auto& [at, stretch] : want) {
    const auto found = now.find(at);
    // A stretch that is gone was already reported by the comparison of places.
    EXPECT_TRUE(found == now.end() || found->second == stretch) << "bytes changed in the data at " << at;
  }
}

}  // namespace dovoze::e2e
