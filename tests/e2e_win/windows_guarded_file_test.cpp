// dovoze.exe's hold on VOV.EXE under Wine, whose server applies the Win32 share modes: another
// Windows program cannot write the file while the dialogue waits, a POSIX process that does is
// seen before the write, a second dovoze.exe is refused at once, and a write that does not fit a
// full drive stores nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/command_run.h"
#include "e2e/dialogue_checks.h"
#include "e2e_win/wine_run.h"

namespace dovoze::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kBlockAt = 9000;
constexpr std::size_t kFieldsAt = kBlockAt + 9;
constexpr const char* kOldStamp = "2020-05-06 14:32:10";
constexpr const char* kTheirStamp = "2021-03-04 10:20:30";
constexpr std::string_view kWriteError = "I/O error while writing VOV.EXE !";
constexpr std::string_view kOpenError = "I/O error while opening VOV.EXE !";
// The settings of the answers L, Y, Y, Y, 7.
const std::string kAnswered("\0\1\0\1\1\1\7\0", 8);

void SetStamp(const fs::path& path, const char* when) {
  std::tm local{};
  ASSERT_NE(strptime(when, "%Y-%m-%d %H:%M:%S", &local), nullptr);
  local.tm_isdst = -1;
  const timespec times[2] = {{0, UTIME_OMIT}, {std::mktime(&local), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << std::strerror(errno);
}

class WindowsGuardedFile : public WineRun {
 protected:
  void PlaceTarget(const fs::path& path, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments = {"--offset", std::to_string(kBlockAt), "--stamp", kOldStamp};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    ASSERT_NO_FATAL_FAILURE(PlaceSampleAt(path, arguments));
    original_ = ReadWholeFile(path);
    ASSERT_FALSE(original_.empty());
  }

  // The reason after a failure goes to a file, where it cannot move the final screen.
  void StartAndWaitForQuestionOne() {
    RunOptions options;
    options.stderr_to_file = true;
    StartExe("", options);
    WaitForHeader();
    ASSERT_NO_FATAL_FAILURE(Answer(6, ""));
  }

  void AnswerTheRest() {
    run().SendKeys("l\r");
    for (int row = 7; row <= 9; ++row) ASSERT_NO_FATAL_FAILURE(Answer(row, "y\r"));
    ASSERT_NO_FATAL_FAILURE(Answer(10, "7\r"));
  }

  void ExpectFinalLine(std::string_view line) {
    ExpectExit();
    EXPECT_EQ(screen().Text(23, 1, 80), Padded(line)) << Diagnostics();
    EXPECT_EQ(run().Status().code, 0) << Diagnostics();
  }

  // Compared whole and never printed: a sample is mostly binary.
  void ExpectContents(const fs::path& path, const std::string& want, const std::string& what) {
    const std::string now = ReadWholeFile(path);
    EXPECT_EQ(now.size(), want.size()) << what;
    EXPECT_TRUE(now == want) << what << ": the bytes differ";
  }

  std::string Answered() const {
    std::string patched = original_;
    patched.replace(kFieldsAt, kAnswered.size(), kAnswered);
    return patched;
  }

  // A Windows program run to its end in the same Wine prefix.
  CommandResult RunWindows(const std::vector<std::string>& command) {
    std::vector<std::string> argv = {DOVOZE_WINE};
    argv.insert(argv.end(), command.begin(), command.end());
    return RunCommand(argv, {"WINEPREFIX=" DOVOZE_WINEPREFIX, "WINEDEBUG=-all", "HOME=" + Root().string()},
                      WorkDirectory().string(), true, kWineDeadline);
  }

  static std::string WindowsName(const fs::path& path) {
    std::string name = "Z:" + path.string();
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
  }

  std::string original_;
};

// A Windows program that writes VOV.EXE while question 1 waits is refused by the hold: the run
// goes on and stores its answers, nothing else.
TEST_F(WindowsGuardedFile, AnotherWindowsProgramCannotWriteTheFileWhileTheDialogueWaits) {
  struct Case {
    const char* what;
    std::function<std::vector<std::string>(const fs::path& target, const fs::path& newer)> command;
  };
  const Case cases[] = {
      {"fopen r+b",
       [](const fs::path& target, const fs::path&) {
         return std::vector<std::string>{DOVOZE_REWRITER_EXE, WindowsName(target), std::to_string(kFieldsAt),
                                         "THEIRS"};
       }},
      {"cmd /c copy /y",
       [](const fs::path& target, const fs::path& newer) {
         return std::vector<std::string>{"cmd", "/c", "copy", "/y", WindowsName(newer), WindowsName(target)};
       }},
  };
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(PlaceTarget(SampleBesideExe()));
    const fs::path newer = WorkDirectory() / "NEW.EXE";
    ASSERT_NO_FATAL_FAILURE(PlaceSampleAt(newer, {"--offset", "5000"}));
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForQuestionOne());
    CommandResult other = RunWindows(c.command(SampleBesideExe(), newer));
    ASSERT_TRUE(other.finished) << c.what;
    ExpectContents(SampleBesideExe(), original_, std::string(c.what) + ", while the dialogue waits");
    ASSERT_NO_FATAL_FAILURE(AnswerTheRest());
    ExpectFinalLine(kNormalEnd);
    ExpectContents(SampleBesideExe(), Answered(), c.what);
    if (c.command(SampleBesideExe(), newer)[0] == DOVOZE_REWRITER_EXE) {
      EXPECT_EQ(other.status.code, 1) << c.what << ": " << other.err;
    }
  }
}

// A POSIX process is bound by no share mode: what it does shows before the write, which is
// refused; its file keeps its bytes and stamp, and the file the run opened is as it was.
TEST_F(WindowsGuardedFile, APosixProcessThatRewritesReplacesOrDeletesTheFileEndsTheRunWithTheWritingError) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& target)> change;
    bool leaves_a_file;
  };
  const Case cases[] = {
      {"rewritten in place, the same size",
       [](const fs::path& target) {
         int fd = ::open(target.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0) << std::strerror(errno);
         ASSERT_EQ(::pwrite(fd, "THEIRS", 6, kFieldsAt), 6);
         ::close(fd);
       },
       true},
      {"replaced by a rename",
       [](const fs::path& target) {
         const fs::path newer = target.parent_path() / "VOV.NEW";
         ASSERT_EQ(::rename(newer.c_str(), target.c_str()), 0) << std::strerror(errno);
       },
       true},
      {"deleted", [](const fs::path& target) { ASSERT_TRUE(fs::remove(target)); }, false},
  };
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(PlaceTarget(SampleBesideExe()));
    const fs::path kept = WorkDirectory() / "old-inode";  // the file the run opened, whatever its name
    fs::remove(kept);
    ASSERT_EQ(::link(SampleBesideExe().c_str(), kept.c_str()), 0) << std::strerror(errno);
    ASSERT_NO_FATAL_FAILURE(PlaceSampleAt(BinaryDirectory() / "VOV.NEW", {"--offset", "5000"}));  // for the rename
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForQuestionOne());
    ASSERT_NO_FATAL_FAILURE(c.change(SampleBesideExe())) << c.what;
    std::string theirs;
    if (c.leaves_a_file) {
      ASSERT_NO_FATAL_FAILURE(SetStamp(SampleBesideExe(), kTheirStamp));
      theirs = ReadWholeFile(SampleBesideExe());
    }
    ASSERT_NO_FATAL_FAILURE(AnswerTheRest());
    ExpectFinalLine(kWriteError);
    if (c.leaves_a_file) {
      ExpectContents(SampleBesideExe(), theirs, c.what);
      EXPECT_EQ(Describe(LocalStamp(SampleBesideExe())), kTheirStamp) << c.what << ": their stamp";
    } else {
      EXPECT_FALSE(fs::exists(SampleBesideExe())) << c.what;
    }
    if (std::string(c.what) != "rewritten in place, the same size") {
      ExpectContents(kept, original_, std::string(c.what) + ": the file the run opened");
      EXPECT_EQ(Describe(LocalStamp(kept)), kOldStamp) << c.what;
    }
  }
}

// The second finds VOV.EXE as the first but cannot hold it: it ends at once and the first one
// stores its answers.
TEST_F(WindowsGuardedFile, ASecondDovozeOnTheSameFileGetsTheOpeningErrorAtOnce) {
  ASSERT_NO_FATAL_FAILURE(PlaceTarget(SampleBesideExe()));
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForQuestionOne());
  Launch second;
  second.argv = {DOVOZE_WINE, Exe().string()};
  second.environment = Environment({});
  second.environment.insert(second.environment.end(),
                            {"WINEPREFIX=" DOVOZE_WINEPREFIX, "WINEDEBUG=-all", "WINEPATH="});
  second.directory = WorkDirectory().string();
  std::string error;
  std::unique_ptr<PtySession> other = PtySession::Start(second, error);
  ASSERT_TRUE(other) << error;
  ASSERT_TRUE(other->WaitForExit(kWineDeadline)) << "the second run did not end\n" << other->screen().Dump();
  EXPECT_EQ(other->screen().Text(23, 1, 80), Padded(kOpenError)) << other->screen().Dump();
  EXPECT_EQ(other->screen().Row(kFirstQuestionRow), std::string(80, ' ')) << "the second run asked";
  ExpectContents(SampleBesideExe(), original_, "after the second run");
  ASSERT_NO_FATAL_FAILURE(AnswerTheRest());
  ExpectFinalLine(kNormalEnd);
  ExpectContents(SampleBesideExe(), Answered(), "the first run's answers");
}

// A tmpfs drive filled up, VOV.EXE with a hole under the block (as a sparse copy leaves it):
// Win32 stores what fits and fails the rest; the run puts those bytes back.
TEST_F(WindowsGuardedFile, AWriteThatDoesNotFitAFullDriveStoresNothingAndKeepsTheStamp) {
  const fs::path drive = Root() / "full";
  fs::create_directory(drive);
  if (::mount("tmpfs", drive.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    fs::path path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{drive};
  const fs::path target = drive / "VOV.EXE";
  // The block across byte 8192, which starts the hole.
  ASSERT_NO_FATAL_FAILURE(PlaceSampleAt(target, {"--offset", "8180", "--size", "16384", "--stamp", kOldStamp}));
  std::string bytes = ReadWholeFile(target);
  {
    int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), 8192, 0), 8192);
    ASSERT_EQ(::pwrite(fd, bytes.data() + 12288, 4096, 12288), 4096);
    ::close(fd);
  }
  ASSERT_NO_FATAL_FAILURE(SetStamp(target, kOldStamp));
  original_ = ReadWholeFile(target);
  {
    int fd = ::open((drive / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
    std::string page(4096, 'f');
    while (::write(fd, page.data(), page.size()) > 0) {
    }
    ::close(fd);
    struct statvfs room{};
    ASSERT_EQ(::statvfs(drive.c_str(), &room), 0);
    ASSERT_EQ(room.f_bavail, 0u) << "the drive is not full";
  }
  StartExe(WindowsName(drive));
  WaitForHeader();
  ASSERT_NO_FATAL_FAILURE(Answer(6, "l\r"));
  for (int row = 7; row <= 9; ++row) ASSERT_NO_FATAL_FAILURE(Answer(row, "y\r"));
  ASSERT_NO_FATAL_FAILURE(Answer(10, "7\r"));
  ExpectFinalLine(kWriteError);
  ExpectContents(target, original_, "after the write that did not fit");
  EXPECT_EQ(Describe(LocalStamp(target)), kOldStamp) << "an unwritten file keeps its stamp";
}

}  // namespace
}  // namespace dovoze::e2e
