/* The least a program can do to show DOVOZE's header: open the terminal and write the bytes of
   the header's frame, given as its one argument, then wait, as DOVOZE goes on after its header,
   until it is ended. The start-up of DOVOZE is measured beside it. */
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return 1;
  size_t length = strlen(argv[1]);
  if (write(tty, argv[1], length) != (ssize_t)length) return 1;
  pause();
  return 0;
}
