#pragma once
// The signals the host answers. SIGINT (Ctrl-C) is the Ctrl-Break key and SIGWINCH a new
// terminal size: their handlers only count and write a byte to a pipe that the host's waits
// watch. SIGTERM, SIGHUP and SIGQUIT end the program at once with status 128 + the signal
// number, giving the terminal back its modes first, unless a file is being written: then the
// end waits until the host says the file is closed. SIGXFSZ is ignored.
#include <signal.h>
#include <termios.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace dovoze::host {

class SignalWatch {
 public:
  // What a fatal signal puts back on the terminal before the process ends.
  struct Emergency {
    int tty_fd = -1;
    termios modes{};
    std::string_view restore;  // must outlive the watch
    bool speaker = false;      // a console speaker to silence
  };

  // Installs the handlers; one watch at a time in a process. Null with the reason on failure.
  static std::unique_ptr<SignalWatch> Start(const Emergency& emergency, std::string& error);
  ~SignalWatch();  // puts back the handlers found
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // Becomes readable when a signal has come.
  int wake_fd() const { return pipe_[0]; }
  // Empties the pipe; errno on failure.
  int Drain();
  // Ctrl-C presses since the last call.
  int TakeBreaks() { return breaks_.exchange(0); }
  bool TakeResize() { return resized_.exchange(false); }

  // While set, a fatal signal is held instead of ending the process.
  void HoldFatal(bool hold) { hold_fatal_.store(hold); }
  // The fatal signal held back, or 0.
  int HeldFatal() const { return held_fatal_.load(); }
  // Ends the process the way a fatal signal does: the terminal's modes, the restore string,
  // status 128 + signal. Safe in a signal handler.
  [[noreturn]] void EndBySignal(int signal_number) const;

 private:
  SignalWatch() = default;
  static void OnBreak(int);
  static void OnResize(int);
  static void OnFatal(int signal_number);
  void Wake() const;

  Emergency emergency_;
  int pipe_[2] = {-1, -1};
  std::atomic<int> breaks_{0};
  std::atomic<bool> resized_{false};
  std::atomic<bool> hold_fatal_{false};
  std::atomic<int> held_fatal_{0};
  struct Previous;
  std::unique_ptr<Previous> previous_;
};

}  // namespace dovoze::host
