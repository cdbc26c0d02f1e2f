/*
 * Checks how a HostDos treats a file that it holds open for writing while others want to use or
 * change it. Two instances in one process play two programs: the second is refused every open for
 * writing, yet may read, until the first closes its handle. The other test changes the file behind
 * an open handle and expects both a write and a cut to fail while seek and close still succeed.
 * Files live in a fresh temporary directory and are read back after the close to see what was
 * really stored.
 */
#include <gtest/gtest.h>
#include <sys/file.h>

#include <cstdint>
#include <functional>
#include <string>

#include "host_dos_fixture.h"

namespace dovoze::host::testing {
namespace {

using platform::kAccessRead;
using platform::kAccessReadWrite;
using platform::kAccessWrite;

constexpr uint16_t kSharingViolation = 32;
constexpr uint16_t kInvalidDiskChange = 34;

// The count is narrowed to 16 bits, so the text must stay below 64 KiB. No ending NUL is written.
platform::DosResult WriteText(HostDos& dos, uint16_t handle, const std::string& text) {
  return dos.Write(handle, reinterpret_cast<const uint8_t*>(text.data()),
                   static_cast<uint16_t>(text.size()));
}

// The holder goes on reading and writing meanwhile: its own changes are no change by another.
TEST(HostDosHeldFile, AFileOpenedForWritingIsHeldExclusivelyUntilItsClose) {
  TempDir dir;
  WriteFile(dir / "f", "0123456789");
  CriticalScript script;
  // Both handlers keep a pointer to the one script, so it is declared first and outlives them.
  auto first = MakeDos(script);
  auto second = MakeDos(script);
  platform::DosResult held = first->Open(DosForm(dir / "f"), kAccessReadWrite);
  ASSERT_TRUE(held.ok());

  EXPECT_EQ(second->Open(DosForm(dir / "f"), kAccessReadWrite).error, kSharingViolation);
  EXPECT_EQ(second->Open(DosForm(dir / "f"), kAccessWrite).error, kSharingViolation);
  platform::DosResult looking = second->Open(DosForm(dir / "f"), kAccessRead);
  EXPECT_TRUE(looking.ok()) << "reading is not held off: the search still finds the file";
  if (looking.ok()) {
    EXPECT_EQ(second->Close(static_cast<uint16_t>(looking.value)).error, 0);
  }

  // A flock lock belongs to the open file description, so this separate open conflicts with the
  // holder's lock even inside one process. LOCK_NB gives -1 at once where a plain request would
  // wait forever.
  int other = open((dir / "f").c_str(), O_RDONLY);
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), -1) << "any program that asks for the lock is held off";
  close(other);
  EXPECT_EQ(ReadFile(dir / "f"), "0123456789") << "a refused open changes nothing";

  const uint16_t handle = static_cast<uint16_t>(held.value);
  uint8_t buffer[4] = {};
  // The pointer carries through to the close: the read leaves it at 4, "ab" fills 4 and 5, "cd" 6
  // and 7, "ef" 8 and 9. Going back to 8 and writing no bytes cuts "ef" off, then "gh" takes its
  // place.
  EXPECT_EQ(first->Read(handle, buffer, 4).value, 4u);
  EXPECT_EQ(WriteText(*first, handle, "ab").value, 2u);
  EXPECT_EQ(WriteText(*first, handle, "cd").value, 2u) << "after its own write";
  ASSERT_EQ(first->SetStamp(handle, Packed(2001, 2, 3, 4, 5, 6)).error, 0);
  EXPECT_EQ(WriteText(*first, handle, "ef").value, 2u) << "after its own stamp";
  ASSERT_EQ(first->Seek(handle, 8, platform::kSeekFromStart).error, 0);
  EXPECT_EQ(first->Write(handle, nullptr, 0).error, 0);
  EXPECT_EQ(WriteText(*first, handle, "gh").value, 2u) << "after its own cut";
  ASSERT_EQ(first->Close(handle).error, 0);
  EXPECT_EQ(ReadFile(dir / "f"), "0123abcdgh");

  platform::DosResult after = second->Open(DosForm(dir / "f"), kAccessReadWrite);
  EXPECT_TRUE(after.ok()) << "free again after the close";
}

// What another process does between the open and the write. The write is refused and the file
// keeps what that process gave it, bytes and stamp.
TEST(HostDosHeldFile, AWriteIsRefusedOnceTheFileIsNoLongerTheOneOpenedAsItWasOpened) {
  const timespec theirs = LocalTime(2021, 3, 4, 10, 20, 30);
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> change;
    const char* left;  // the file at the name afterwards; null when there is none
  };
  // The rename puts the same bytes and size under the name, so contents alone can't reveal it. The
  // last row's function does nothing, because the stamp set in the loop is its whole change.
  const Case cases[] = {
      {"rewritten in place, the same size",
       [](const TempDir& d) { WriteFile(d / "f", "abcdefghij"); }, "abcdefghij"},
      {"replaced by a rename",
       [](const TempDir& d) {
         WriteFile(d / "new", "0123456789");
         rename((d / "new").c_str(), (d / "f").c_str());
       },
       "0123456789"},
      {"deleted", [](const TempDir& d) { unlink((d / "f").c_str()); }, nullptr},
      {"truncated", [](const TempDir& d) { truncate((d / "f").c_str(), 3); }, "012"},
      {"grown", [](const TempDir& d) { std::ofstream(d / "f", std::ios::app) << "+"; }, "0123456789+"},
      {"only its stamp changed", [](const TempDir&) {}, "0123456789"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "f", "0123456789");
    // A fixed stamp before the open, different from theirs, makes the change visible however
    // quickly the test runs.
    SetModified(dir / "f", LocalTime(2020, 5, 6, 14, 32, 10));
    CriticalScript script;
    auto dos = MakeDos(script);
    platform::DosResult opened = dos->Open(DosForm(dir / "f"), kAccessReadWrite);
    ASSERT_TRUE(opened.ok()) << c.what;
    const uint16_t handle = static_cast<uint16_t>(opened.value);
    c.change(dir);
    if (c.left) SetModified(dir / "f", theirs);

    // Position 2 lies inside even the truncated file, so a stray "XY" or a cut there would show in
    // the bytes compared below.
    ASSERT_EQ(dos->Seek(handle, 2, platform::kSeekFromStart).error, 0) << c.what;
    EXPECT_EQ(WriteText(*dos, handle, "XY").error, kInvalidDiskChange) << c.what;
    EXPECT_EQ(dos->Write(handle, nullptr, 0).error, kInvalidDiskChange) << c.what << ": nor cut";
    EXPECT_FALSE(dos->WritePending()) << c.what;
    EXPECT_EQ(dos->Close(handle).error, 0) << c.what;
    if (c.left) {
      EXPECT_EQ(ReadFile(dir / "f"), c.left) << c.what;
      EXPECT_EQ(Modified(dir / "f").tv_sec, theirs.tv_sec) << c.what << ": their stamp is kept";
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir / "f")) << c.what;
    }
  }
}

}  // namespace
}  // namespace dovoze::host::testing
