#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "host_dos_fixture.h"

namespace dovoze::host::testing {
namespace {

using platform::kAccessRead;
using platform::kAccessReadWrite;

// Local time three hours east of UTC, so that a stamp in UTC would show.
class HostDosStamp : public ::testing::Test {
 protected:
  void SetUp() override { UseZone("LOC-3"); }
  void TearDown() override {
    if (saved_zone_)
      setenv("TZ", saved_zone_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  void UseZone(const char* zone) {
    if (!saved_zone_ && getenv("TZ")) saved_zone_ = getenv("TZ");
    setenv("TZ", zone, 1);
    tzset();
  }

  uint16_t Open(const std::string& path, uint8_t access) {
    platform::DosResult opened = dos_->Open(DosForm(path), access);
    EXPECT_TRUE(opened.ok()) << path << ": error " << opened.error;
    return static_cast<uint16_t>(opened.value);
  }

  TempDir dir_;
  CriticalScript script_;
  std::unique_ptr<HostDos> dos_ = MakeDos(script_);

 private:
  std::optional<std::string> saved_zone_;
};

tm Local(const timespec& time) {
  tm local{};
  localtime_r(&time.tv_sec, &local);
  return local;
}

TEST_F(HostDosStamp, AFilesStampIsItsModificationTimeInLocalTimePackedAsDosPacksIt) {
  struct Case {
    timespec modified;
    uint32_t stamp;
  };
  const Case cases[] = {
      {LocalTime(2019, 7, 14, 14, 32, 11, 123456789), Packed(2019, 7, 14, 14, 32, 10)},
      {LocalTime(1980, 1, 1, 0, 0, 0), Packed(1980, 1, 1, 0, 0, 0)},
      {LocalTime(2107, 12, 31, 23, 59, 59), Packed(2107, 12, 31, 23, 59, 58)},
      {LocalTime(2024, 2, 29, 23, 30, 1), Packed(2024, 2, 29, 23, 30, 0)},  // 20:30 in UTC
      // Before DOS's dates and after them: the nearest date, the time of day kept.
      {LocalTime(1975, 6, 1, 15, 16, 17), Packed(1980, 1, 1, 15, 16, 16)},
      {LocalTime(1979, 12, 31, 23, 59, 59), Packed(1980, 1, 1, 23, 59, 58)},
      {LocalTime(2108, 1, 1, 12, 0, 0), Packed(2107, 12, 31, 12, 0, 0)},
  };
  WriteFile(dir_ / "f", "x");
  for (const Case& c : cases) {
    SetModified(dir_ / "f", c.modified);
    uint16_t handle = Open(dir_ / "f", kAccessRead);
    platform::DosResult stamp = dos_->GetStamp(handle);
    EXPECT_EQ(stamp.error, 0);
    EXPECT_EQ(stamp.value, c.stamp) << std::hex << "0x" << c.stamp;
    dos_->Close(handle);
  }
}

// What the program does at its close: today's date with the time of day it read at the open,
// after a write. The time of day is kept to the second, and to the nanosecond, though DOS's
// stamp holds it to two seconds only; another time of day is set as the stamp says.
TEST_F(HostDosStamp, AStampSetBeforeTheCloseSticksAndKeepsTheExactTimeOfDayItWasReadWith) {
  const timespec original = LocalTime(2019, 7, 14, 14, 32, 11, 123456789);
  struct Case {
    const char* what;
    int hour, minute, second;  // of the stamp set, with today's date
    int expected_second;
    long expected_nanoseconds;
  };
  const Case cases[] = {
      {"the time read", 14, 32, 10, 11, 123456789},
      {"the time read, the odd second given", 14, 32, 11, 11, 123456789},
      {"two seconds later", 14, 32, 12, 12, 0},
      {"another minute", 14, 33, 10, 10, 0},
      {"another hour", 15, 32, 10, 10, 0},
  };
  platform::DosDate today = dos_->Today();
  for (const Case& c : cases) {
    WriteFile(dir_ / "f", "0123456789");
    SetModified(dir_ / "f", original);
    uint16_t handle = Open(dir_ / "f", kAccessReadWrite);
    ASSERT_EQ(dos_->GetStamp(handle).value, Packed(2019, 7, 14, 14, 32, 10));
    uint8_t byte = 'x';
    ASSERT_EQ(dos_->Write(handle, &byte, 1).value, 1u);
    uint32_t stamp = Packed(today.year, today.month, today.day, c.hour, c.minute, c.second);
    ASSERT_EQ(dos_->SetStamp(handle, stamp).error, 0) << c.what;
    EXPECT_EQ(dos_->GetStamp(handle).value, stamp) << c.what << ": the stamp set is the file's";
    ASSERT_EQ(dos_->Write(handle, &byte, 1).value, 1u) << "a write after the stamp was set";
    ASSERT_EQ(dos_->Close(handle).error, 0);

    timespec modified = Modified(dir_ / "f");
    tm local = Local(modified);
    EXPECT_EQ(local.tm_year + 1900, today.year) << c.what;
    EXPECT_EQ(local.tm_mon + 1, today.month) << c.what;
    EXPECT_EQ(local.tm_mday, today.day) << c.what;
    EXPECT_EQ(local.tm_hour, c.hour) << c.what;
    EXPECT_EQ(local.tm_min, c.minute) << c.what;
    EXPECT_EQ(local.tm_sec, c.expected_second) << c.what;
    EXPECT_EQ(modified.tv_nsec, c.expected_nanoseconds) << c.what;
    EXPECT_EQ(ReadFile(dir_ / "f"), "xx23456789") << c.what;
  }
}

TEST_F(HostDosStamp, AStampOfADateOrTimeThatDoesNotExistIsRefused) {
  const uint32_t invalid[] = {
      Packed(2020, 0, 1, 0, 0, 0),  Packed(2020, 13, 1, 0, 0, 0), Packed(2020, 1, 0, 0, 0, 0),
      Packed(2023, 2, 29, 0, 0, 0), Packed(2020, 4, 31, 0, 0, 0), Packed(2020, 1, 1, 24, 0, 0),
      Packed(2020, 1, 1, 0, 60, 0), Packed(2020, 1, 1, 0, 0, 60),
  };
  WriteFile(dir_ / "f", "x");
  const timespec before = LocalTime(2019, 7, 14, 14, 32, 10);
  SetModified(dir_ / "f", before);
  uint16_t handle = Open(dir_ / "f", kAccessReadWrite);
  for (uint32_t stamp : invalid)
    EXPECT_EQ(dos_->SetStamp(handle, stamp).error, 13) << std::hex << stamp;
  EXPECT_EQ(dos_->SetStamp(handle, Packed(2024, 2, 29, 0, 0, 0)).error, 0) << "a leap day exists";
  ASSERT_EQ(dos_->Close(handle).error, 0);
  EXPECT_EQ(Modified(dir_ / "f").tv_sec, LocalTime(2024, 2, 29, 0, 0, 0).tv_sec);
}

TEST_F(HostDosStamp, TodayIsTheLocalDate) {
  // A zone fourteen hours away from UTC, on the side where the dates differ at this hour, with
  // two hours to spare.
  time_t now = time(nullptr);
  tm utc{};
  gmtime_r(&now, &utc);
  UseZone(utc.tm_hour < 12 ? "LOC+14" : "LOC-14");
  platform::DosDate today = dos_->Today();
  time_t after = time(nullptr);
  tm local{};
  localtime_r(&after, &local);
  EXPECT_EQ(today.year, local.tm_year + 1900);
  EXPECT_EQ(today.month, local.tm_mon + 1);
  EXPECT_EQ(today.day, local.tm_mday);
  EXPECT_NE(today.day, utc.tm_mday) << "not the date in UTC";
}

}  // namespace
}  // namespace dovoze::host::testing
