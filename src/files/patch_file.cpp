#include "files/patch_file.h"

#include <algorithm>
#include <cstring>

#include "files/dos_stamp.h"
#include "files/find_bytes.h"

namespace dovoze {

// When the last I/O result says success although DOS was told to ignore a critical error during
// the call (before DOS 3.0), the recorded error instead, so that a write that never reached the
// disk is not taken for success.
uint16_t PatchFileAccess::TakeFileError() {
  const uint16_t plain = io_.TakeIoResult();
  const uint8_t critical = trap_.TakeCriticalError();
  FileError = plain != 0 ? plain : static_cast<uint16_t>(critical << 8);
  return FileError;
}

void PatchFileAccess::DiscardIoResult() {
  io_.TakeIoResult();
  trap_.TakeCriticalError();
}

uint32_t PatchFileAccess::OpenAndFind(const ShortString& name, PatchFile& file, const uint8_t* pattern,
                           uint16_t length) {
  OpenPatchFile(name, file);
  if (FileError != 0) return 0;
  return SearchFromEnd(file, pattern, length);
}

void PatchFileAccess::OpenPatchFile(const ShortString& name, PatchFile& file) {
  io_.Assign(file.Handle, name);
  io_.Reset(file.Handle);  // FileMode: read/write unless someone changed it
  if (TakeFileError() != 0) return;
  const platform::DosResult stamp = io_.GetFTime(file.Handle);
  file.SavedStamp = stamp.ok() ? stamp.value : 0;
}

uint32_t PatchFileAccess::SearchFromEnd(PatchFile& file, const uint8_t* pattern, uint16_t length) {
  FileError = 0;
  // The overlap must fit in the buffer beside at least one new byte.
  if (length >= kSearchBufferSize) return 0;
  void* memory = nullptr;
  if (!TryAllocate(memory, kSearchBufferSize)) {
    FileError = kNoHeap;
    return 0;
  }
  uint8_t* const buffer = static_cast<uint8_t*>(memory);
  const uint16_t step = kSearchBufferSize - length;

  const uint32_t size = io_.FileSize(file.Handle);
  uint32_t start = size > kSearchBufferSize ? size - kSearchBufferSize : 0;
  io_.Seek(file.Handle, start);
  uint16_t got = io_.BlockRead(file.Handle, buffer, kSearchBufferSize);
  TakeFileError();
  uint16_t index = FileError == 0 ? FindBytes(buffer, got, pattern, length) : kNoMatch;

  while (FileError == 0 && index == kNoMatch && start > 0) {
    // The start of the stretch just searched becomes the overlap at the buffer's end, so a
    // match across the boundary is found with the chunk before it.
    std::memmove(buffer + step, buffer, length);
    const uint32_t n = std::min<uint32_t>(start, step);
    start -= n;
    io_.Seek(file.Handle, start);
    got = io_.BlockRead(file.Handle, buffer, static_cast<uint16_t>(n));
    if (TakeFileError() != 0) break;
    if (got < step) std::memmove(buffer + got, buffer + step, length);
    if (got > 0) index = FindBytes(buffer, static_cast<uint16_t>(got + length), pattern, length);
  }

  const uint32_t position = FileError == 0 && index != kNoMatch ? start + index : 0;
  FreeAndClear(memory, kSearchBufferSize);
  return position;
}

void PatchFileAccess::ReadBlockAt(PatchFile& file, uint32_t position, uint8_t* buffer, uint16_t count) {
  io_.Seek(file.Handle, position);
  if (TakeFileError() != 0) return;
  const uint16_t got = io_.BlockRead(file.Handle, buffer, count);
  if (TakeFileError() != 0) return;
  if (got < count) FileError = kShortRead;
}

void PatchFileAccess::WriteBlockAt(PatchFile& file, uint32_t position, const uint8_t* buffer,
                         uint16_t count) {
  io_.Seek(file.Handle, position);
  if (TakeFileError() != 0) return;
  const uint16_t put = io_.BlockWrite(file.Handle, buffer, count);
  if (TakeFileError() != 0) return;
  if (put < count) FileError = kShortWrite;
}

void PatchFileAccess::ClosePatchFile(PatchFile& file) {
  // Set while still open, after the last write: DOS keeps it instead of the closing time.
  switch (TimestampMode) {
    case kRestoreStamp:
      io_.SetFTime(file.Handle, file.SavedStamp);
      break;
    case kTodayKeepTime: {
      DateTime stamp = UnpackTime(file.SavedStamp);
      const platform::DosDate today = pc_.Today();
      stamp.Year = today.year;
      stamp.Month = today.month;
      stamp.Day = today.day;
      file.SavedStamp = PackTime(stamp);
      io_.SetFTime(file.Handle, file.SavedStamp);
      break;
    }
    default:
      break;
  }
  DiscardIoResult();  // the stamp's own failure goes unreported: the result is the close's alone
  io_.Close(file.Handle);
  TakeFileError();
}

// The heap answers null when it has no room, so the one allocation that may fail never ends
// the program.
bool PatchFileAccess::TryAllocate(void*& pointer, uint16_t size) {
  pointer = pc_.Allocate(size);
  return pointer != nullptr;
}

void PatchFileAccess::FreeAndClear(void*& pointer, uint16_t size) {
  if (pointer == nullptr) return;
  pc_.Release(pointer, size);
  pointer = nullptr;
}

}  // namespace dovoze
