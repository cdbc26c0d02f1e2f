// The guarded file's logic, once for every real machine, on a file system in memory whose every
// fault is at hand: what another program does between the open and the write, writes cut short,
// refusals at the open, and reads that fail part way.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fake_files.h"
#include "platform/dos_files.h"

namespace dovoze::platform::testing {
namespace {

constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kInvalidDiskChange = 34;
constexpr uint16_t kFailOnCriticalError = 83;
constexpr const char* kName = "C:\\VOV.EXE";
const std::string kOriginal = "0123456789abcdefghijklmnopqrstuv";  // 32 bytes

class Guarded : public ::testing::Test {
 protected:
  void SetUp() override { inode_ = disk_.Make(kName, kOriginal); }

  uint16_t Open(uint8_t access = kAccessReadWrite) {
    DosResult opened = dos_.Open(kName, access);
    EXPECT_TRUE(opened.ok()) << opened.error;
    return static_cast<uint16_t>(opened.value);
  }
  // Reads count bytes at at, as the program reads its block before it writes it.
  std::string ReadAt(uint16_t handle, uint32_t at, uint16_t count) {
    EXPECT_TRUE(dos_.Seek(handle, static_cast<int32_t>(at), kSeekFromStart).ok());
    std::string bytes(count, '\0');
    DosResult got = dos_.Read(handle, reinterpret_cast<uint8_t*>(bytes.data()), count);
    EXPECT_TRUE(got.ok());
    bytes.resize(got.value);
    return bytes;
  }
  DosResult WriteAt(uint16_t handle, uint32_t at, const std::string& bytes) {
    EXPECT_TRUE(dos_.Seek(handle, static_cast<int32_t>(at), kSeekFromStart).ok());
    return dos_.Write(handle, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint16_t>(bytes.size()));
  }

  FakeDisk disk_;
  FakeFiles files_{disk_};
  std::vector<uint8_t> critical_;
  DosFiles dos_{files_, [this](uint8_t code) {
                  critical_.push_back(code);
                  return static_cast<uint8_t>(CriticalAction::Fail);
                }};
  std::shared_ptr<FakeInode> inode_;
};

// What another program does to the file after this run read its block. Each refuses the write:
// nothing of it is stored and the other program's bytes and times stay as it left them.
TEST_F(Guarded, AWriteIsRefusedWhenTheFileIsNoLongerAsThisRunSawIt) {
  struct Case {
    const char* what;
    bool keeps_times;
    std::function<void(FakeDisk&)> change;
  };
  const Case cases[] = {
      {"a fresh file under the name, the held one moved away (its directory renamed)", true,
       [](FakeDisk& d) {
         auto held = d.names[kName];
         d.names.erase(kName);
         d.names["C:\\MOVED\\VOV.EXE"] = held;
         d.Make(kName, kOriginal);
       }},
      {"removed", true, [](FakeDisk& d) { d.names.erase(kName); }},
      {"rewritten the same size with its modification time put back (only the change time tells)", true,
       [](FakeDisk& d) {
         FakeInode& inode = *d.names[kName];
         const FileTime before = inode.modified;
         d.Rewrite(kName, 0, "ABCDEFGHIJ");
         inode.modified = before;
       }},
      {"grown", true, [](FakeDisk& d) { d.Rewrite(kName, 32, "+"); }},
      {"the bytes under the write rewritten where no time moves (FAT)", false,
       [](FakeDisk& d) { d.Rewrite(kName, 12, "WXYZ"); }},
  };
  for (const Case& c : cases) {
    FakeDisk disk;
    disk.keeps_times = c.keeps_times;
    disk.Make(kName, kOriginal);
    FakeFiles files(disk);
    DosFiles dos(files, nullptr);
    const auto handle = static_cast<uint16_t>(dos.Open(kName, kAccessReadWrite).value);
    ASSERT_TRUE(dos.Seek(handle, 10, kSeekFromStart).ok());
    uint8_t block[8] = {};
    ASSERT_EQ(dos.Read(handle, block, 8).value, 8u);
    c.change(disk);
    auto other = disk.names.count(kName) ? disk.names[kName] : nullptr;
    const std::string theirs = other ? disk.Bytes(kName) : "";
    const FileTime their_time = other ? other->modified : 0;
    const int writes = disk.writes;

    ASSERT_TRUE(dos.Seek(handle, 10, kSeekFromStart).ok());
    EXPECT_EQ(dos.Write(handle, reinterpret_cast<const uint8_t*>("XXXXXXXX"), 8).error, kInvalidDiskChange) << c.what;
    if (c.keeps_times) {  // a cut writes over no bytes: only the times can tell
      EXPECT_EQ(dos.Write(handle, nullptr, 0).error, kInvalidDiskChange) << c.what << ": nor cut";
    }
    EXPECT_EQ(disk.writes, writes) << c.what << ": a write was tried";
    EXPECT_FALSE(dos.WritePending()) << c.what;
    if (other) {
      EXPECT_EQ(disk.Bytes(kName), theirs) << c.what;
      EXPECT_EQ(other->modified, their_time) << c.what;
    }
    EXPECT_EQ(dos.Close(handle).error, 0) << c.what;
  }
}

// Where no time moves, the bytes this run never looked at are no reason to refuse; those under
// the write that it read are.
TEST_F(Guarded, WithoutTimesTheBytesUnderTheWriteAreHeldToWhatThisRunRead) {
  disk_.keeps_times = false;
  const uint16_t handle = Open();
  ASSERT_EQ(ReadAt(handle, 10, 8), "abcdefgh");
  disk_.Rewrite(kName, 0, "AB");  // not under the write
  EXPECT_EQ(WriteAt(handle, 10, "XXXXXXXX").value, 8u);
  disk_.Rewrite(kName, 17, "!");  // under the next write, after this run's own
  EXPECT_EQ(WriteAt(handle, 10, "YYYYYYYY").error, kInvalidDiskChange);
  EXPECT_EQ(disk_.Bytes(kName), "AB23456789XXXXXXX!ijklmnopqrstuv");
}

// A write cut short or failed part way stores nothing: the bytes it changed are put back, a file
// it made longer is cut back, and the file keeps its modification time. A full disk says so by
// the count alone, as on DOS; any other failure by its error.
TEST_F(Guarded, AWriteCutShortIsPutBackWholeAndTheFileKeepsItsLengthAndTime) {
  struct Case {
    const char* what;
    uint32_t at;
    std::size_t stored;
    FileFault fault;
    bool room;
    uint16_t error;
  };
  const FileFault full = {dos_error::kDiskFull, std::nullopt, true};
  const Case cases[] = {
      {"the disk full after 12 bytes", 10, 12, full, true, 0},
      {"the disk full after 5 bytes, the block reaching past the end", 24, 12, full, true, 0},
      {"the disk full after nothing", 10, 0, full, true, 0},
      {"a failure of the device after 3 bytes", 10, 3, {kFailOnCriticalError, critical_error::kWriteFault}, true,
       kFailOnCriticalError},
      {"no room for the write, seen before it", 10, 17, full, false, 0},
  };
  for (const Case& c : cases) {
    FakeDisk disk;
    auto inode = disk.Make(kName, kOriginal);
    FakeFiles files(disk);
    DosFiles dos(files, nullptr);
    const auto handle = static_cast<uint16_t>(dos.Open(kName, kAccessReadWrite).value);
    const FileTime stamp = inode->modified;
    disk.write_stores = c.stored;
    disk.write_fails_with = c.fault;
    disk.room = c.room;
    ASSERT_TRUE(dos.Seek(handle, static_cast<int32_t>(c.at), kSeekFromStart).ok());
    DosResult put = dos.Write(handle, reinterpret_cast<const uint8_t*>("XXXXXXXXXXXXXXXXX"), 17);
    EXPECT_EQ(put.error, c.error) << c.what;
    EXPECT_EQ(put.value, 0u) << c.what;
    EXPECT_EQ(disk.Bytes(kName), kOriginal) << c.what;
    EXPECT_EQ(inode->modified, stamp) << c.what << ": the time moved";
    EXPECT_FALSE(dos.WritePending()) << c.what;
    EXPECT_EQ(dos.Seek(handle, 0, kSeekFromCurrent).value, c.at) << c.what << ": the pointer stays";
    if (!c.room) {
      EXPECT_EQ(disk.writes, 0) << c.what << ": written though there was no room";
    }
    disk.room = true;
    EXPECT_EQ(dos.Write(handle, reinterpret_cast<const uint8_t*>("ok"), 2).value, 2u)
        << c.what << ": its own undone write is no change by another";
  }
}

// A file that only lets itself be written cannot be read back to be put back: the room check
// alone keeps a full disk from storing part of the write.
TEST_F(Guarded, AFullDiskThroughAWriteOnlyHandleStoresNothing) {
  const uint16_t handle = Open(kAccessWrite);
  disk_.room = false;
  EXPECT_EQ(WriteAt(handle, 10, std::string(17, 'X')).value, 0u);
  EXPECT_EQ(disk_.writes, 0);
  EXPECT_EQ(disk_.Bytes(kName), kOriginal);
}

// Refused at the open for writing, before a byte is read: the file would not be left as the run
// says it leaves it. The reason is kept for standard error; a look at the file stays possible.
TEST_F(Guarded, AFileWhoseStampCannotBeKeptOrThatDosCannotAddressIsRefusedAtTheOpen) {
  disk_.no_stamp = "not its owner";
  EXPECT_EQ(dos_.Open(kName, kAccessReadWrite).error, kAccessDenied);
  EXPECT_EQ(dos_.Reason(), std::string("cannot keep the date and time of ") + kName + ": not its owner");
  EXPECT_EQ(disk_.reads, 0);
  DosResult looking = dos_.Open(kName, kAccessRead);
  EXPECT_TRUE(looking.ok());
  dos_.Close(static_cast<uint16_t>(looking.value));

  FakeDisk disk;
  auto inode = disk.Make(kName, "");
  FakeFiles files(disk);
  DosFiles dos(files, nullptr);
  inode->size = 0x100000000;  // 4 GiB
  EXPECT_EQ(dos.Open(kName, kAccessReadWrite).error, kAccessDenied);
  EXPECT_EQ(dos.Reason(), std::string(kName) + " is 4 GiB or more, beyond what DOS can address");
  inode->size = 0xFFFFFFFF;  // all that DOS can address
  DosResult opened = dos.Open(kName, kAccessReadWrite);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(dos.Seek(static_cast<uint16_t>(opened.value), -1, kSeekFromEnd).value, 0xFFFFFFFEu);
}

// A stamp that does not stick after the write: the close says so, never a clean end. One the
// file system takes and does not keep is read back.
TEST_F(Guarded, AStampThatDoesNotStickAfterTheWriteFailsTheClose) {
  struct Case {
    const char* what;
    bool fails, ignored;
    const char* reason;
  };
  const Case cases[] = {
      {"refused", true, false, "cannot set the date and time of "},
      {"taken and not kept", false, true, "the file system did not keep the date and time set on "},
      {"kept", false, false, ""},
  };
  for (const Case& c : cases) {
    FakeDisk disk;
    disk.Make(kName, kOriginal);
    FakeFiles files(disk);
    DosFiles dos(files, nullptr);
    const auto handle = static_cast<uint16_t>(dos.Open(kName, kAccessReadWrite).value);
    ASSERT_EQ(dos.Write(handle, reinterpret_cast<const uint8_t*>("XY"), 2).value, 2u);
    ASSERT_TRUE(dos.SetStamp(handle, 123456).ok());
    disk.set_modified_fails = c.fails;
    disk.set_modified_ignored = c.ignored;
    EXPECT_EQ(dos.Close(handle).error, *c.reason ? kAccessDenied : 0) << c.what;
    EXPECT_EQ(dos.Reason(), *c.reason ? std::string(c.reason) + kName : "") << c.what;
  }
}

// Positions from 2 GiB to 4 GiB less a byte, as the search of a large file asks for them.
TEST_F(Guarded, PositionsUpTo4GiBAreUnsigned) {
  inode_->size = 0xC0000000;  // 3 GiB, zeros past the first bytes
  disk_.Rewrite(kName, 0xBFFFFFF0, "the last bytes!!");
  const uint16_t handle = Open();
  EXPECT_EQ(dos_.Seek(handle, -16, kSeekFromEnd).value, 0xBFFFFFF0u);
  EXPECT_EQ(ReadAt(handle, 0xBFFFFFF0, 32), "the last bytes!!");
  EXPECT_EQ(dos_.Seek(handle, static_cast<int32_t>(0x80000000u), kSeekFromStart).value, 0x80000000u);
  EXPECT_EQ(WriteAt(handle, 0xBFFFFFF0, "THE").value, 3u);
  EXPECT_EQ(ReadAt(handle, 0xBFFFFFF0, 16), "THE last bytes!!");
}

// The read-ahead block is only ever the file's bytes: a rewrite by another program of the same
// size shows in the change time, at the next look at the file's end.
TEST_F(Guarded, TheReadAheadNoticesASameSizeRewriteByAnotherProgram) {
  const uint16_t handle = Open(kAccessRead);
  ASSERT_EQ(ReadAt(handle, 0, 4), "0123");
  disk_.Rewrite(kName, 4, "ABCD");
  ASSERT_TRUE(dos_.Seek(handle, -4, kSeekFromEnd).ok());
  EXPECT_EQ(ReadAt(handle, 4, 4), "ABCD");
}

// A read that gets some bytes from the held block and fails on the next one reports those bytes
// and no error; the next read meets the error.
TEST_F(Guarded, AReadPartlyServedFromTheHeldBlockReportsTheBytesItGot) {
  const std::size_t block = ReadAhead::kBlockSize;
  inode_->size = 2 * block;
  const uint16_t handle = Open(kAccessRead);
  ASSERT_EQ(ReadAt(handle, 0, 1).size(), 1u);  // holds the first block
  disk_.reads_fail_from = block;
  ASSERT_TRUE(dos_.Seek(handle, static_cast<int32_t>(block - 10), kSeekFromStart).ok());
  uint8_t bytes[100] = {};
  DosResult got = dos_.Read(handle, bytes, 100);
  EXPECT_EQ(got.error, 0);
  EXPECT_EQ(got.value, 10u);
  EXPECT_EQ(dos_.Read(handle, bytes, 100).error, kFailOnCriticalError);
  EXPECT_EQ(critical_, (std::vector<uint8_t>{critical_error::kReadFault, critical_error::kReadFault}))
      << "each read that met the failing device asked the handler";
}

}  // namespace
}  // namespace dovoze::platform::testing

namespace dovoze::platform::testing {
namespace {

// The copy --backup makes: a new name only, its writes guarded as any, and at its close the
// model's time as the open found it, to the fraction.
TEST_F(Guarded, ACopyIsMadeUnderANewNameOnlyAndTakesTheModelsTime) {
  inode_->modified = 1234567;
  const uint16_t model = Open();
  inode_->modified = 7654321;  // what the model's open found is what the copy gets
  EXPECT_EQ(dos_.CreateNew(kName, model).error, dos_error::kFileExists);
  const DosResult created = dos_.CreateNew("C:\\VOV.ORG", model);
  ASSERT_TRUE(created.ok()) << created.error;
  const auto copy = static_cast<uint16_t>(created.value);
  EXPECT_TRUE(WriteAt(copy, 0, kOriginal).ok());
  EXPECT_TRUE(dos_.Close(copy).ok());
  EXPECT_EQ(disk_.Bytes("C:\\VOV.ORG"), kOriginal);
  EXPECT_EQ(disk_.names.at("C:\\VOV.ORG")->modified, 1234567);
}

// Why a call failed, for the line on standard error: the host's words or the system's, taken
// once; a refusal at the open told there is not told again at the end.
TEST_F(Guarded, TheReasonOfTheLatestFailureIsTakenOnce) {
  EXPECT_EQ(dos_.TakeFailureReason(), "");
  disk_.no_stamp = "not its owner";
  EXPECT_EQ(dos_.Open(kName, kAccessReadWrite).error, kAccessDenied);
  EXPECT_EQ(dos_.TakeFailureReason(), "not its owner");
  EXPECT_EQ(dos_.Reason(), "");
  EXPECT_EQ(dos_.TakeFailureReason(), "");
  EXPECT_EQ(dos_.Open("C:\\NONE", kAccessRead).error, dos_error::kFileNotFound);
  EXPECT_EQ(dos_.TakeFailureReason(), "") << "a fault without words has none";
}

}  // namespace
}  // namespace dovoze::platform::testing
