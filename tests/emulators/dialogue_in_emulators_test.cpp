// A whole dialogue in real terminal emulators (xterm, urxvt, st, mlterm, tmux and GNU screen in
// xterm) under a private X server: typed with xdotool as a person types it, judged from
// screenshots. At each question the field's cursor must be seen (an underline in overwrite, a
// bar after Insert), the colours of a few known cells must be the emulator's own palette over
// DOVOZE's black, VOV.EXE must hold the answers, and at the shell's prompt after the run the
// cursor must be the emulator's own again: a steady block in every frame, never blinking.
// Skipped, with a line saying so, where X cannot start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "emulators/screenshot.h"
#include "emulators/x_session.h"

namespace dovoze::emulators {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The emulators' default palette for the PC colours the program uses, all on black.
constexpr Rgb kBlack{0x00, 0x00, 0x00};
constexpr Rgb kCyan{0x00, 0xCD, 0xCD};       // PC 3, ANSI 6
constexpr Rgb kLightCyan{0x00, 0xFF, 0xFF};  // PC 11, ANSI 14
constexpr Rgb kLightGrey{0xE5, 0xE5, 0xE5};  // PC 7, ANSI 7
constexpr Rgb kWhite{0xFF, 0xFF, 0xFF};      // PC 15, ANSI 15

// A terminal multiplexer between the emulator and the dialogue.
enum class Inside { Nothing, Tmux, Screen };

struct Emulator {
  const char* name;
  const char* program;
  std::vector<std::string> options;  // 80 x 25 cells, no scroll bar
  const char* title_option;
  int window_border;  // the X window's own, outside the geometry xdotool gives
  int border;         // the emulator's, between the window's edge and the cells
  // st sends Ctrl+Home as Home in every mode: the dialogue empties that field with Ctrl+Y.
  bool sends_ctrl_home;
  Inside inside = Inside::Nothing;  // tmux's status line is on row 25
};

const Emulator kEmulators[] = {
    {"xterm", "xterm", {"-geometry", "80x25"}, "-title", 1, 2, true},
    {"urxvt", "urxvt", {"-geometry", "80x25", "+sb"}, "-title", 0, 2, true},
    {"st", "st", {"-g", "80x25"}, "-t", 0, 2, false},
    {"mlterm", "mlterm", {"-g", "80x25", "--sb=false"}, "--title", 0, 2, true},
    {"tmux_in_xterm", "xterm", {"-geometry", "80x25"}, "-title", 1, 2, true, Inside::Tmux},
    {"screen_in_xterm", "xterm", {"-geometry", "80x25"}, "-title", 1, 2, true, Inside::Screen},
};

// The block of the sample, and what the dialogue below leaves in it: touch on Low, ignore time
// N, accept too high dates Y, process SFX-files Y, 145 error-cycles.
constexpr std::size_t kBlockAt = 9000;
const std::string kAnswered("\x00\x01\x00\x00\x01\x01\x91\x00", 8);

constexpr int kFieldColumn = 50;

struct Step {
  int row;                         // the question's
  CursorLook look;                 // the cursor to be seen at its field before the keys
  std::vector<std::string> keys;   // xdotool's names
};

std::vector<Step> Dialogue(bool ctrl_home) {
  return {
      {6, CursorLook::Underline, {"End", "BackSpace", "l", "Return"}},  // C -> L
      {7, CursorLook::Underline, {"Delete", "n", "Return"}},            // N kept, typed again
      {8, CursorLook::Underline, {"Insert"}},
      {8, CursorLook::Bar, {"ctrl+End", "y", "Return"}},                // Y deleted, typed again
      {9, CursorLook::Underline, ctrl_home ? std::vector<std::string>{"End", "ctrl+Home", "y", "Return"}
                                           : std::vector<std::string>{"End", "ctrl+y", "y", "Return"}},  // N -> Y
      {10, CursorLook::Underline, {"Insert"}},  // each field starts in overwrite
      {10, CursorLook::Bar, {"Home", "Right", "Left", "1", "4", "Return"}},  // 5 -> 145
  };
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Emulators : public ::testing::TestWithParam<Emulator> {
 protected:
  void SetUp() override {
    std::string why;
    x_ = XSession::Start(why);
    if (!x_) GTEST_SKIP() << "X cannot start, the emulator tests did not run: " << why;
    char pattern[] = "/tmp/dovoze-emulator-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::copy_file(DOVOZE_BINARY, dir_ / "dovoze");
    Finished sample = x_->Run({MAKE_SAMPLE_BINARY, (dir_ / "VOV.EXE").string(), "--offset", std::to_string(kBlockAt)});
    ASSERT_EQ(sample.status, 0) << sample.out;
  }
  void TearDown() override {
    // The multiplexers' servers leave the emulator's process group: they go by their sockets.
    if (x_ && GetParam().inside == Inside::Tmux) x_->Run({"tmux", "-S", (dir_ / "tmux").string(), "kill-server"});
    if (x_ && GetParam().inside == Inside::Screen) {
      x_->Run({"env", "SCREENDIR=" + (dir_ / "screens").string(), "screen", "-S", "dovoze", "-X", "quit"});
    }
    x_.reset();  // the emulator and the X server first
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Starts the emulator on dovoze; afterwards a prompt waits on a line of its own.
  void StartEmulator(const Emulator& emulator) {
    const std::string title = std::string("dovoze-") + emulator.name + "-" + std::to_string(::getpid());
    std::vector<std::string> command = {emulator.program};
    command.insert(command.end(), emulator.options.begin(), emulator.options.end());
    command.insert(command.end(), {emulator.title_option, title, "-e"});
    if (emulator.inside == Inside::Tmux) {
      command.insert(command.end(), {"tmux", "-S", (dir_ / "tmux").string(), "-f", "/dev/null", "new-session"});
    }
    if (emulator.inside == Inside::Screen) command.insert(command.end(), {"screen", "-S", "dovoze", "-c", "/dev/null"});
    command.insert(command.end(), {"sh", "-c",
                                   "cd \"$1\" && ./dovoze; echo $? > status.new && mv status.new status; "
                                   "printf '$ '; read line",
                                   "sh", dir_.string()});
    // A home of its own: the emulator's stock settings, none of a user's, and a place for the
    // files some emulators write there.
    fs::create_directory(dir_ / "home");
    fs::create_directory(dir_ / "screens");
    fs::permissions(dir_ / "screens", fs::perms::owner_all);  // as screen wants it
    ASSERT_GT(x_->Spawn(command, {"LANG=C.UTF-8", "LC_ALL=", "LC_CTYPE=", "HOME=" + (dir_ / "home").string(),
                                  "SCREENDIR=" + (dir_ / "screens").string()}),
              0);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (window_.empty() && Clock::now() < deadline) {
      window_ = x_->Run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}).out;
      window_ = window_.substr(0, window_.find('\n'));
    }
    ASSERT_FALSE(window_.empty()) << "no window of " << emulator.program << " appeared (is it installed?)";
    Finished geometry = x_->Run({"xdotool", "getwindowgeometry", "--shell", window_});
    int x = -1, y = -1, width = 0, height = 0;
    for (const char* line = geometry.out.c_str(); *line != '\0';) {
      std::sscanf(line, "X=%d", &x);
      std::sscanf(line, "Y=%d", &y);
      std::sscanf(line, "WIDTH=%d", &width);
      std::sscanf(line, "HEIGHT=%d", &height);
      const char* next = std::strchr(line, '\n');
      line = next != nullptr ? next + 1 : line + std::strlen(line);
    }
    const int border = emulator.border;
    ASSERT_TRUE((width - 2 * border) % 80 == 0 && (height - 2 * border) % 25 == 0) << geometry.out;
    const int outside = emulator.window_border + border;
    grid_ = {x + outside, y + outside, (width - 2 * border) / 80, (height - 2 * border) / 25};
    // Without a window manager the keyboard goes where it is told, and the pointer stays inside.
    x_->Run({"xdotool", "mousemove", "--window", window_, "10", "10"});
    x_->Run({"xdotool", "windowfocus", window_});
  }

  // The whole screen, eight bits a channel.
  std::string ScreenshotBytes() { return x_->Run({"import", "-window", "root", "-depth", "8", "ppm:-"}).out; }
  std::optional<Image> Screenshot() { return Image::FromPpm(ScreenshotBytes()); }

  // Polls screenshots until the cursor shows so in the cell (a blinking one is seen on its next
  // phase); false at the deadline, the last screenshot kept beside the test for a look.
  bool WaitForCursor(int row, int column, CursorLook look, CursorLook& seen) {
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    std::string last;
    while (Clock::now() < deadline) {
      last = ScreenshotBytes();
      if (std::optional<Image> image = Image::FromPpm(last)) {
        seen = CursorIn(*image, grid_, row, column);
        if (seen == look) return true;
      }
    }
    Keep(last);
    return false;
  }

  // A screenshot kept beside the test, for a look at what failed.
  void Keep(const std::string& screenshot) {
    std::ofstream(std::string("emulator-") + GetParam().name + "-failure.ppm", std::ios::binary) << screenshot;
  }

  void Type(const std::vector<std::string>& keys) {
    std::vector<std::string> command = {"xdotool", "key", "--delay", "40"};
    command.insert(command.end(), keys.begin(), keys.end());
    ASSERT_EQ(x_->Run(command).status, 0);
  }

  std::unique_ptr<XSession> x_;
  fs::path dir_;
  std::string window_;
  Grid grid_;
};

TEST_P(Emulators, AWholeDialogueShowsItsCursorAndColoursStoresTheAnswersAndGivesTheCursorBack) {
  const Emulator& emulator = GetParam();
  StartEmulator(emulator);
  if (HasFatalFailure()) return;
  for (const Step& step : Dialogue(emulator.sends_ctrl_home)) {
    CursorLook seen = CursorLook::None;
    ASSERT_TRUE(WaitForCursor(step.row, kFieldColumn, step.look, seen))
        << "row " << step.row << ": the field's cursor, " << ToString(step.look) << ", not seen; "
        << ToString(seen) << " at the end";
    Type(step.keys);
  }
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (!fs::exists(dir_ / "status") && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(ReadFile(dir_ / "status"), "0\n") << "dovoze's exit status";
  EXPECT_EQ(ReadFile(dir_ / "VOV.EXE").substr(kBlockAt + 9, 8), kAnswered);

  // The final screen: the emulator's palette over DOVOZE's black, also where the emulator's own
  // background is white.
  std::optional<Image> image = Screenshot();
  ASSERT_TRUE(image);
  struct Known {
    int row, column;
    Rgb glyph;
    const char* what;
  };
  for (const Known& cell : {Known{1, 40, kCyan, "the header's frame"}, Known{2, 12, kLightCyan, "the title"},
                            Known{6, 1, kLightGrey, "a question"}, Known{6, kFieldColumn, kWhite, "an answer"}}) {
    EXPECT_TRUE(Near(Background(*image, grid_, cell.row, cell.column), kBlack)) << cell.what;
    EXPECT_TRUE(Near(Glyph(*image, grid_, cell.row, cell.column), cell.glyph))
        << cell.what << ": " << Glyph(*image, grid_, cell.row, cell.column).ToString() << ", not "
        << cell.glyph.ToString();
  }
  EXPECT_TRUE(Near(Background(*image, grid_, 15, 40), kBlack)) << "a blank cell";

  // The prompt's cursor, after "$ " on the line below the final one: a block in every frame
  // for two seconds, longer than any of these emulators' blinking takes.
  const auto watched_until = Clock::now() + std::chrono::seconds(2);
  int frames = 0;
  while (Clock::now() < watched_until) {
    const std::string bytes = ScreenshotBytes();
    std::optional<Image> frame = Image::FromPpm(bytes);
    ASSERT_TRUE(frame);
    ++frames;
    const CursorLook look = CursorIn(*frame, grid_, 24, 3);
    if (look != CursorLook::Block) Keep(bytes);
    ASSERT_EQ(look, CursorLook::Block) << "the prompt's cursor in frame " << frames << " after the run: "
                                       << ToString(look);
  }
  EXPECT_GE(frames, 4);
}

INSTANTIATE_TEST_SUITE_P(Emulators, Emulators, ::testing::ValuesIn(kEmulators),
                         [](const ::testing::TestParamInfo<Emulator>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dovoze::emulators
