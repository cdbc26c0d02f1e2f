#pragma once
// A private X display (Xvfb on a display number of its own) and the programs run on it: each
// is started with DISPLAY set, and killed, with the display, when the session ends. Waits are
// bounded polls.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dovoze::emulators {

using Milliseconds = std::chrono::milliseconds;

struct Finished {
  int status = -1;  // the exit status, -1 when killed at the deadline or by a signal
  std::string out;
};

class XSession {
 public:
  // Null, with the reason, when the X server cannot start.
  static std::unique_ptr<XSession> Start(std::string& why);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // Starts a program in the background; environment holds "NAME=value" beside the test's own.
  pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});
  // Runs a program to its end, its standard output caught.
  Finished Run(const std::vector<std::string>& argv, Milliseconds deadline = Milliseconds(10000));
  const std::string& display() const { return display_; }

 private:
  XSession() = default;

  std::string display_;
  pid_t server_ = -1;
  std::vector<pid_t> spawned_;
};

}  // namespace dovoze::emulators
