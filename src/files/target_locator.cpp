#include "files/target_locator.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "files/dos_version.h"
#include "files/find_bytes.h"
#include "files/path_parts.h"

namespace dovoze {

namespace {

constexpr uint8_t kTwoNuls[2] = {0, 0};
constexpr uint8_t kNul[1] = {0};
constexpr uint8_t kPathVariable[5] = {'P', 'A', 'T', 'H', '='};
constexpr std::size_t kOwnPathOffset = 4;  // after the two NULs and the 16-bit count

using Block = std::span<const uint8_t>;

// FindBytes over at most want bytes of the block from `from`, never past the block's end.
uint16_t FindIn(Block block, std::size_t from, std::size_t want, const uint8_t* pattern,
                uint16_t m) {
  if (from > block.size()) return kNoMatch;
  const std::size_t n = std::min(want, block.size() - from);
  return FindBytes(block.data() + from, static_cast<uint16_t>(n), pattern, m);
}

ShortString BytesAt(Block block, std::size_t from, std::size_t count) {
  return ShortString(std::string_view(reinterpret_cast<const char*>(block.data() + from), count));
}

ShortString Candidate(const ShortString& directory, const ShortString& name) {
  ShortString path = EnsureDirSeparator(directory);
  path.Append(name);
  return path;
}

// The index of "PATH=" at the start of an environment string before `end`.
std::optional<std::size_t> FindPathString(Block block, std::size_t end) {
  std::size_t p = 0;
  for (;;) {
    const uint16_t k = FindIn(block, p, end - p, kPathVariable, sizeof kPathVariable);
    if (k == kNoMatch) return std::nullopt;
    p += k;
    if (p == 0 || block[p - 1] == 0) return p;
    ++p;
  }
}

}  // namespace

uint16_t TargetLocator::DosVersion() { return DosVersionOf(pc_); }

uint16_t TargetLocator::TrapIoResult() {
  const uint16_t result = io_.TakeIoResult();
  const uint8_t critical = trap_.TakeCriticalError();
  if (critical == 0) return result;
  return static_cast<uint16_t>(critical << 8 | (result & 0xFF));
}

bool TargetLocator::FileExists(const ShortString& name) {
  if (name.empty()) return false;
  DosFile file;
  io_.Assign(file, name);
  DiscardIoResult();
  const uint8_t mode = io_.FileMode;
  io_.FileMode = platform::kAccessRead;
  io_.Reset(file);
  io_.FileMode = mode;
  if (TrapIoResult() != 0) return false;
  io_.Close(file);
  DiscardIoResult();  // a failed close does not change the answer
  return true;
}

bool TargetLocator::FindOnPath(const ShortString& name_in, ShortString& path) {
  const ShortString name = name_in;  // path may be the very string passed as the name
  path = name;
  ShortString found;
  const bool exists = ForEachCandidate(name, [&](const ShortString& candidate) {
    path = candidate;
    if (!FileExists(candidate)) return false;
    found = candidate;
    return true;
  });
  path = exists ? found : name;
  return exists;
}

bool TargetLocator::ForEachCandidate(const ShortString& name, const std::function<bool(const ShortString&)>& visit) {
  const Block block = pc_.EnvironmentBlock();

  const uint16_t end = FindIn(block, 0, kEnvironmentSearchLimit, kTwoNuls, sizeof kTwoNuls);
  if (end == kNoMatch) return false;

  if (DosVersion() >= kDos3) {
    const std::size_t own = end + kOwnPathOffset;
    const uint16_t length = FindIn(block, own, kOwnPathWindow, kNul, sizeof kNul);
    if (length != kNoMatch && visit(Candidate(DirectoryPart(BytesAt(block, own, length)), name))) return true;
  }

  if (const std::optional<std::size_t> variable = FindPathString(block, end)) {
    std::size_t p = *variable + sizeof kPathVariable;
    for (;;) {
      std::size_t j = p;
      while (j < block.size() && block[j] != ';' && block[j] != 0) ++j;
      // An entry longer than a short string is cut with the candidate, at 255.
      if (j > p && visit(Candidate(BytesAt(block, p, j - p), name))) return true;
      if (j >= block.size() || block[j] == 0) break;
      p = j + 1;
    }
  }
  return false;
}

}  // namespace dovoze
