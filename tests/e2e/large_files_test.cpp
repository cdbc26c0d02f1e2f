// VOV.EXE from 2 GiB to 4 GiB - 1, the most DOS addresses, as sparse files: searched whole from
// the end and patched at the block found, nothing else written. One of 4 GiB or more is refused
// before anything is read or written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/dialogue_checks.h"
#include "e2e/dovoze_fixture.h"
#include "e2e/sparse_target.h"

namespace dovoze::e2e {
namespace fs = std::filesystem;
namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr std::string_view kOpenError = "I/O error while opening VOV.EXE !";
constexpr const char* kOldStamp = "2020-05-06 14:32:11";
constexpr Milliseconds kSearchDeadline{60000};
// What the answers below make of the sample's settings.
const std::string kAnswered("\x00\x01\x00\x01\x01\x01\x07\x00", 8);

struct Placement {
  const char* name;
  uint64_t size;
  std::vector<uint64_t> blocks;  // where copies of the sample's block lie
  uint64_t patched;              // the one the search finds
  bool cached = false;           // read once first: the search then copies out of a mapping
};

void PrintTo(const Placement& placement, std::ostream* out) { *out << placement.name; }

class LargeFiles : public DovozeRun {
 protected:
  // VOV.EXE beside the binary: a sparse file of size bytes holding the sample's block at each
  // place, with an old stamp.
  void PlaceSparse(uint64_t size, const std::vector<uint64_t>& places) {
    const fs::path block_file = Root() / "block";
    ASSERT_NO_FATAL_FAILURE(PlaceSampleAt(block_file, {"--size", "17", "--offset", "0"}));
    target_.Make(SampleBeside(), size, ReadWholeFile(block_file), places, kOldStamp);
  }

  SparseTarget target_;
};

class LargeFilesPatched : public LargeFiles, public ::testing::WithParamInterface<Placement> {};

TEST_P(LargeFilesPatched, AtTheBlockTheSearchFromTheEndFinds) {
  const Placement& p = GetParam();
  ASSERT_NO_FATAL_FAILURE(PlaceSparse(p.size, p.blocks));
  if (IsSkipped()) return;
  if (p.cached) {
    ASSERT_EQ(ReadWholeFile(SampleBeside()).size(), p.size);
  }
  const std::tm before = Today();
  Start();
  // A walk over the whole file, slower still under the sanitizers, comes before the question.
  ASSERT_TRUE(run().WaitFor([&] { return screen().Row(kFirstQuestionRow).starts_with(kPrompts[0]); }, kSearchDeadline))
      << Diagnostics();
  ASSERT_NO_FATAL_FAILURE(Answer(6, "l\r"));
  for (int row = 7; row <= 9; ++row) ASSERT_NO_FATAL_FAILURE(Answer(row, "y\r"));
  ASSERT_NO_FATAL_FAILURE(Answer(10, "7\r"));
  ExpectExit();
  EXPECT_EQ(screen().Text(23, 1, 80), Padded(kNormalEnd)) << Diagnostics();
  EXPECT_EQ(run().Status().code, 0) << Diagnostics();

  ASSERT_NO_FATAL_FAILURE(target_.ExpectAsMadeBut(p.patched + 9, kAnswered));
  const std::tm stamp = LocalStamp(SampleBeside());
  EXPECT_TRUE(SameDay(stamp, before) || SameDay(stamp, Today())) << Describe(stamp);
  EXPECT_EQ(Describe(stamp).substr(11), std::string(kOldStamp).substr(11)) << "the time of day";
}

// Each size with the block near its end beside one at byte 1, and with the block at byte 1
// alone, which the search reaches after the whole file.
INSTANTIATE_TEST_SUITE_P(
    LargeFiles, LargeFilesPatched,
    ::testing::Values(
        Placement{"Below2GiBNearTheEnd", 2 * kGiB - 4096, {1, 2 * kGiB - 4096 - 17}, 2 * kGiB - 4096 - 17},
        Placement{"Below2GiBAtByte1", 2 * kGiB - 4096, {1}, 1},
        Placement{"Of2GiBNearTheEnd", 2 * kGiB, {1, 2 * kGiB - 17}, 2 * kGiB - 17},
        Placement{"Of2GiBAtByte1", 2 * kGiB, {1}, 1},
        Placement{"Above2GiBAcross2GiB", 2 * kGiB + kMiB, {1, 2 * kGiB - 4}, 2 * kGiB - 4},
        Placement{"Above2GiBAtByte1", 2 * kGiB + kMiB, {1}, 1},
        Placement{"Of3GiBNearTheEnd", 3 * kGiB, {1, 3 * kGiB - 17}, 3 * kGiB - 17},
        Placement{"Of3GiBAtByte1", 3 * kGiB, {1}, 1},
        Placement{"Of4GiBLessOneNearTheEnd", 4 * kGiB - 1, {1, 4 * kGiB - 1 - 17}, 4 * kGiB - 1 - 17},
        Placement{"Of4GiBLessOneAtByte1", 4 * kGiB - 1, {1}, 1},
        // In the page cache, the block across the bound of two of the mapping's 16 MiB windows,
        // and one at byte 1 that the search reaches only past that bound.
        Placement{"CachedAcrossAMappedWindow", 20 * kMiB, {1, 16 * kMiB - 4}, 16 * kMiB - 4, true},
        Placement{"CachedAtByte1", 20 * kMiB, {1}, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// 4 GiB is past DOS's last position; 6 GiB would look like 2 GiB to a size cut to 32 bits.
TEST_F(LargeFiles, OfFourGiBOrMoreAreRefusedBeforeAnythingIsReadOrWritten) {
  for (uint64_t size : {4 * kGiB, 6 * kGiB}) {
    ASSERT_NO_FATAL_FAILURE(PlaceSparse(size, {1, size - 17}));
    if (IsSkipped()) return;
    // Standard error into a file of its own, to tell it from the terminal.
    const fs::path errors = Root() / "stderr.txt";
    RunOptions options;
    options.command = {"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", Binary().string(), errors.string()};
    Start(options);
    ExpectExit();
    EXPECT_EQ(screen().Text(23, 1, 80), Padded(kOpenError)) << size << "\n" << Diagnostics();
    for (int row = kFirstQuestionRow; row <= kNumberRow; ++row) {
      EXPECT_EQ(screen().Row(row), std::string(80, ' ')) << size << ": a question asked on row " << row;
    }
    const std::string reason = ReadWholeFile(errors);
    EXPECT_NE(reason.find("VOV.EXE: 4 GiB or more"), std::string::npos) << size << ": the reason, " << reason;
    EXPECT_EQ(std::count(reason.begin(), reason.end(), '\n'), 1) << size << ": one line, " << reason;
    ASSERT_NO_FATAL_FAILURE(target_.ExpectAsMade());
    EXPECT_EQ(Describe(LocalStamp(SampleBeside())), kOldStamp) << size;
  }
}

}  // namespace
}  // namespace dovoze::e2e
