#pragma once
// A buffer that ends right at an unreadable page: any read at or past its end faults.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace dovoze {

class GuardedBuffer {
 public:
  GuardedBuffer() {
#ifdef _WIN32
    SYSTEM_INFO info = {};
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD previous = 0;
    if (base_ && !VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &previous)) Free();
#else
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return;
    base_ = static_cast<uint8_t*>(map);
    if (mprotect(base_ + page_, page_, PROT_NONE) != 0) Free();
#endif
  }
  ~GuardedBuffer() { Free(); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  bool ok() const { return base_ != nullptr; }
  // Places the bytes so that the last one is the last readable byte.
  const uint8_t* Place(const std::string& bytes) {
    uint8_t* at = base_ + page_ - bytes.size();
    std::memcpy(at, bytes.data(), bytes.size());
    return at;
  }

 private:
  void Free() {
    if (!base_) return;
#ifdef _WIN32
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, 2 * page_);
#endif
    base_ = nullptr;
  }

  std::size_t page_ = 0;
  uint8_t* base_ = nullptr;
};

}  // namespace dovoze
