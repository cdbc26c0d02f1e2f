#pragma once
// The console's control events. Ctrl-C and Ctrl-Break are counted the moment they are pressed
// and wake whatever the program waits for; a closed window, a log-off or a shutdown ends the
// process with kClosedExitCode, nothing more written, once no file is left half written.
#include <windows.h>

#include <memory>
#include <string>

#include "platform/pending_events.h"

namespace dovoze::win {

// As SIGHUP ends the program on the terminal host.
inline constexpr UINT kClosedExitCode = 129;

class ConsoleControl {
 public:
  // Null with a one-line reason when the handler cannot be installed. One at a time.
  static std::unique_ptr<ConsoleControl> Start(std::string& error);
  ~ConsoleControl();
  ConsoleControl(const ConsoleControl&) = delete;
  ConsoleControl& operator=(const ConsoleControl&) = delete;

  // Breaks pressed since the last call.
  int TakeBreaks();
  // Signalled by each break, until TakeBreaks.
  HANDLE wake() const;
  // Raised by each break, for a look that costs no system call.
  platform::PendingEvents& pending();
  // While held, from a file's first write to its close, an end by the window's close waits.
  void HoldEnd(bool hold);
  // What the system calls, on a thread of its own, for each control event.
  static BOOL WINAPI OnEvent(DWORD event);

 private:
  ConsoleControl() = default;
  bool holding_ = false;
};

}  // namespace dovoze::win
