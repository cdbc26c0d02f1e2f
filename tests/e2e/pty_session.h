#pragma once
// A program run in a pseudo-terminal, its output fed into a terminal emulator. Waits are bounded
// polls: each returns as soon as its condition holds, or false at its deadline.
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/terminal_screen.h"

namespace dovoze::e2e {

using Milliseconds = std::chrono::milliseconds;
inline constexpr Milliseconds kDefaultDeadline{5000};

struct Launch {
  std::vector<std::string> argv;         // argv[0] is the path of the program
  std::vector<std::string> environment;  // "NAME=value", the whole environment
  std::string directory;                 // the working directory
  int rows = 25;
  int columns = 80;
  bool stdin_from_null = false;  // otherwise the terminal
  std::string stdout_to_file;    // empty: the terminal
  std::string stderr_to_file;    // empty: the terminal
  std::string mount_namespace;   // a /proc/<pid>/ns/mnt to run in; empty: the test's own
  rlim_t file_size_limit = RLIM_INFINITY;  // the program's RLIMIT_FSIZE
  rlim_t open_files_limit = RLIM_INFINITY;  // the program's RLIMIT_NOFILE
  // As a job of a shell with job control: a session leader that ignores SIGHUP, as shells do,
  // holds the terminal, and the program runs in a process group of its own, in the foreground
  // or in the background. The session leader ends as the program ended.
  enum class Job { None, Foreground, Background } job = Job::None;
};

struct ExitStatus {
  bool exited = false;  // by exit(); code is its status
  int code = -1;
  bool signalled = false;  // killed by a signal
  int signal = 0;
  std::string ToString() const;
};

class PtySession {
 public:
  // Null with error set when the pseudo-terminal or the process cannot be made.
  static std::unique_ptr<PtySession> Start(const Launch& launch, std::string& error);
  ~PtySession();  // a program still running is killed
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  const TerminalScreen& screen() const { return screen_; }

  // Reads the terminal until condition holds. False at the deadline, or once the program has
  // ended and all its output is in without the condition holding.
  bool WaitFor(const std::function<bool()>& condition, Milliseconds deadline = kDefaultDeadline);
  // text anywhere in the row (1-based), or at column when column is given.
  bool WaitForText(int row, std::string_view text, std::optional<int> column = std::nullopt,
                   Milliseconds deadline = kDefaultDeadline);
  // Until the program has ended and its last byte is in; false at the deadline.
  bool WaitForExit(Milliseconds deadline = kDefaultDeadline);
  // The same, reading nothing from the terminal until the program has ended, as a terminal
  // that stopped reading.
  bool WaitForExitUnread(Milliseconds deadline = kDefaultDeadline);

  // Bytes typed at the terminal, as a terminal sends them ("\r" for Enter, "\x03" for Ctrl-C).
  void SendKeys(std::string_view bytes);
  // To the program itself (not to a session leader that holds it as a job).
  void Signal(int signal);
  // Gives the terminal a new size; the program gets SIGWINCH from the kernel.
  void Resize(int rows, int columns);
  // Closes the terminal's master side, as a closed terminal window does. Nothing more is read
  // from it, and the settings after the end can no longer be read.
  void HangUp();

  bool Exited() const { return status_.has_value(); }
  // Valid once WaitForExit returned true.
  ExitStatus Status() const { return status_.value_or(ExitStatus{}); }
  const std::string& Received() const { return received_; }
  std::size_t BytesReceived() const { return received_.size(); }
  pid_t Pid() const { return program_pid_; }
  // The program's state letter in /proc ('S' waiting, 'T' stopped, ...); 0 once it is gone.
  char ProcessState() const;
  // Sent to the program and not yet taken by it.
  bool SignalPending(int signal) const;

  // What the terminal's other users do: the settings as they are now and as a shell sets them
  // back when a job stops, and bytes written to the terminal (a shell's message).
  termios CurrentSettings() const;
  void SetSettings(const termios& settings);
  void WriteToTerminal(std::string_view bytes);
  // Fills the terminal's output with bytes of another writer until it takes no more, as a
  // terminal that stopped reading leaves it: the program's next write waits. Returns the count.
  std::size_t FillOutput();
  // The size that the program reads from the terminal, and SIGWINCH; the emulator keeps its own.
  void SetWindowSize(int rows, int columns);

  // The terminal's settings before the program started and after it ended (with whatever it left
  // holding the terminal in its session).
  const termios& SettingsBefore() const { return settings_before_; }
  const termios& SettingsAfter() const { return settings_after_; }
  // Bytes typed but never read, left in the terminal for whatever reads it next (the shell).
  int InputLeftAtExit() const { return input_left_; }
  // Every way in which the program left the terminal other than it found it; empty when all
  // is given back. Valid once WaitForExit returned true.
  std::vector<std::string> TerminalLeftChanged() const;

 private:
  PtySession(int master, int slave, int rows, int columns);
  // Reads what is there within slice; notes the program's end. False when nothing more can come.
  bool Pump(Milliseconds slice);
  // Notes the end of the program and of what it left holding the terminal, then reads the rest.
  void NoteExit(int wait_status);
  // Reads what comes within slice into the screen; false once nothing more can come.
  bool ReadOutput(Milliseconds slice);
  static void Respond(const char* bytes, std::size_t length, void* user);

  int master_;
  int slave_;  // kept open so the settings can be read after the program is gone
  pid_t pid_ = -1;          // the child waited for: the program, or its session leader
  pid_t program_pid_ = -1;  // the program
  TerminalScreen screen_;
  std::string received_;
  std::optional<ExitStatus> status_;
  bool drained_ = false;
  termios settings_before_{};
  termios settings_after_{};
  int input_left_ = 0;
};

}  // namespace dovoze::e2e
