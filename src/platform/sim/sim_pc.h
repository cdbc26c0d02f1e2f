#pragma once
// The virtual PC: an in-memory, deterministic stand-in for DOS, the BIOS and the hardware, for
// tests. Waits advance a virtual clock at once, tones are recorded, keys come from a script,
// files live in memory on drives that can be made not ready or write-protected.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc.h"

namespace dovoze::sim {

// Thrown when a run cannot go on: the script ran out of keys, or the run took too many key
// reads or waits. The runner reports it as a failure.
struct RunStopped {
  std::string reason;  // "ran out of keys at row 6", ...
};

struct Tone {
  uint32_t hertz = 0;          // kTimerHertz / divisor
  uint32_t milliseconds = 0;   // virtual time between SpeakerOn and SpeakerOff
};

struct OpenRecord {
  std::string path;  // as the program passed it
  uint8_t access = 0;
};

enum class DriveState { Ready, NotReady, WriteProtected };

struct FileStamp {
  uint16_t year = 1994;
  uint8_t month = 3, day = 1, hour = 14, minute = 32, second = 10;
  uint32_t Packed() const;
  static FileStamp Unpack(uint32_t packed);
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A file as the tests see it: its bytes are `bytes`. A sparse one (SimFile::Sparse) holds up
// to 4 GiB - 1 bytes, as much as DOS can address, without their memory: zero but where one of
// its `pieces` holds others, and `bytes` stays empty. Size, Read, Write and Resize serve both.
struct SimFile {
  std::vector<uint8_t> bytes;
  FileStamp stamp;
  bool read_only = false;
  bool locked = false;  // every open fails with error 5
  bool sparse = false;
  uint32_t sparse_size = 0;
  std::map<uint32_t, std::vector<uint8_t>> pieces = {};  // by offset; no two touch

  static SimFile Sparse(uint32_t size);
  uint32_t Size() const;
  // The count bytes from offset on, fewer where the file ends first.
  std::vector<uint8_t> Read(uint32_t offset, uint32_t count) const;
  // Stores data at offset, the file growing with zeros as needed; offset + size stays below 4 GiB.
  void Write(uint32_t offset, std::span<const uint8_t> data);
  void Resize(uint32_t size);
  // Offset and length of each stretch that may hold bytes other than zero, in order.
  std::vector<std::pair<uint32_t, uint32_t>> Stretches() const;
  // The same bytes, stamp and attributes, however a sparse file's pieces lie.
  friend bool operator==(const SimFile& a, const SimFile& b);
};

class SimPc : public platform::Pc {
 public:
  SimPc();
  ~SimPc() override;

  // ---- Set-up, before the run ----
  void SetDosVersion(uint8_t major, uint8_t minor);       // default 6.22
  void SetProgramPath(std::string path);                  // default C:\DOVOZE.EXE
  void AddEnvironment(std::string entry);                 // "NAME=value"
  void SetEnvironmentUnterminated(bool on);
  void SetToday(platform::DosDate date);                  // default 2026-12-21
  void SetScreenRows(uint8_t rows);                       // 25, 43 or 50
  void SetStart(uint8_t column, uint8_t row, uint8_t attr);  // cursor (1-based), every cell's attr
  void SetMouse(bool present);

  // Drives, directories and files. Paths are DOS paths, compared without regard to case.
  void SetDrive(char letter, DriveState state);           // drive C exists and is ready
  void SetCurrentDirectory(char letter, std::string dir);  // "C:\UTIL"
  void MakeDirectory(std::string path);                   // parents made as needed
  void MakeFile(std::string path, SimFile file);          // parents made as needed
  void PutBytes(const std::string& path, uint32_t offset, const std::vector<uint8_t>& bytes);
  void FaultRead(const std::string& path, uint32_t after);  // error 30 after `after` good reads
  void FaultSeek(const std::string& path, uint32_t position);  // a move there fails with error 25
  void FaultWrite(const std::string& path);                 // writes store nothing, no error
  void FaultClose(const std::string& path);                 // close fails with error 6
  void FaultHeap();                                         // no room for any allocation

  // Keys, queued in order.
  void QueueKey(uint16_t code);
  void QueueBreak();                // Ctrl-Break when the program next waits for a key
  void BreakDuringBeep(int nth);    // Ctrl-Break while the nth tone (from 1) sounds

  // ---- What the run left ----
  std::optional<uint8_t> ExitCode() const;
  const platform::Cell& CellAt(uint8_t row, uint8_t column) const;  // 1-based
  uint8_t ScreenRows() const;
  platform::ScreenPosition Cursor() const;
  uint16_t Shape() const;
  const std::vector<uint8_t>& Stdout() const;
  const std::string& Stderr() const;  // the lines for the user beside the screen
  const std::vector<Tone>& Tones() const;
  const std::vector<OpenRecord>& Opens() const;
  std::vector<std::string> Probes() const;  // opens with access 0, in order
  int Prompts() const;                      // critical errors that reached DOS's own handler
  bool VectorsRestored() const;             // 1Bh, 23h, 24h at the end as at the start
  const SimFile* File(const std::string& path) const;   // null when there is none
  std::vector<std::string> FilePaths() const;           // every file, in a stable order
  uint64_t KeyReads() const;
  std::size_t OutstandingBlocks() const;  // heap blocks allocated and not released
  bool MouseShown() const;

 protected:
  // ---- platform::Pc ----
  platform::DosVersionNumber DoDosVersion() override;
  platform::Vector DoGetVector(uint8_t number) override;
  void DoSetVector(uint8_t number, platform::Vector handler) override;
  platform::DosResult DoOpen(std::string_view path, uint8_t access) override;
  platform::DosResult DoRead(uint16_t handle, uint8_t* buffer, uint16_t count) override;
  platform::DosResult DoWrite(uint16_t handle, const uint8_t* buffer, uint16_t count) override;
  platform::DosResult DoSeek(uint16_t handle, int32_t offset, uint8_t origin) override;
  platform::DosResult DoClose(uint16_t handle) override;
  platform::DosResult DoCreateNew(std::string_view path, uint16_t like) override;
  platform::DosResult DoGetStamp(uint16_t handle) override;
  platform::DosResult DoSetStamp(uint16_t handle, uint32_t stamp) override;
  platform::DosDate DoToday() override;
  std::span<const uint8_t> DoEnvironmentBlock() override;
  void* DoAllocate(std::size_t size) override;
  void DoRelease(void* block, std::size_t size) override;
  platform::VideoInfo DoVideo() override;
  uint16_t DoMultitaskerBuffer(uint16_t segment) override;
  platform::Cell* DoTextBuffer(uint16_t segment) override;
  void DoWaitRetrace() override;
  uint16_t DoCursorPosition() override;
  void DoSetCursorPosition(uint16_t position) override;
  uint16_t DoCursorShape() override;
  void DoSetCursorShape(uint16_t shape) override;
  bool DoKeyWaiting() override;
  uint16_t DoReadKey() override;
  void DoFlushKeys() override;
  void DoIdle() override;
  uint8_t DoShiftFlags() override;
  void DoSetShiftFlags(uint8_t flags) override;
  void DoSpeakerOn(uint16_t divisor) override;
  void DoSpeakerOff() override;
  void DoDelay(uint16_t milliseconds) override;
  void DoBell() override;
  bool DoMouseReset() override;
  void DoMouseShow() override;
  void DoMouseHide() override;
  void DoStandardOutput(std::span<const uint8_t> bytes) override;
  std::vector<std::string> DoNativeNames(std::string_view path) override;
  std::string DoNativePath(std::string_view path) override;
  std::string DoTakeFailureReason() override;
  void DoStandardError(std::string_view line) override;

  void EndProgram(uint8_t exit_code) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dovoze::sim
