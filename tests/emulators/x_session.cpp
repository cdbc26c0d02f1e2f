/*
 * Forks an X server and the programs that draw on it, and reads output through pipes. Start has to
 * succeed first, since the display name it reads from the server goes into the environment of the
 * programs started later. Spawn returns at once and leaves the process to the destructor, while
 * Run waits for its own and reaps it. Each child goes through Exec, which makes it a process group
 * leader so that KillGroup can reach what it starts.
 */
#include "emulators/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace dovoze::emulators {
namespace {

using Clock = std::chrono::steady_clock;

// The test's environment with these variables set (or replaced), as exec wants it.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set) {
  std::vector<std::string> all;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text = *entry;
    bool replaced = false;
    for (const std::string& variable : set) {
      // Names are compared with their '=', so setting PATH= does not drop PATHEXT=.
      replaced = replaced || text.substr(0, text.find('=') + 1) == variable.substr(0, variable.find('=') + 1);
    }
    if (!replaced) all.emplace_back(text);
  }
  all.insert(all.end(), set.begin(), set.end());
  return all;
}

// The pointers lead into the strings, which must outlive them and stay unchanged until exec.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child: out becomes descriptor target (none: the output goes nowhere), the others close
// on exec.
[[noreturn]] void Exec(std::vector<std::string> argv, std::vector<std::string> environment, int out, int target) {
  // A descriptor copied to another number loses its close-on-exec flag, so the target stays open
  // in the program.
  if (out >= 0) {
    ::dup2(out, target);
    if (out != target) ::close(out);
  }
  int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, 0);
  if (target != 1) ::dup2(null, 1);
  if (target < 0) ::dup2(null, 2);  // a program in the background: its complaints are noise
  ::setpgid(0, 0);  // killed with whatever it starts
  std::vector<char*> args = Pointers(argv);
  std::vector<char*> env = Pointers(environment);
  ::execvpe(args[0], args.data(), env.data());
  ::_exit(127);
}

// The group does not exist until the child has reached setpgid, hence the second kill, of the
// process itself. Waiting reaps it, so no zombie stays behind.
void KillGroup(pid_t pid) {
  // With a pid of -1, from a failed or never tried fork, kill would signal every process it may.
  if (pid <= 0) return;
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Reads what a pipe gives until its writer closes it or the deadline passes.
std::string ReadUntilClosed(int fd, Clock::time_point deadline, bool until_line = false) {
  std::string text;
  char buffer[4096];
  while (Clock::now() < deadline && !(until_line && text.find('\n') != std::string::npos)) {
    pollfd wait{fd, POLLIN, 0};
    auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()).count();
    // A timeout or an interrupted poll goes round to the deadline test.
    if (::poll(&wait, 1, static_cast<int>(std::max<long>(left, 0))) <= 0) continue;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace

std::unique_ptr<XSession> XSession::Start(std::string& why) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    why = std::string("no pipe: ") + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<XSession> session(new XSession());
  // The server writes the number of the display it took to descriptor 3.
  session->server_ = ::fork();
  if (session->server_ == 0) {
    ::close(pipe_fds[0]);
    Exec({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
         EnvironmentWith({}), pipe_fds[1], 3);
  }
  ::close(pipe_fds[1]);
  // The line end tells that the number is complete; without it, half a number could be taken for
  // the display.
  std::string number = ReadUntilClosed(pipe_fds[0], Clock::now() + Milliseconds(15000), true);
  ::close(pipe_fds[0]);
  if (session->server_ < 0 || number.find('\n') == std::string::npos) {
    why = "Xvfb did not start (is the xvfb package installed?)";
    return nullptr;
  }
  session->display_ = ":" + number.substr(0, number.find('\n'));
  return session;
}

XSession::~XSession() {
  for (pid_t pid : spawned_) KillGroup(pid);
  KillGroup(server_);
}

pid_t XSession::Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  std::vector<std::string> set = environment;
  set.push_back("DISPLAY=" + display_);
  std::vector<std::string> env = EnvironmentWith(set);
  pid_t pid = ::fork();
  if (pid == 0) Exec(argv, env, -1, -1);
  if (pid > 0) spawned_.push_back(pid);
  return pid;
}

Finished XSession::Run(const std::vector<std::string>& argv, Milliseconds deadline) {
  Finished finished;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return finished;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    Exec(argv, EnvironmentWith({"DISPLAY=" + display_}), pipe_fds[1], 1);
  }
  ::close(pipe_fds[1]);
  const auto end = Clock::now() + deadline;
  // The read sees the end only because the parent closed its own write end above. What was caught
  // by the deadline is kept even if the program is then killed.
  finished.out = ReadUntilClosed(pipe_fds[0], end);
  ::close(pipe_fds[0]);
  int status = 0;
  // A program can close its output and go on running, so its exit is waited for separately, up to
  // the same deadline.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= end) {
      KillGroup(pid);
      return finished;
    }
    std::this_thread::sleep_for(Milliseconds(5));
  }
  finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return finished;
}

}  // namespace dovoze::emulators
