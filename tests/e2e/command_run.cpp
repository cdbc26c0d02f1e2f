/*
 * Forks a child with its two output streams on pipes, gathers both until they close or the
 * deadline passes, then reaps the child and translates its wait status. The end of the run is seen
 * by the pipes closing, so a descendant that keeps one open prolongs the wait. Strings and pointer
 * arrays are built before the fork, leaving the child only system calls to make.
 */
#include "e2e/command_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dovoze::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Builds the null-terminated array execve expects. The pointers lead into the strings, which must
// outlive the array and stay unchanged.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reads both pipes until both are closed or the deadline passes; false at the deadline.
bool Collect(int out_fd, int err_fd, std::string& out, std::string& err, Clock::time_point until) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = 2;
  while (open_count > 0) {
    // Recomputed on each pass, so neither interruptions nor a steady trickle of output can stretch
    // the deadline.
    auto remaining = std::chrono::duration_cast<Milliseconds>(until - Clock::now());
    if (remaining.count() <= 0) return false;
    int ready = ::poll(fds, 2, static_cast<int>(remaining.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    for (int i = 0; i < 2; ++i) {
      // A hang-up may come without POLLIN, so any event leads to a read, which then reports the
      // end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // poll skips negative descriptors; left in place, a closed pipe would wake it at once on
        // every pass. RunCommand closes the real descriptor.
        fds[i].fd = -1;
        open_count--;
      }
    }
  }
  return true;
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         const std::string& directory, bool own_session, Milliseconds deadline) {
  CommandResult result;
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the new program; the copies dup2 makes on 0,
  // 1 and 2 stay open.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return result;
  }
  int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::vector<std::string> args = argv;
  std::vector<std::string> env = environment;
  std::vector<char*> argv_pointers = Pointers(args);
  std::vector<char*> envp_pointers = Pointers(env);

  pid_t pid = ::fork();
  if (pid == 0) {
    if (own_session) ::setsid();  // a new session has no controlling terminal
    ::dup2(null_fd, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // Ignored signals stay ignored across execve, so the defaults are restored first.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD}) ::signal(sig, SIG_DFL);
    // There is no PATH search, and a relative program path is resolved in the new directory. If
    // either call fails, the child ends with 127, without flushing stdio buffers copied from the
    // parent.
    if (::chdir(directory.c_str()) == 0) ::execve(argv_pointers[0], argv_pointers.data(), envp_pointers.data());
    ::_exit(127);
  }
  ::close(null_fd);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (pid > 0) {
    result.finished = Collect(out_pipe[0], err_pipe[0], result.out, result.err, Clock::now() + deadline);
    // Without the kill, waitpid could block on a program that is still running.
    if (!result.finished) ::kill(pid, SIGKILL);
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    result.status.exited = WIFEXITED(wait_status);
    result.status.code = result.status.exited ? WEXITSTATUS(wait_status) : -1;
    result.status.signalled = WIFSIGNALED(wait_status);
    result.status.signal = result.status.signalled ? WTERMSIG(wait_status) : 0;
  }
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  return result;
}

}  // namespace dovoze::e2e
