// FindOnPath on arbitrary environment blocks: nothing is read outside the block, every
// candidate has at most 255 characters, and the probes are exactly those that the search's
// steps name, which a reference written from those steps computes.
// Input, read from the front:
//   flags byte: bits 0-2 the DOS version (a table below), bits 3-4 how the block is laid out
//     (0: the content, then NULs; 1: filler, the content at the offset, then NULs; 2: the
//     content repeated; 3: filler with the content at the offset), bit 5 an arbitrary name
//     instead of VOV.EXE
//   offset (word) of the content for layouts 1 and 3
//   present (byte): 0 none; else the candidate, counted from 1 modulo their number, that
//     exists (the first probe of the same text finds it)
//   with bit 5: the name's length (byte) and its bytes
//   the rest: the content of the block
// The block handed to the program is a separate allocation of exactly the bytes that the
// search may read: the 32767 searched for the end of the strings and, from DOS 3.0 on, the
// 100 after the count once that end is found.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/files.h"
#include "fuzz_input.h"
#include "platform/sim/sim_pc.h"

namespace {

using dovoze::ShortString;
using dovoze::fuzz::Bit;
using dovoze::fuzz::FuzzInput;

constexpr std::size_t kEndSearch = 32767;
constexpr std::size_t kCountBytes = 2;
constexpr std::size_t kOwnPathWindow = 100;
constexpr std::size_t kShortString = 255;
constexpr std::size_t kLaidOut = kEndSearch + 2 + kCountBytes + kOwnPathWindow + 100;
constexpr std::string_view kPresentFile = "C:\\PRESENT";

constexpr dovoze::platform::DosVersionNumber kVersions[8] = {
    {2, 0}, {2, 11}, {3, 0}, {3, 30}, {4, 1}, {5, 0}, {6, 22}, {7, 10}};

void Check(bool holds) {
  if (!holds) std::abort();
}

// ---- The reference ----------------------------------------------------------------------

bool IsDelimiter(char c) { return c == '\0' || c == ':' || c == '\\'; }

std::string DirectoryPart(const std::string& path) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (IsDelimiter(path[i])) k = i + 1;
  }
  if (k == 0) return {};
  if (k == 1) return path.substr(0, 1);
  if (path[k - 1] == '\\') return path.substr(0, path[k - 2] == ':' ? k : k - 1);
  return path.substr(0, k);
}

std::string Candidate(std::string directory, const std::string& name) {
  if (!directory.empty() && !IsDelimiter(directory.back())) directory += '\\';
  return (directory + name).substr(0, kShortString);
}

std::optional<std::size_t> Find(std::span<const uint8_t> block, std::size_t from, std::size_t to,
                                std::string_view pattern) {
  for (std::size_t i = from; i + pattern.size() <= to; ++i) {
    if (std::equal(pattern.begin(), pattern.end(), block.begin() + static_cast<std::ptrdiff_t>(i),
                   [](char p, uint8_t b) { return static_cast<uint8_t>(p) == b; })) {
      return i;
    }
  }
  return std::nullopt;
}

std::string Bytes(std::span<const uint8_t> block, std::size_t from, std::size_t to) {
  return std::string(block.begin() + static_cast<std::ptrdiff_t>(from), block.begin() + static_cast<std::ptrdiff_t>(to));
}

// Every candidate in the order the steps build them, empty ones included.
std::vector<std::string> Candidates(std::span<const uint8_t> block, bool dos3, const std::string& name) {
  std::vector<std::string> candidates;
  const std::optional<std::size_t> end = Find(block, 0, kEndSearch, std::string_view("\0\0", 2));
  if (!end) return candidates;
  if (dos3) {
    const std::size_t own = *end + 2 + kCountBytes;
    if (const auto nul = Find(block, own, own + kOwnPathWindow, std::string_view("\0", 1))) {
      candidates.push_back(Candidate(DirectoryPart(Bytes(block, own, *nul)), name));
    }
  }
  // The first environment string, before the end, that begins with PATH=.
  std::optional<std::size_t> path;
  for (std::size_t s = 0; s < *end && !path;) {
    if (Bytes(block, s, std::min(s + 5, *end)) == "PATH=") path = s;
    while (block[s] != 0) ++s;  // the next string begins after this one's NUL
    ++s;
  }
  if (!path) return candidates;
  for (std::size_t p = *path + 5;;) {
    std::size_t j = p;
    while (block[j] != ';' && block[j] != 0) ++j;
    if (j > p) candidates.push_back(Candidate(Bytes(block, p, j), name));
    if (block[j] == 0) return candidates;
    p = j + 1;
  }
}

// ---- The machine ------------------------------------------------------------------------

// The virtual PC with an environment block of our own and a DOS in which exactly one name can
// be opened; names on drive A go to the virtual PC's drive A, which is not ready.
class ProbedPc : public dovoze::sim::SimPc {
 public:
  ProbedPc(std::span<const uint8_t> block, std::string present) : block_(block), present_(std::move(present)) {
    SetDrive('A', dovoze::sim::DriveState::NotReady);
    MakeFile(std::string(kPresentFile), dovoze::sim::SimFile{});
  }

  std::span<const uint8_t> DoEnvironmentBlock() override { return block_; }

  dovoze::platform::DosResult DoOpen(std::string_view path, uint8_t access) override {
    probes.emplace_back(path);
    accesses.push_back(access);
    if (!present_.empty() && path == present_) return SimPc::DoOpen(kPresentFile, access);
    if (path.size() >= 2 && (path[0] | 0x20) == 'a' && path[1] == ':') return SimPc::DoOpen(path, access);
    return {2, 0};
  }

  std::vector<std::string> probes;
  std::vector<uint8_t> accesses;

 private:
  std::span<const uint8_t> block_;
  std::string present_;
};

std::vector<uint8_t> LayOut(uint8_t layout, std::size_t offset, std::span<const uint8_t> content) {
  std::vector<uint8_t> block(kLaidOut, 0);
  if (layout == 1 || layout == 3) {
    // Single NULs only, and nothing that reads as the start of a PATH string.
    for (std::size_t i = 0; i < (layout == 3 ? kLaidOut : std::min(offset, kLaidOut)); ++i) {
      block[i] = i % 64 == 63 ? 0 : 'X';
    }
  }
  if (layout == 2) {
    for (std::size_t i = 0; i < kLaidOut && !content.empty(); ++i) block[i] = content[i % content.size()];
    return block;
  }
  const std::size_t at = layout == 0 ? 0 : std::min(offset, kLaidOut);
  std::copy_n(content.begin(), std::min(content.size(), kLaidOut - at), block.begin() + static_cast<std::ptrdiff_t>(at));
  return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const uint8_t flags = input.Byte();
  const dovoze::platform::DosVersionNumber version = kVersions[flags & 7];
  const bool dos3 = version.major >= 3;
  const uint8_t layout = flags >> 3 & 3;
  const std::size_t offset = input.Word();
  const uint8_t present_choice = input.Byte();
  const std::string name = Bit(flags, 5) ? input.Text(input.Byte()) : std::string("VOV.EXE");
  const std::vector<uint8_t> laid_out = LayOut(layout, offset, input.Rest());

  // Exactly the bytes the search may read, in a block of their own.
  const std::optional<std::size_t> end = Find(laid_out, 0, kEndSearch, std::string_view("\0\0", 2));
  const std::size_t readable = end && dos3 ? std::max(kEndSearch, *end + 2 + kCountBytes + kOwnPathWindow) : kEndSearch;
  auto block = std::make_unique<uint8_t[]>(readable);
  std::copy_n(laid_out.begin(), readable, block.get());
  const std::span<const uint8_t> exact(block.get(), readable);

  std::vector<std::string> candidates = Candidates(exact, dos3, name);
  std::erase(candidates, std::string());  // an empty name is never probed
  std::string present;
  std::vector<std::string> expected = candidates;
  if (present_choice != 0 && !candidates.empty()) {
    present = candidates[(present_choice - 1u) % candidates.size()];
    expected.erase(std::find(expected.begin(), expected.end(), present) + 1, expected.end());
  }

  ProbedPc pc(exact, present);
  pc.SetDosVersion(version.major, version.minor);
  dovoze::Files files(pc);
  files.locator.InstallCriticalErrorTrap();
  ShortString path;
  const bool found = files.locator.FindOnPath(ShortString(name), path);

  Check(pc.probes == expected);
  for (const std::string& probe : pc.probes) Check(probe.size() <= kShortString);
  for (uint8_t access : pc.accesses) Check(access == dovoze::platform::kAccessRead);
  Check(found == !present.empty());
  Check(path.view() == (present.empty() ? ShortString(name).view() : std::string_view(present)));
  Check(pc.Prompts() == 0);
  Check(files.trap.CriticalErrorPending == 0);
  Check(files.io.TakeIoResult() == 0);
  return 0;
}
