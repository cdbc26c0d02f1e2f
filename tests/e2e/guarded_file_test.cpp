// The guarded file under the real binary: a file whose stamp this run could not set or that DOS
// cannot address is refused before anything is written, with the reason on standard error after
// the screen; a run killed at any system call of the write phase leaves the file as it was or
// patched whole.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/command_run.h"
#include "e2e/dialogue_checks.h"
#include "e2e/dovoze_fixture.h"

namespace dovoze::e2e {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kOpenError = "I/O error while opening VOV.EXE !";
constexpr Milliseconds kPrompt{3000};
constexpr std::size_t kFieldsAt = 9009;
constexpr const char* kOldStamp = "2020-05-06 14:32:10";

class GuardedFile : public DovozeRun {
 protected:
  void PlaceTarget() {
    ASSERT_NO_FATAL_FAILURE(PlaceSample({"--offset", "9000", "--stamp", kOldStamp}));
    original_ = ReadWholeFile(SampleBeside());
  }

  void AnswerAll() {
    ASSERT_NO_FATAL_FAILURE(Answer(6, "l\r"));
    for (int row = 7; row <= 9; ++row) ASSERT_NO_FATAL_FAILURE(Answer(row, "y\r"));
    ASSERT_NO_FATAL_FAILURE(Answer(10, "7\r"));
  }

  // The opening error at once, no question asked, the file as it was, and the reason told on
  // standard error after the screen.
  void ExpectRefusedAtTheOpen(const std::string& reason) {
    EXPECT_TRUE(run().WaitForExit(kPrompt)) << "still running\n" << Diagnostics();
    ExpectExit();
    const std::string& received = run().Received();
    EXPECT_EQ(received.find(kPrompts[0]), std::string::npos) << "a question was asked\n" << Diagnostics();
    const std::size_t line = received.rfind(kOpenError);
    const std::size_t told = received.find("dovoze: " + reason);
    EXPECT_NE(line, std::string::npos) << Diagnostics();
    EXPECT_NE(told, std::string::npos) << Diagnostics();
    EXPECT_TRUE(line != std::string::npos && told > line) << "the reason is not told after the screen\n"
                                                          << Diagnostics();
  }

  // Contents are compared whole and never printed: a sample is mostly binary.
  void ExpectContents(const std::string& want, const std::string& what) {
    const std::string now = ReadWholeFile(SampleBeside());
    EXPECT_EQ(now.size(), want.size()) << what;
    EXPECT_TRUE(now == want) << what << ": the bytes differ";
  }

  std::string original_;
};

// A member of the file's group may write it but not set its time: the run would write the block
// and lose the time of day, so it writes nothing.
TEST_F(GuardedFile, AFileWhoseStampThisRunCannotSetIsRefusedBeforeAnythingIsWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run dovoze as a second user";
  if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv";
  ASSERT_NO_FATAL_FAILURE(PlaceTarget());
  constexpr uid_t kOther = 65534;
  ASSERT_EQ(::chown(SampleBeside().c_str(), 0, kOther), 0) << std::strerror(errno);
  ASSERT_EQ(::chmod(SampleBeside().c_str(), 0664), 0);
  for (const fs::path& directory : {Root(), BinaryDirectory(), WorkDirectory()}) {
    fs::permissions(directory, fs::perms(0755));
  }
  RunOptions options;
  options.command = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", Binary().string()};
  Start(options);
  ExpectRefusedAtTheOpen(SampleBeside().string() + ": not its owner");
  EXPECT_NE(run().Received().find(": not its owner"), std::string::npos) << Diagnostics();
  ExpectContents(original_, "refused");
  EXPECT_EQ(Describe(LocalStamp(SampleBeside())), kOldStamp);
}

// More than DOS can address: refused at the open, before the search reads anything.
TEST_F(GuardedFile, AFileOf4GiBIsRefusedBeforeAnythingIsReadOrWritten) {
  ASSERT_NO_FATAL_FAILURE(PlaceTarget());
  fs::resize_file(SampleBeside(), 0x100000000);  // sparse
  struct stat before = {};
  ASSERT_EQ(::stat(SampleBeside().c_str(), &before), 0);
  Start();
  ExpectRefusedAtTheOpen("");
  EXPECT_NE(run().Received().find(SampleBeside().string() + ": 4 GiB or more, beyond what DOS can address"),
            std::string::npos)
      << run().Received();
  struct stat after = {};
  ASSERT_EQ(::stat(SampleBeside().c_str(), &after), 0);
  EXPECT_EQ(after.st_size, 0x100000000);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_blocks, before.st_blocks) << "written into";
}

// ---- A file system that keeps no times ----------------------------------------------------

// FAT through FUSE (fusefat): neither time moves when another program rewrites the file.
// Mounted on the PATH directory for the test's length.
class OnFat : public GuardedFile {
 protected:
  void SetUp() override {
    GuardedFile::SetUp();
    if (!fs::exists("/usr/bin/fusefat") || !fs::exists("/sbin/mkfs.vfat")) GTEST_SKIP() << "no fusefat or mkfs.vfat";
    const fs::path image = Root() / "fat.img";
    const std::vector<std::string> path = {"PATH=/usr/sbin:/sbin:/usr/bin:/bin"};
    CommandResult made = RunCommand({"/usr/bin/truncate", "-s", "4M", image.string()}, path, Root().string(), true);
    if (made.status.code == 0) made = RunCommand({"/sbin/mkfs.vfat", image.string()}, path, Root().string(), true);
    ASSERT_EQ(made.status.code, 0) << made.err;
    CommandResult mounted =
        RunCommand({"/usr/bin/fusefat", "-o", "rw+", image.string(), PathDirectory().string()}, path, Root().string(), true);
    if (mounted.status.code != 0) GTEST_SKIP() << "cannot mount through FUSE here: " << mounted.err;
    mounted_ = true;
    target_ = PathDirectory() / "VOV.EXE";
    ASSERT_NO_FATAL_FAILURE(PlaceSampleAt(target_, {"--offset", "9000"}));
    original_ = ReadWholeFile(target_);
  }
  void TearDown() override {
    if (mounted_) ::umount2(PathDirectory().c_str(), MNT_DETACH);
    GuardedFile::TearDown();
  }

  fs::path target_;
  bool mounted_ = false;
};

// Only the bytes under the write tell: they are not the ones the run read there.
TEST_F(OnFat, ASameSizeRewriteWhileTheDialogueWaitsIsSeenByItsBytes) {
  RunOptions options;
  options.stderr_to_file = true;
  Start(options);
  ASSERT_NO_FATAL_FAILURE(Answer(6, ""));
  struct stat before = {};
  ASSERT_EQ(::stat(target_.c_str(), &before), 0);
  const int fd = ::open(target_.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  ASSERT_EQ(::pwrite(fd, "THEIRS!!", 8, kFieldsAt), 8);
  ::close(fd);
  struct stat after = {};
  ASSERT_EQ(::stat(target_.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << "the times moved: not what this test is about";
  const std::string theirs = ReadWholeFile(target_);
  run().SendKeys("l\r");
  for (int row = 7; row <= 9; ++row) ASSERT_NO_FATAL_FAILURE(Answer(row, "y\r"));
  ASSERT_NO_FATAL_FAILURE(Answer(10, "7\r"));
  ExpectExit();
  EXPECT_EQ(screen().Text(23, 1, 80), Padded("I/O error while writing VOV.EXE !")) << Diagnostics();
  EXPECT_EQ(ReadWholeFile(StderrFile()),
            "dovoze: " + (PathDirectory() / "VOV.EXE").string() +
                ": it was changed or replaced since it was read; nothing was written\n");
  EXPECT_TRUE(ReadWholeFile(target_) == theirs) << "the other program's bytes were written over";
}

// ---- Killed in the write phase ----------------------------------------------------------

// One system call of a traced run: its name and how many of that name came before it.
struct Call {
  std::string name;
  int occurrence;  // 1 for the first of its name
};

// The file calls of the write phase (the terminal's own come and go with the keys' timing):
// from the last look at the file before the block is written to the close.
std::vector<Call> WritePhase(const std::string& log, bool& found) {
  static const std::regex kLine(R"(^([a-z0-9_]+)\((.*))");
  static const std::vector<std::string> kFileCalls = {"newfstatat", "fstat", "statx", "pread64", "pwrite64", "lseek",
                                                      "fallocate",  "utimensat", "fsync", "close", "ftruncate"};
  std::vector<Call> calls;
  std::map<std::string, int> seen;
  std::istringstream lines(log);
  std::string line;
  int vov = -1;  // VOV.EXE's descriptor, once opened for writing
  bool written = false;
  found = false;
  std::vector<Call> since_key;  // file calls since the last key read
  while (std::getline(lines, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, kLine)) continue;
    const std::string name = m[1];
    const int count = ++seen[name];
    if (name == "openat" && line.find("VOV.EXE") != std::string::npos && line.find("O_RDWR") != std::string::npos) {
      vov = std::stoi(line.substr(line.rfind('=') + 1));
      continue;
    }
    if (vov < 0 || written) {
      if (written && std::find(kFileCalls.begin(), kFileCalls.end(), name) != kFileCalls.end()) {
        calls.push_back({name, count});
        if (name == "close" && line.find("close(" + std::to_string(vov) + ")") == 0) break;
      }
      continue;
    }
    if (name == "read" || name == "poll" || name == "ppoll") {
      since_key.clear();
      continue;
    }
    if (std::find(kFileCalls.begin(), kFileCalls.end(), name) == kFileCalls.end()) continue;
    since_key.push_back({name, count});
    if (name == "pwrite64") {
      written = true;
      found = true;
      calls = since_key;
    }
  }
  return calls;
}

// SIGKILL at the entry of each call: before the block's write nothing has changed, from it on
// the block is stored whole. (A kill cannot be held, so the stamp may be lost after the write.)
class KilledInTheWritePhase : public GuardedFile, public ::testing::WithParamInterface<bool> {
 protected:
  // Over a hole the write needs new room, which a reservation ahead of it would take, moving
  // the file's time on some file systems.
  bool OverAHole() const { return GetParam(); }

  void PlaceKillTarget() {
    if (!OverAHole()) return PlaceTarget();
    // The marker ends a page and the fields begin the next, which becomes a hole.
    constexpr off_t kFieldsPage = 8192;
    ASSERT_NO_FATAL_FAILURE(PlaceSample({"--offset", std::to_string(kFieldsPage - 9), "--stamp", kOldStamp}));
    const std::string path = SampleBeside().string();
    struct stat before = {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const bool punched = fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, kFieldsPage, 4096) == 0;
    const off_t hole = lseek(fd, kFieldsPage, SEEK_HOLE);
    close(fd);
    if (!punched || hole != kFieldsPage) GTEST_SKIP() << "this file system keeps no holes";
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    original_ = ReadWholeFile(SampleBeside());
  }
};

TEST_P(KilledInTheWritePhase, AtAnySystemCallTheFileIsAsItWasOrPatchedWhole) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "no strace";
  CommandResult tried = RunCommand({"/usr/bin/strace", "-o", "/dev/null", "/bin/true"}, {}, Root().string(), true);
  if (tried.status.code != 0) GTEST_SKIP() << "strace cannot trace here: " << tried.err;
  ASSERT_NO_FATAL_FAILURE(PlaceKillTarget());
  if (IsSkipped()) return;
  const fs::path log = Root() / "trace.log";
  RunOptions traced;
  traced.command = {"/usr/bin/strace", "-o", log.string(), Binary().string()};
  Start(traced);
  ASSERT_NO_FATAL_FAILURE(AnswerAll());
  ExpectExit();
  const std::string patched = ReadWholeFile(SampleBeside());
  ASSERT_EQ(patched.size(), original_.size());
  ASSERT_FALSE(patched == original_) << "the traced run wrote nothing\n" << Diagnostics();
  bool found = false;
  const std::vector<Call> calls = WritePhase(ReadWholeFile(log), found);
  ASSERT_TRUE(found) << "no write of the block in the trace";
  ASSERT_GE(calls.size(), 3u);

  bool stored = false;
  for (const Call& call : calls) {
    ASSERT_NO_FATAL_FAILURE(PlaceKillTarget());
    const std::string what = call.name + " #" + std::to_string(call.occurrence);
    RunOptions killed;
    killed.command = {"/usr/bin/strace", "-o", "/dev/null", "-e", "trace=" + call.name,
                      "-e", "inject=" + call.name + ":signal=KILL:when=" + std::to_string(call.occurrence),
                      Binary().string()};
    Start(killed);
    ASSERT_NO_FATAL_FAILURE(AnswerAll()) << what;
    ASSERT_TRUE(run().WaitForExit(kPrompt)) << what << "\n" << Diagnostics();
    if (!stored) {
      ExpectContents(original_, what + ", before the block was written");
      EXPECT_EQ(Describe(LocalStamp(SampleBeside())), kOldStamp) << what << ": the stamp moved";
    } else {
      ExpectContents(patched, what + ", after the block was written");
    }
    if (call.name == "pwrite64") stored = true;  // killed at its entry, it stored nothing yet
  }
}

INSTANTIATE_TEST_SUITE_P(GuardedFile, KilledInTheWritePhase, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "BlockOverAHole" : "BlockInWrittenBytes";
                         });

}  // namespace
}  // namespace dovoze::e2e
