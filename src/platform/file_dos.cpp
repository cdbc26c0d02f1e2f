#include "platform/file_dos.h"

#include <cstdio>
#include <new>
#include <utility>

namespace dovoze::platform {

FileDos::FileDos(std::unique_ptr<HostFiles> host_files, std::function<uint8_t(uint8_t code)> raise_critical,
                 std::function<std::vector<uint8_t>()> make_environment)
    : host_files_(std::move(host_files)),
      files_(*host_files_, std::move(raise_critical)),
      make_environment_(std::move(make_environment)) {}

FileDos::~FileDos() {
  CloseAll();
  if (!Reason().empty()) std::fprintf(stderr, "dovoze: %s\n", Reason().c_str());
}

// On a cache line's bounds: the search copies into its buffer and scans it 4 KiB at a time, and
// vector moves that straddle two lines cost more (about 7 % of the two here).
constexpr std::align_val_t kBlockAlignment{64};

// The block's 32 KiB are a tenth of the start's page faults: laid out once asked for.
std::span<const uint8_t> FileDos::EnvironmentBlock() {
  if (make_environment_) environment_ = std::exchange(make_environment_, nullptr)();
  return environment_;
}

void* FileDos::Allocate(std::size_t size) { return ::operator new[](size, kBlockAlignment, std::nothrow); }

void FileDos::Release(void* block, std::size_t /*size*/) { ::operator delete[](block, kBlockAlignment); }

}  // namespace dovoze::platform
