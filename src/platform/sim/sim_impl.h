#pragma once
// The virtual PC's state, shared by the files that implement SimPc.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_dos.h"
#include "platform/sim/sim_pc.h"

namespace dovoze::sim {

inline constexpr uint64_t kMostKeyReads = 100000;

std::string DosErrorText(uint16_t error);

struct KeyEntry {
  bool is_break = false;
  uint16_t code = 0;
};

// The vectors that VectorsRestored compares.
using WatchedVectors = std::array<platform::Vector, 3>;

struct SimPc::Impl {
  // The handlers that the BIOS and DOS install before the program starts.
  class BiosBreakHandler : public platform::InterruptHandler {
   public:
    uint8_t Interrupt(uint8_t) override { return 0; }
  };
  class DosCtrlCHandler : public platform::InterruptHandler {
   public:
    uint8_t Interrupt(uint8_t) override { return 0; }
  };
  // DOS's own critical-error handler would put its question to the user; here it counts the
  // prompt and answers as a user who picks Fail would, where DOS offers it.
  class DosCriticalHandler : public platform::InterruptHandler {
   public:
    explicit DosCriticalHandler(Impl& impl) : impl_(impl) {}
    uint8_t Interrupt(uint8_t code) override;

   private:
    Impl& impl_;
  };

  Impl();

  bool DosCanFail() const { return version.major >= 3; }
  // Keeps a failed call's error for TakeFailureReason.
  platform::DosResult Noted(platform::DosResult result) {
    if (!result.ok()) last_error = result.error;
    return result;
  }
  bool CriticalErrorFails(uint8_t code);
  FileStamp Now() const;
  WatchedVectors Watched() const;
  void PressBreak();
  void CountKeyRead();
  [[noreturn]] void OutOfKeys() const;
  void RebuildScreen();

  // DOS
  platform::DosVersionNumber version{6, 22};
  std::string program_path = "C:\\DOVOZE.EXE";
  std::vector<std::string> environment;
  bool environment_unterminated = false;
  std::vector<uint8_t> environment_block;
  platform::DosDate today{2026, 12, 21};
  SimDos dos;
  int prompts = 0;
  uint16_t last_error = 0;  // of the latest failed file call, until taken

  // Vectors
  BiosBreakHandler bios_break;
  DosCtrlCHandler dos_ctrl_c;
  DosCriticalHandler dos_critical;
  std::array<platform::Vector, 256> vectors{};
  WatchedVectors vectors_at_start{};
  std::optional<WatchedVectors> vectors_at_end;

  // Heap
  bool heap_faulted = false;
  std::map<void*, std::unique_ptr<uint8_t[]>> blocks;

  // Video
  uint8_t rows = 25;
  uint8_t start_attr = 0x07;
  std::vector<platform::Cell> cells;
  uint16_t cursor = 0;
  uint16_t shape = 0x0607;

  // Keyboard
  std::deque<KeyEntry> keys;
  uint64_t key_reads = 0;
  uint8_t shift_flags = 0;
  int break_during_tone = 0;  // 0: none
  bool break_during_tone_done = false;

  // Time and tones
  uint64_t clock_ms = 0;
  bool speaker_on = false;
  int tones_started = 0;
  std::vector<Tone> tones;

  // Mouse, standard output, the end
  bool mouse_present = false;
  bool mouse_shown = false;
  std::vector<uint8_t> stdout_bytes;
  std::string stderr_text;
  std::optional<uint8_t> exit_code;
};

}  // namespace dovoze::sim
