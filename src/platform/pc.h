#pragma once
// The seam: everything the program asks of DOS, the BIOS and the PC's hardware, and nothing more.
// The system's code sees only this header; the host (a real terminal and the POSIX file system)
// and the virtual PC (in memory, for tests) implement it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pc_keys.h"

namespace dovoze::platform {

// One cell of the text screen buffer.
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// An interrupt handler installed through a vector. Handlers are compared by identity, so a
// vector "put back" is the same pointer that was read.
class InterruptHandler {
 public:
  virtual ~InterruptHandler() = default;
  // For the critical-error vector: arg is DOS's error code, the result the action (see
  // CriticalAction). For the Ctrl-Break vector: arg is 0 and the result is ignored.
  virtual uint8_t Interrupt(uint8_t arg) = 0;
};
using Vector = InterruptHandler*;

namespace vectors {
inline constexpr uint8_t kCtrlBreak = 0x1B;
inline constexpr uint8_t kDosCtrlC = 0x23;
inline constexpr uint8_t kCriticalError = 0x24;
}  // namespace vectors

// The answers a critical-error handler gives DOS.
enum class CriticalAction : uint8_t { Ignore = 0, Retry = 1, Abort = 2, Fail = 3 };

// The outcome of a DOS call: error 0 is success (carry clear); value is the call's result
// (a handle, a byte count, a file position, a packed stamp).
struct DosResult {
  uint16_t error = 0;
  uint32_t value = 0;
  bool ok() const { return error == 0; }
};

struct DosVersionNumber {
  uint8_t major = 0;
  uint8_t minor = 0;
};

struct DosDate {
  uint16_t year = 1980;
  uint8_t month = 1;
  uint8_t day = 1;
};

// DOS access modes for opening an existing file (function 3Dh).
inline constexpr uint8_t kAccessRead = 0;
inline constexpr uint8_t kAccessWrite = 1;
inline constexpr uint8_t kAccessReadWrite = 2;

// Origins of a file-pointer move (function 42h).
inline constexpr uint8_t kSeekFromStart = 0;
inline constexpr uint8_t kSeekFromCurrent = 1;
inline constexpr uint8_t kSeekFromEnd = 2;

// Segments of the text buffer: the monochrome adapter's, and the colour adapters' first page.
inline constexpr uint16_t kMonoSegment = 0xB000;
inline constexpr uint16_t kColorSegment = 0xB800;

// The timer's input clock: channel 2 sounds the speaker at kTimerHertz / divisor.
inline constexpr uint32_t kTimerHertz = 1193180;

struct VideoInfo {
  uint8_t mode = 3;           // 7 is monochrome
  uint8_t rows = 25;          // text rows (BIOS 0040:0084 + 1)
  uint8_t columns = 80;       // text columns
  uint16_t page_offset = 0;   // offset of the active page in the buffer
  bool cga = false;           // a CGA adapter, whose buffer snows without retrace waits
  std::string_view rom_text;  // text of the video ROM, for the makers that do not snow
};

// What the program ends with; thrown by Halt, caught by the program's caller.
struct ProgramEnded {
  uint8_t exit_code = 0;
};

using TerminationStep = std::function<void()>;

class Pc {
 public:
  virtual ~Pc() = default;

  // ---- DOS -------------------------------------------------------------------------------
  virtual DosVersionNumber DosVersion() = 0;                        // 30h
  virtual Vector GetVector(uint8_t number) = 0;                     // 35h
  virtual void SetVector(uint8_t number, Vector handler) = 0;       // 25h
  virtual DosResult Open(std::string_view path, uint8_t access) = 0;  // 3Dh, value: handle
  virtual DosResult Read(uint16_t handle, uint8_t* buffer, uint16_t count) = 0;  // 3Fh
  virtual DosResult Write(uint16_t handle, const uint8_t* buffer, uint16_t count) = 0;  // 40h
  virtual DosResult Seek(uint16_t handle, int32_t offset, uint8_t origin) = 0;   // 42h
  virtual DosResult Close(uint16_t handle) = 0;                                   // 3Eh
  virtual DosResult GetStamp(uint16_t handle) = 0;  // 5700h, value: date << 16 | time
  virtual DosResult SetStamp(uint16_t handle, uint32_t stamp) = 0;                // 5701h
  virtual DosDate Today() = 0;                                                    // 2Ah
  // The environment block as DOS lays it out: NAME=value strings, each NUL-terminated, one more
  // NUL, then (from DOS 3.0) a 16-bit count and the program's own path. At least 32767 bytes
  // plus a 100-byte window after them are readable.
  virtual std::span<const uint8_t> EnvironmentBlock() = 0;
  // The heap. Allocate gives null when there is no room.
  virtual void* Allocate(std::size_t size) = 0;
  virtual void Release(void* block, std::size_t size) = 0;

  // ---- Video BIOS and the text buffer ----------------------------------------------------
  virtual VideoInfo Video() = 0;
  // Video BIOS function FEh: the buffer a multitasker gives instead of segment, or segment.
  virtual uint16_t MultitaskerBuffer(uint16_t segment) = 0;
  // The text buffer at segment (B000h, B800h, or a multitasker's), rows × columns cells, or
  // null when no buffer lives there.
  virtual Cell* TextBuffer(uint16_t segment) = 0;
  virtual void WaitRetrace() = 0;
  // Position word row × 256 + column, counted from 0 as the BIOS does.
  virtual uint16_t CursorPosition() = 0;
  virtual void SetCursorPosition(uint16_t position) = 0;
  // Shape word first scan line × 256 + last; 2000h hides the cursor.
  virtual uint16_t CursorShape() = 0;
  virtual void SetCursorShape(uint16_t shape) = 0;

  // ---- Keyboard BIOS -----------------------------------------------------------------------
  virtual bool KeyWaiting() = 0;
  virtual uint16_t ReadKey() = 0;  // waits when none is there; kCtrlBreakCode is Ctrl-Break
  virtual void FlushKeys() = 0;
  virtual void Idle() = 0;                            // DOS idle interrupt 28h
  virtual uint8_t ShiftFlags() = 0;                   // 0040:0017, bit 7 the insert state
  virtual void SetShiftFlags(uint8_t flags) = 0;

  // ---- Speaker, time, bell -----------------------------------------------------------------
  virtual void SpeakerOn(uint16_t divisor) = 0;  // timer channel 2 at kTimerHertz / divisor
  virtual void SpeakerOff() = 0;
  virtual void Delay(uint16_t milliseconds) = 0;
  virtual void Bell() = 0;  // the BIOS beep of character 7

  // ---- Mouse driver --------------------------------------------------------------------------
  virtual bool MouseReset() = 0;  // true when a driver answers
  virtual void MouseShow() = 0;
  virtual void MouseHide() = 0;

  // ---- Standard output -----------------------------------------------------------------------
  // The bytes the program writes to its standard output, as written; the screen services show
  // them on the screen themselves.
  virtual void StandardOutput(std::span<const uint8_t> bytes) = 0;

  // ---- Termination -------------------------------------------------------------------------
  // Adds a step that Halt runs at the end of the program.
  void AddTerminationStep(TerminationStep step) { termination_steps_.push_back(std::move(step)); }
  // Every way out of the program: runs the termination steps, latest first, then the machine's
  // own end, and throws ProgramEnded, which the program's caller catches.
  // Fatal signals (SIGTERM, SIGHUP, SIGQUIT on the host) do not pass through here, on purpose:
  // they end the process from the signal handler, which gives the terminal back and nothing
  // more, since the program's own steps may be in the middle of the very state they would put
  // back.
  [[noreturn]] void Halt(uint8_t exit_code) {
    while (!termination_steps_.empty()) {
      TerminationStep step = std::move(termination_steps_.back());
      termination_steps_.pop_back();
      step();
    }
    EndProgram(exit_code);
    throw ProgramEnded{exit_code};
  }

 protected:
  // The machine's own work at the end of the program (a final render, closing files, noting
  // the exit code).
  virtual void EndProgram(uint8_t exit_code) = 0;

 private:
  std::vector<TerminationStep> termination_steps_;
};

}  // namespace dovoze::platform
