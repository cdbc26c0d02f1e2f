#pragma once
// Large files of random bytes for the search's benchmarks, written once and written back to
// disk before any measurement, with the marker put at byte 1 and taken away again.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "installer/configuration_block.h"

namespace dovoze::bench {

inline constexpr int64_t kMiB = 1024 * 1024;
inline constexpr int64_t kSearchSizes[] = {1 * kMiB, 64 * kMiB, 512 * kMiB};

// Random bytes as an executable's are, the marker nowhere (its chance in 512 MiB is nil, and
// each search checks what it found).
inline bool WriteRandomFile(const std::string& path, int64_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::vector<uint64_t> block(kMiB / sizeof(uint64_t));
  uint64_t state = 0x9E3779B97F4A7C15u ^ static_cast<uint64_t>(size);
  bool ok = true;
  for (int64_t written = 0; ok && written < size; written += kMiB) {
    for (uint64_t& word : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    ok = ::write(fd, block.data(), kMiB) == kMiB;
  }
  // Written back now, so that no flush of dirty pages falls into a measurement.
  ok = ok && ::fdatasync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

// Puts the marker at byte 1, or the bytes that were there back.
inline void SetMarkerAtOne(const std::string& path, bool present, uint8_t (&saved)[9]) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  if (present) {
    if (::pread(fd, saved, sizeof saved, 1) != sizeof saved) std::perror("pread");
    if (::pwrite(fd, BlockMarker.data(), BlockMarker.size(), 1) != 9) std::perror("pwrite");
  } else if (::pwrite(fd, saved, sizeof saved, 1) != sizeof saved) {
    std::perror("pwrite");
  }
  ::close(fd);
}

// Room for the file and a quarter more, so that the bench never fills a disk.
inline bool RoomFor(const std::string& dir, int64_t bytes) {
  struct statvfs fs {};
  if (::statvfs(dir.c_str(), &fs) != 0) return false;
  return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize) > bytes + bytes / 4;
}

inline std::string SizeName(int64_t size) { return std::to_string(size / kMiB) + " MiB"; }

}  // namespace dovoze::bench
