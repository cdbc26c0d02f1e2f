/* The least a whole program can do to find the last marker in a file, beside which DOVOZE's
   exec to question 1 is measured. Prints the marker's offset, or -1.
     search_limit mmap FILE    maps the file and scans it backwards (faulting it all in at
                               once with MAP_POPULATE is slower than the kernel's own
                               fault-around over the page cache's large folios)
     search_limit pread FILE   reads it as DOVOZE's read-ahead does, in 256 KiB page-aligned
                               blocks from the end backwards, and scans each backwards
   Linked statically, as DOVOZE is. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backward_scan.h"

static const uint8_t kMarker[] = {0x08, 'V', 'U', 'Z', '8', '0', '1', 'I', 'Z'};
enum { kMarkerLength = sizeof kMarker, kBlock = 256 * 1024, kPage = 4096, kWindow = 4096 };

static long long MappedSearch(int fd, size_t size) {
  if (size == 0) return -1;
  void* map = mmap(NULL, size, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return -2;
  return ScanBackward(map, size, kMarker, kMarkerLength);
}

/* Each block is followed in the buffer by the first bytes of the block after it, so that no
   match is cut. The first block starts at the page of the search's first 4 KiB window. */
static long long ReadSearch(int fd, long long size) {
  static uint8_t buffer[kBlock + kMarkerLength] __attribute__((aligned(kPage)));
  long long start = size > kWindow ? (size - kWindow) / kPage * kPage : 0;
  long long end = size;
  size_t carried = 0;
  while (end > 0) {
    const size_t length = (size_t)(end - start);
    memmove(buffer + length, buffer, carried);
    if (pread(fd, buffer, length, start) != (ssize_t)length) return -2;
    const long long found = ScanBackward(buffer, length + carried, kMarker, kMarkerLength);
    if (found >= 0) return start + found;
    carried = length < kMarkerLength - 1 ? length : kMarkerLength - 1;
    end = start;
    start = end > kBlock ? end - kBlock : 0;
  }
  return -1;
}

int main(int argc, char** argv) {
  if (argc != 3 || (strcmp(argv[1], "mmap") != 0 && strcmp(argv[1], "pread") != 0)) {
    fprintf(stderr, "usage: search_limit mmap|pread FILE\n");
    return 2;
  }
  const int fd = open(argv[2], O_RDONLY | O_CLOEXEC);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) {
    perror(argv[2]);
    return 1;
  }
  const long long found = strcmp(argv[1], "mmap") == 0 ? MappedSearch(fd, (size_t)status.st_size)
                                                        : ReadSearch(fd, (long long)status.st_size);
  if (found < -1) {
    perror(argv[2]);
    return 1;
  }
  printf("%lld\n", found);
  return 0;
}
