#include "files/backup_copy.h"

namespace dovoze {

namespace {

// The copy goes through the search's own buffer size: one heap block, released on every way out.
class CopyBuffer {
 public:
  explicit CopyBuffer(platform::Pc& pc) : pc_(pc), block_(static_cast<uint8_t*>(pc.Allocate(kSearchBufferSize))) {}
  ~CopyBuffer() {
    if (block_ != nullptr) pc_.Release(block_, kSearchBufferSize);
  }
  CopyBuffer(const CopyBuffer&) = delete;
  CopyBuffer& operator=(const CopyBuffer&) = delete;
  uint8_t* data() const { return block_; }

 private:
  platform::Pc& pc_;
  uint8_t* block_;
};

uint16_t CopyBytes(DosFileLayer& io, DosFile& from, DosFile& to, uint8_t* buffer) {
  io.Seek(from, 0);
  for (;;) {
    const uint16_t got = io.BlockRead(from, buffer, kSearchBufferSize);
    if (uint16_t error = io.TakeIoResult()) return error;
    if (got == 0) return 0;
    const uint16_t put = io.BlockWrite(to, buffer, got);
    if (uint16_t error = io.TakeIoResult()) return error;
    if (put < got) return kShortWrite;
  }
}

}  // namespace

uint16_t CopyToNewFile(platform::Pc& pc, DosFileLayer& io, PatchFile& source, const ShortString& name) {
  io.TakeIoResult();
  CopyBuffer buffer(pc);
  if (buffer.data() == nullptr) return kNoHeap;
  DosFile copy;
  io.Assign(copy, name);
  io.CreateNew(copy, source.Handle);
  if (uint16_t error = io.TakeIoResult()) return error;
  // The copy takes the source's date and time at its close, as the create made it to.
  uint16_t error = CopyBytes(io, source.Handle, copy, buffer.data());
  io.Close(copy);
  const uint16_t closed = io.TakeIoResult();
  return error != 0 ? error : closed;
}

}  // namespace dovoze
