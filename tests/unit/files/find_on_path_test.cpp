/*
 * Checks the search for a file beside the running program and then along PATH, and the existence
 * test FileExists. Each table case describes a PC: DOS version, program path, environment strings,
 * drives and files. Prepare loads it into a fresh SimPc, FindOnPath runs with the critical error
 * trap installed, and the test compares the exact order of probes as well as the answer. Later
 * tests cover the current directory, one string used as both name and answer, and errors around
 * FileExists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/files.h"
#include "platform/sim/sim_pc.h"

namespace dovoze {
namespace {

using sim::DriveState;
using sim::SimFile;
using sim::SimPc;

struct Drive {
  char letter;
  DriveState state;
};

// Fields a row leaves out keep these defaults, so a plain row runs under DOS 6.22 with
// C:\TOOLS\VOV.EXE as its first probe. Rows name fields by designators, which C++ requires in the
// order of declaration; a field moved here has to move in the rows too.
struct Case {
  const char* what = "";
  std::string dos = "6.22";
  std::string program = "C:\\TOOLS\\DOVOZE.EXE";
  std::vector<std::string> env = {};
  std::vector<std::string> files = {};  // each holds VOV.EXE or another name
  std::vector<Drive> drives = {};
  // The full list in order, misses included; a search that stops at a hit must not show later
  // entries.
  std::vector<std::string> probes = {};
  std::string answer = {};  // the path found, empty for not found
  bool unterminated = false;
  std::vector<std::string> locked = {};
  std::vector<std::string> read_only = {};
};

SimFile Plain() { return SimFile{std::vector<uint8_t>(64), {}, false, false}; }

void Prepare(SimPc& pc, const Case& c) {
  // stoi stops at the dot, so 6.22 gives major 6; the part after the dot gives minor 22, and 3.00
  // gives minor 0.
  pc.SetDosVersion(static_cast<uint8_t>(std::stoi(c.dos)),
                   static_cast<uint8_t>(std::stoi(c.dos.substr(c.dos.find('.') + 1))));
  pc.SetProgramPath(c.program);
  for (const std::string& entry : c.env) pc.AddEnvironment(entry);
  pc.SetEnvironmentUnterminated(c.unterminated);
  for (const Drive& d : c.drives) pc.SetDrive(d.letter, d.state);
  for (const std::string& path : c.files) pc.MakeFile(path, Plain());
  for (const std::string& path : c.locked) {
    SimFile file = Plain();
    file.locked = true;
    pc.MakeFile(path, file);
  }
  for (const std::string& path : c.read_only) {
    SimFile file = Plain();
    file.read_only = true;
    pc.MakeFile(path, file);
  }
}

TEST(FindOnPath, ProbesInOrderAndAnswersTheFirstThatOpens) {
  // This is 303 characters. The probe built from it is cut at 255, which leaves no room for the
  // file name, so the expected probe is the start of the directory text alone.
  const std::string long_dir = "C:\\" + std::string(300, 'L');
  // The length is 3 + 85 + 11. One more D makes 100, and then the program's own directory is left
  // out of the search.
  const std::string dir99 = "C:\\" + std::string(85, 'D') + "\\DOVOZE.EXE";  // 99 characters
  const std::vector<Case> cases = {
      {.what = "beside the program",
       .files = {"C:\\TOOLS\\VOV.EXE"},
       .probes = {"C:\\TOOLS\\VOV.EXE"},
       .answer = "C:\\TOOLS\\VOV.EXE"},
      {.what = "program in a root directory",
       .program = "C:\\DOVOZE.EXE",
       .files = {"C:\\VOV.EXE"},
       .probes = {"C:\\VOV.EXE"},
       .answer = "C:\\VOV.EXE"},
      {.what = "before DOS 3 the own directory is not tried",
       .dos = "2.11",
       .env = {"PATH=C:\\UTIL"},
       .files = {"C:\\TOOLS\\VOV.EXE", "C:\\UTIL\\VOV.EXE"},
       .probes = {"C:\\UTIL\\VOV.EXE"},
       .answer = "C:\\UTIL\\VOV.EXE"},
      {.what = "DOS 3.00 itself tries the own directory first",
       .dos = "3.00",
       .env = {"PATH=C:\\UTIL"},
       .files = {"C:\\TOOLS\\VOV.EXE", "C:\\UTIL\\VOV.EXE"},
       .probes = {"C:\\TOOLS\\VOV.EXE"},
       .answer = "C:\\TOOLS\\VOV.EXE"},
      {.what = "entries in order, trailing backslash kept single",
       .env = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS\\;C:\\UTIL", "PROMPT=$P$G"},
       .files = {"C:\\UTIL\\VOV.EXE"},
       .probes = {"C:\\TOOLS\\VOV.EXE", "C:\\DOS\\VOV.EXE", "C:\\UTIL\\VOV.EXE"},
       .answer = "C:\\UTIL\\VOV.EXE"},
      {.what = "empty entries skipped, bare drive is its current directory",
       .env = {"PATH=;C:\\DOS;;C:;"},
       .files = {"C:\\VOV.EXE"},
       .probes = {"C:\\TOOLS\\VOV.EXE", "C:\\DOS\\VOV.EXE", "C:VOV.EXE"},
       .answer = "C:VOV.EXE"},
      {.what = "nothing after the equals sign",
       .env = {"PATH="},
       .probes = {"C:\\TOOLS\\VOV.EXE"}},
      {.what = "lower-case variable is not PATH",
       .env = {"path=C:\\UTIL"},
       .files = {"C:\\UTIL\\VOV.EXE"},
       .probes = {"C:\\TOOLS\\VOV.EXE"}},
      {.what = "XPATH and a value holding the text do not count",
       .env = {"XPATH=C:\\X", "FOO=PATH=C:\\Y", "PATH=C:\\UTIL"},
       .probes = {"C:\\TOOLS\\VOV.EXE", "C:\\UTIL\\VOV.EXE"}},
      {.what = "only XPATH",
       .env = {"XPATH=C:\\UTIL"},
       .files = {"C:\\UTIL\\VOV.EXE"},
       .probes = {"C:\\TOOLS\\VOV.EXE"}},
      {.what = "the first of two PATH strings",
       .env = {"PATH=C:\\ONE", "PATH=C:\\TWO"},
       .files = {"C:\\TWO\\VOV.EXE"},
       .probes = {"C:\\TOOLS\\VOV.EXE", "C:\\ONE\\VOV.EXE"}},
      {.what = "no end of the strings: nothing probed",
       .env = {"PATH=C:\\UTIL"},
       .files = {"C:\\TOOLS\\VOV.EXE", "C:\\UTIL\\VOV.EXE"},
       .probes = {},
       .unterminated = true},
      {.what = "an empty floppy ahead of the file",
       .env = {"PATH=A:\\;C:\\UTIL"},
       .files = {"C:\\UTIL\\VOV.EXE"},
       .drives = {{'A', DriveState::NotReady}},
       .probes = {"C:\\TOOLS\\VOV.EXE", "A:\\VOV.EXE", "C:\\UTIL\\VOV.EXE"},
       .answer = "C:\\UTIL\\VOV.EXE"},
      {.what = "an empty floppy under DOS 2: ignored, still absent",
       .dos = "2.11",
       .env = {"PATH=A:\\;C:\\UTIL"},
       .files = {"A:\\VOV.EXE", "C:\\UTIL\\VOV.EXE"},
       .drives = {{'A', DriveState::NotReady}},
       .probes = {"A:\\VOV.EXE", "C:\\UTIL\\VOV.EXE"},
       .answer = "C:\\UTIL\\VOV.EXE"},
      {.what = "a drive that does not exist",
       .env = {"PATH=Q:\\BIN;C:\\UTIL"},
       .files = {"C:\\UTIL\\VOV.EXE"},
       .probes = {"C:\\TOOLS\\VOV.EXE", "Q:\\BIN\\VOV.EXE", "C:\\UTIL\\VOV.EXE"},
       .answer = "C:\\UTIL\\VOV.EXE"},
      {.what = "a locked file counts as absent",
       .env = {"PATH=C:\\UTIL"},
       .files = {"C:\\UTIL\\VOV.EXE"},
       .probes = {"C:\\TOOLS\\VOV.EXE", "C:\\UTIL\\VOV.EXE"},
       .answer = "C:\\UTIL\\VOV.EXE",
       .locked = {"C:\\TOOLS\\VOV.EXE"}},
      {.what = "a directory of that name is no file",
       .files = {"C:\\TOOLS\\VOV.EXE\\X"},
       .probes = {"C:\\TOOLS\\VOV.EXE"}},
      {.what = "own path of 99 characters is used",
       .program = dir99,
       .probes = {"C:\\" + std::string(85, 'D') + "\\VOV.EXE"}},
      {.what = "own path of 100 characters is left out",
       .program = "C:\\" + std::string(86, 'D') + "\\DOVOZE.EXE",
       .env = {"PATH=C:\\UTIL"},
       .probes = {"C:\\UTIL\\VOV.EXE"}},
      {.what = "an empty own path gives the bare name",
       .program = "",
       .files = {"C:\\VOV.EXE"},
       .probes = {"VOV.EXE"},
       .answer = "VOV.EXE"},
      {.what = "entries as they stand: blanks kept",
       .env = {"PATH= C:\\UTIL ;c:\\util"},
       .files = {"C:\\UTIL\\VOV.EXE"},
       .probes = {"C:\\TOOLS\\VOV.EXE", " C:\\UTIL \\VOV.EXE", "c:\\util\\VOV.EXE"},
       .answer = "c:\\util\\VOV.EXE"},
      {.what = "an entry longer than a short string is cut at 255",
       .env = {"PATH=" + long_dir + ";C:\\UTIL"},
       .files = {"C:\\UTIL\\VOV.EXE"},
       .probes = {"C:\\TOOLS\\VOV.EXE", long_dir.substr(0, 255), "C:\\UTIL\\VOV.EXE"},
       .answer = "C:\\UTIL\\VOV.EXE"},
      {.what = "a read-only file opens for reading",
       .probes = {"C:\\TOOLS\\VOV.EXE"},
       .answer = "C:\\TOOLS\\VOV.EXE",
       .read_only = {"C:\\TOOLS\\VOV.EXE"}},
  };
  for (const Case& c : cases) {
    SimPc pc;
    Prepare(pc, c);
    pc.SetCurrentDirectory('C', "C:\\");
    Files files(pc);
    files.locator.InstallCriticalErrorTrap();
    // A value set beforehand shows that the answer is written on a miss too: path then holds the
    // bare name.
    ShortString path = "left over";
    const bool found = files.locator.FindOnPath("VOV.EXE", path);
    EXPECT_EQ(pc.Probes(), c.probes) << c.what;
    EXPECT_EQ(found, !c.answer.empty()) << c.what;
    EXPECT_EQ(path.str(), c.answer.empty() ? "VOV.EXE" : c.answer) << c.what;
    EXPECT_EQ(pc.Prompts(), 0) << c.what;
    // One open per probe and no other, so a candidate is tested by opening it and the file found
    // is not opened a second time.
    EXPECT_EQ(pc.Opens().size(), pc.Probes().size()) << c.what << ": only probes";
    // Probes open for reading, so the program-wide mode has to be back at read/write afterwards.
    EXPECT_EQ(files.io.FileMode, platform::kAccessReadWrite) << c.what;
    EXPECT_EQ(files.trap.CriticalErrorPending, 0) << c.what;
  }
}

TEST(FindOnPath, TheCurrentDirectoryIsNotSearched) {
  SimPc pc;
  pc.SetCurrentDirectory('C', "C:\\WORK");
  pc.MakeFile("C:\\WORK\\VOV.EXE", Plain());
  pc.AddEnvironment("PATH=C:\\UTIL");
  Files files(pc);
  files.locator.InstallCriticalErrorTrap();
  ShortString path;
  EXPECT_FALSE(files.locator.FindOnPath("VOV.EXE", path));
  // The first probe comes from the simulated PC's default program path, which lies in C:\. C:\WORK
  // does not appear although the file is there.
  EXPECT_EQ(pc.Probes(), (std::vector<std::string>{"C:\\VOV.EXE", "C:\\UTIL\\VOV.EXE"}));
}

TEST(FindOnPath, NameAndAnswerMayBeOneString) {
  SimPc pc;
  pc.AddEnvironment("PATH=C:\\UTIL");
  pc.MakeFile("C:\\UTIL\\VOV.EXE", Plain());
  Files files(pc);
  ShortString path = "VOV.EXE";
  // The same string is input and output. The first probe, beside the program, misses, so the name
  // must survive it to build the PATH probe; writing candidates straight into path would spoil it.
  EXPECT_TRUE(files.locator.FindOnPath(path, path));
  EXPECT_EQ(path.str(), "C:\\UTIL\\VOV.EXE");
}

TEST(FileExists, OpensForReadingOnlyAndCloses) {
  SimPc pc;
  pc.MakeFile("C:\\A.DAT", Plain());
  Files files(pc);
  EXPECT_FALSE(files.locator.FileExists(""));
  EXPECT_TRUE(pc.Opens().empty()) << "an empty name makes no DOS call";
  EXPECT_TRUE(files.locator.FileExists("C:\\A.DAT"));
  EXPECT_FALSE(files.locator.FileExists("C:\\B.DAT"));
  ASSERT_EQ(pc.Opens().size(), 2u);
  for (const sim::OpenRecord& open : pc.Opens()) EXPECT_EQ(open.access, platform::kAccessRead);
  EXPECT_EQ(files.locator.TrapIoResult(), 0) << "nothing left behind";
}

TEST(FileExists, AFailedCloseStillCountsAsPresent) {
  SimPc pc;
  pc.MakeFile("C:\\A.DAT", Plain());
  pc.FaultClose("C:\\A.DAT");
  Files files(pc);
  EXPECT_TRUE(files.locator.FileExists("C:\\A.DAT"));
  // The close error is taken inside FileExists; left in place, it would make the next file call do
  // nothing.
  EXPECT_EQ(files.locator.TrapIoResult(), 0);
}

TEST(FileExists, AnEarlierErrorDoesNotSpoilTheProbe) {
  SimPc pc;
  pc.MakeFile("C:\\A.DAT", Plain());
  Files files(pc);
  DosFile none;
  // Either error would spoil the probe if kept: an untaken one blocks the open, and a pending
  // critical error would be merged into its result. FileExists has to clear both first.
  files.io.Seek(none, 0);             // leaves an error behind
  files.trap.CriticalErrorHandler(2);  // and a recorded critical error
  EXPECT_TRUE(files.locator.FileExists("C:\\A.DAT"));
}

}  // namespace
}  // namespace dovoze
