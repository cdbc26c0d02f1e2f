// FindBytes on 4096-byte buffers beside the C library's memmem, for the marker the installer
// looks for, in buffers that do not hold it: each search reads the whole buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/collect.h"
#include "bench/figure.h"
#include "files/find_bytes.h"
#include "installer/configuration_block.h"

namespace dovoze::bench {
namespace {

constexpr std::size_t kBufferSize = 4096;
// Several buffers in turn, so that no branch predictor learns one by heart; together they
// stay in the second-level cache.
constexpr std::size_t kBuffers = 64;

struct Kind {
  const char* name;
  // Byte i of buffer b.
  uint8_t (*byte)(uint64_t& random);
};

uint8_t Next(uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return static_cast<uint8_t>(state >> 56);
}

const Kind kKinds[] = {
    {"random bytes", [](uint64_t& random) { return Next(random); }},
    {"all zeros", [](uint64_t&) { return uint8_t{0}; }},
    // One byte in four is the marker's first, 08h; the rest random.
    {"first byte frequent",
     [](uint64_t& random) { return (Next(random) & 3) == 0 ? BlockMarker[0] : Next(random); }},
};

std::vector<uint8_t> MakeBuffers(const Kind& kind) {
  std::vector<uint8_t> bytes(kBuffers * kBufferSize);
  uint64_t random = 0x2545F4914F6CDD1Du;
  for (uint8_t& byte : bytes) byte = kind.byte(random);
  return bytes;
}

bool HoldsMarker(const std::vector<uint8_t>& bytes) {
  for (std::size_t b = 0; b < kBuffers; ++b) {
    if (memmem(bytes.data() + b * kBufferSize, kBufferSize, BlockMarker.data(), BlockMarker.size())) return true;
  }
  return false;
}

void WithFindBytes(benchmark::State& state, const std::vector<uint8_t>* bytes) {
  std::size_t b = 0;
  for (auto _ : state) {
    uint16_t index = FindBytes(bytes->data() + b * kBufferSize, kBufferSize, BlockMarker.data(),
                               BlockMarker.size());
    benchmark::DoNotOptimize(index);
    b = (b + 1) % kBuffers;
  }
  state.SetBytesProcessed(state.iterations() * kBufferSize);
}

void WithMemmem(benchmark::State& state, const std::vector<uint8_t>* bytes) {
  std::size_t b = 0;
  for (auto _ : state) {
    const void* hit = memmem(bytes->data() + b * kBufferSize, kBufferSize, BlockMarker.data(),
                             BlockMarker.size());
    benchmark::DoNotOptimize(hit);
    b = (b + 1) % kBuffers;
  }
  state.SetBytesProcessed(state.iterations() * kBufferSize);
}

// In GB/s from the nanoseconds one buffer takes.
double Throughput(double ns_per_buffer) { return static_cast<double>(kBufferSize) / ns_per_buffer; }

}  // namespace
}  // namespace dovoze::bench

int main(int argc, char** argv) {
  using namespace dovoze::bench;
  std::vector<std::vector<uint8_t>> buffers;
  for (const Kind& kind : kKinds) {
    buffers.push_back(MakeBuffers(kind));
    if (HoldsMarker(buffers.back())) {
      std::fprintf(stderr, "the %s buffers hold the marker\n", kind.name);
      return 1;
    }
  }
  for (std::size_t k = 0; k < std::size(kKinds); ++k) {
    const std::string name = kKinds[k].name;
    WithMin(benchmark::RegisterBenchmark(("FindBytes " + name).c_str(), WithFindBytes, &buffers[k]))
        ->Unit(benchmark::kNanosecond)->UseRealTime();
    WithMin(benchmark::RegisterBenchmark(("memmem " + name).c_str(), WithMemmem, &buffers[k]))
        ->Unit(benchmark::kNanosecond)->UseRealTime();
  }

  CollectingReporter reporter;
  RunWithDefaults(argc, argv, reporter);

  for (const Kind& kind : kKinds) {
    const double ours = reporter.Fastest(std::string("FindBytes ") + kind.name);
    const double theirs = reporter.Fastest(std::string("memmem ") + kind.name);
    if (ours <= 0 || theirs <= 0) continue;
    // Throughput is bytes over time: the ratio of throughputs is the inverse of the times'.
    Print(RatioFigure(std::string("FindBytes, 4096 bytes, ") + kind.name, Format("%.2f GB/s", Throughput(ours)),
                      Format("≥ %.2f GB/s", 0.9 * Throughput(theirs)) +
                          Format(" (0.9 × memmem %.2f GB/s)", Throughput(theirs)),
                      Throughput(ours), Throughput(theirs), 0.90, false));
  }
  return reporter.Failed() ? 1 : 0;
}
