/*
 * Runs a program on a pseudo-terminal and feeds what it writes both to an emulated screen and to a
 * raw log. Start forks the program, directly or under a session leader that plays the shell.
 * Nothing is read in the background: the screen moves on only while a wait function pumps the
 * master side, which also looks for the program's end. That end is recorded once, by NoteExit,
 * which takes the final terminal settings and drains the last output. TerminalLeftChanged compares
 * against those, so it has a meaning only after a wait has seen the exit.
 */
#include "e2e/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "e2e/terminal_modes.h"

namespace dovoze::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The longest single poll, so a silent program still has its exit and the awaited condition looked
// at about every 20 ms.
constexpr Milliseconds kSlice{20};
// Bounds the last reading when some process still holds the slave and the master therefore never
// reports its end.
constexpr Milliseconds kDrainDeadline{2000};
constexpr Milliseconds kHelpersDeadline{5000};

// The pointers lead into the given strings, which must outlive them unchanged. execve needs the
// null at the end. Start calls this before the fork, so that the child allocates nothing.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// openpty takes no close-on-exec flag, so it is added afterwards, keeping the descriptor flags
// already set.
void SetCloseOnExec(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void Fail(const char* what) {
  // The reason is fetched before the first write, which could itself change errno.
  const char* reason = std::strerror(errno);
  (void)!::write(2, what, std::strlen(what));
  (void)!::write(2, reason, std::strlen(reason));
  ::_exit(127);
}

// Never returns: it ends in execve or in Fail. The descriptors opened here and in Start are
// close-on-exec, but dup2 clears that on the copies, so just 0, 1 and 2 reach the program.
[[noreturn]] void BecomeProgram(int slave, int stdin_fd, int stdout_fd, const Launch& launch, char** argv,
                                char** envp) {
  ::dup2(stdin_fd >= 0 ? stdin_fd : slave, 0);
  ::dup2(stdout_fd >= 0 ? stdout_fd : slave, 1);
  const int stderr_fd = launch.stderr_to_file.empty()
                           ? slave
                           : ::open(launch.stderr_to_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // Descriptor 2 is still the test's own at this point, so this message goes there. Later failures
  // go to the terminal or the chosen file.
  if (stderr_fd < 0) Fail("cannot open the file for standard error: ");
  ::dup2(stderr_fd, 2);
  for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);  // what the test ignores, it does not
  // A signal mask survives exec. LeadJob blocks SIGTTOU before coming here, and the program must
  // not inherit that.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Entered before chdir and execve, so that the directory and the program are looked up inside
  // the namespace. The file for standard error was opened before, outside it.
  if (!launch.mount_namespace.empty()) {
    int ns = ::open(launch.mount_namespace.c_str(), O_RDONLY | O_CLOEXEC);
    if (ns < 0 || ::setns(ns, CLONE_NEWNS) != 0) Fail("cannot enter the mount namespace: ");
  }
  // RLIM_INFINITY leaves the inherited limit alone. Otherwise the soft and hard limits are both
  // set, so that an unprivileged program cannot raise its own again.
  if (launch.file_size_limit != RLIM_INFINITY) {
    rlimit limit{launch.file_size_limit, launch.file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) Fail("cannot limit the file size: ");
  }
  if (launch.open_files_limit != RLIM_INFINITY) {
    rlimit limit{launch.open_files_limit, launch.open_files_limit};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) Fail("cannot limit the open files: ");
  }
  // Only the three standard streams go along, as from a shell: what the test runner left open
  // would count against the program's descriptor limit.
  ::close_range(3, ~0U, 0);
  // The directory comes first, so a relative argv[0] is resolved from there; execve does not
  // search PATH. A successful execve does not return, so Fail reports whichever of the two calls
  // failed.
  if (::chdir(launch.directory.c_str()) == 0) ::execve(argv[0], argv, envp);
  Fail("cannot start the program: ");
}

// A shell's part in job control: it leads the session, ignores what a shell ignores (the
// hang-up among them), runs the program in a process group of its own and ends as it ended.
[[noreturn]] void LeadJob(int slave, int report, int stdin_fd, int stdout_fd, const Launch& launch, char** argv,
                          char** envp) {
  pid_t job = ::fork();
  if (job < 0) Fail("cannot start the job: ");
  // Parent and child both call setpgid, so the group exists whichever runs first: the child needs
  // it before tcsetpgrp, the parent before it reports the process id.
  if (job == 0) {
    ::setpgid(0, 0);
    // For another kind of job the leader's own group keeps the foreground, and the program starts
    // in the background. Without the block on SIGTTOU, tcsetpgrp from a background group would
    // stop the child.
    if (launch.job == Launch::Job::Foreground) {
      sigset_t ttou;  // a process group not yet in the foreground takes the terminal
      ::sigemptyset(&ttou);
      ::sigaddset(&ttou, SIGTTOU);
      ::sigprocmask(SIG_BLOCK, &ttou, nullptr);
      if (::tcsetpgrp(slave, ::getpid()) != 0) Fail("cannot put the job in the foreground: ");
    }
    BecomeProgram(slave, stdin_fd, stdout_fd, launch, argv, envp);
  }
  ::setpgid(job, job);
  // Set after the fork, so the job does not inherit it. Ignoring the hang-up keeps the leader
  // alive when the master closes, to wait for the job and pass on how it ended.
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU}) ::signal(sig, SIG_IGN);
  (void)!::write(report, &job, sizeof job);
  ::close(report);
  int status = 0;
  // Without WUNTRACED a job that is only stopped does not end this wait; the leader stays until
  // the job exits or is killed.
  while (::waitpid(job, &status, 0) < 0) {
    if (errno != EINTR) Fail("cannot wait for the job: ");
  }
  if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
  // A job that did not exit was killed by a signal. The leader restores that signal's default
  // action and sends it to itself, so that the test's waitpid sees the same signal. If it
  // survives, it exits as a shell reports it: 143 for SIGTERM, 15.
  const int sig = WTERMSIG(status);
  ::signal(sig, SIG_DFL);
  sigset_t only;
  ::sigemptyset(&only);
  ::sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::kill(::getpid(), sig);
  ::_exit(128 + sig);
}

struct FlagName {
  tcflag_t flag;
  const char* name;
};

constexpr FlagName kLocalFlags[] = {{ECHO, "ECHO"},     {ICANON, "ICANON"}, {ISIG, "ISIG"},
                                    {IEXTEN, "IEXTEN"}, {ECHOE, "ECHOE"},   {ECHOK, "ECHOK"},
                                    {ECHONL, "ECHONL"}, {NOFLSH, "NOFLSH"}, {TOSTOP, "TOSTOP"}};

// A changed local flag gives two entries, one by name and one for the whole c_lflag word. The word
// also catches bits that are missing from the table. With ECHO cleared the first reads "terminal
// setting ECHO off, was on".
void CompareSettings(const termios& before, const termios& after, std::vector<std::string>& changed) {
  for (const FlagName& flag : kLocalFlags) {
    if ((before.c_lflag & flag.flag) != (after.c_lflag & flag.flag)) {
      changed.push_back(std::string("terminal setting ") + flag.name + ((after.c_lflag & flag.flag) ? " on" : " off") +
                        ", was " + ((before.c_lflag & flag.flag) ? "on" : "off"));
    }
  }
  auto compare = [&](const char* name, tcflag_t was, tcflag_t is) {
    if (was == is) return;
    char text[96];
    std::snprintf(text, sizeof text, "terminal %s 0x%x, was 0x%x", name, static_cast<unsigned>(is),
                  static_cast<unsigned>(was));
    changed.push_back(text);
  };
  compare("c_lflag", before.c_lflag, after.c_lflag);
  compare("c_iflag", before.c_iflag, after.c_iflag);
  compare("c_oflag", before.c_oflag, after.c_oflag);
  compare("c_cflag", before.c_cflag, after.c_cflag);
  for (int i = 0; i < NCCS; ++i) {
    if (before.c_cc[i] != after.c_cc[i]) {
      changed.push_back("terminal c_cc[" + std::to_string(i) + "] " + std::to_string(after.c_cc[i]) + ", was " +
                        std::to_string(before.c_cc[i]));
    }
  }
}

// Booleans are compared as 0 and 1, so a cursor left hidden reads "cursor visible 0, was 1".
void CompareProperties(const TerminalProperties& before, const TerminalProperties& after,
                       std::vector<std::string>& changed) {
  auto compare = [&](const char* name, int was, int is) {
    if (was != is) changed.push_back(std::string(name) + " " + std::to_string(is) + ", was " + std::to_string(was));
  };
  compare("cursor visible", before.cursor_visible, after.cursor_visible);
  compare("cursor blinking", before.cursor_blink, after.cursor_blink);
  compare("cursor shape", before.cursor_shape, after.cursor_shape);
  compare("alternate screen", before.alternate_screen, after.alternate_screen);
  compare("mouse reporting", before.mouse, after.mouse);
  compare("reverse video", before.reverse_video, after.reverse_video);
}

// A file of /proc, "" when it cannot be read: a process that ends while it is read makes the read
// fail, which a stream would throw on.
std::string ReadProcFile(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      // What was read so far is dropped, so that callers never parse half a record.
      text.clear();
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

// Whether a process other than a zombie is left in the session, read from /proc/<pid>/stat.
bool OthersLiveInSession(pid_t session) {
  std::error_code error;
  // With the error code, a /proc that cannot be opened gives an empty loop and the answer false
  // instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadProcFile(entry.path() / "stat");
    // After the command name in parentheses: the state, the parent, the group, the session.
    const std::size_t end = stat.rfind(") ");
    // The last ") " is searched for, since the command name may hold one too. For "42 (a) b) S 1
    // 42 42" the scan starts at S and reads state S, parent 1, group 42, session 42. An empty
    // text, from a process already gone, is skipped here.
    if (end == std::string::npos) continue;
    char state = 0;
    long parent = 0, group = 0, its_session = 0;
    if (std::sscanf(stat.c_str() + end + 2, "%c %ld %ld %ld", &state, &parent, &group, &its_session) != 4) continue;
    // A zombie has closed its descriptors and can no longer hold the terminal, so it does not
    // count.
    if (its_session == session && state != 'Z' && state != 'X') return true;
  }
  return false;
}

}  // namespace

std::string ExitStatus::ToString() const {
  if (exited) return "exit code " + std::to_string(code);
  if (signalled) return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  return "still running";
}

// On failure returns null with the reason in error. Once the session object exists it owns both
// ends of the terminal, and its destructor closes them on the early returns.
std::unique_ptr<PtySession> PtySession::Start(const Launch& launch, std::string& error) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(launch.rows);
  size.ws_col = static_cast<unsigned short>(launch.columns);
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    error = std::string("openpty: ") + std::strerror(errno);
    return nullptr;
  }
  SetCloseOnExec(master);
  SetCloseOnExec(slave);
  // The settings are taken before the fork, so that they are the terminal's own and nothing the
  // program has already changed.
  std::unique_ptr<PtySession> session(new PtySession(master, slave, launch.rows, launch.columns));
  ::tcgetattr(slave, &session->settings_before_);

  // Opened in the parent, so that a failure comes back through error and not as a child's exit
  // code 127. -1 stands for the terminal.
  int stdin_fd = launch.stdin_from_null ? ::open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
  int stdout_fd = launch.stdout_to_file.empty()
                      ? -1
                      : ::open(launch.stdout_to_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if ((launch.stdin_from_null && stdin_fd < 0) || (!launch.stdout_to_file.empty() && stdout_fd < 0)) {
    error = std::string("cannot open the redirections: ") + std::strerror(errno);
    if (stdin_fd >= 0) ::close(stdin_fd);
    if (stdout_fd >= 0) ::close(stdout_fd);
    return nullptr;
  }

  std::vector<std::string> argv = launch.argv;
  std::vector<std::string> environment = launch.environment;
  std::vector<char*> argv_pointers = Pointers(argv);
  std::vector<char*> envp_pointers = Pointers(environment);
  int report[2] = {-1, -1};  // the job's process id, from its session leader
  // The leader sends the job's id through this pipe. If it dies first, its write end closes and
  // the read below gets the end of file instead of waiting for ever.
  if (launch.job != Launch::Job::None && ::pipe2(report, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return nullptr;
  }
  pid_t pid = ::fork();
  // Only the leader of a new session can take a controlling terminal, hence setsid before
  // TIOCSCTTY. With it the interrupt, quit and suspend characters become signals.
  if (pid == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    rlimit no_core{0, 0};  // a crash the tests cause leaves no core file behind
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (launch.job != Launch::Job::None) {
      ::close(report[0]);
      ::close(master);  // the leader never executes: held here, the terminal could not hang up
      LeadJob(slave, report[1], stdin_fd, stdout_fd, launch, argv_pointers.data(), envp_pointers.data());
    }
    BecomeProgram(slave, stdin_fd, stdout_fd, launch, argv_pointers.data(), envp_pointers.data());
  }
  if (stdin_fd >= 0) ::close(stdin_fd);
  if (stdout_fd >= 0) ::close(stdout_fd);
  // The parent's own write end must be closed before the read, or the end of file could never
  // arrive.
  if (report[1] >= 0) ::close(report[1]);
  if (pid < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    if (report[0] >= 0) ::close(report[0]);
    return nullptr;
  }
  // pid_ is the direct child, which is waited for; program_pid_ is the one that gets signals. They
  // differ only under a session leader.
  session->pid_ = pid;
  session->program_pid_ = pid;
  if (report[0] >= 0) {
    pid_t job = -1;
    ssize_t got = -1;
    do got = ::read(report[0], &job, sizeof job); while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got != sizeof job) {
      error = "the job did not start";
      return nullptr;  // the destructor ends the session leader
    }
    session->program_pid_ = job;
  }
  return session;
}

// The emulator changes first, so that what the program redraws on SIGWINCH already lands on a
// screen of the new size. SetWindowSize changes the kernel's size alone.
void PtySession::Resize(int rows, int columns) {
  screen_.Resize(rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

PtySession::PtySession(int master, int slave, int rows, int columns)
    : master_(master), slave_(slave), screen_(rows, columns) {
  // The emulator's answers to the program's queries go back in as terminal input. It keeps this
  // pointer, so the session must stay at one address.
  screen_.SetResponder(&PtySession::Respond, this);
}

PtySession::~PtySession() {
  // Once the exit is noted the child has been reaped and its id may belong to another process, so
  // nothing is killed then.
  if (pid_ > 0 && !status_) {
    if (program_pid_ != pid_) ::kill(program_pid_, SIGKILL);  // its leader then ends too
    ::kill(pid_, SIGKILL);
    int wait_status = 0;
    ::waitpid(pid_, &wait_status, 0);
  }
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

void PtySession::Respond(const char* bytes, std::size_t length, void* user) {
  auto* session = static_cast<PtySession*>(user);
  if (session->master_ >= 0) (void)!::write(session->master_, bytes, length);
}

// One step of every wait: read at most one buffer, then look for the exit without blocking. False
// means that the program has ended and its output is drained, so nothing can change any more.
bool PtySession::Pump(Milliseconds slice) {
  if (status_ && drained_) return false;
  ReadOutput(slice);
  if (!status_) {
    int wait_status = 0;
    if (::waitpid(pid_, &wait_status, WNOHANG) == pid_) NoteExit(wait_status);
  }
  return true;
}

// Runs once, with the status already reaped. The order matters: the settings and the unread input
// are asked through the slave, so they come after the helpers have finished and before it is
// closed.
void PtySession::NoteExit(int wait_status) {
  ExitStatus status;
  status.exited = WIFEXITED(wait_status);
  status.code = status.exited ? WEXITSTATUS(wait_status) : -1;
  status.signalled = WIFSIGNALED(wait_status);
  status.signal = status.signalled ? WTERMSIG(wait_status) : 0;
  status_ = status;
  // A helper left in the program's session (Wine's console host) holds the terminal a moment
  // longer and gives it back as it ends; its output is read meanwhile, so that it can end.
  const Clock::time_point helpers_until = Clock::now() + kHelpersDeadline;
  // The work is in the condition. The loop ends when the session is empty, the deadline has passed
  // or the master gives nothing more.
  while (OthersLiveInSession(pid_) && Clock::now() < helpers_until && ReadOutput(kSlice)) {
  }
  ::tcgetattr(slave_, &settings_after_);
  ::ioctl(slave_, FIONREAD, &input_left_);
  // With the last slave closed, the master hands over what is left and then reports EIO.
  ::close(slave_);
  // From here on CurrentSettings, SetSettings and WriteToTerminal do nothing, and the destructor
  // does not close the descriptor again.
  slave_ = -1;
  const Clock::time_point drain_until = Clock::now() + kDrainDeadline;
  while (Clock::now() < drain_until && ReadOutput(kSlice)) {
  }
  drained_ = true;
}

// True means that more may come, a timeout included; false means that the master is closed or at
// its end. Each piece goes to the raw log, for the scan of modes, and to the screen.
bool PtySession::ReadOutput(Milliseconds slice) {
  if (master_ < 0) return false;
  pollfd poll_fd{master_, POLLIN, 0};
  if (::poll(&poll_fd, 1, static_cast<int>(slice.count())) <= 0) return true;
  char buffer[4096];
  ssize_t got = ::read(master_, buffer, sizeof buffer);
  if (got <= 0) return got < 0 && errno == EINTR;
  received_.append(buffer, static_cast<std::size_t>(got));
  screen_.Feed(std::string_view(buffer, static_cast<std::size_t>(got)));
  return true;
}

// The condition is tested before the clock, so even a zero deadline tests it once.
bool PtySession::WaitFor(const std::function<bool()>& condition, Milliseconds deadline) {
  const Clock::time_point until = Clock::now() + deadline;
  for (;;) {
    if (condition()) return true;
    const Clock::time_point now = Clock::now();
    if (now >= until) return false;
    // The cast cuts off fractions: 300 microseconds left would become 0 and poll would return at
    // once, over and over. The extra millisecond makes it wait.
    auto remaining = std::chrono::duration_cast<Milliseconds>(until - now) + Milliseconds{1};
    // Nothing more will arrive, but the last step may have changed the screen, so the condition
    // decides once more.
    if (!Pump(std::min(remaining, kSlice))) return condition();
  }
}

// Without a column the text may stand anywhere in the row; with one it must start exactly there.
bool PtySession::WaitForText(int row, std::string_view text, std::optional<int> column, Milliseconds deadline) {
  return WaitFor(
      [&] {
        std::string line = screen_.Row(row);
        if (!column) return line.find(text) != std::string::npos;
        // Columns count cells; the row's UTF-8 is cut there cell by cell.
        return screen_.Text(row, *column, screen_.Columns()).starts_with(text);
      },
      deadline);
}

bool PtySession::WaitForExit(Milliseconds deadline) {
  return WaitFor([&] { return status_.has_value() && drained_; }, deadline);
}

// Waits on a process descriptor, which becomes readable at the exit, and leaves the master unread
// meanwhile. A program stuck writing to a full terminal thus stays stuck and gives false. After an
// exit NoteExit reads what was left.
bool PtySession::WaitForExitUnread(Milliseconds deadline) {
  if (status_) return WaitForExit(deadline);
  const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (ended < 0) return false;
  pollfd poll_fd{ended, POLLIN, 0};
  int ready = -1;
  do ready = ::poll(&poll_fd, 1, static_cast<int>(deadline.count())); while (ready < 0 && errno == EINTR);
  ::close(ended);
  int wait_status = 0;
  if (ready <= 0 || ::waitpid(pid_, &wait_status, WNOHANG) != pid_) return false;
  NoteExit(wait_status);
  return true;
}

void PtySession::SendKeys(std::string_view bytes) {
  while (master_ >= 0 && !bytes.empty()) {
    ssize_t put = ::write(master_, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A write may take only part of the bytes; the rest goes in the next round.
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

// Under job control the signal goes to the program and not to its leader. After the exit nothing
// is sent, as the id may have been reused.
void PtySession::Signal(int signal) {
  if (program_pid_ > 0 && !status_) ::kill(program_pid_, signal);
}

// Gives the kernel's state letter, such as S for sleeping or T for stopped, and 0 when the process
// is gone.
char PtySession::ProcessState() const {
  const std::string stat = ReadProcFile("/proc/" + std::to_string(program_pid_) + "/stat");
  // After the command name in parentheses, which may itself hold ") ".
  const std::size_t end = stat.rfind(") ");
  return end == std::string::npos || end + 2 >= stat.size() ? 0 : stat[end + 2];
}

bool PtySession::SignalPending(int signal) const {
  std::istringstream in(ReadProcFile("/proc/" + std::to_string(program_pid_) + "/status"));
  // Signal n is bit n - 1 of the mask: SIGTERM, 15, is 4000 in hexadecimal.
  const unsigned long long bit = 1ULL << (signal - 1);
  for (std::string line; std::getline(in, line);) {
    // The signals sent to the process and those sent to its one thread.
    if (line.starts_with("ShdPnd:") || line.starts_with("SigPnd:")) {
      // The label takes 7 characters; stoull skips the tab after it and reads the mask as
      // hexadecimal.
      if (std::stoull(line.substr(7), nullptr, 16) & bit) return true;
    }
  }
  return false;
}

// After the exit the slave is closed and the result is all zeros.
termios PtySession::CurrentSettings() const {
  termios settings{};
  if (slave_ >= 0) ::tcgetattr(slave_, &settings);
  return settings;
}

void PtySession::SetSettings(const termios& settings) {
  if (slave_ >= 0) ::tcsetattr(slave_, TCSANOW, &settings);
}

// Written to the slave, the bytes come out of the master like the program's own output, so they
// reach the screen and the raw log too.
void PtySession::WriteToTerminal(std::string_view bytes) {
  while (slave_ >= 0 && !bytes.empty()) {
    ssize_t put = ::write(slave_, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

// Writes dots until the terminal takes no more and returns how many bytes went in. The caller must
// not pump meanwhile, since reading makes room again.
std::size_t PtySession::FillOutput() {
  // A description of its own: O_NONBLOCK on the one the program shares would reach it too.
  int writer = master_ >= 0 ? ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
  if (writer < 0) return 0;
  const std::string chunk(4096, '.');
  std::size_t filled = 0;
  // The kernel moves what is written on to the reading side a moment later, which makes room
  // again: full means no room for a while.
  for (bool took = true; took;) {
    took = false;
    for (;;) {
      ssize_t put = ::write(writer, chunk.data(), chunk.size());
      if (put > 0) {
        filled += static_cast<std::size_t>(put);
        took = true;
      } else if (!(put < 0 && errno == EINTR)) {
        break;
      }
    }
    pollfd room{writer, POLLOUT, 0};
    // Room within 100 ms starts another round of writing; a round that took nothing and saw no
    // room ends the loop.
    if (::poll(&room, 1, 100) > 0) took = true;
  }
  ::close(writer);
  return filled;
}

void PtySession::SetWindowSize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (master_ >= 0) ::ioctl(master_, TIOCSWINSZ, &size);
}

// Closing the master hangs up the terminal for the program. With -1 in its place, reading reports
// the end and keys and replies are dropped.
void PtySession::HangUp() {
  if (master_ < 0) return;
  ::close(master_);
  master_ = -1;
}

// An empty list means that all was given back. It compares the kernel's settings from before the
// fork and after the exit, the modes found in the raw log, and the emulator's properties and pen.
std::vector<std::string> PtySession::TerminalLeftChanged() const {
  std::vector<std::string> changed;
  CompareSettings(settings_before_, settings_after_, changed);
  const ModesSent modes = ScanModes(received_);
  for (std::string& mode : ModesLeftChanged(modes)) changed.push_back(std::move(mode));
  // Once a style was sent, the terminal's own is what the end gives back, not the emulator's start.
  TerminalProperties own = screen_.InitialProperties();
  if (modes.cursor_style == kOwnCursorStyle) {
    own.cursor_blink = false;
    own.cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;
  }
  CompareProperties(own, screen_.Properties(), changed);
  if (!screen_.PenIsDefault()) changed.push_back("colours or text style left set (no ESC [ 0 m at the end)");
  return changed;
}

}  // namespace dovoze::e2e
