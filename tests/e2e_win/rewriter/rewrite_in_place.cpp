// rewrite_in_place FILE OFFSET TEXT: writes TEXT at OFFSET of an existing FILE as an ordinary
// Windows program does, through the C library's fopen "r+b". Exit code 0 when it wrote, 1 when
// the file could not be opened, 2 when the write failed, 3 for wrong arguments.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: rewrite_in_place FILE OFFSET TEXT\n", stderr);
    return 3;
  }
  std::FILE* file = std::fopen(argv[1], "r+b");
  if (!file) {
    std::fprintf(stderr, "cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const std::size_t length = std::strlen(argv[3]);
  const bool written = std::fseek(file, std::atol(argv[2]), SEEK_SET) == 0 &&
                       std::fwrite(argv[3], 1, length, file) == length;
  return std::fclose(file) == 0 && written ? 0 : 2;
}
