#pragma once
// A temporary directory with a copy of dovoze and a sample VOV.EXE beside it, removed when the
// object goes. The environment has an empty PATH directory, so only the copy beside the binary
// is found.
#include <string>
#include <vector>

namespace dovoze::bench {

class Sandbox {
 public:
  // Null-like (ok() false, with error) when anything cannot be made. sample_options go to
  // make_sample_vov after the file's name; none: its default sample.
  Sandbox(const std::string& dovoze_binary, const std::string& make_sample_binary,
          const std::vector<std::string>& sample_options = {});
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  std::string Binary() const { return root_ + "/bin/dovoze"; }
  std::string WorkDirectory() const { return root_ + "/work"; }
  std::string Target() const { return root_ + "/bin/VOV.EXE"; }
  std::vector<std::string> Environment() const;

 private:
  std::string root_;
  std::string error_;
};

}  // namespace dovoze::bench
