#pragma once
// The language runtime's file layer: untyped files over DOS handles, and the last I/O result
// that every operation leaves behind. As in the runtime, an operation does nothing while an
// earlier error has not been taken, so one result covers a whole run of calls.
#include <cstdint>

#include "common/short_string.h"
#include "platform/pc.h"

namespace dovoze {

// The runtime's I/O error for an operation on a file that is not open.
inline constexpr uint16_t kFileNotOpen = 103;

struct DosFile {
  ShortString name;
  uint16_t handle = 0;
  bool open = false;
};

class DosFileLayer {
 public:
  explicit DosFileLayer(platform::Pc& pc) : pc_(pc) {}

  // The access mode with which Reset opens an existing file.
  uint8_t FileMode = platform::kAccessReadWrite;

  // Binds the name; no DOS call.
  void Assign(DosFile& file, const ShortString& name);
  // Opens the existing file with FileMode.
  void Reset(DosFile& file);
  // Makes the file anew, for writing, with the attributes of the open file like; fails when
  // its name is taken.
  void CreateNew(DosFile& file, const DosFile& like);
  // Positions and sizes are DOS's: unsigned 32-bit, so a file reaches 4 GiB - 1.
  void Seek(DosFile& file, uint32_t position);
  uint32_t FileSize(DosFile& file);
  // Both give the number of bytes moved.
  uint16_t BlockRead(DosFile& file, uint8_t* buffer, uint16_t count);
  uint16_t BlockWrite(DosFile& file, const uint8_t* buffer, uint16_t count);
  void Close(DosFile& file);

  // The file's packed date and time; they leave the last I/O result alone.
  platform::DosResult GetFTime(const DosFile& file);
  platform::DosResult SetFTime(const DosFile& file, uint32_t stamp);

  // Takes the last I/O result, which resets it to 0.
  uint16_t TakeIoResult();

 private:
  bool Ready(const DosFile& file);
  void Note(const platform::DosResult& result);

  platform::Pc& pc_;
  uint16_t io_result_ = 0;
};

}  // namespace dovoze
