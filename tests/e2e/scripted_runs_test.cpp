// --show and --set, run as a script runs them: in a session of their own with no terminal at
// all, standard input from /dev/null. What they print, their exit codes, and what they leave on
// disk: the bytes, the stamp and the backup.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/dialogue_checks.h"
#include "e2e/dovoze_fixture.h"

namespace dovoze::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kBlockAt = 9000;
constexpr int kFieldsAt = kBlockAt + 9;
constexpr const char* kOldStamp = "2020-05-06 14:32:10";

struct stat StatusOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status;
}

// What a file is on disk, all of it that a run may change.
struct FileState {
  std::string bytes;
  mode_t mode = 0;
  timespec modified{};

  static FileState Of(const fs::path& path) {
    const struct stat status = StatusOf(path);
    return {ReadWholeFile(path), status.st_mode, status.st_mtim};
  }
  friend bool operator==(const FileState& a, const FileState& b) {
    return a.bytes == b.bytes && a.mode == b.mode && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec;
  }
};

class ScriptedRun : public DovozeRun {
 public:
  using DovozeRun::BinaryDirectory;
  using DovozeRun::SampleBeside;

  // A sample beside the binary with an old stamp.
  void Place(const std::vector<std::string>& extra) {
    std::vector<std::string> arguments = {"--stamp", kOldStamp};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    PlaceSample(arguments);
  }

 protected:
  // A VOV.EXE at path with the block at kBlockAt, an old stamp and these eight setting bytes.
  void PlaceTarget(const fs::path& path, const std::vector<std::string>& values) {
    std::vector<std::string> arguments = {"--offset", std::to_string(kBlockAt), "--stamp", kOldStamp, "--values"};
    arguments.insert(arguments.end(), values.begin(), values.end());
    PlaceSampleAt(path, arguments);
  }

  CommandResult Script(const std::vector<std::string>& arguments, const std::string& shell_prefix = "") {
    std::vector<std::string> argv = {Binary().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (!shell_prefix.empty()) {
      // The shell sets a limit, then becomes dovoze with the same arguments.
      argv.insert(argv.begin(), {"/bin/sh", "-c", shell_prefix + "; exec \"$0\" \"$@\""});
    }
    CommandResult result = RunCommand(argv, Environment({}), WorkDirectory().string(), true);
    EXPECT_TRUE(result.finished) << "did not end";
    EXPECT_TRUE(result.status.exited) << result.status.ToString();
    return result;
  }
};

TEST_F(ScriptedRun, ShowTellsTheFileItsSettingsItsStampAndWhatTheSearchPassesOver) {
  // Low and high both set: low wins, as in the question's default. 300 cycles.
  PlaceTarget(SampleBeside(), {"00", "01", "01", "01", "00", "FF", "2C", "01"});
  PlaceTarget(BinaryDirectory() / "vov.exe", {"01", "00", "00", "00", "00", "00", "00", "00"});
  PlaceTarget(PathDirectory() / "Vov.Exe", {"01", "00", "00", "00", "00", "00", "00", "00"});
  const FileState before = FileState::Of(SampleBeside());

  CommandResult result = Script({"--show"});
  EXPECT_EQ(result.status.code, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "file: " + SampleBeside().string() + "\n" +
                            "touch: low\n"
                            "ignore-time: yes\n"
                            "accept-high-dates: no\n"
                            "process-sfx: yes\n"
                            "error-cycles: 300\n"
                            "block-offset: 9000\n"
                            "date: 2020-05-06\n"
                            "time: 14:32:10\n"
                            "passed-over: " + (BinaryDirectory() / "vov.exe").string() + "\n" +
                            "passed-over: " + (PathDirectory() / "Vov.Exe").string() + "\n");
  EXPECT_TRUE(FileState::Of(SampleBeside()) == before) << "--show changed the file or its stamp";
}

// A file named is the one shown, as the file system spells it, with no search around it.
TEST_F(ScriptedRun, ShowOfAFileNamedTakesItWithoutASearch) {
  PlaceTarget(WorkDirectory() / "VOV.EXE", {"00", "00", "01", "00", "00", "00", "00", "00"});
  PlaceTarget(SampleBeside(), {"01", "00", "00", "00", "00", "00", "00", "00"});
  std::filesystem::permissions(WorkDirectory() / "VOV.EXE", fs::perms(0444));
  CommandResult result = Script({"--show", "vov.exe"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("file: VOV.EXE\ntouch: high\n")) << result.out;
  EXPECT_EQ(result.out.find("passed-over"), std::string::npos) << result.out;
}

struct SetCase {
  const char* name;
  std::vector<std::string> stored;  // the eight setting bytes before
  std::vector<std::string> arguments;
  std::string after;  // the eight bytes written
};

std::ostream& operator<<(std::ostream& out, const SetCase& c) { return out << c.name; }

class Sets : public ScriptedRun, public ::testing::WithParamInterface<SetCase> {};

// The block gets the answers as the dialogue stores them, and the file today's date with its
// old time of day; nothing else changes.
TEST_P(Sets, PatchTheBlockAsTheDialogueWould) {
  const SetCase& c = GetParam();
  PlaceTarget(SampleBeside(), c.stored);
  const FileState before = FileState::Of(SampleBeside());
  std::vector<std::string> arguments = {"--set"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  CommandResult result = Script(arguments);
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  const std::string now = ReadWholeFile(SampleBeside());
  ASSERT_EQ(now.size(), before.bytes.size());
  EXPECT_EQ(Hex(now.substr(kFieldsAt, 8)), c.after);
  EXPECT_EQ(now.substr(0, kFieldsAt), before.bytes.substr(0, kFieldsAt));
  EXPECT_EQ(now.substr(kFieldsAt + 8), before.bytes.substr(kFieldsAt + 8));
  const std::tm stamp = LocalStamp(SampleBeside());
  EXPECT_TRUE(SameDay(stamp, Today())) << Describe(stamp);
  EXPECT_EQ(Describe(stamp).substr(11), "14:32:10");
  EXPECT_FALSE(fs::exists(BinaryDirectory() / "VOV.EXE.orig")) << "a backup without --backup";
}

INSTANTIATE_TEST_SUITE_P(
    ScriptedRun, Sets,
    ::testing::Values(
        SetCase{"EverySetting",
                {"01", "00", "00", "00", "00", "00", "05", "00"},
                {"touch=h", "ignore-time=N", "accept-high-dates=y", "process-sfx=Y", "error-cycles=$1f"},
                "00 00 01 00 01 01 1F 00"},
        // Enter keeps: of several touch flags the default's winner, a flag of FFh as 1, and of a
        // stored 1000 the field's three characters.
        SetCase{"NoneKeepsWhatEnterKeeps", {"01", "00", "01", "FF", "00", "02", "E8", "03"}, {}, "00 00 01 01 00 01 64 00"},
        SetCase{"OneSetting", {"01", "00", "00", "01", "01", "01", "07", "00"}, {"process-sfx=n"},
                "01 00 00 01 01 00 07 00"},
        SetCase{"ATouchWhereNoneWasSet", {"00", "00", "00", "00", "00", "00", "00", "00"}, {"touch=C"},
                "01 00 00 00 00 00 00 00"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the question would refuse Enter, a setting left out is refused, and nothing changes.
TEST_F(ScriptedRun, SetRefusesASettingLeftOutThatEnterCannotKeep) {
  struct Case {
    std::vector<std::string> stored;
    const char* names;
  };
  for (const Case& c : {Case{{"00", "00", "00", "00", "00", "00", "05", "00"}, "touch"},
                        Case{{"01", "00", "00", "00", "00", "00", "00", "01"}, "error-cycles"}}) {
    SCOPED_TRACE(c.names);
    PlaceTarget(SampleBeside(), c.stored);
    const FileState before = FileState::Of(SampleBeside());
    CommandResult result = Script({"--set", "ignore-time=y"});
    EXPECT_EQ(result.status.code, 2);
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_EQ(result.err.rfind("dovoze: " + SampleBeside().string() + ": " + c.names, 0), 0u) << result.err;
    EXPECT_TRUE(FileState::Of(SampleBeside()) == before);
  }
}

// --backup: before the first byte is written, the file's bytes, mode and stamp go to
// VOV.EXE.orig beside it.
TEST_F(ScriptedRun, SetWithABackupCopiesTheFileFirst) {
  PlaceTarget(SampleBeside(), {"01", "00", "00", "00", "00", "00", "05", "00"});
  fs::permissions(SampleBeside(), fs::perms(0751));
  // The odd second and its fraction, which a DOS stamp cannot hold, are kept too.
  const timespec odd[2] = {{0, UTIME_OMIT}, {StatusOf(SampleBeside()).st_mtim.tv_sec + 1, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, SampleBeside().c_str(), odd, 0), 0);
  const FileState before = FileState::Of(SampleBeside());
  CommandResult result = Script({"--backup", "--set", "touch=L"}, "umask 077");
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_TRUE(FileState::Of(BinaryDirectory() / "VOV.EXE.orig") == before) << "the copy differs from the file";
  EXPECT_EQ(Hex(ReadWholeFile(SampleBeside()).substr(kFieldsAt, 3)), "00 01 00");
}

struct Failure {
  const char* name;
  std::function<void(ScriptedRun&)> make;
  std::vector<std::string> arguments;
  std::string shell_prefix;
  int exit_code;
  std::string line;  // the first line on standard error
};

std::ostream& operator<<(std::ostream& out, const Failure& c) { return out << c.name; }

class Failures : public ScriptedRun, public ::testing::WithParamInterface<Failure> {};

// Each its own exit code and the line of the run with the screen, then the file and why; the
// file stays as it was.
TEST_P(Failures, EndWithTheirOwnCodeAndLeaveTheFileAsItWas) {
  const Failure& c = GetParam();
  c.make(*this);
  const bool exists = fs::exists(SampleBeside());
  const FileState before = exists ? FileState::Of(SampleBeside()) : FileState{};
  CommandResult result = Script(c.arguments, c.shell_prefix);
  EXPECT_EQ(result.status.code, c.exit_code) << result.err;
  EXPECT_EQ(result.out, "");
  const std::size_t first_end = result.err.find('\n');
  EXPECT_EQ(result.err.substr(0, first_end), "dovoze: " + c.line) << result.err;
  EXPECT_EQ(result.err.find('\n', first_end + 1), result.err.size() - 1) << "not two lines: " << result.err;
  if (exists) {
    EXPECT_TRUE(FileState::Of(SampleBeside()) == before) << "the file changed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    ScriptedRun, Failures,
    ::testing::Values(
        Failure{"NotFound", [](ScriptedRun&) {}, {"--show"}, "", 4, "VOV.EXE not found on DOS path"},
        Failure{"FileNamedIsMissing", [](ScriptedRun&) {}, {"--set", "touch=h", "nothing"}, "", 4,
                "VOV.EXE not found on DOS path"},
        Failure{"ReadOnly",
                [](ScriptedRun& t) {
                  t.Place({});
                  fs::permissions(t.SampleBeside(), fs::perms(0444));
                },
                {"--set", "touch=h"}, "", 5, "I/O error while opening VOV.EXE !"},
        Failure{"NotRelease", [](ScriptedRun& t) { t.Place({"--no-marker"}); }, {"--show"},
                "", 6, "VOV.EXE is not release 8.01 !"},
        Failure{"BlockCutByTheEnd",
                [](ScriptedRun& t) { t.Place({"--size", "12288", "--offset", "12275"}); },
                {"--set", "touch=h"}, "", 7, "I/O error while reading VOV.EXE !"},
        // The file may not grow past 17 × 512 bytes: the block at 9000 is refused whole.
        Failure{"NoRoomForTheBlock", [](ScriptedRun& t) { t.Place({"--offset", "9000"}); },
                {"--set", "touch=h"}, "ulimit -f 17", 8, "I/O error while writing VOV.EXE !"},
        Failure{"BackupNameTaken",
                [](ScriptedRun& t) {
                  t.Place({});
                  fs::create_symlink("elsewhere", t.BinaryDirectory() / "VOV.EXE.orig");
                },
                {"--backup", "--set", "touch=h"}, "", 10, "VOV.EXE.orig exists already !"},
        Failure{"NoRoomForTheBackup", [](ScriptedRun& t) { t.Place({"--offset", "9000"}); },
                {"--backup", "--set", "touch=h"}, "ulimit -f 17", 11, "I/O error while saving VOV.EXE.orig !"}),
    [](const auto& info) { return std::string(info.param.name); });

// The command line is refused before any file is opened: a bad value wins over a missing file.
TEST_F(ScriptedRun, ABadValueIsRefusedBeforeTheSearch) {
  CommandResult result = Script({"--set", "touch=x"});
  EXPECT_EQ(result.status.code, 2);
  EXPECT_NE(result.err.find("'touch=x'"), std::string::npos) << result.err;
}

// SIGTERM sent as the block's write begins waits for the file's close: the run ends by it with the
// block written whole and the file stamped, as a run with the questions does.
TEST_F(ScriptedRun, SetEndedByASignalInTheWriteFinishesTheFileFirst) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "no strace";
  CommandResult tried = RunCommand({"/usr/bin/strace", "-o", "/dev/null", "/bin/true"}, {}, Root().string(), true);
  if (tried.status.code != 0) GTEST_SKIP() << "strace cannot trace here: " << tried.err;
  PlaceTarget(SampleBeside(), {"01", "00", "00", "00", "00", "00", "05", "00"});
  CommandResult result = RunCommand({"/usr/bin/strace", "-o", "/dev/null", "-e", "trace=pwrite64", "-e",
                                     "inject=pwrite64:signal=TERM:when=1", Binary().string(), "--set", "touch=h"},
                                    Environment({}), WorkDirectory().string(), true);
  ASSERT_TRUE(result.finished);
  EXPECT_TRUE(result.status.signalled && result.status.signal == SIGTERM) << result.status.ToString();
  EXPECT_EQ(Hex(ReadWholeFile(SampleBeside()).substr(kFieldsAt, 3)), "00 00 01");
  const std::tm stamp = LocalStamp(SampleBeside());
  EXPECT_TRUE(SameDay(stamp, Today())) << Describe(stamp);
  EXPECT_EQ(Describe(stamp).substr(11), "14:32:10");
}

// A report that cannot be written whole fails the run.
TEST_F(ScriptedRun, ShowToAFullDiskFails) {
  PlaceSample({});
  CommandResult result = Script({"--show"}, "exec >/dev/full");
  EXPECT_NE(result.status.code, 0);
  EXPECT_EQ(result.err, "dovoze: cannot write to standard output\n");
}

}  // namespace
}  // namespace dovoze::e2e
