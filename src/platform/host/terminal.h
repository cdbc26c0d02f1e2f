#pragma once
// The controlling terminal: opened for input and output whatever the standard streams are,
// put in raw input mode, and given back its modes. Failures are returned as errno values.
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dovoze::host {

// What the terminal gets back on every way out, after its modes: colours reset, the cursor
// shown, autowrap on. The keys' normal mode and the cursor's own style follow as the terminal's
// entry says (TerminalTraits).
inline constexpr std::string_view kRestoreSequence = "\x1B[0m\x1B[?25h\x1B[?7h";
// Once the screen is drawn, from the fresh line where the shell's prompt goes to the end of the
// screen, in the terminal's own colours: a cursor drawn in the default foreground (stock
// rxvt-unicode's black) would vanish over the black cells left there.
inline constexpr std::string_view kEraseBelowSequence = "\x1B[0m\x1B[J";
// For an end that leaves no final line: column 1 of row 24, where a final line leaves the
// cursor, below every row drawn before it (the last row of a shorter terminal).
inline constexpr std::string_view kBelowScreenSequence = "\x1B[24H";

class Terminal {
 public:
  struct Size {
    int rows = 25;
    int columns = 80;
  };

  // Opens /dev/tty. Null, with a one-line reason, when the process has no terminal.
  static std::unique_ptr<Terminal> Open(std::string& error);
  // Takes an open terminal descriptor (a pseudo-terminal in tests); null when it is none.
  static std::unique_ptr<Terminal> Adopt(int fd, std::string& error);
  ~Terminal();  // gives back the modes found and closes
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  int fd() const { return fd_; }
  const termios& saved_modes() const { return saved_; }

  // Raw input: no echo, no line editing, no flow control, reads that never wait; Ctrl-C,
  // Ctrl-\ and Ctrl-Z stay signals, and a signal flushes nothing.
  int EnterRawMode();
  // Gives back the modes found, once the output is out; input not read is dropped.
  int RestoreModes();
  int GetSize(Size& size) const;
  // Writes all of bytes, over short writes and interrupted calls.
  int WriteAll(std::string_view bytes);
  // Reads what the terminal holds without waiting; count is 0 when it holds nothing.
  int ReadAvailable(uint8_t* buffer, std::size_t size, std::size_t& count);
  int DiscardInput();

 private:
  Terminal(int fd, const termios& saved) : fd_(fd), saved_(saved) {}

  int fd_;
  termios saved_;
  bool raw_ = false;
};

}  // namespace dovoze::host
