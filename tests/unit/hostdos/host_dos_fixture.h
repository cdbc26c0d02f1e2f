#pragma once
// Real temporary directories, files with chosen times, child processes for limits that must not
// touch the test process, and a HostDos whose critical-error handler answers from a script.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/host_dos.h"
#include "platform/pc.h"

namespace dovoze::host::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hostdos-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A host path as DOS names it.
inline std::string DosForm(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

inline timespec LocalTime(int year, int month, int day, int hour, int minute, int second,
                          long nanoseconds = 0) {
  tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return {mktime(&local), nanoseconds};
}

inline void SetModified(const std::string& path, timespec modified) {
  const timespec times[2] = {{0, UTIME_OMIT}, modified};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline timespec Modified(const std::string& path) {
  struct stat status = {};
  stat(path.c_str(), &status);
  return status.st_mtim;
}

inline uint32_t Packed(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day) << 16 |
         static_cast<uint32_t>(hour << 11 | minute << 5 | second / 2);
}

// Runs body in a child process and hands back the numbers it returned; nothing when the child
// did not end normally.
inline std::optional<std::vector<long long>> InChild(
    const std::function<std::vector<long long>()>& body) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return std::nullopt;
  pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    std::vector<long long> values = body();
    ssize_t ignored = write(pipe_fds[1], values.data(), values.size() * sizeof(long long));
    (void)ignored;
    _exit(0);
  }
  close(pipe_fds[1]);
  std::vector<long long> values;
  long long value = 0;
  while (read(pipe_fds[0], &value, sizeof value) == sizeof value) values.push_back(value);
  close(pipe_fds[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return values;
}

// The critical errors put to the handler, and its answers, given in turn (Fail once they run out).
struct CriticalScript {
  std::deque<platform::CriticalAction> answers;
  std::vector<uint8_t> codes;

  std::function<uint8_t(uint8_t)> Handler() {
    return [this](uint8_t code) {
      codes.push_back(code);
      platform::CriticalAction answer = platform::CriticalAction::Fail;
      if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
      }
      return static_cast<uint8_t>(answer);
    };
  }
};

inline std::unique_ptr<HostDos> MakeDos(CriticalScript& script) {
  return std::make_unique<HostDos>(script.Handler(), std::vector<std::string>{}, "/bin/dovoze");
}

}  // namespace dovoze::host::testing
