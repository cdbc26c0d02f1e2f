// A stamp the kernel refuses after the block is written (the right to set a file's times lost
// after the open): the close fails and says why, and the file keeps no stamp this run made up.
#include <gtest/gtest.h>

#include <string>

#include "host_dos_fixture.h"

namespace dovoze::host::testing {
namespace {

TEST(HostDosStampRefused, AStampTheKernelRefusesAfterTheWriteFailsTheCloseWithItsReason) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give up the right to set times after the open";
  TempDir dir;
  const std::string path = dir / "f";
  WriteFile(path, "0123456789");
  SetModified(path, LocalTime(2020, 5, 6, 14, 32, 10));
  ASSERT_EQ(chown(path.c_str(), 4242, 4242), 0);  // another user's, written through the open handle

  // In a child: the user the process becomes owns nothing here and may not set times.
  std::optional<std::vector<long long>> got = InChild([&]() -> std::vector<long long> {
    CriticalScript script;
    auto dos = MakeDos(script);
    platform::DosResult opened = dos->Open(DosForm(path), platform::kAccessReadWrite);
    if (!opened.ok()) return {-1};
    const auto handle = static_cast<uint16_t>(opened.value);
    if (dos->Seek(handle, 2, platform::kSeekFromStart).error != 0) return {-2};
    if (dos->Write(handle, reinterpret_cast<const uint8_t*>("XY"), 2).value != 2) return {-3};
    if (!dos->SetStamp(handle, Packed(2024, 1, 2, 14, 32, 10)).ok()) return {-4};
    if (setresgid(4343, 4343, 4343) != 0 || setresuid(4343, 4343, 4343) != 0) return {-5};
    const uint16_t closed = dos->Close(handle).error;
    const std::string want = "cannot set the date and time of " + path;
    return {closed, dos->Reason() == want ? 1 : 0};
  });
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 2u) << "step " << got->front() << " failed";
  EXPECT_NE((*got)[0], 0) << "the close must fail";
  EXPECT_EQ((*got)[1], 1) << "the reason names the stamp that could not be set";
  EXPECT_EQ(ReadFile(path), "01XY456789");
}

}  // namespace
}  // namespace dovoze::host::testing
