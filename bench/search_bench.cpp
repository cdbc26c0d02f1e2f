// The marker search from the end over files in the page cache, beside the machine's limits: the
// fastest backward scan over a pre-faulted mapping of the file, where nothing is read or copied;
// the same scan over 256 KiB preads read as the program's own read-ahead reads them; and one
// pass over the mapping at the memory's bandwidth. For the record: backward 4096-byte reads
// through the host DOS with nothing searched, and the search's own work over 256 KiB reads with no
// DOS layer at all.
#include <fcntl.h>
#include <immintrin.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/backward_scan.h"
#include "bench/collect.h"
#include "bench/figure.h"
#include "bench/host_file_pc.h"
#include "bench/random_file.h"
#include "files/files.h"
#include "files/find_bytes.h"
#include "installer/configuration_block.h"
#include "platform/host/signals.h"
#include "platform/read_ahead.h"

namespace dovoze::bench {
namespace {

constexpr uint16_t kChunk = 4096;

struct BenchFile {
  std::string path;
  int64_t size = 0;
  uint8_t saved[9] = {};
};

int64_t LastMarker(const uint8_t* data, int64_t size) {
  return ScanBackward(data, static_cast<std::size_t>(size), BlockMarker.data(), dovoze::BlockMarkerLength);
}

// The file mapped and faulted in beforehand: what a scan of its bytes where they lie costs.
class Mapping {
 public:
  explicit Mapping(const BenchFile& file) : size_(static_cast<std::size_t>(file.size)) {
    int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    void* map = fd < 0 ? MAP_FAILED : ::mmap(nullptr, size_, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (fd >= 0) ::close(fd);
    if (map != MAP_FAILED) data_ = static_cast<const uint8_t*>(map);
  }
  ~Mapping() {
    if (data_ != nullptr) ::munmap(const_cast<uint8_t*>(data_), size_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  const uint8_t* data() const { return data_; }

 private:
  std::size_t size_;
  const uint8_t* data_ = nullptr;
};

// The limit: the backward scan over the mapping.
void MappedScan(benchmark::State& state, const BenchFile* file) {
  Mapping map(*file);
  if (map.data() == nullptr) return state.SkipWithError("cannot map the file");
  for (auto _ : state) {
    int64_t found = LastMarker(map.data(), file->size);
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * file->size);
}

// The memory's bandwidth: one pass over the mapping, every byte loaded once and nothing else
// done with it than what keeps the loads from being left out.
__attribute__((target("avx2"))) uint64_t TouchAll(const uint8_t* data, int64_t size) {
  __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
  int64_t i = 0;
  for (; i + 128 <= size; i += 128) {
    a = _mm256_or_si256(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i)));
    b = _mm256_or_si256(b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32)));
    c = _mm256_or_si256(c, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 64)));
    d = _mm256_or_si256(d, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 96)));
  }
  const __m256i all = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
  uint64_t folded = static_cast<uint64_t>(_mm256_extract_epi64(all, 0) | _mm256_extract_epi64(all, 3));
  for (; i < size; ++i) folded |= data[i];
  return folded;
}

void Bandwidth(benchmark::State& state, const BenchFile* file) {
  Mapping map(*file);
  if (map.data() == nullptr) return state.SkipWithError("cannot map the file");
  for (auto _ : state) {
    uint64_t folded = TouchAll(map.data(), file->size);
    benchmark::DoNotOptimize(folded);
  }
  state.SetBytesProcessed(state.iterations() * file->size);
}

// The same scan over preads into one page-aligned buffer, read as the host's read-ahead reads
// the file for the search: 256 KiB blocks from the end backwards, the first from the page of the
// search's first 4096-byte window. Each block is followed in the buffer by the first bytes of
// the block after it, so no match is cut.
void PreadScan(benchmark::State& state, const BenchFile* file) {
  constexpr int64_t kBlock = 256 * 1024;
  constexpr int64_t kOverlap = dovoze::BlockMarkerLength - 1;
  int fd = ::open(file->path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return state.SkipWithError("cannot open the file");
  auto* buffer = static_cast<uint8_t*>(::operator new[](kBlock + kOverlap, std::align_val_t{4096}));
  for (auto _ : state) {
    int64_t found = -1;
    int64_t end = file->size;
    int64_t start = std::max<int64_t>(file->size - kChunk, 0) / 4096 * 4096;
    int64_t carried = 0;
    while (end > 0 && found < 0) {
      std::memmove(buffer + (end - start), buffer, static_cast<std::size_t>(carried));
      if (::pread(fd, buffer, static_cast<std::size_t>(end - start), start) != end - start) {
        return state.SkipWithError("short read");
      }
      const int64_t at = LastMarker(buffer, end - start + carried);
      if (at >= 0) found = start + at;
      carried = std::min<int64_t>(kOverlap, end - start);
      end = start;
      start = std::max<int64_t>(end - kBlock, 0);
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

// The search's own work over 256 KiB reads with no DOS layer between: the host's read-ahead and
// its blocks, each 4087-byte read of the installer's search copied out of them into a 4096-byte
// buffer, and FindBytes over each window with the marker's length carried over, as the search
// does. The least a search that reads through DOS into a buffer of its own costs when every
// byte comes by read(2); the host copies a cached file out of a mapping instead.
void OwnReads(benchmark::State& state, const BenchFile* file) {
  int fd = ::open(file->path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return state.SkipWithError("cannot open the file");
  const auto read = [fd](uint8_t* into, std::size_t size, uint64_t at) {
    const ssize_t got = ::pread(fd, into, size, static_cast<off_t>(at));
    return got < 0 ? platform::ReadAhead::Got{0, 5} : platform::ReadAhead::Got{static_cast<uint32_t>(got), 0};
  };
  platform::ReadAhead ahead;
  auto* buffer = static_cast<uint8_t*>(::operator new[](kChunk, std::align_val_t{64}));
  const uint16_t m = dovoze::BlockMarkerLength;
  const uint16_t step = kChunk - m;
  const auto size = static_cast<uint32_t>(file->size);
  for (auto _ : state) {
    uint32_t start = size > kChunk ? size - kChunk : 0;
    uint32_t got = ahead.Read(start, buffer, kChunk, read).count;
    uint16_t index = FindBytes(buffer, static_cast<uint16_t>(got), BlockMarker.data(), m);
    while (index == kNoMatch && start > 0) {
      std::memmove(buffer + step, buffer, m);
      const uint32_t n = std::min<uint32_t>(start, step);
      start -= n;
      got = ahead.Read(start, buffer, n, read).count;
      if (got < step) std::memmove(buffer + got, buffer + step, m);
      index = FindBytes(buffer, static_cast<uint16_t>(got + m), BlockMarker.data(), m);
    }
    if (index != kNoMatch) return state.SkipWithError("wrong answer");
    benchmark::DoNotOptimize(index);
  }
  state.SetBytesProcessed(state.iterations() * file->size);
  ::operator delete[](buffer, std::align_val_t{64});
  ::close(fd);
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
  // The host copies a cached file out of a mapping only while its fault handler is in place, as
  // it is in a run of the program.
  std::string error;
  const std::unique_ptr<dovoze::host::SignalWatch> watch = dovoze::host::SignalWatch::Start({}, error);
  if (!watch) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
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
                    benchmark::RegisterBenchmark(("bandwidth " + size).c_str(), Bandwidth, &file),
                    benchmark::RegisterBenchmark(("pread " + size).c_str(), PreadScan, &file),
                    benchmark::RegisterBenchmark(("dos reads " + size).c_str(), BackwardReads, &file, uint16_t{kChunk}),
                    benchmark::RegisterBenchmark(("own reads " + size).c_str(), OwnReads, &file),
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
    const double pread = reporter.Fastest("pread " + size);
    const double bandwidth = reporter.Fastest("bandwidth " + size);
    // The goals hold from 64 MiB on; a file of 1 MiB stays in the processor's caches, where the
    // limits copy nothing and the search's DOS reads copy every byte twice.
    const bool goals = file.size >= 64 * kMiB;
    for (const char* where : {"absent", "at byte 1"}) {
      const double search = reporter.Fastest(std::string("search ") + where + " " + size);
      if (search <= 0) continue;
      const std::string name = "marker search, " + size + ", marker " + where + ", beside ";
      const struct {
        double limit;
        double bound;
        const char* label;
      } limits[] = {{pread, 1.15, "256 KiB pread scan"}, {mapped, 1.30, "mapping scan"}};
      for (const auto& limit : limits) {
        if (limit.limit <= 0) continue;
        const std::string beside = limit.label + (" " + Millis(limit.limit));
        if (goals) {
          Print(RatioFigure(name + "the " + limit.label, Millis(search),
                            "≤ " + Millis(limit.bound * limit.limit) + " (" + Format("%.2f", limit.bound) + " × " +
                                beside + ")",
                            search, limit.limit, limit.bound, true));
        } else {
          Print({name + "the " + limit.label, Millis(search), "none under 64 MiB (" + beside + ")",
                 search / limit.limit, "", true});
        }
      }
    }
    const struct {
      double time;
      const char* label;
    } references[] = {{mapped, "limit: the backward scan over a pre-faulted mapping, "},
                      {pread, "limit: the backward scan over 256 KiB preads as the read-ahead reads, "},
                      {bandwidth, "limit: memory bandwidth, one AVX2 pass over the pre-faulted mapping, "}};
    for (const auto& reference : references) {
      if (reference.time > 0) Print({reference.label + size, Millis(reference.time), "–", std::nullopt, "", true});
    }
    // Not a goal: what the DOS calls alone cost beside the limit.
    const double reads = reporter.Fastest("dos reads " + size);
    if (reads > 0 && mapped > 0) {
      Print({"4096-byte reads through the host DOS, nothing searched, " + size, Millis(reads),
             "none (mapping scan " + Millis(mapped) + ")", reads / mapped, "", true});
    }
    const double own = reporter.Fastest("own reads " + size);
    if (own > 0 && pread > 0) {
      Print({"the search's own work over 256 KiB reads, no DOS layer between, " + size, Millis(own),
             "none (256 KiB pread scan " + Millis(pread) + ")", own / pread, "", true});
    }
    ::unlink(file.path.c_str());
  }
  ::rmdir(dir.c_str());
  return reporter.Failed() ? 1 : 0;
}
