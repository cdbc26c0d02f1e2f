#include "files/files.h"

namespace dovoze {

// The heap answers null when it has no room, so the one allocation that may fail never ends
// the program.
uint8_t Files::TryAllocate(void*& pointer, uint16_t size) {
  pointer = pc_.Allocate(size);
  return pointer != nullptr ? 1 : 0;
}

void Files::FreeAndClear(void*& pointer, uint16_t size) {
  if (pointer == nullptr) return;
  pc_.Release(pointer, size);
  pointer = nullptr;
}

}  // namespace dovoze
