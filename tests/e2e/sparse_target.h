#pragma once
// A VOV.EXE of gigabytes as a sparse file: copies of a block among holes, and what its file
// system then holds of it read back, so that a test sees every byte a run wrote without reading
// gigabytes.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace dovoze::e2e {

class SparseTarget {
 public:
  // Makes path a file of size bytes holding block at each place, stamped at the local time
  // stamp ("YYYY-MM-DD HH:MM:SS"), and takes its data. Fails the test on an error; skips it
  // where the file system keeps no holes.
  void Make(const std::filesystem::path& path, uint64_t size, const std::string& block,
            const std::vector<uint64_t>& places, const char* stamp);
  // The file has its size and the data it was made with, but for these bytes at offset: no byte
  // changed elsewhere and no data where there was a hole.
  void ExpectAsMadeBut(uint64_t offset, const std::string& bytes) const;
  void ExpectAsMade() const { ExpectAsMadeBut(0, ""); }

 private:
  std::filesystem::path path_;
  uint64_t size_ = 0;
  std::map<uint64_t, std::string> made_;  // each stretch of data by its offset
};

}  // namespace dovoze::e2e
