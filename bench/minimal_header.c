/* The least a program can do to show DOVOZE's header: open the terminal, put it in raw mode as
   a full-screen program must, and write the bytes of the header's frame, given as its one
   argument, then wait, as DOVOZE goes on after its header, until it is ended. Linked
   statically, as DOVOZE is; its start-up is measured beside this one. */
#include <fcntl.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios modes;
  if (tty < 0 || tcgetattr(tty, &modes) != 0) return 1;
  cfmakeraw(&modes);
  if (tcsetattr(tty, TCSANOW, &modes) != 0) return 1;
  size_t length = strlen(argv[1]);
  if (write(tty, argv[1], length) != (ssize_t)length) return 1;
  pause();
  return 0;
}
