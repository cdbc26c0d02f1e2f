/*
 * Builds a scratch directory tree: the constructor makes the directories, copies the binary in and
 * runs the sample generator to its end, stopping at the first step that fails. Those failures are
 * kept as text in error_, so ok() has to be checked before the paths are used. The destructor
 * deletes whatever was built.
 */
#include "bench/sandbox.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace dovoze::bench {
namespace fs = std::filesystem;

Sandbox::Sandbox(const std::string& dovoze_binary, const std::string& make_sample_binary,
                 const std::vector<std::string>& sample_options) {
  std::string pattern = (fs::temp_directory_path() / "dovoze-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error_ = std::string("mkdtemp: ") + std::strerror(errno);
    return;
  }
  // Set before the steps below can fail, so the destructor also removes a half-built tree.
  root_ = pattern;
  std::error_code failed;
  fs::create_directory(root_ + "/bin", failed);
  // Each step is skipped after a failure, as a later success would clear the error code.
  if (!failed) fs::create_directory(root_ + "/path", failed);
  if (!failed) fs::create_directory(WorkDirectory(), failed);
  if (!failed) fs::copy_file(dovoze_binary, Binary(), failed);
  if (failed) {
    error_ = "cannot lay out " + root_ + ": " + failed.message();
    return;
  }
  // The generator's default sample: 12288 bytes, the block 600 bytes before the end.
  std::string out = Target();
  std::vector<std::string> options = sample_options;
  std::vector<char*> argv = {const_cast<char*>(make_sample_binary.c_str()), out.data()};
  // argv points into out and options, so neither may change before the spawn.
  for (std::string& option : options) argv.push_back(option.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  ::posix_spawn_file_actions_init(&quiet);
  ::posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = 0;
  bool made = ::posix_spawn(&pid, make_sample_binary.c_str(), &quiet, nullptr, argv.data(), environ) == 0 &&
              ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  ::posix_spawn_file_actions_destroy(&quiet);
  if (!made) error_ = "cannot make the sample VOV.EXE with " + make_sample_binary;
}

Sandbox::~Sandbox() {
  // Still empty when mkdtemp failed, so there is nothing to delete.
  if (root_.empty()) return;
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::vector<std::string> Sandbox::Environment() const {
  return {"PATH=" + root_ + "/path", "LANG=C.UTF-8", "TERM=xterm-256color", "HOME=" + root_};
}

}  // namespace dovoze::bench
