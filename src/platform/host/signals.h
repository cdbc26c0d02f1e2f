#pragma once
// The signals the host answers. SIGINT (Ctrl-C) is the Ctrl-Break key, SIGWINCH a new terminal
// size, SIGTSTP a request to stop and SIGCONT the return from a stop: their handlers only note
// them and write a byte to a pipe that the host's waits watch. Every signal that would end the
// process gives the terminal back first: SIGTERM, SIGHUP and SIGQUIT end it with status 128 +
// the signal number, the others by the signal itself, as they would have without the watch. An
// ending that comes while a file is being written waits until the host says the file is closed;
// a crash cannot wait. A signal ignored at start stays ignored; SIGXFSZ is ignored.
#include <signal.h>
#include <termios.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "platform/pending_events.h"

namespace dovoze::host {

class SignalWatch {
 public:
  // What an ending signal puts back on the terminal before the process ends.
  struct Emergency {
    int tty_fd = -1;
    termios modes{};
    std::string restore;
    std::string cursor_reset;  // after restore, once a cursor style has been set
    std::string below;         // the cursor to a fresh line below the screen
    bool speaker = false;      // a console speaker to silence
  };

  // Installs the handlers; one watch at a time in a process. Null with the reason on failure.
  static std::unique_ptr<SignalWatch> Start(const Emergency& emergency, std::string& error);
  ~SignalWatch();  // puts back the handlers found
  // For a process about to exit, once the terminal is given back: the handlers stay, and a
  // signal that comes until the exit ends the process as it would have without the watch.
  static void KeepUntilExit(std::unique_ptr<SignalWatch> watch);
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // Becomes readable when a signal has come.
  int wake_fd() const { return pipe_[0]; }
  // Raised with it, for a look that costs no system call.
  platform::PendingEvents& pending() { return pending_; }
  // Empties the pipe; errno on failure.
  int Drain();
  // Ctrl-C presses since the last call.
  int TakeBreaks() { return breaks_.exchange(0); }
  bool TakeResize() { return resized_.exchange(false); }
  bool TakeStopRequest() { return stop_requested_.exchange(false); }
  bool TakeContinued() { return continued_.exchange(false); }

  // From the first frame on, an ending puts the cursor below the screen for the shell's prompt.
  void NoteDrawn() { drawn_.store(true); }
  // From then on, an ending gives the terminal its own cursor style back too.
  void NoteCursorStyled() { cursor_styled_.store(true); }
  // The run has given the terminal back at its end: an ending writes nothing more to it, which
  // would move the prompt's line or erase what the end wrote below the screen.
  void NoteGivenBack() { terminal_given_back_.store(true); }

  // Stops the process as SIGTSTP does by default; returns once it is continued (at once in a
  // process group that no shell controls, which nobody could continue).
  void StopProcess();

  // While set, an ending signal is held instead of ending the process.
  void HoldFatal(bool hold) { hold_fatal_.store(hold); }
  // The ending signal held back, or 0.
  int HeldFatal() const { return held_fatal_.load(); }
  // Ends the process as that signal does, or holds the end while a file is written.
  void EndOrHold(int signal_number);
  // Ends the process the way an ending signal does: the terminal's modes, the restore string,
  // then the signal's own end. Never waits on the terminal. Safe in a signal handler.
  [[noreturn]] void EndBySignal(int signal_number) const;

 private:
  SignalWatch() = default;
  static void OnBreak(int);
  static void OnResize(int);
  static void OnStopRequest(int);
  static void OnContinue(int);
  static void OnEnd(int signal_number);
  static void OnBusFault(int signal_number, siginfo_t* info, void* context);
  void Wake();
  void GiveTerminalBack() const;
  [[noreturn]] void EndAsBefore(int signal_number) const;

  Emergency emergency_;
  int pipe_[2] = {-1, -1};
  platform::PendingEvents pending_;
  std::atomic<int> breaks_{0};
  std::atomic<bool> resized_{false};
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> continued_{false};
  std::atomic<bool> hold_fatal_{false};
  std::atomic<int> held_fatal_{0};
  std::atomic<bool> terminal_given_back_{false};
  std::atomic<bool> drawn_{false};
  std::atomic<bool> cursor_styled_{false};
  struct Previous;
  std::unique_ptr<Previous> previous_;
};

}  // namespace dovoze::host
