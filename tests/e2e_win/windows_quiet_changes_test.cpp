// Changes by a POSIX process under Wine that leave the held file's own times as they were: a
// rewrite that puts the modification time back, and a move of the directory that holds it with a
// fresh copy under the old name. Only the change time, or the name, tells; each ends the run with
// the writing error and nothing written anywhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "e2e/dialogue_checks.h"
#include "e2e_win/wine_run.h"

namespace dovoze::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWriteError = "I/O error while writing VOV.EXE !";
constexpr std::string_view kChanged = ": it was changed or replaced since it was read; nothing was written";

class WindowsQuietChanges : public WineRun {
 protected:
  void PlaceTarget(const fs::path& path) {
    ASSERT_NO_FATAL_FAILURE(PlaceSampleAt(path, {"--offset", "9000", "--stamp", "2020-05-06 14:32:10"}));
    original_ = ReadWholeFile(path);
    ASSERT_FALSE(original_.empty());
  }
  // The reason after a failure goes to a file, where it cannot move the final screen.
  void StartAndWaitForQuestionOne(const std::string& path_entries = "") {
    RunOptions options;
    options.stderr_to_file = true;
    StartExe(path_entries, options);
    WaitForHeader();
    ASSERT_NO_FATAL_FAILURE(Answer(6, ""));
  }
  void AnswerAllAndExpectTheWritingError() {
    run().SendKeys("l\r");
    for (int row = 7; row <= 9; ++row) ASSERT_NO_FATAL_FAILURE(Answer(row, "y\r"));
    ASSERT_NO_FATAL_FAILURE(Answer(10, "7\r"));
    ExpectExit();
    EXPECT_EQ(screen().Text(23, 1, 80), Padded(kWriteError)) << Diagnostics();
    EXPECT_NE(ReadWholeFile(StderrFile()).find(kChanged), std::string::npos) << ReadWholeFile(StderrFile());
  }
  // Compared whole and never printed: a sample is mostly binary.
  static void ExpectContents(const fs::path& path, const std::string& want, const char* what) {
    const std::string now = ReadWholeFile(path);
    EXPECT_EQ(now.size(), want.size()) << what;
    EXPECT_TRUE(now == want) << what << ": the bytes differ";
  }
  static std::string WindowsName(const fs::path& path) {
    std::string name = "Z:" + path.string();
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
  }

  std::string original_;
};

// As `cp -p` or `rsync --inplace` leave it: one byte far from the block rewritten, the
// modification time put back to the tick.
TEST_F(WindowsQuietChanges, ARewriteThatPutsTheModificationTimeBackEndsWithTheWritingError) {
  ASSERT_NO_FATAL_FAILURE(PlaceTarget(SampleBesideExe()));
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForQuestionOne());
  const fs::path target = SampleBesideExe();
  struct stat before = {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0) << std::strerror(errno);
  const int fd = ::open(target.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  ASSERT_EQ(::pwrite(fd, "*", 1, 100), 1);
  ::close(fd);
  const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), times, 0), 0) << std::strerror(errno);
  const std::string theirs = ReadWholeFile(target);

  ASSERT_NO_FATAL_FAILURE(AnswerAllAndExpectTheWritingError());
  ExpectContents(target, theirs, "their rewrite");
  struct stat after = {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << "the time they put back";
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "the time they put back";
}

// Moving a directory touches nothing of the files in it: the name alone no longer names the file.
TEST_F(WindowsQuietChanges, AFreshFileUnderTheNameOfAMovedDirectoryEndsWithTheWritingError) {
  const fs::path held = Root() / "held";
  fs::create_directories(held);
  ASSERT_NO_FATAL_FAILURE(PlaceTarget(held / "VOV.EXE"));
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForQuestionOne(WindowsName(held)));
  const fs::path moved = Root() / "moved";
  fs::rename(held, moved);
  fs::create_directories(held);
  fs::copy_file(moved / "VOV.EXE", held / "VOV.EXE");

  ASSERT_NO_FATAL_FAILURE(AnswerAllAndExpectTheWritingError());
  ExpectContents(held / "VOV.EXE", original_, "the fresh copy under the name");
  ExpectContents(moved / "VOV.EXE", original_, "the file the run opened, moved with its directory");
}

}  // namespace
}  // namespace dovoze::e2e
