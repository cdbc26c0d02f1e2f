// The marker search from the end over files in the page cache, beside the machine's limit: the
// same backward scan with FindBytes over a pre-faulted mapping of the file, where nothing is
// read or copied. For the record: the scan over 1 MiB preads, and backward 4096-byte reads
// through the host DOS with nothing searched.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bench/collect.h"
#include "bench/figure.h"
#include "bench/host_file_pc.h"
#include "bench/random_file.h"
#include "files/files.h"
#include "files/find_bytes.h"
#include "installer/configuration_block.h"

namespace dovoze::bench {
namespace {

constexpr uint16_t kChunk = 4096;

struct BenchFile {
  std::string path;
  int64_t size = 0;
  uint8_t saved[9] = {};
};

// The windows of the search over size contiguous bytes: the last 4096, then backwards in steps
// of 4087, each reaching the marker's length into the one searched before. The lowest match of
// the window nearest the end, as an offset into data, or -1.
int64_t ScanBackward(const uint8_t* data, int64_t size) {
  const uint16_t step = kChunk - dovoze::BlockMarkerLength;
  int64_t start = std::max<int64_t>(size - kChunk, 0);
  for (;;) {
    const auto length = static_cast<uint16_t>(std::min<int64_t>(size - start, kChunk));
    const uint16_t found = FindBytes(data + start, length, BlockMarker.data(), dovoze::BlockMarkerLength);
    if (found != 0xFFFF) return start + found;
    if (start == 0) return -1;
    start -= std::min<int64_t>(start, step);
  }
}

// The limit: the scan over the file's bytes where they lie, mapped and faulted in beforehand.
void MappedScan(benchmark::State& state, const BenchFile* file) {
  int fd = ::open(file->path.c_str(), O_RDONLY | O_CLOEXEC);
  void* map = fd < 0 ? MAP_FAILED
                     : ::mmap(nullptr, static_cast<std::size_t>(file->size), PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
  if (fd >= 0) ::close(fd);
  if (map == MAP_FAILED) return state.SkipWithError("cannot map the file");
  for (auto _ : state) {
    int64_t found = ScanBackward(static_cast<const uint8_t*>(map), file->size);
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * file->size);
  ::munmap(map, static_cast<std::size_t>(file->size));
}

// The same scan over 1 MiB preads from the end into one page-aligned buffer; each piece is
// followed in the buffer by the first bytes of the piece after it, so no match is cut.
void PreadScan(benchmark::State& state, const BenchFile* file) {
  constexpr int64_t kPiece = kMiB;
  constexpr int64_t kOverlap = dovoze::BlockMarkerLength - 1;
  int fd = ::open(file->path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return state.SkipWithError("cannot open the file");
  auto* buffer = static_cast<uint8_t*>(::operator new[](kPiece + kOverlap, std::align_val_t{4096}));
  for (auto _ : state) {
    int64_t found = -1;
    int64_t end = file->size;
    int64_t carried = 0;
    while (end > 0 && found < 0) {
      const int64_t start = std::max<int64_t>(end - kPiece, 0);
      std::memmove(buffer + (end - start), buffer, static_cast<std::size_t>(carried));
      if (::pread(fd, buffer, static_cast<std::size_t>(end - start), start) != end - start) {
        return state.SkipWithError("short read");
      }
      const int64_t at = ScanBackward(buffer, end - start + carried);
      if (at >= 0) found = start + at;
      carried = std::min<int64_t>(kOverlap, end - start);
      end = start;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * file->size);
  ::operator delete[](buffer, std::align_val_t{4096});
  ::close(fd);
}

// Backward reads of 4096 bytes through HostDos, from the last 4096 to byte 0, nothing searched:
// what the DOS calls of a search cost.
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

std::string Millis(double ms) { return Format(ms < 10 ? "%.3f ms" : "%.1f ms", ms); }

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
  files.reserve(std::size(kSearchSizes));
  for (int64_t size : kSearchSizes) {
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
    for (auto* b : {benchmark::RegisterBenchmark(("mapped " + size).c_str(), MappedScan, &file),
                    benchmark::RegisterBenchmark(("pread " + size).c_str(), PreadScan, &file),
                    benchmark::RegisterBenchmark(("dos reads " + size).c_str(), BackwardReads, &file, uint16_t{kChunk}),
                    benchmark::RegisterBenchmark(("search absent " + size).c_str(), Search, &file, false),
                    benchmark::RegisterBenchmark(("search at byte 1 " + size).c_str(), Search, &file, true)}) {
      WithMin(b)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(file.size >= 64 * kMiB ? 0.5 : 0.2);
    }
  }

  CollectingReporter reporter;
  RunWithDefaults(argc, argv, reporter);

  for (const BenchFile& file : files) {
    const std::string size = SizeName(file.size);
    const double mapped = reporter.Fastest("mapped " + size);
    if (mapped <= 0) continue;
    for (const char* where : {"absent", "at byte 1"}) {
      const double search = reporter.Fastest(std::string("search ") + where + " " + size);
      if (search <= 0) continue;
      Print(RatioFigure("marker search, " + size + ", marker " + where, Millis(search),
                        "≤ " + Millis(2.0 * mapped) + " (2.00 × mapping scan " + Millis(mapped) + ")", search,
                        mapped, 2.0, true));
    }
    Print({"limit: the scan over a pre-faulted mapping, " + size, Millis(mapped), "–", std::nullopt, "", true});
    // Not goals: what reading costs beside the limit.
    const struct {
      const char* name;
      const char* label;
    } records[] = {{"pread ", "the scan over 1 MiB preads, "},
                   {"dos reads ", "4096-byte reads through the host DOS, nothing searched, "}};
    for (const auto& record : records) {
      const double time = reporter.Fastest(record.name + size);
      if (time > 0) {
        Print({record.label + size, Millis(time), "none (mapping scan " + Millis(mapped) + ")", time / mapped, "", true});
      }
    }
    ::unlink(file.path.c_str());
  }
  ::rmdir(dir.c_str());
  return reporter.Failed() ? 1 : 0;
}
