// The guarded file's own writes are what it last saw of the file: a second write over bytes this
// run wrote itself goes through, while the same bytes changed by another program stop it. Where
// no time moves (FAT), only the bytes tell the two apart.
#include <gtest/gtest.h>

#include <string>

#include "fake_files.h"
#include "platform/dos_files.h"

namespace dovoze::platform::testing {
namespace {

constexpr uint16_t kInvalidDiskChange = 34;
constexpr const char* kName = "C:\\VOV.EXE";

class GuardedOwnWrites : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    disk_.keeps_times = GetParam();
    disk_.Make(kName, "0123456789abcdefghijklmnopqrstuv");
    handle_ = static_cast<uint16_t>(dos_.Open(kName, kAccessReadWrite).value);
  }

  std::string Read(uint32_t at, uint16_t count) {
    EXPECT_TRUE(dos_.Seek(handle_, static_cast<int32_t>(at), kSeekFromStart).ok());
    std::string bytes(count, '\0');
    DosResult got = dos_.Read(handle_, reinterpret_cast<uint8_t*>(bytes.data()), count);
    bytes.resize(got.ok() ? got.value : 0);
    return bytes;
  }
  DosResult Write(uint32_t at, const std::string& bytes) {
    EXPECT_TRUE(dos_.Seek(handle_, static_cast<int32_t>(at), kSeekFromStart).ok());
    return dos_.Write(handle_, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint16_t>(bytes.size()));
  }

  FakeDisk disk_;
  FakeFiles files_{disk_};
  DosFiles dos_{files_, nullptr};
  uint16_t handle_ = 0;
};

TEST_P(GuardedOwnWrites, ASecondWriteOverThisRunsOwnBytesGoesThrough) {
  ASSERT_EQ(Read(8, 4), "89ab");
  for (const char* bytes : {"WXYZ", "QRST"}) {
    DosResult put = Write(8, bytes);
    EXPECT_EQ(put.error, 0) << bytes;
    EXPECT_EQ(put.value, 4u) << bytes;
  }
  EXPECT_EQ(disk_.Bytes(kName), "01234567QRSTcdefghijklmnopqrstuv");
}

TEST_P(GuardedOwnWrites, AnotherProgramsChangeToBytesThisRunWroteStopsTheNextWrite) {
  ASSERT_EQ(Read(8, 4), "89ab");
  ASSERT_EQ(Write(8, "WXYZ").value, 4u);
  disk_.Rewrite(kName, 8, "wxyz");
  EXPECT_EQ(Write(8, "QRST").error, kInvalidDiskChange);
  EXPECT_EQ(disk_.Bytes(kName), "01234567wxyzcdefghijklmnopqrstuv");
}

INSTANTIATE_TEST_SUITE_P(Times, GuardedOwnWrites, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WhereTimesMove" : "WhereNoTimeMoves";
                         });

}  // namespace
}  // namespace dovoze::platform::testing
