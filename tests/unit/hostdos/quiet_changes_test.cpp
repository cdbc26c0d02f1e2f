// Changes by another process that leave the held file's own times as they were, or nearly: only
// the name, or the change time, tells. Each stops the write, and nothing is written anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host_dos_fixture.h"

namespace dovoze::host::testing {
namespace {

constexpr uint16_t kInvalidDiskChange = 34;
const std::string kOriginal = "0123456789";

platform::DosResult WriteAt(HostDos& dos, uint16_t handle, int32_t at, const std::string& text) {
  EXPECT_EQ(dos.Seek(handle, at, platform::kSeekFromStart).error, 0);
  return dos.Write(handle, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint16_t>(text.size()));
}

// Moving a directory touches nothing of the files in it: the name alone no longer names the file.
TEST(HostDosQuietChanges, AFreshFileUnderTheNameOfAMovedDirectoryStopsTheWrite) {
  TempDir root;
  std::filesystem::create_directory(root / "dir");
  WriteFile(root / "dir/f", kOriginal);
  CriticalScript script;
  auto dos = MakeDos(script);
  platform::DosResult opened = dos->Open(DosForm(root / "dir/f"), platform::kAccessReadWrite);
  ASSERT_TRUE(opened.ok());
  const auto handle = static_cast<uint16_t>(opened.value);

  std::filesystem::rename(root / "dir", root / "moved");
  std::filesystem::create_directory(root / "dir");
  WriteFile(root / "dir/f", kOriginal);

  EXPECT_EQ(WriteAt(*dos, handle, 2, "XY").error, kInvalidDiskChange);
  EXPECT_EQ(dos->Close(handle).error, 0);
  EXPECT_EQ(ReadFile(root / "dir/f"), kOriginal);
  EXPECT_EQ(ReadFile(root / "moved/f"), kOriginal);
}

// As `cp -p` or `rsync --inplace` leave a file: rewritten in place, the same size, its
// modification time put back to the nanosecond. The bytes under the write are the ones this
// run read; only the change time tells.
TEST(HostDosQuietChanges, ARewriteThatPutsTheModificationTimeBackStopsTheWrite) {
  TempDir dir;
  const std::string path = dir / "f";
  WriteFile(path, kOriginal);
  const timespec stamp = LocalTime(2020, 5, 6, 14, 32, 10, 123456789);
  SetModified(path, stamp);
  CriticalScript script;
  auto dos = MakeDos(script);
  platform::DosResult opened = dos->Open(DosForm(path), platform::kAccessReadWrite);
  ASSERT_TRUE(opened.ok());
  const auto handle = static_cast<uint16_t>(opened.value);
  ASSERT_EQ(dos->Seek(handle, 2, platform::kSeekFromStart).error, 0);
  uint8_t seen[2] = {};
  ASSERT_EQ(dos->Read(handle, seen, 2).value, 2u);

  usleep(20000);  // past the tick of the file system's coarse clock, which stamped the open's look
  WriteFile(path, "01234567QR");
  SetModified(path, stamp);

  EXPECT_EQ(WriteAt(*dos, handle, 2, "XY").error, kInvalidDiskChange);
  EXPECT_EQ(dos->Close(handle).error, 0);
  EXPECT_EQ(ReadFile(path), "01234567QR");
  EXPECT_EQ(Modified(path).tv_nsec, stamp.tv_nsec);
}

}  // namespace
}  // namespace dovoze::host::testing
