/*
 * Takes scenario text through ParseScenario and SetUpMachine into a virtual PC, then asks that PC
 * through its own DOS, screen and keyboard calls whether the settings arrived. The order of those
 * calls matters, because reads count towards a fault, opens can raise prompts and keys are used
 * up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "machine.h"
#include "parser.h"

namespace dovoze::vpc {
namespace {

Scenario Parse(const std::string& text) {
  Scenario scenario;
  ParseError error;
  EXPECT_TRUE(ParseScenario(text, scenario, error)) << error.line << ": " << error.message;
  return scenario;
}

// Looks for the text as raw bytes anywhere in the block. The view may contain zero bytes, which
// lets callers include the terminator.
bool BlockHolds(sim::SimPc& pc, std::string_view text) {
  std::span<const uint8_t> block = pc.EnvironmentBlock();
  return std::search(block.begin(), block.end(), text.begin(), text.end()) != block.end();
}

// Counts its calls and answers 0, which is enough to see when a Ctrl+Break arrives.
struct CountingHandler : platform::InterruptHandler {
  int calls = 0;
  uint8_t Interrupt(uint8_t) override {
    ++calls;
    return 0;
  }
};

TEST(SetUpMachine, EveryDirectiveReachesTheVirtualPc) {
  Scenario scenario = Parse(
      "dos 3.30\n"
      "program C:\\TOOLS\\DOVOZE.EXE\n"
      "env \"PATH=A:\\;C:\\UTIL\"\n"
      "today 2030-01-02\n"
      "screen 43\n"
      "start 5 7 0x1E\n"
      "drive A not-ready\n"
      "file C:\\UTIL\\VOV.EXE 40 stamp 1999-12-31 23:59:58 readonly\n"
      "block C:\\UTIL\\VOV.EXE 20 01 02 03 04 05 06 07 08\n"
      "file C:\\LOCKED.EXE 4 locked\n"
      "fault read C:\\UTIL\\VOV.EXE after 1\n"
      "mouse\n"
      "keys \"a\" Break Enter\n");
  sim::SimPc pc;
  SetUpMachine(scenario, pc);

  EXPECT_EQ(pc.DosVersion().major, 3);
  EXPECT_EQ(pc.DosVersion().minor, 30);
  // The explicit lengths take in the zero byte at the end: 16 characters and the terminator here,
  // 19 and the terminator below. Without it a longer string with the same beginning would pass
  // too.
  EXPECT_TRUE(BlockHolds(pc, std::string_view("PATH=A:\\;C:\\UTIL\0", 17)));
  EXPECT_TRUE(BlockHolds(pc, std::string_view("C:\\TOOLS\\DOVOZE.EXE\0", 20)));
  EXPECT_EQ(pc.Today().year, 2030);
  EXPECT_EQ(pc.Today().day, 2);
  EXPECT_EQ(pc.ScreenRows(), 43);
  EXPECT_EQ(pc.Cursor(), (platform::ScreenPosition{5, 7}));
  // The bottom right cell of a 43-row screen shows that the start attribute covers the whole
  // screen, beyond the usual 25 rows.
  EXPECT_EQ(pc.CellAt(43, 80).attr, 0x1E);
  EXPECT_TRUE(pc.MouseReset());

  const sim::SimFile* vov = pc.File("c:\\util\\vov.exe");
  ASSERT_NE(vov, nullptr);
  EXPECT_EQ(vov->bytes.size(), 40u);
  // The block directive gives eight bytes, and the 0x08 and "VUZ801IZ" are put before them: 17
  // bytes, from 20 up to 37.
  EXPECT_EQ(std::vector<uint8_t>(vov->bytes.begin() + 20, vov->bytes.begin() + 37),
            (std::vector<uint8_t>{0x08, 'V', 'U', 'Z', '8', '0', '1', 'I', 'Z', 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(vov->stamp, (sim::FileStamp{1999, 12, 31, 23, 59, 58}));
  EXPECT_TRUE(vov->read_only);

  // DOS error 5 is access denied.
  platform::DosResult locked = pc.Open("C:\\LOCKED.EXE", platform::kAccessRead);
  EXPECT_EQ(locked.error, 5);
  platform::DosResult open = pc.Open("C:\\UTIL\\VOV.EXE", platform::kAccessRead);
  ASSERT_TRUE(open.ok());
  uint8_t buffer[4];
  // "after 1" lets one read through; the second fails with DOS error 30, a read fault.
  EXPECT_TRUE(pc.Read(static_cast<uint16_t>(open.value), buffer, 4).ok());
  EXPECT_EQ(pc.Read(static_cast<uint16_t>(open.value), buffer, 4).error, 30);
  // The locked file and the failed read raise no prompt. Opening a file on the drive that is not
  // ready does, so this check has to come before that open.
  EXPECT_EQ(pc.Prompts(), 0);
  pc.Open("A:\\VOV.EXE", platform::kAccessRead);
  EXPECT_EQ(pc.Prompts(), 1);

  CountingHandler on_break;
  // Set before the keys are read, because the Break among them calls whatever handler the vector
  // holds at that moment.
  pc.SetVector(platform::vectors::kCtrlBreak, &on_break);
  EXPECT_EQ(pc.ReadKey(), 0x1E61);
  // Break calls the handler and leaves a key of 0 to be read, ahead of Enter.
  EXPECT_EQ(pc.ReadKey(), 0);
  EXPECT_EQ(on_break.calls, 1);
  EXPECT_EQ(pc.ReadKey(), 0x1C0D);
  // With the keys used up, a further read ends the run by an exception.
  EXPECT_THROW(pc.ReadKey(), sim::RunStopped);
}

TEST(SetUpMachine, BreakDuringTheNthTone) {
  sim::SimPc pc;
  SetUpMachine(Parse("break-during-beep 2\nkeys Enter\n"), pc);
  CountingHandler on_break;
  pc.SetVector(platform::vectors::kCtrlBreak, &on_break);
  for (int tone = 1; tone <= 2; ++tone) {
    pc.SpeakerOn(795);
    pc.Delay(300);
    pc.SpeakerOff();
    // The count is 0 after the first tone and 1 after the second, so the break falls within the
    // second tone and not before it.
    EXPECT_EQ(on_break.calls, tone - 1) << "after tone " << tone;
  }
  // The break puts its 0 in front of the scripted Enter.
  EXPECT_EQ(pc.ReadKey(), 0);
  EXPECT_EQ(pc.ReadKey(), 0x1C0D);
}

}  // namespace
}  // namespace dovoze::vpc
