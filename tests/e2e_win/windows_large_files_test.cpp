// dovoze.exe on a VOV.EXE of gigabytes under Wine, as sparse files: the block near the end of a
// file past 2 GiB is the one patched, and a file of 4 GiB is refused with the opening error.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/dialogue_checks.h"
#include "e2e/sparse_target.h"
#include "e2e_win/wine_run.h"

namespace dovoze::e2e {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr const char* kOldStamp = "2020-05-06 14:32:10";
constexpr std::string_view kOpenError = "I/O error while opening VOV.EXE !";
// The settings of the answers L, Y, Y, Y, 7.
const std::string kAnswered("\0\1\0\1\1\1\7\0", 8);

class WindowsLargeFiles : public WineRun {
 protected:
  // VOV.EXE beside dovoze.exe: size bytes, the sample's block at each place.
  void PlaceSparse(uint64_t size, const std::vector<uint64_t>& places) {
    const fs::path block_file = Root() / "block";
    ASSERT_NO_FATAL_FAILURE(PlaceSampleAt(block_file, {"--size", "17", "--offset", "0"}));
    target_.Make(SampleBesideExe(), size, ReadWholeFile(block_file), places, kOldStamp);
  }

  SparseTarget target_;
};

// Beside a copy at byte 1, which a size taken as signed would have the search find instead.
TEST_F(WindowsLargeFiles, TheBlockNearTheEndIsPatchedPast2GiB) {
  for (uint64_t size : {3 * kGiB, 4 * kGiB - 1}) {
    const uint64_t block_at = size - 17;
    ASSERT_NO_FATAL_FAILURE(PlaceSparse(size, {1, block_at}));
    if (IsSkipped()) return;
    const std::tm before = Today();
    StartExe();
    WaitForHeader();
    ASSERT_NO_FATAL_FAILURE(Answer(6, "l\r"));
    for (int row = 7; row <= 9; ++row) ASSERT_NO_FATAL_FAILURE(Answer(row, "y\r"));
    ASSERT_NO_FATAL_FAILURE(Answer(10, "7\r"));
    ExpectExit();
    EXPECT_EQ(screen().Text(23, 1, 80), Padded(kNormalEnd)) << size << "\n" << Diagnostics();
    ASSERT_NO_FATAL_FAILURE(target_.ExpectAsMadeBut(block_at + 9, kAnswered)) << size;
    const std::tm stamp = LocalStamp(SampleBesideExe());
    EXPECT_TRUE(SameDay(stamp, before) || SameDay(stamp, Today())) << Describe(stamp);
    EXPECT_EQ(Describe(stamp).substr(11), std::string(kOldStamp).substr(11)) << "the time of day";
  }
}

TEST_F(WindowsLargeFiles, AFileOf4GiBIsRefusedWithTheOpeningErrorAndItsReason) {
  ASSERT_NO_FATAL_FAILURE(PlaceSparse(4 * kGiB, {1, 4 * kGiB - 17}));
  if (IsSkipped()) return;
  StartExe();
  WaitForHeader();
  ExpectExit();
  // The reason comes through the console below the screen, which scrolls up for it.
  int line_row = 0;
  std::string below;
  for (int row = 1; row <= 25; ++row) {
    if (line_row != 0) below += screen().Row(row);
    if (screen().Text(row, 1, 80) == Padded(kOpenError)) line_row = row;
    EXPECT_EQ(screen().Row(row).find(kPrompts[0]), std::string::npos) << "a question was asked\n" << Diagnostics();
  }
  ASSERT_NE(line_row, 0) << Diagnostics();
  EXPECT_NE(below.find("VOV.EXE: 4 GiB or more"), std::string::npos) << Diagnostics();
  ASSERT_NO_FATAL_FAILURE(target_.ExpectAsMade());
  EXPECT_EQ(Describe(LocalStamp(SampleBesideExe())), kOldStamp);
}

}  // namespace
}  // namespace dovoze::e2e
