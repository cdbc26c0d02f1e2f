#pragma once
// The seam: everything the program asks of DOS, the BIOS and the PC's hardware, and nothing more.
// The system's code sees only this header; the host (a real terminal and the POSIX file system)
// and the virtual PC (in memory, for tests) implement it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pc_keys.h"

namespace dovoze::platform {

// A place on the text screen: column and row, counted from 1 at the top left corner.
struct ScreenPosition {
  uint8_t column = 1;
  uint8_t row = 1;
  friend bool operator==(const ScreenPosition&, const ScreenPosition&) = default;

  // The BIOS's position word, row × 256 + column counted from 0, and back.
  static constexpr ScreenPosition FromBios(uint16_t word) {
    return {static_cast<uint8_t>((word & 0xFF) + 1), static_cast<uint8_t>((word >> 8) + 1)};
  }
  constexpr uint16_t Bios() const {
    return static_cast<uint16_t>(static_cast<uint8_t>(row - 1) << 8 | static_cast<uint8_t>(column - 1));
  }
};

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
  DosVersionNumber DosVersion() { Entered(); return DoDosVersion(); }  // 30h
  Vector GetVector(uint8_t number) { Entered(); return DoGetVector(number); }  // 35h
  // 25h
  void SetVector(uint8_t number, Vector handler) { Entered(); DoSetVector(number, handler); }
  // 3Dh, value: handle
  DosResult Open(std::string_view path, uint8_t access) { Entered(); return DoOpen(path, access); }
  // 3Fh
  DosResult Read(uint16_t handle, uint8_t* buffer, uint16_t count) {
    Entered(); return DoRead(handle, buffer, count);
  }
  // 40h
  DosResult Write(uint16_t handle, const uint8_t* buffer, uint16_t count) {
    Entered(); return DoWrite(handle, buffer, count);
  }
  // 42h. From the start, offset is a position and its 32 bits (CX:DX) are unsigned, up to
  // 4 GiB - 1; from the current place or the end it is a signed distance. value: the position.
  DosResult Seek(uint16_t handle, int32_t offset, uint8_t origin) {
    Entered(); return DoSeek(handle, offset, origin);
  }
  DosResult Close(uint16_t handle) { Entered(); return DoClose(handle); }  // 3Eh
  // 5Bh: a new file, opened for writing, with the attributes (on a real machine the mode) of the
  // open file `like`, and its date and time as its open found them, which the new file takes at
  // its close; fails with kFileExists when the name is taken. value: handle
  DosResult CreateNew(std::string_view path, uint16_t like) {
    Entered(); return DoCreateNew(path, like);
  }
  // 5700h, value: date << 16 | time
  DosResult GetStamp(uint16_t handle) { Entered(); return DoGetStamp(handle); }
  // 5701h
  DosResult SetStamp(uint16_t handle, uint32_t stamp) {
    Entered(); return DoSetStamp(handle, stamp);
  }
  DosDate Today() { Entered(); return DoToday(); }  // 2Ah
  // The environment block as DOS lays it out: NAME=value strings, each NUL-terminated, one more
  // NUL, then (from DOS 3.0) a 16-bit count and the program's own path. At least 32767 bytes
  // plus a 100-byte window after them are readable.
  std::span<const uint8_t> EnvironmentBlock() { Entered(); return DoEnvironmentBlock(); }
  // The heap. Allocate gives null when there is no room.
  void* Allocate(std::size_t size) { Entered(); return DoAllocate(size); }
  void Release(void* block, std::size_t size) { Entered(); DoRelease(block, size); }

  // ---- Video BIOS and the text buffer ----------------------------------------------------
  VideoInfo Video() { Entered(); return DoVideo(); }
  // Video BIOS function FEh: the buffer a multitasker gives instead of segment, or segment.
  uint16_t MultitaskerBuffer(uint16_t segment) { Entered(); return DoMultitaskerBuffer(segment); }
  // The text buffer at segment (B000h, B800h, or a multitasker's), rows × columns cells, or
  // null when no buffer lives there.
  Cell* TextBuffer(uint16_t segment) { Entered(); return DoTextBuffer(segment); }
  void WaitRetrace() { Entered(); DoWaitRetrace(); }
  // Position word row × 256 + column, counted from 0 as the BIOS does (ScreenPosition::FromBios).
  uint16_t CursorPosition() { Entered(); return DoCursorPosition(); }
  void SetCursorPosition(uint16_t position) { Entered(); DoSetCursorPosition(position); }
  // Shape word first scan line × 256 + last; 2000h hides the cursor.
  uint16_t CursorShape() { Entered(); return DoCursorShape(); }
  void SetCursorShape(uint16_t shape) { Entered(); DoSetCursorShape(shape); }

  // ---- Keyboard BIOS -----------------------------------------------------------------------
  bool KeyWaiting() { Entered(); return DoKeyWaiting(); }
  // waits when none is there; kCtrlBreakCode is Ctrl-Break
  uint16_t ReadKey() { Entered(); return DoReadKey(); }
  void FlushKeys() { Entered(); DoFlushKeys(); }
  void Idle() { Entered(); DoIdle(); }  // DOS idle interrupt 28h
  uint8_t ShiftFlags() { Entered(); return DoShiftFlags(); }  // 0040:0017, bit 7 the insert state
  void SetShiftFlags(uint8_t flags) { Entered(); DoSetShiftFlags(flags); }

  // ---- Speaker, time, bell -----------------------------------------------------------------
  // timer channel 2 at kTimerHertz / divisor
  void SpeakerOn(uint16_t divisor) { Entered(); DoSpeakerOn(divisor); }
  void SpeakerOff() { Entered(); DoSpeakerOff(); }
  void Delay(uint16_t milliseconds) { Entered(); DoDelay(milliseconds); }
  void Bell() { Entered(); DoBell(); }  // the BIOS beep of character 7

  // ---- Mouse driver --------------------------------------------------------------------------
  bool MouseReset() { Entered(); return DoMouseReset(); }  // true when a driver answers
  void MouseShow() { Entered(); DoMouseShow(); }
  void MouseHide() { Entered(); DoMouseHide(); }

  // ---- Standard output -----------------------------------------------------------------------
  // The bytes the program writes to its standard output, as written; the screen services show
  // them on the screen themselves.
  void StandardOutput(std::span<const uint8_t> bytes) { Entered(); DoStandardOutput(bytes); }

  // ---- What the program tells its user beside the screen -------------------------------------
  // The names under which the machine's own file system holds what this DOS path opens: the one
  // an open takes first, then every other spelling of it; empty when there is none.
  std::vector<std::string> NativeNames(std::string_view path) { Entered(); return DoNativeNames(path); }
  // The DOS path as the machine's own tools write it.
  std::string NativePath(std::string_view path) { Entered(); return DoNativePath(path); }
  // Why the latest DOS call that failed since the last take failed, in the machine's own words
  // ("Permission denied"); empty when none failed or the machine cannot say.
  std::string TakeFailureReason() { Entered(); return DoTakeFailureReason(); }
  // A line for the user's standard error, shown once the screen is given back (at once by a
  // machine that has none).
  void StandardError(std::string_view line) { Entered(); DoStandardError(line); }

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
  // Called first at every entry into the machine, so that a real one handles there what came
  // in the meantime (a Ctrl-C, a stop, a new terminal size, a fatal signal held back).
  virtual void Entered() {}
  // The machine's own work at the end of the program (a final render, closing files, noting
  // the exit code).
  virtual void EndProgram(uint8_t exit_code) = 0;

  // What each entry point does, after Entered.
  virtual DosVersionNumber DoDosVersion() = 0;
  virtual Vector DoGetVector(uint8_t number) = 0;
  virtual void DoSetVector(uint8_t number, Vector handler) = 0;
  virtual DosResult DoOpen(std::string_view path, uint8_t access) = 0;
  virtual DosResult DoRead(uint16_t handle, uint8_t* buffer, uint16_t count) = 0;
  virtual DosResult DoWrite(uint16_t handle, const uint8_t* buffer, uint16_t count) = 0;
  virtual DosResult DoSeek(uint16_t handle, int32_t offset, uint8_t origin) = 0;
  virtual DosResult DoClose(uint16_t handle) = 0;
  virtual DosResult DoCreateNew(std::string_view path, uint16_t like) = 0;
  virtual DosResult DoGetStamp(uint16_t handle) = 0;
  virtual DosResult DoSetStamp(uint16_t handle, uint32_t stamp) = 0;
  virtual DosDate DoToday() = 0;
  virtual std::span<const uint8_t> DoEnvironmentBlock() = 0;
  virtual void* DoAllocate(std::size_t size) = 0;
  virtual void DoRelease(void* block, std::size_t size) = 0;
  virtual VideoInfo DoVideo() = 0;
  virtual uint16_t DoMultitaskerBuffer(uint16_t segment) = 0;
  virtual Cell* DoTextBuffer(uint16_t segment) = 0;
  virtual void DoWaitRetrace() = 0;
  virtual uint16_t DoCursorPosition() = 0;
  virtual void DoSetCursorPosition(uint16_t position) = 0;
  virtual uint16_t DoCursorShape() = 0;
  virtual void DoSetCursorShape(uint16_t shape) = 0;
  virtual bool DoKeyWaiting() = 0;
  virtual uint16_t DoReadKey() = 0;
  virtual void DoFlushKeys() = 0;
  virtual void DoIdle() = 0;
  virtual uint8_t DoShiftFlags() = 0;
  virtual void DoSetShiftFlags(uint8_t flags) = 0;
  virtual void DoSpeakerOn(uint16_t divisor) = 0;
  virtual void DoSpeakerOff() = 0;
  virtual void DoDelay(uint16_t milliseconds) = 0;
  virtual void DoBell() = 0;
  virtual bool DoMouseReset() = 0;
  virtual void DoMouseShow() = 0;
  virtual void DoMouseHide() = 0;
  virtual void DoStandardOutput(std::span<const uint8_t> bytes) = 0;
  virtual std::vector<std::string> DoNativeNames(std::string_view path) = 0;
  virtual std::string DoNativePath(std::string_view path) = 0;
  virtual std::string DoTakeFailureReason() = 0;
  virtual void DoStandardError(std::string_view line) = 0;

 private:
  std::vector<TerminationStep> termination_steps_;
};

}  // namespace dovoze::platform
