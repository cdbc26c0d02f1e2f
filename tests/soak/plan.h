#pragma once
// One random machine for a whole run of the program: copies of VOV.EXE of random sizes with
// markers and stored values in random places, a random PATH and program path, drives, faults,
// and random keys that end with answers every question accepts in the end.
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/sim_pc.h"

namespace dovoze::soak {

struct PlannedFile {
  std::string path;
  sim::SimFile file;
  bool fault_read = false;
  uint32_t good_reads = 0;  // reads that succeed before the fault
  bool fault_write = false;
  bool fault_close = false;
};

struct PlannedKey {
  bool is_break = false;
  uint16_t code = 0;
};

struct Plan {
  platform::DosVersionNumber dos{6, 22};
  platform::DosDate today;
  std::string program_path;
  std::vector<std::string> environment;
  bool environment_unterminated = false;
  std::string current_directory;  // of drive C; empty: its root
  std::vector<std::pair<char, sim::DriveState>> drives;
  std::vector<std::string> directories;  // made as directories, VOV.EXE among them
  std::vector<PlannedFile> files;
  bool fault_heap = false;
  std::vector<PlannedKey> keys;
  int break_during_beep = 0;  // 0: none
  bool enter_only = false;    // Enter for every question first, and no Ctrl-Break at all

  bool AnyBreak() const;
  sim::DriveState DriveStateOf(char drive) const;  // of a drive that exists
  void SetUp(sim::SimPc& pc) const;
  std::string Describe() const;
};

Plan MakePlan(std::mt19937_64& random);

}  // namespace dovoze::soak
