#include "platform/file_dos.h"

#include <cstdio>
#include <new>
#include <utility>

namespace dovoze::platform {

FileDos::FileDos(std::unique_ptr<HostFiles> host_files, std::function<uint8_t(uint8_t code)> raise_critical,
                 std::vector<uint8_t> environment)
    : host_files_(std::move(host_files)),
      files_(*host_files_, std::move(raise_critical)),
      environment_(std::move(environment)) {}

FileDos::~FileDos() {
  CloseAll();
  if (!Reason().empty()) std::fprintf(stderr, "dovoze: %s\n", Reason().c_str());
}

void* FileDos::Allocate(std::size_t size) { return new (std::nothrow) uint8_t[size]; }

void FileDos::Release(void* block, std::size_t /*size*/) { delete[] static_cast<uint8_t*>(block); }

}  // namespace dovoze::platform
