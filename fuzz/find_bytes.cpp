// FindBytes and the marker search from the end of a file, against plain references.
// Input, read from the front:
//   mode byte: bit 0 clear: FindBytes; set: SearchFromEnd on a file of the virtual PC
//   FindBytes: pattern length (byte, mod 33), alphabet (byte), pattern bytes, then the buffer
//   SearchFromEnd: length byte (bits 6 and 7 both set: a long pattern, its length a word mod
//     4095 + 1, in a file of at most 16383 bytes; else mod 20), file size (word), alphabet (byte), count of copies
//     of the pattern (byte, mod 5) with a position each (long, mod the room), the pattern
//     bytes, then the filler, repeated to the size
// The alphabet byte mod 5 maps every byte into 'a' and its k-1 successors (0: bytes as they
// are), so that near-matches are common.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "files/files.h"
#include "files/find_bytes.h"
#include "fuzz_input.h"
#include "platform/sim/sim_pc.h"
#include "reference/search_from_end.h"

namespace {

using dovoze::fuzz::FuzzInput;

void Check(bool holds) {
  if (!holds) std::abort();
}

uint8_t InAlphabet(uint8_t byte, uint8_t alphabet) {
  return alphabet == 0 ? byte : static_cast<uint8_t>('a' + byte % alphabet);
}

std::vector<uint8_t> Mapped(FuzzInput& input, std::size_t n, uint8_t alphabet) {
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = InAlphabet(input.Byte(), alphabet);
  return bytes;
}

// A copy in a block of exactly its size, so that a read past its end is caught.
std::unique_ptr<uint8_t[]> Exact(const std::vector<uint8_t>& bytes) {
  auto block = std::make_unique<uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), block.get());
  return block;
}

void FuzzFindBytes(FuzzInput& input) {
  const std::size_t m = input.Byte() % 33;
  const uint8_t alphabet = input.Byte() % 5;
  const std::vector<uint8_t> pattern = Mapped(input, m, alphabet);
  const std::size_t n = std::min<std::size_t>(input.left(), 0xFFFF);
  const std::vector<uint8_t> buffer = Mapped(input, n, alphabet);

  const auto exact_buffer = Exact(buffer);
  const auto exact_pattern = Exact(pattern);
  const uint16_t found = dovoze::FindBytes(exact_buffer.get(), static_cast<uint16_t>(n),
                                           exact_pattern.get(), static_cast<uint16_t>(m));
  const int64_t expected = dovoze::reference::FirstMatch(buffer, pattern);
  Check(found == (expected < 0 ? dovoze::kNoMatch : static_cast<uint16_t>(expected)));
  Check(std::equal(buffer.begin(), buffer.end(), exact_buffer.get()));  // left unchanged
}

// Counts the reads, one per chunk.
class CountingPc : public dovoze::sim::SimPc {
 public:
  dovoze::platform::DosResult DoRead(uint16_t handle, uint8_t* buffer, uint16_t count) override {
    ++reads;
    return SimPc::DoRead(handle, buffer, count);
  }
  int reads = 0;
};

void FuzzSearchFromEnd(FuzzInput& input) {
  const uint8_t length_byte = input.Byte();
  // A long pattern moves almost a chunk of overlap per chunk: its files are kept shorter.
  const bool long_pattern = (length_byte & 0xC0) == 0xC0;
  const std::size_t l = long_pattern ? input.Word() % 4095 + 1 : length_byte % 20;
  const std::size_t size = input.Word() % (long_pattern ? 16384 : 65536);
  const uint8_t alphabet = input.Byte() % 5;
  const int copies = input.Byte() % 5;
  std::vector<std::size_t> at;
  for (int k = 0; k < copies; ++k) {
    const uint32_t where = input.Long();
    if (size >= l) at.push_back(where % (size - l + 1));
  }
  const std::vector<uint8_t> pattern = Mapped(input, l, alphabet);
  std::vector<uint8_t> filler = Mapped(input, input.left(), alphabet);
  if (filler.empty()) filler.push_back(InAlphabet(0, alphabet));

  std::vector<uint8_t> file(size);
  for (std::size_t i = 0; i < size; ++i) file[i] = filler[i % filler.size()];
  for (std::size_t p : at) std::copy(pattern.begin(), pattern.end(), file.begin() + static_cast<std::ptrdiff_t>(p));

  CountingPc pc;
  pc.MakeFile("C:\\VOV.EXE", dovoze::sim::SimFile{file, {}, false, false});
  dovoze::Files files(pc);
  dovoze::PatchFile patch;
  const auto exact_pattern = Exact(pattern);
  files.patch.OpenPatchFile("C:\\VOV.EXE", patch);
  Check(files.patch.FileError == 0);
  const uint32_t position = files.patch.SearchFromEnd(patch, exact_pattern.get(), static_cast<uint16_t>(l));
  const dovoze::reference::ChunkedResult expected = dovoze::reference::SearchFromEnd(file, pattern);
  Check(files.patch.FileError == 0);
  Check(position == expected.position);
  Check(pc.reads == expected.chunks);
  Check(pc.OutstandingBlocks() == 0);
  Check(*pc.File("C:\\VOV.EXE") == (dovoze::sim::SimFile{file, {}, false, false}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  if ((input.Byte() & 1) == 0) {
    FuzzFindBytes(input);
  } else {
    FuzzSearchFromEnd(input);
  }
  return 0;
}
