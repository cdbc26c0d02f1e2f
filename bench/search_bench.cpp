// The marker search from the end over files in the page cache, beside its floor: the same file
// read backwards in 4096-byte pieces through the same host DOS, with nothing else done.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/collect.h"
#include "bench/figure.h"
#include "bench/host_file_pc.h"
#include "files/files.h"
#include "installer/configuration_block.h"

namespace dovoze::bench {
namespace {

constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kSizes[] = {1 * kMiB, 64 * kMiB, 512 * kMiB};
constexpr uint16_t kChunk = 4096;

// Random bytes as an executable's are, the marker nowhere (its chance in 512 MiB is nil, and
// each search checks what it found).
bool WriteRandomFile(const std::string& path, int64_t size) {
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
void SetMarkerAtOne(const std::string& path, bool present, uint8_t (&saved)[9]) {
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

struct BenchFile {
  std::string path;
  int64_t size = 0;
  uint8_t saved[9] = {};
};

// The floor: backward reads of 4096 bytes through HostDos, from the last 4096 to byte 0. With
// step 4087 (4096 less the marker's 9 bytes), the reads that the search itself makes: the
// last 4096 bytes, then pieces of 4087 that end where the one before began.
void BackwardReads(benchmark::State& state, const BenchFile* file, uint16_t step) {
  HostFilePc pc;
  platform::DosResult opened = pc.Dos().Open(file->path, platform::kAccessReadWrite);
  if (!opened.ok()) return state.SkipWithError("cannot open the file");
  const uint16_t handle = static_cast<uint16_t>(opened.value);
  std::vector<uint8_t> buffer(kChunk);
  for (auto _ : state) {
    int64_t total = 0;
    int64_t start = std::max<int64_t>(file->size - kChunk, 0);
    uint16_t count = static_cast<uint16_t>(std::min<int64_t>(file->size, kChunk));
    for (;;) {
      pc.Dos().Seek(handle, static_cast<int32_t>(start), platform::kSeekFromStart);
      total += pc.Dos().Read(handle, buffer.data(), count).value;
      if (start == 0) break;
      count = static_cast<uint16_t>(std::min<int64_t>(start, step));
      start -= count;
    }
    benchmark::DoNotOptimize(buffer.data());
    if (total != file->size) return state.SkipWithError("short read");
  }
  state.SetBytesProcessed(state.iterations() * file->size);
  pc.Dos().Close(handle);
}

// The search as the installer makes it: the Files facade over the same HostDos.
void Search(benchmark::State& state, BenchFile* file, bool marker_at_one) {
  SetMarkerAtOne(file->path, marker_at_one, file->saved);
  HostFilePc pc;
  Files files(pc);
  files.patch.TimestampMode = 2;  // the close sets no stamp: the file is left as it is
  PatchFile patch;
  files.patch.OpenPatchFile(ShortString(file->path), patch);
  if (files.patch.FileError != 0) return state.SkipWithError("cannot open the file");
  const int32_t expected = marker_at_one ? 1 : 0;
  for (auto _ : state) {
    int32_t position = files.patch.SearchFromEnd(patch, BlockMarker.data(), BlockMarker.size());
    if (position != expected || files.patch.FileError != 0) return state.SkipWithError("wrong answer");
    benchmark::DoNotOptimize(position);
  }
  state.SetBytesProcessed(state.iterations() * file->size);
  files.patch.ClosePatchFile(patch);
  if (marker_at_one) SetMarkerAtOne(file->path, false, file->saved);
}

std::string SizeName(int64_t size) { return std::to_string(size / kMiB) + " MiB"; }

std::string Millis(double ms) { return Format(ms < 10 ? "%.3f ms" : "%.1f ms", ms); }

bool RoomFor(const std::string& dir, int64_t bytes) {
  struct statvfs fs {};
  if (::statvfs(dir.c_str(), &fs) != 0) return false;
  // Room for the file and a quarter more, so that the bench never fills a disk.
  return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize) > bytes + bytes / 4;
}

}  // namespace
}  // namespace dovoze::bench

int main(int argc, char** argv) {
  using namespace dovoze::bench;
  const char* tmp = std::getenv("TMPDIR");
  std::string dir_template = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/dovoze-bench-XXXXXX";
  if (::mkdtemp(dir_template.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = dir_template;

  std::vector<BenchFile> files;
  files.reserve(std::size(kSizes));
  for (int64_t size : kSizes) {
    if (!RoomFor(dir, size)) {
      Print({"marker search, " + SizeName(size), "skipped: not enough free disk in " + dir, "–", std::nullopt, "",
             true});
      continue;
    }
    BenchFile file;
    file.path = dir + "/VOV" + std::to_string(size / kMiB) + ".EXE";
    file.size = size;
    if (!WriteRandomFile(file.path, size)) {
      std::perror(file.path.c_str());
      continue;
    }
    files.push_back(file);
  }

  for (BenchFile& file : files) {
    const std::string size = SizeName(file.size);
    for (auto* b : {benchmark::RegisterBenchmark(("floor " + size).c_str(), BackwardReads, &file, uint16_t{kChunk}),
                    benchmark::RegisterBenchmark(("search's reads " + size).c_str(), BackwardReads, &file,
                                                 uint16_t{kChunk - dovoze::BlockMarkerLength}),
                    benchmark::RegisterBenchmark(("search absent " + size).c_str(), Search, &file, false),
                    benchmark::RegisterBenchmark(("search at byte 1 " + size).c_str(), Search, &file, true)}) {
      WithMin(b)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(file.size >= 64 * dovoze::bench::kMiB ? 0.5 : 0.2);
    }
  }

  CollectingReporter reporter;
  RunWithDefaults(argc, argv, reporter);

  for (const BenchFile& file : files) {
    const std::string size = SizeName(file.size);
    const double floor = reporter.Fastest("floor " + size);
    for (const char* where : {"absent", "at byte 1"}) {
      const double search = reporter.Fastest(std::string("search ") + where + " " + size);
      if (floor <= 0 || search <= 0) continue;
      Print(RatioFigure("marker search, " + size + ", marker " + where, Millis(search),
                        "≤ " + Millis(1.10 * floor) + " (1.10 × floor " + Millis(floor) + ")", search,
                        floor, 1.10, true));
    }
    // Not a goal: how much of the distance to the floor the search's own read sizes make.
    const double reads = reporter.Fastest("search's reads " + size);
    if (floor > 0 && reads > 0) {
      Figure figure{"the search's reads alone (4087-byte pieces), " + size, Millis(reads),
                    "none (floor " + Millis(floor) + ")", reads / floor, "", true};
      Print(figure);
    }
    ::unlink(file.path.c_str());
  }
  ::rmdir(dir.c_str());
  return reporter.Failed() ? 1 : 0;
}
