// A virtual file's bytes, held whole or, for a large one, as pieces among zeros.
#include <algorithm>

#include "platform/sim/sim_pc.h"

namespace dovoze::sim {

SimFile SimFile::Sparse(uint32_t size) {
  SimFile file;
  file.sparse = true;
  file.sparse_size = size;
  return file;
}

uint32_t SimFile::Size() const { return sparse ? sparse_size : static_cast<uint32_t>(bytes.size()); }

std::vector<uint8_t> SimFile::Read(uint32_t offset, uint32_t count) const {
  const uint32_t size = Size();
  const uint32_t got = offset < size ? std::min(count, size - offset) : 0;
  if (got == 0) return {};
  if (!sparse) return std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + got);
  std::vector<uint8_t> out(got, 0);
  const uint64_t end = uint64_t{offset} + got;
  // The piece that starts at or before offset may reach into the range; later ones start inside.
  auto piece = pieces.upper_bound(offset);
  if (piece != pieces.begin()) --piece;
  for (; piece != pieces.end() && piece->first < end; ++piece) {
    const uint64_t from = std::max<uint64_t>(piece->first, offset);
    const uint64_t to = std::min<uint64_t>(piece->first + uint64_t{piece->second.size()}, end);
    if (from >= to) continue;
    std::copy(piece->second.begin() + static_cast<std::ptrdiff_t>(from - piece->first),
              piece->second.begin() + static_cast<std::ptrdiff_t>(to - piece->first),
              out.begin() + static_cast<std::ptrdiff_t>(from - offset));
  }
  return out;
}

void SimFile::Write(uint32_t offset, std::span<const uint8_t> data) {
  if (data.empty()) return;
  const uint32_t end = offset + static_cast<uint32_t>(data.size());
  if (!sparse) {
    if (bytes.size() < end) bytes.resize(end, 0);
    std::copy(data.begin(), data.end(), bytes.begin() + offset);
    return;
  }
  sparse_size = std::max(sparse_size, end);
  // One piece for the new bytes and every piece they overlap or touch, so that pieces never
  // touch and a byte has one place.
  uint32_t low = offset, high = end;
  auto first = pieces.upper_bound(offset);
  if (first != pieces.begin() && std::prev(first)->first + std::prev(first)->second.size() >= offset) --first;
  auto last = first;
  for (; last != pieces.end() && last->first <= end; ++last) {
    low = std::min(low, last->first);
    high = std::max(high, static_cast<uint32_t>(last->first + last->second.size()));
  }
  std::vector<uint8_t> merged = Read(low, high - low);
  std::copy(data.begin(), data.end(), merged.begin() + (offset - low));
  pieces.erase(first, last);
  pieces.emplace(low, std::move(merged));
}

void SimFile::Resize(uint32_t size) {
  if (!sparse) {
    bytes.resize(size, 0);
    return;
  }
  sparse_size = size;
  pieces.erase(pieces.lower_bound(size), pieces.end());
  if (!pieces.empty()) {
    auto& [at, piece] = *pieces.rbegin();
    if (at + piece.size() > size) piece.resize(size - at);
  }
}

std::vector<std::pair<uint32_t, uint32_t>> SimFile::Stretches() const {
  if (!sparse) return {{0, Size()}};
  std::vector<std::pair<uint32_t, uint32_t>> stretches;
  for (const auto& [at, piece] : pieces) stretches.emplace_back(at, static_cast<uint32_t>(piece.size()));
  return stretches;
}

bool operator==(const SimFile& a, const SimFile& b) {
  if (a.stamp != b.stamp || a.read_only != b.read_only || a.locked != b.locked || a.Size() != b.Size()) {
    return false;
  }
  if (!a.sparse && !b.sparse) return a.bytes == b.bytes;
  // Beyond both files' stretches both hold zeros.
  for (const SimFile* one : {&a, &b}) {
    for (const auto& [at, length] : one->Stretches()) {
      if (a.Read(at, length) != b.Read(at, length)) return false;
    }
  }
  return true;
}

}  // namespace dovoze::sim
