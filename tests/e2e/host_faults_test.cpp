// Faults of the host under the real binary: a write into VOV.EXE that the file system or the
// file-size limit cuts short, names that are no file, a file system mounted read-only, and the
// terminal hung up. Each run ends with its line or status, promptly, and VOV.EXE is either as it
// was or patched whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/loop.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "e2e/dialogue_checks.h"
#include "e2e/dovoze_fixture.h"

namespace dovoze::e2e {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kWriteError = "I/O error while writing VOV.EXE !";
constexpr std::string_view kOpenError = "I/O error while opening VOV.EXE !";
constexpr std::string_view kNotFound = "VOV.EXE not found on DOS path";
constexpr Milliseconds kPrompt{3000};  // a run that ends at once: one beep and the line
constexpr int kPage = 4096;

// Mounts that only a child process and the programs started in its mount namespace see; the
// namespace lives as long as the object. The test reaches the files through the child's root.
class PrivateMounts {
 public:
  struct Mount {
    fs::path target;
    const char* tmpfs_options;  // a tmpfs with these options; null: target bound read-only
    fs::path image = {};        // else, when given: this file system image, of image_type
    const char* image_type = nullptr;
  };

  // Null with the reason when the machine allows no private mount namespace.
  static std::unique_ptr<PrivateMounts> Make(const std::vector<Mount>& mounts, std::string& why) {
    int report[2];
    int hold[2];
    if (::pipe(report) != 0) return nullptr;
    if (::pipe(hold) != 0) {
      ::close(report[0]);
      ::close(report[1]);
      return nullptr;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(report[0]);
      ::close(hold[1]);
      int error = MountAll(mounts);
      (void)!::write(report[1], &error, sizeof error);
      char byte;
      while (::read(hold[0], &byte, 1) != 0) {
      }
      ::_exit(0);
    }
    ::close(report[1]);
    ::close(hold[0]);
    int error = -1;
    bool reported = pid > 0 && ::read(report[0], &error, sizeof error) == sizeof error;
    ::close(report[0]);
    std::unique_ptr<PrivateMounts> made(new PrivateMounts(pid, hold[1]));
    if (!reported || error != 0) {
      why = reported ? std::string("cannot mount in a namespace of our own: ") + std::strerror(error)
                     : "no child for the mount namespace";
      return nullptr;
    }
    return made;
  }

  ~PrivateMounts() {
    ::close(hold_);
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

  std::string Namespace() const { return "/proc/" + std::to_string(pid_) + "/ns/mnt"; }
  // Where the test finds a path of the namespace.
  fs::path Seen(const fs::path& path) const {
    return fs::path("/proc/" + std::to_string(pid_) + "/root") / path.relative_path();
  }

 private:
  PrivateMounts(pid_t pid, int hold) : pid_(pid), hold_(hold) {}

  // In the child: nothing of what it mounts reaches the test's own namespace.
  static int MountAll(const std::vector<Mount>& mounts) {
    if (::unshare(CLONE_NEWNS) != 0) return errno;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
    for (const Mount& m : mounts) {
      const char* target = m.target.c_str();
      if (!m.image.empty()) {
        if (int error = MountImage(m.image, target, m.image_type)) return error;
      } else if (m.tmpfs_options) {
        if (::mount("tmpfs", target, "tmpfs", 0, m.tmpfs_options) != 0) return errno;
      } else if (::mount(target, target, nullptr, MS_BIND, nullptr) != 0 ||
                 ::mount(nullptr, target, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        return errno;
      }
    }
    return 0;
  }

  // On a loop device of its own, freed once the namespace's mount is gone.
  static int MountImage(const fs::path& image, const char* target, const char* type) {
    int error = EBUSY;
    for (int attempt = 0; attempt < 8 && error == EBUSY; ++attempt) {  // another test may take it first
      int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
      if (control < 0) return errno;
      int number = ::ioctl(control, LOOP_CTL_GET_FREE);
      error = number < 0 ? errno : 0;
      ::close(control);
      if (error) return error;
      const std::string device = "/dev/loop" + std::to_string(number);
      int loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
      if (loop < 0) return errno;
      int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
      if (backing < 0) {
        error = errno;
        ::close(loop);
        return error;
      }
      loop_config config{};
      config.fd = static_cast<uint32_t>(backing);
      config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
      error = ::ioctl(loop, LOOP_CONFIGURE, &config) == 0 ? 0 : errno;
      ::close(backing);
      if (!error && ::mount(device.c_str(), target, type, 0, nullptr) != 0) error = errno;
      ::close(loop);
    }
    return error;
  }

  pid_t pid_;
  int hold_;
};

// A file system image of 256 KiB in 1 KiB blocks, none kept for root; false when mke2fs fails.
bool MakeImage(const fs::path& image, const char* type, std::string& why) {
  const char* tool = fs::exists("/usr/sbin/mke2fs") ? "/usr/sbin/mke2fs" : "/sbin/mke2fs";
  CommandResult made = RunCommand({tool, "-q", "-F", "-t", type, "-b", "1024", "-m", "0", image.string(), "256"},
                                  {"PATH=/usr/sbin:/sbin:/usr/bin:/bin"}, image.parent_path().string(), false);
  if (made.status.exited && made.status.code == 0) return true;
  why = "cannot make an " + std::string(type) + " image: " + made.status.ToString() + " " + made.err;
  return false;
}

timespec LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return {std::mktime(&local), 0};
}

timespec OldStamp() { return LocalTime(2020, 5, 6, 14, 32, 11); }

void SetStamp(const fs::path& path, timespec when) {
  const timespec times[2] = {{0, UTIME_OMIT}, when};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path << ": " << std::strerror(errno);
}

class HostFaults : public DovozeRun {
 protected:
  void ExpectEnd(std::string_view line, int bells) {
    EXPECT_EQ(screen().Text(23, 1, 80), Padded(line)) << Diagnostics();
    EXPECT_TRUE(run().Status().exited) << run().Status().ToString();
    EXPECT_EQ(run().Status().code, 0) << Diagnostics();
    EXPECT_EQ(screen().Bells(), bells);
    EXPECT_EQ(run().TerminalLeftChanged(), std::vector<std::string>{});
  }

  void ExpectUntouched(const fs::path& path, const std::string& original) {
    EXPECT_EQ(ReadWholeFile(path), original) << "the contents changed";
    EXPECT_EQ(Describe(LocalStamp(path)), "2020-05-06 14:32:11");
  }

  // Neither a block half written nor any other byte changed.
  void ExpectUnchangedOrPatchedWhole(const fs::path& path, const std::string& original, std::size_t fields_at,
                                     const std::string& fields) {
    std::string now = ReadWholeFile(path);
    std::string patched = original;
    patched.replace(fields_at, fields.size(), fields);
    if (now == original || now == patched) return;
    ASSERT_EQ(now.size(), original.size()) << "the file changed its length";
    const std::size_t block_at = fields_at - 9;
    EXPECT_EQ(Hex(now.substr(block_at, 17)), Hex(original.substr(block_at, 17)))
        << "the block is neither as it was nor the new one, " << Hex(patched.substr(block_at, 17));
    const std::size_t block_end = block_at + 17;
    EXPECT_TRUE(now.substr(0, block_at) == original.substr(0, block_at) &&
                now.substr(block_end) == original.substr(block_end))
        << "bytes outside the block changed";
  }

  // Answers that change every field but the last byte of a block of zeros.
  void AnswerAll() {
    ASSERT_NO_FATAL_FAILURE(Answer(6, "l\r"));
    for (int row = 7; row <= 9; ++row) ASSERT_NO_FATAL_FAILURE(Answer(row, "y\r"));
    ASSERT_NO_FATAL_FAILURE(Answer(10, "7\r"));
  }
};

// ---- A write that comes up short ---------------------------------------------------------

// A write over bytes that a file already has needs no new room, so a full file system alone
// does not cut it short. A hole does: a file whose page behind the marker was never written
// (as a sparse copy leaves a page of zeros) needs a new page there, and a full file system has
// none. A tmpfs refuses the room check's reservation and leaves the file's times alone; ext4
// refuses it too but marks the file modified; ext2 reserves nothing, marks the file modified
// all the same and stores what fits in the blocks the file has. A file-size limit cuts any write
// at the limit, over old bytes too, and without SIGXFSZ's default action the write reports EFBIG.
enum class Cut { FullDisk, FullExt4, FullExt2, SizeLimit };

void PrintTo(Cut cut, std::ostream* out) {
  const char* names[] = {"FullDisk", "FullExt4", "FullExt2", "SizeLimit"};
  *out << names[static_cast<int>(cut)];
}

class ShortWrites : public HostFaults, public ::testing::WithParamInterface<Cut> {
 protected:
  // The block at block_at, so that byte 4096, where the write is cut, falls inside it.
  void WriteCutShort(int block_at) {
    const std::vector<std::string> sample = {"--offset", std::to_string(block_at), "--values", "00", "00",
                                             "00",       "00",                   "00",       "00", "00", "00"};
    RunOptions options;
    std::unique_ptr<PrivateMounts> mounts;
    fs::path target = SampleBeside();  // as the test reaches it
    fs::path named = target;           // as dovoze names it
    if (GetParam() != Cut::SizeLimit) {
      std::string why;
      PrivateMounts::Mount mount{PathDirectory(), "size=64k"};
      if (GetParam() != Cut::FullDisk) {
        mount.image_type = GetParam() == Cut::FullExt4 ? "ext4" : "ext2";
        mount.image = Root() / "disk.img";
        if (!MakeImage(mount.image, mount.image_type, why)) GTEST_SKIP() << why;
      }
      mounts = PrivateMounts::Make({mount}, why);
      if (!mounts) GTEST_SKIP() << why;
      options.mount_namespace = mounts->Namespace();
      target = mounts->Seen(PathDirectory() / "VOV.EXE");
      named = PathDirectory() / "VOV.EXE";
      ASSERT_NO_FATAL_FAILURE(PlaceSampleAt(target, sample));
      ASSERT_NO_FATAL_FAILURE(MakeSecondPageAHole(target));
      ASSERT_NO_FATAL_FAILURE(FillUp(mounts->Seen(PathDirectory() / "filler")));
    } else {
      ASSERT_NO_FATAL_FAILURE(PlaceSample(sample));
      options.file_size_limit = kPage;
    }
    ASSERT_NO_FATAL_FAILURE(SetStamp(target, OldStamp()));
    const std::string original = ReadWholeFile(target);
    const std::size_t fields_at = static_cast<std::size_t>(block_at) + 9;
    ASSERT_EQ(Hex(original.substr(fields_at, 8)), "00 00 00 00 00 00 00 00");

    options.stderr_to_file = true;
    Start(options);
    ASSERT_NO_FATAL_FAILURE(AnswerAll());
    ExpectExit();
    ExpectEnd(kWriteError, 6);
    // Where the file system cannot make sure of room ahead, the write itself meets the full disk.
    const std::string why = GetParam() == Cut::FullExt2 ? "No space left on device"
                                                         : "no room for it on the disk or under the file size limit";
    EXPECT_EQ(ReadWholeFile(StderrFile()), "dovoze: " + named.string() + ": " + why + "\n");
    ExpectUnchangedOrPatchedWhole(target, original, fields_at, std::string("\0\1\0\1\1\1\7\0", 8));
    EXPECT_EQ(Describe(LocalStamp(target)), "2020-05-06 14:32:11") << "an unwritten file keeps its stamp";
  }

  // Written anew with its second page left out, as a sparse copy leaves a page of zeros.
  static void MakeSecondPageAHole(const fs::path& path) {
    std::string bytes = ReadWholeFile(path);
    ASSERT_GT(bytes.size(), 2u * kPage);
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(::pwrite(fd, bytes.data(), kPage, 0), kPage);
    const std::size_t rest = bytes.size() - 2 * kPage;
    EXPECT_EQ(::pwrite(fd, bytes.data() + 2 * kPage, rest, 2 * kPage), static_cast<ssize_t>(rest));
    EXPECT_EQ(::lseek(fd, 0, SEEK_HOLE), kPage) << "no hole in the second page";
    ::close(fd);
  }

  // Fills the file system to its last page.
  static void FillUp(const fs::path& filler) {
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    std::string page(kPage, 'f');
    while (::write(fd, page.data(), page.size()) > 0) {
    }
    while (::write(fd, page.data(), 1024) > 0) {  // the last blocks of a file system of 1 KiB blocks
    }
    ::fsync(fd);
    ::close(fd);
    struct statvfs room{};
    ASSERT_EQ(::statvfs(filler.parent_path().c_str(), &room), 0);
    ASSERT_EQ(room.f_bavail, 0u) << "the file system is not full";
  }
};

// What the write stores before byte 4096 is the marker, as it was.
TEST_P(ShortWrites, AtTheFirstFieldEndWithTheWritingErrorAndLeaveTheFileAsItWas) { WriteCutShort(kPage - 9); }

// The cut falls inside the fields: the host stores nothing of the block rather than three fields.
TEST_P(ShortWrites, AtTheFourthFieldLeaveNoBlockHalfWritten) { WriteCutShort(kPage - 12); }

INSTANTIATE_TEST_SUITE_P(HostFaults, ShortWrites,
                         ::testing::Values(Cut::FullDisk, Cut::FullExt4, Cut::FullExt2, Cut::SizeLimit),
                         ::testing::PrintToStringParamName());

// ---- Names that are no file -----------------------------------------------------------------

enum class NotAFile { Directory, Fifo, FifoWithAWriter };

void PrintTo(NotAFile what, std::ostream* out) {
  const char* names[] = {"Directory", "Fifo", "FifoWithAWriter"};
  *out << names[static_cast<int>(what)];
}

class NotFiles : public HostFaults, public ::testing::WithParamInterface<NotAFile> {};

// Neither is probed as VOV.EXE: opening the FIFO would wait for a writer, reading it with one
// would wait for its bytes.
TEST_P(NotFiles, AreNotTakenForVovExeAndNothingWaits) {
  int writer = -1;
  switch (GetParam()) {
    case NotAFile::Directory: ASSERT_TRUE(fs::create_directory(SampleBeside())); break;
    case NotAFile::Fifo: ASSERT_EQ(::mkfifo(SampleBeside().c_str(), 0644), 0); break;
    case NotAFile::FifoWithAWriter:
      ASSERT_EQ(::mkfifo(SampleBeside().c_str(), 0644), 0);
      writer = ::open(SampleBeside().c_str(), O_RDWR | O_CLOEXEC);  // a reader and writer at once
      ASSERT_GE(writer, 0);
      break;
  }
  RunOptions options;
  options.stderr_to_file = true;
  Start(options);
  EXPECT_TRUE(run().WaitForExit(kPrompt)) << "still running\n" << Diagnostics();
  ExpectExit();
  ExpectEnd(kNotFound, 1);
  EXPECT_EQ(ReadWholeFile(StderrFile()), "dovoze: no VOV.EXE to read in " + BinaryDirectory().string() + ", " +
                                             PathDirectory().string() + "\n");
  if (writer >= 0) ::close(writer);
}

INSTANTIATE_TEST_SUITE_P(HostFaults, NotFiles,
                         ::testing::Values(NotAFile::Directory, NotAFile::Fifo, NotAFile::FifoWithAWriter),
                         ::testing::PrintToStringParamName());

// A directory of the same name without regard to case, sorting before the file, hides nothing.
TEST_F(HostFaults, ADirectorySpelledOtherwiseBesideVovExeDoesNotHideIt) {
  ASSERT_TRUE(fs::create_directory(BinaryDirectory() / "Vov.exe"));
  ASSERT_NO_FATAL_FAILURE(PlaceSampleAt(BinaryDirectory() / "vov.exe", {"--offset", "9000"}));
  Start();
  ASSERT_NO_FATAL_FAILURE(AnswerAll());
  ExpectExit();
  ExpectEnd(kNormalEnd, 5);
  EXPECT_EQ(Hex(ReadWholeFile(BinaryDirectory() / "vov.exe").substr(9009, 8)), "00 01 00 01 01 01 07 00");
}

// ---- Stamps DOS cannot hold ------------------------------------------------------------------

// Dated today as always, and with the time of day the file had, though DOS's dates end there.
TEST_F(HostFaults, AFileStampedBefore1980OrAfter2107KeepsItsTimeOfDay) {
  for (int year : {1975, 2110}) {
    ASSERT_NO_FATAL_FAILURE(PlaceSample({"--offset", "9000"}));
    ASSERT_NO_FATAL_FAILURE(SetStamp(SampleBeside(), LocalTime(year, 6, 1, 15, 16, 17)));
    const std::tm before = Today();
    Start();
    for (int row = 6; row <= 10; ++row) ASSERT_NO_FATAL_FAILURE(Answer(row, "\r"));
    ExpectExit();
    ExpectEnd(kNormalEnd, 5);
    const std::tm stamp = LocalStamp(SampleBeside());
    EXPECT_TRUE(SameDay(stamp, before) || SameDay(stamp, Today())) << year << ": " << Describe(stamp);
    EXPECT_EQ(stamp.tm_hour * 10000 + stamp.tm_min * 100 + stamp.tm_sec, 151617) << year << ": " << Describe(stamp);
  }
}

// ---- No writing ---------------------------------------------------------------------------

// The file's own bits allow writing; the file system does not, for root neither.
TEST_F(HostFaults, AFileSystemMountedReadOnlyEndsWithTheOpeningError) {
  ASSERT_NO_FATAL_FAILURE(PlaceSample({"--offset", "9000"}));
  ASSERT_NO_FATAL_FAILURE(SetStamp(SampleBeside(), OldStamp()));
  ASSERT_EQ(fs::status(SampleBeside()).permissions() & fs::perms::owner_write, fs::perms::owner_write);
  const std::string original = ReadWholeFile(SampleBeside());
  std::string why;
  auto mounts = PrivateMounts::Make({{BinaryDirectory(), nullptr}}, why);
  if (!mounts) GTEST_SKIP() << why;
  RunOptions options;
  options.mount_namespace = mounts->Namespace();
  Start(options);
  EXPECT_TRUE(run().WaitForExit(kPrompt)) << "still running\n" << Diagnostics();
  ExpectExit();
  ExpectEnd(kOpenError, 1);
  EXPECT_EQ(screen().Row(kFirstQuestionRow), std::string(80, ' ')) << "a question was asked";
  ExpectUntouched(SampleBeside(), original);
}

// ---- Few file descriptors ------------------------------------------------------------------

// The terminal's three standard streams are open; what is left below the limit decides. Too few
// would make VOV.EXE "not found" or the signal pipe impossible: the run says why instead, at once.
TEST_F(HostFaults, TooFewFileDescriptorsAreSaidSoBeforeAnythingStarts) {
  ASSERT_NO_FATAL_FAILURE(PlaceSample({"--offset", "9000"}));
  for (rlim_t limit : {4, 5, 6, 7}) {
    RunOptions options;
    options.open_files_limit = limit;
    Start(options);
    ASSERT_TRUE(run().WaitForExit(kPrompt)) << limit << ": still running\n" << Diagnostics();
    EXPECT_TRUE(run().Status().exited) << run().Status().ToString();
    EXPECT_EQ(run().Status().code, 1) << limit;
    EXPECT_NE(run().Received().find("dovoze: out of file descriptors"), std::string::npos)
        << limit << ": " << run().Received();
  }
  RunOptions enough;
  enough.open_files_limit = 8;
  Start(enough);
  ASSERT_NO_FATAL_FAILURE(AnswerAll());
  ExpectExit();
  ExpectEnd(kNormalEnd, 5);
}

// ---- The file changes while the dialogue waits --------------------------------------------

// What another process does to VOV.EXE while the first question waits. Each leaves a file (or
// none) with a stamp of its own, which the run must neither overwrite nor date anew.
enum class Change { RewrittenInPlace, ReplacedByRename, Deleted, Truncated };

void PrintTo(Change change, std::ostream* out) {
  const char* names[] = {"RewrittenInPlace", "ReplacedByRename", "Deleted", "Truncated"};
  *out << names[static_cast<int>(change)];
}

timespec OtherStamp() { return LocalTime(2021, 3, 4, 10, 20, 30); }

class FileChanges : public HostFaults, public ::testing::WithParamInterface<Change> {
 protected:
  // Does the change; the file's contents afterwards ("" when there is none).
  std::string Make(Change change) {
    const fs::path target = SampleBeside();
    const fs::path newer = BinaryDirectory() / "VOV.NEW";
    switch (change) {
      case Change::RewrittenInPlace: {  // a newer build, its block elsewhere, onto the same inode
        PlaceSampleAt(newer, {"--offset", "5000"});  // the same size: only the times tell
        std::string bytes = ReadWholeFile(newer);
        fs::remove(newer);
        int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC);
        EXPECT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
        break;
      }
      case Change::ReplacedByRename:
        PlaceSampleAt(newer, {"--offset", "9000", "--values", "00", "00", "01", "01", "01", "01", "09", "00"});
        EXPECT_EQ(::rename(newer.c_str(), target.c_str()), 0) << std::strerror(errno);
        break;
      case Change::Deleted: EXPECT_TRUE(fs::remove(target)); return "";
      case Change::Truncated: fs::resize_file(target, 100); break;
    }
    SetStamp(target, OtherStamp());
    return ReadWholeFile(target);
  }
};

TEST_P(FileChanges, EndWithTheWritingErrorAndWriteNothingAnywhere) {
  ASSERT_NO_FATAL_FAILURE(PlaceSample({"--offset", "9000"}));
  ASSERT_NO_FATAL_FAILURE(SetStamp(SampleBeside(), OldStamp()));
  const std::string original = ReadWholeFile(SampleBeside());
  const fs::path kept = WorkDirectory() / "old-inode";  // the file the run opened, whatever its name
  ASSERT_EQ(::link(SampleBeside().c_str(), kept.c_str()), 0) << std::strerror(errno);

  RunOptions options;
  options.stderr_to_file = true;
  Start(options);
  ASSERT_NO_FATAL_FAILURE(Answer(6, ""));
  const std::string after = Make(GetParam());
  run().SendKeys("l\r");
  for (int row = 7; row <= 9; ++row) ASSERT_NO_FATAL_FAILURE(Answer(row, "y\r"));
  ASSERT_NO_FATAL_FAILURE(Answer(10, "7\r"));
  ExpectExit();
  ExpectEnd(kWriteError, 6);
  EXPECT_EQ(ReadWholeFile(StderrFile()), "dovoze: " + SampleBeside().string() +
                                             ": it was changed or replaced since it was read; nothing was written\n");

  if (GetParam() == Change::Deleted) {
    EXPECT_FALSE(fs::exists(SampleBeside()));
  } else {
    EXPECT_EQ(ReadWholeFile(SampleBeside()), after) << "the other process's file changed";
    EXPECT_EQ(Describe(LocalStamp(SampleBeside())), "2021-03-04 10:20:30") << "the other's stamp is kept";
  }
  if (GetParam() == Change::ReplacedByRename || GetParam() == Change::Deleted) {
    ExpectUntouched(kept, original);
  }
}

INSTANTIATE_TEST_SUITE_P(HostFaults, FileChanges,
                         ::testing::Values(Change::RewrittenInPlace, Change::ReplacedByRename, Change::Deleted,
                                           Change::Truncated),
                         ::testing::PrintToStringParamName());

// A second run finds VOV.EXE as before but cannot hold it while the first one does: it ends at
// once, its file untouched, and the first one writes its answers.
TEST_F(HostFaults, ASecondRunOnTheSameFileEndsWithTheOpeningErrorWhileTheFirstGoesOn) {
  ASSERT_NO_FATAL_FAILURE(PlaceSample({"--offset", "9000"}));
  ASSERT_NO_FATAL_FAILURE(SetStamp(SampleBeside(), OldStamp()));
  const std::string original = ReadWholeFile(SampleBeside());
  Start();
  ASSERT_NO_FATAL_FAILURE(Answer(6, ""));

  Launch second;
  second.argv = {Binary().string()};
  second.environment = Environment({});
  second.directory = WorkDirectory().string();
  second.stderr_to_file = (Root() / "second-stderr.txt").string();
  std::string error;
  std::unique_ptr<PtySession> other = PtySession::Start(second, error);
  ASSERT_TRUE(other) << error;
  ASSERT_TRUE(other->WaitForExit(kPrompt)) << "the second run did not end\n" << other->screen().Dump();
  EXPECT_EQ(other->screen().Text(23, 1, 80), Padded(kOpenError)) << other->screen().Dump();
  EXPECT_EQ(other->screen().Row(kFirstQuestionRow), std::string(80, ' ')) << "the second run asked";
  EXPECT_EQ(other->Status().code, 0);
  EXPECT_EQ(ReadWholeFile(second.stderr_to_file),
            "dovoze: " + SampleBeside().string() + ": another run holds it open for writing\n");
  ExpectUntouched(SampleBeside(), original);

  run().SendKeys("l\r");
  for (int row = 7; row <= 9; ++row) ASSERT_NO_FATAL_FAILURE(Answer(row, "y\r"));
  ASSERT_NO_FATAL_FAILURE(Answer(10, "7\r"));
  ExpectExit();
  ExpectEnd(kNormalEnd, 5);
  std::string patched = original;
  patched.replace(9009, 8, std::string("\0\1\0\1\1\1\7\0", 8));
  EXPECT_EQ(Hex(ReadWholeFile(SampleBeside()).substr(9009, 8)), Hex(patched.substr(9009, 8)));
  EXPECT_EQ(ReadWholeFile(SampleBeside()), patched);
}

// ---- The terminal hung up -----------------------------------------------------------------

// Its master side closed, as a closed terminal window leaves it: the kernel hangs the terminal
// up and sends SIGHUP. The terminal is gone, so what it was left with cannot be read back.
enum class HangUpAt { AField, ABeep };

void PrintTo(HangUpAt when, std::ostream* out) { *out << (when == HangUpAt::AField ? "InAField" : "InABeep"); }

class HangUps : public HostFaults, public ::testing::WithParamInterface<HangUpAt> {};

TEST_P(HangUps, EndTheRunWithStatus129AndLeaveTheFileAsItWas) {
  ASSERT_NO_FATAL_FAILURE(PlaceSample({"--offset", "9000"}));
  ASSERT_NO_FATAL_FAILURE(SetStamp(SampleBeside(), OldStamp()));
  const std::string original = ReadWholeFile(SampleBeside());
  Start();
  if (GetParam() == HangUpAt::AField) {
    ASSERT_NO_FATAL_FAILURE(Answer(6, "\r"));
    ASSERT_NO_FATAL_FAILURE(Answer(7, "y"));
    ASSERT_TRUE(run().WaitForText(7, "Y", kFieldColumn)) << Diagnostics();
  } else {
    ASSERT_NO_FATAL_FAILURE(Answer(6, "\r"));
    ASSERT_NO_FATAL_FAILURE(WaitForCursorHidden());
  }
  run().HangUp();
  EXPECT_TRUE(run().WaitForExit(kPrompt)) << "still running after the hang-up\n" << Diagnostics();
  ExpectExit();
  EXPECT_TRUE(run().Status().exited) << run().Status().ToString();
  EXPECT_EQ(run().Status().code, 128 + SIGHUP);
  ExpectUntouched(SampleBeside(), original);
}

INSTANTIATE_TEST_SUITE_P(HostFaults, HangUps, ::testing::Values(HangUpAt::AField, HangUpAt::ABeep),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace dovoze::e2e
