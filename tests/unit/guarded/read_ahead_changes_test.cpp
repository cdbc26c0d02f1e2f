// What the read-ahead block takes for a change by another program, at the next look at the
// file's end: a change time that moved though the modification time was put back (as `cp -p` or
// `rsync --inplace` leave it), and a new length where no time moves at all (FAT).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fake_files.h"
#include "platform/dos_files.h"

namespace dovoze::platform::testing {
namespace {

constexpr const char* kName = "C:\\VOV.EXE";

TEST(GuardedReadAhead, ABlockHeldIsDroppedWhenTheFileChangedUnderIt) {
  struct Case {
    const char* what;
    bool keeps_times;
    std::function<void(FakeDisk&)> change;
    std::string expected;  // the whole file, read again after the look at its end
  };
  const Case cases[] = {
      {"rewritten with its modification time put back", true,
       [](FakeDisk& d) {
         FakeInode& inode = *d.names[kName];
         const FileTime before = inode.modified;
         d.Rewrite(kName, 4, "ABCD");
         inode.modified = before;
       },
       "0123ABCD89abcdef"},
      {"cut short where no time moves", false,
       [](FakeDisk& d) {
         FakeInode& inode = *d.names[kName];
         inode.size = 8;
         inode.bytes.resize(8);
       },
       "01234567"},
  };
  for (const Case& c : cases) {
    FakeDisk disk;
    disk.keeps_times = c.keeps_times;
    disk.Make(kName, "0123456789abcdef");
    FakeFiles files(disk);
    DosFiles dos(files, nullptr);
    const auto handle = static_cast<uint16_t>(dos.Open(kName, kAccessRead).value);
    std::string bytes(16, '\0');
    ASSERT_EQ(dos.Read(handle, reinterpret_cast<uint8_t*>(bytes.data()), 16).value, 16u) << c.what;
    c.change(disk);
    ASSERT_TRUE(dos.Seek(handle, 0, kSeekFromEnd).ok()) << c.what;
    ASSERT_TRUE(dos.Seek(handle, 0, kSeekFromStart).ok()) << c.what;
    std::string again(16, '\0');
    DosResult got = dos.Read(handle, reinterpret_cast<uint8_t*>(again.data()), 16);
    ASSERT_TRUE(got.ok()) << c.what;
    again.resize(got.value);
    EXPECT_EQ(again, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace dovoze::platform::testing
