#pragma once
// What a run left behind, taken from the virtual PC when it ended: all that the expectations and
// the dump look at.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/sim/sim_pc.h"

namespace dovoze::vpc {

inline constexpr int kScreenColumns = 80;

struct NamedFile {
  std::string path;
  sim::SimFile file;
};

struct Outcome {
  int rows = 25;
  std::vector<platform::Cell> cells = std::vector<platform::Cell>(25 * kScreenColumns);  // row by row
  platform::ScreenPosition cursor;
  uint16_t shape = 0x0607;
  std::string stdout_bytes;
  std::string stderr_text;
  std::vector<sim::Tone> tones;
  std::vector<std::string> probes;
  int prompts = 0;
  bool vectors_restored = true;
  std::vector<NamedFile> files_at_start;
  std::vector<NamedFile> files;
  std::optional<uint8_t> exit_code;
  std::string stopped;  // why the run did not end, if it did not

  // 1-based, as on the screen.
  const platform::Cell& CellAt(int row, int column) const {
    return cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
  }
};

// The file with that path, without regard to case; null when there is none.
const sim::SimFile* FindFile(const std::vector<NamedFile>& files, const std::string& path);

}  // namespace dovoze::vpc
