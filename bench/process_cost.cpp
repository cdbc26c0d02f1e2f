// What a run of the real dovoze costs the machine: the user and system time of the whole
// process for a complete run, its CPU time while it waits at a question, and its peak resident
// memory (ru_maxrss of the child, from wait4). The program runs in a pseudo-terminal of our own
// here, not the end-to-end harness's, because only the parent that reaps the child with wait4
// learns its resource usage.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/figure.h"
#include "bench/sandbox.h"
#include "e2e/terminal_screen.h"

namespace dovoze::bench {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kFieldColumn = 50;
constexpr int kFirstQuestionRow = 6;
constexpr int kQuestions = 5;
constexpr milliseconds kWaitAtQuestion{5000};

class Child {
 public:
  Child() : screen_(kRows, kColumns) {}
  ~Child() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  bool Start(const Sandbox& sandbox) {
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kColumns;
    std::vector<std::string> environment = sandbox.Environment();
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string binary = sandbox.Binary();
    std::string directory = sandbox.WorkDirectory();
    char* argv[] = {binary.data(), nullptr};
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (::chdir(directory.c_str()) == 0) ::execve(argv[0], argv, envp.data());
      ::_exit(127);
    }
    return pid_ > 0;
  }

  // Reads the terminal for up to slice; notes the end of the child with its usage.
  void Pump(milliseconds slice) {
    pollfd fd{master_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(slice.count())) > 0) {
      char buffer[4096];
      ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got > 0) screen_.Feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
    if (!ended_ && ::wait4(pid_, &status_, WNOHANG, &usage_) == pid_) ended_ = true;
  }

  bool PumpUntil(bool (Child::*condition)(int) const, int row, milliseconds deadline) {
    const Clock::time_point until = Clock::now() + deadline;
    while (!(this->*condition)(row)) {
      if (Clock::now() >= until || ended_) return (this->*condition)(row);
      Pump(milliseconds{10});
    }
    return true;
  }

  bool FieldOpen(int row) const {
    return screen_.Properties().cursor_visible && screen_.Cursor() == e2e::CursorPosition{row, kFieldColumn};
  }
  bool Ended(int) const { return ended_; }

  void Send(const char* bytes) { (void)!::write(master_, bytes, std::strlen(bytes)); }

  // The child's CPU time so far, user and system, in milliseconds.
  double CpuMs() const {
    clockid_t clock{};
    timespec now{};
    if (::clock_getcpuclockid(pid_, &clock) != 0 || ::clock_gettime(clock, &now) != 0) return -1;
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
  }

  // VmHWM of /proc/<pid>/status: the peak resident memory of the program itself so far.
  double PeakKiB() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6);
    }
    return -1;
  }

  bool EndedNormally() const { return ended_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }
  const rusage& Usage() const { return usage_; }
  const e2e::TerminalScreen& screen() const { return screen_; }

 private:
  e2e::TerminalScreen screen_;
  pid_t pid_ = -1;
  int master_ = -1;
  bool ended_ = false;
  int status_ = 0;
  rusage usage_{};
};

double Ms(const timeval& time) { return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3; }

struct RunCost {
  double cpu_ms = 0;        // user + system, whole run
  double max_rss_kib = 0;   // ru_maxrss
  double own_peak_kib = 0;  // VmHWM before the last answer
  double waiting_cpu_ms = -1;
};

// A whole run answered with Enter; with wait, the program first sits at the first question
// for kWaitAtQuestion.
bool Run(const Sandbox& sandbox, bool wait, RunCost& cost) {
  Child child;
  if (!child.Start(sandbox)) return false;
  for (int question = 0; question < kQuestions; ++question) {
    const int row = kFirstQuestionRow + question;
    if (!child.PumpUntil(&Child::FieldOpen, row, milliseconds{10000})) {
      std::fprintf(stderr, "question %d never opened:\n%s", question + 1, child.screen().Dump().c_str());
      return false;
    }
    if (wait && question == 0) {
      // The frame of the open field is all in; from here the program only waits for a key.
      child.Pump(milliseconds{200});
      const double before = child.CpuMs();
      const Clock::time_point until = Clock::now() + kWaitAtQuestion;
      while (Clock::now() < until) child.Pump(milliseconds{100});
      cost.waiting_cpu_ms = child.CpuMs() - before;
      if (std::getenv("DOVOZE_BENCH_VERBOSE") != nullptr) std::fprintf(stderr, "CPU at the wait: %.3f ms, after: %.3f ms\n", before, before + cost.waiting_cpu_ms);
    }
    if (question == kQuestions - 1) cost.own_peak_kib = child.PeakKiB();
    child.Send("\r");
  }
  if (!child.PumpUntil(&Child::Ended, 0, milliseconds{10000}) || !child.EndedNormally()) {
    std::fprintf(stderr, "the run did not end normally:\n%s", child.screen().Dump().c_str());
    return false;
  }
  cost.cpu_ms = Ms(child.Usage().ru_utime) + Ms(child.Usage().ru_stime);
  cost.max_rss_kib = static_cast<double>(child.Usage().ru_maxrss);
  return true;
}

}  // namespace
}  // namespace dovoze::bench

int main(int argc, char** argv) {
  using namespace dovoze::bench;
  if (argc != 3) {
    std::fprintf(stderr, "usage: process_cost DOVOZE MAKE_SAMPLE_VOV\n");
    return 2;
  }
  Sandbox sandbox(argv[1], argv[2]);
  if (!sandbox.ok()) {
    std::fprintf(stderr, "%s\n", sandbox.error().c_str());
    return 1;
  }
  // Several runs; the least of each figure, as on a shared machine other work only adds.
  constexpr int kRuns = 5;
  RunCost best{1e9, 1e9, 1e9, 1e9};
  for (int i = 0; i < kRuns; ++i) {
    RunCost cost;
    if (!Run(sandbox, false, cost)) return 1;
    best.cpu_ms = std::min(best.cpu_ms, cost.cpu_ms);
    best.max_rss_kib = std::min(best.max_rss_kib, cost.max_rss_kib);
    best.own_peak_kib = std::min(best.own_peak_kib, cost.own_peak_kib);
  }
  RunCost waited;
  if (!Run(sandbox, true, waited)) return 1;

  Print({"CPU time of a complete run (user + system; beeps and keys are waits)",
         Format("%.1f ms", best.cpu_ms), "none set", std::nullopt, "", true});
  Figure waiting = RatioFigure("CPU time while waiting 5 s at a question", Format("%.2f ms", waited.waiting_cpu_ms),
                               "< 10 ms", waited.waiting_cpu_ms, 10, 1.0, true);
  waiting.goal = "< 1.00";
  waiting.met = waited.waiting_cpu_ms >= 0 && waited.waiting_cpu_ms < 10;
  Print(waiting);
  Print(RatioFigure("peak resident memory of a run (ru_maxrss)", Format("%.2f MiB", best.max_rss_kib / 1024),
                    "≤ 2.5 MiB", best.max_rss_kib, 2560, 1.0, true));
  Figure own{"the program's own peak (VmHWM before the last answer)", Format("%.2f MiB", best.own_peak_kib / 1024),
             "none (beside the above)", std::nullopt, "", true};
  Print(own);
  return 0;
}
