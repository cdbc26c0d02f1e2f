// HostPc on a real pseudo-terminal: a child process takes the terminal as its controlling one
// and runs the host there, while the test types into the terminal, reads what it shows through
// a terminal emulator, and checks the terminal's modes and the child's end.
#include "platform/host/host_pc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/signals.h"
#include "platform/host/terminal.h"

namespace dovoze::host {
namespace {

// A pseudo-terminal of the given size.
struct Pty {
  int master = -1;
  std::string slave_name;

  Pty(int rows, int columns) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave_name = ptsname(master);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master, TIOCSWINSZ, &size);
  }
  ~Pty() {
    if (master >= 0) close(master);
  }
  int OpenSlave() const { return open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); }
};

// The program's side, in a child whose controlling terminal is the pty. What it returns is
// its exit status; it writes what the test should see to the report pipe.
using ChildBody = std::function<int(int report_fd)>;

class Child {
 public:
  Child(const Pty& pty, const ChildBody& body) : pty_(pty) {
    int report[2];
    if (pipe(report) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(report[0]);
      setsid();
      int tty = open(pty.slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
      ioctl(tty, TIOCSCTTY, 0);
      _exit(body(report[1]));
    }
    close(report[1]);
    report_ = report[0];
  }
  ~Child() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (report_ >= 0) close(report_);
  }

  // Reads what the terminal shows until it holds text (from byte from on) or 5 s have passed.
  bool ReadUntil(const std::string& text, std::size_t from = 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (output_.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Pump(50);
    }
    return true;
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(pty_.master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // Waits for the end (at most 5 s), still reading the terminal so the child never blocks.
  int Wait() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      Pump(20);
    }
    Pump(0);
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }
  std::string Report() {
    std::string all;
    char buffer[256];
    ssize_t n;
    while ((n = read(report_, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(n));
    return all;
  }
  const std::string& output() const { return output_; }

 private:
  void Pump(int timeout_ms) {
    pollfd fd{pty_.master, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return;
    char buffer[4096];
    ssize_t n = read(pty_.master, buffer, sizeof buffer);
    if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
  }

  const Pty& pty_;
  pid_t pid_ = -1;
  int report_ = -1;
  bool ended_ = false;
  std::string output_;
};

void ReportLine(int fd, const std::string& line) {
  std::string text = line + "\n";
  [[maybe_unused]] ssize_t n = write(fd, text.data(), text.size());
}

// Runs body on a freshly opened host; 90 when the host could not open.
int WithHost(const std::function<int(HostPc&)>& body) {
  std::string error;
  std::unique_ptr<HostPc> pc = HostPc::Open(error);
  if (!pc) return 90;
  return body(*pc);
}

termios ModesOf(const Pty& pty) {
  termios modes{};
  int slave = pty.OpenSlave();
  tcgetattr(slave, &modes);
  close(slave);
  return modes;
}

void ExpectSameModes(const termios& a, const termios& b) {
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  EXPECT_EQ(std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc), 0);
}

TEST(Terminal, RawModeAndItsUndoing) {
  Pty pty(25, 80);
  ASSERT_GE(pty.master, 0);
  termios before = ModesOf(pty);
  std::string error;
  std::unique_ptr<Terminal> terminal = Terminal::Adopt(pty.OpenSlave(), error);
  ASSERT_TRUE(terminal) << error;
  ASSERT_EQ(terminal->EnterRawMode(), 0);
  termios raw = ModesOf(pty);
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | IEXTEN), 0u);
  EXPECT_EQ(raw.c_lflag & (ISIG | NOFLSH), tcflag_t(ISIG | NOFLSH));
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
  for (int signal_character : {VINTR, VQUIT, VSUSP}) {
    EXPECT_EQ(raw.c_cc[signal_character], before.c_cc[signal_character]) << signal_character;
  }

  // Bytes come as typed, without waiting for a line; none typed: nothing, at once.
  uint8_t bytes[16];
  std::size_t count = 99;
  EXPECT_EQ(terminal->ReadAvailable(bytes, sizeof bytes, count), 0);
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(write(pty.master, "ab", 2), 2);
  pollfd fd{terminal->fd(), POLLIN, 0};
  ASSERT_EQ(poll(&fd, 1, 5000), 1);
  EXPECT_EQ(terminal->ReadAvailable(bytes, sizeof bytes, count), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), count), "ab");

  Terminal::Size size;
  EXPECT_EQ(terminal->GetSize(size), 0);
  EXPECT_EQ(size.rows, 25);
  EXPECT_EQ(size.columns, 80);

  ASSERT_EQ(terminal->RestoreModes(), 0);
  ExpectSameModes(ModesOf(pty), before);
}

TEST(HostPc, NoTerminalGivesAReasonAndNothingElse) {
  int status = 0;
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // a new session has no controlling terminal
    std::string error;
    bool opened = HostPc::Open(error) != nullptr;
    _exit(!opened && error.find("no terminal") != std::string::npos ? 0 : 1);
  }
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(HostPc, ShowsTheBufferWhenWaitingAndGivesTheTerminalBackAtTheEnd) {
  Pty pty(30, 80);
  termios before = ModesOf(pty);
  Child child(pty, [](int report) {
    // An entry with smkx, rmkx and Se, whatever terminal runs the tests.
    setenv("TERM", "xterm-256color", 1);
    setenv("TERMINFO", HOST_TEST_DATA "/terminfo", 1);
    // The glyphs are drawn in UTF-8 only when the locale says so; a bare CI machine sets none.
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("LANG", "C.UTF-8", 1);
    return WithHost([&](HostPc& pc) {
      platform::VideoInfo video = pc.Video();
      ReportLine(report, std::to_string(video.mode) + " " + std::to_string(video.rows) + " " +
                             std::to_string(video.columns));
      platform::Cell* cells = pc.TextBuffer(platform::kColorSegment);
      std::string text = "\xC9\xCD\xBB caf\x82 ";
      for (std::size_t i = 0; i < text.size(); ++i) cells[2 * 80 + 5 + i] = {uint8_t(text[i]), 0x1E};
      pc.SetCursorPosition(23 << 8 | 0);
      pc.SetCursorShape(0x0007);
      pc.ReadKey();
      try {
        pc.Halt(3);
      } catch (const platform::ProgramEnded& end) {
        return int(end.exit_code);
      }
      return 99;
    });
  });
  ASSERT_TRUE(child.ReadUntil("caf")) << child.output();
  child.Type("x");
  EXPECT_EQ(child.Wait(), 3);
  EXPECT_EQ(child.Report(), "3 30 80\n");

  VTerm* vt = vterm_new(30, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, child.output().data(), child.output().size());
  std::u32string shown;
  for (int column = 5; column < 13; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{2, column}, &cell);
    shown += cell.chars[0] == 0 ? U' ' : char32_t(cell.chars[0]);
    EXPECT_EQ(cell.fg.indexed.idx, 11);  // yellow
    EXPECT_EQ(cell.bg.indexed.idx, 4);   // on blue
  }
  EXPECT_EQ(shown, U"\u2554\u2550\u2557 caf\u00E9");
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
  EXPECT_EQ(cursor.row, 23);
  EXPECT_EQ(cursor.col, 0);
  vterm_free(vt);

  EXPECT_NE(child.output().find("\x1B[?25h"), std::string::npos);
  // The keys in the mode the entry describes from the first byte on; at the end back in their
  // normal mode, and the cursor style the run set given back as the entry says.
  EXPECT_TRUE(child.output().starts_with("\x1B[?1h\x1B=")) << child.output();
  const std::string end = std::string(kEraseBelowSequence) + std::string(kRestoreSequence) + "\x1B[?1l\x1B>" + "\x1B[2 q";
  EXPECT_TRUE(child.output().ends_with(end)) << child.output();
  EXPECT_EQ(child.output().find("\x1B[0 q"), std::string::npos);
  EXPECT_EQ(child.output().find("\x1B[?1049h"), std::string::npos);  // the main screen
  ExpectSameModes(ModesOf(pty), before);
}

TEST(HostPc, AShortTerminalStillGetsTwentyFiveRows) {
  Pty pty(24, 80);  // the shortest terminal it takes
  Child child(pty, [](int) { return WithHost([](HostPc& pc) { return int(pc.Video().rows); }); });
  EXPECT_EQ(child.Wait(), 25);
}

TEST(HostPc, KeysTypedInTheTerminal) {
  Pty pty(25, 80);
  Child child(pty, [](int report) {
    return WithHost([&](HostPc& pc) {
      ReportLine(report, "ready");
      for (int i = 0; i < 5; ++i) {
        char text[8];
        std::snprintf(text, sizeof text, "%04X", pc.ReadKey());
        ReportLine(report, text);
      }
      return 0;
    });
  });
  // Sent in one burst, then a lone Esc once the host is surely waiting.
  ASSERT_TRUE(child.ReadUntil("\x1B[2J"));
  child.Type("\x1B[1;5D" "a\xC3\xA9\x7F");
  child.Type("\x1B");
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(child.Report(), "ready\n7300\n1E61\n0082\n0E08\n011B\n");
}

TEST(HostPc, ANewTerminalSizeRepaintsEverythingAtTheNextFrame) {
  Pty pty(25, 80);
  Child child(pty, [](int) {
    return WithHost([](HostPc& pc) {
      pc.TextBuffer(platform::kColorSegment)[0] = {'R', 0x07};
      pc.ReadKey();
      return 0;
    });
  });
  ASSERT_TRUE(child.ReadUntil("R"));
  std::size_t first_frame_end = child.output().size();
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  ioctl(pty.master, TIOCSWINSZ, &size);  // the terminal sends SIGWINCH to the program
  ASSERT_TRUE(child.ReadUntil("\x1B[2J", first_frame_end)) << child.output().substr(first_frame_end);
  EXPECT_TRUE(child.ReadUntil("R", first_frame_end));
  child.Type("x");
  EXPECT_EQ(child.Wait(), 0);
}

TEST(HostPc, OffAConsoleEachToneIsOneTerminalBell) {
  Pty pty(25, 80);
  Child child(pty, [](int) {
    return WithHost([](HostPc& pc) {
      pc.SpeakerOn(1193);
      pc.SpeakerOff();
      pc.SpeakerOn(2386);
      pc.SpeakerOff();
      pc.Bell();
      return 0;
    });
  });
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(std::count(child.output().begin(), child.output().end(), '\a'), 3);
}

// A handler that counts its calls.
class CountingBreak : public platform::InterruptHandler {
 public:
  uint8_t Interrupt(uint8_t) override {
    ++calls;
    return 0;
  }
  int calls = 0;
};

TEST(HostPc, CtrlCIsTheBreakKeyHandledAtOnce) {
  Pty pty(25, 80);
  Child child(pty, [](int report) {
    return WithHost([&](HostPc& pc) {
      CountingBreak handler;
      pc.SetVector(platform::vectors::kCtrlBreak, &handler);
      while (!pc.KeyWaiting()) pc.Idle();  // a key typed before the break, already queued
      pc.TextBuffer(platform::kColorSegment)[0] = {'K', 0x07};
      // Waiting in delays: the break is handled within one, and the wait goes on.
      for (int i = 0; i < 200 && handler.calls == 0; ++i) pc.Delay(50);
      ReportLine(report, "calls " + std::to_string(handler.calls));
      ReportLine(report, "key " + std::to_string(pc.ReadKey()));
      ReportLine(report, "next " + std::to_string(pc.ReadKey()));
      return 0;
    });
  });
  ASSERT_TRUE(child.ReadUntil("\x1B[2J"));
  child.Type("q");
  ASSERT_TRUE(child.ReadUntil("K"));
  child.Type("\x03");
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(child.Report(), "calls 1\nkey 0\nnext 4209\n");  // 4209: 1071h, q
}

// The search makes calls without ever waiting: a Ctrl-C then is handled at the very next one.
TEST(HostPc, CtrlCWhileTheProgramIsBusyIsHandledAtItsNextCall) {
  Pty pty(25, 80);
  Child child(pty, [](int report) {
    return WithHost([&](HostPc& pc) {
      CountingBreak handler;
      pc.SetVector(platform::vectors::kCtrlBreak, &handler);
      pc.ShiftFlags();
      raise(SIGINT);
      const int before = handler.calls;
      pc.ShiftFlags();
      ReportLine(report, std::to_string(before) + " then " + std::to_string(handler.calls));
      return 0;
    });
  });
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(child.Report(), "0 then 1\n");
}

TEST(HostPc, FatalSignalEndsWithItsStatusAndRestoresTheTerminal) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) {
    Pty pty(25, 80);
    termios before = ModesOf(pty);
    Child child(pty, [signal_number](int) {
      return WithHost([&](HostPc& pc) {
        pc.TextBuffer(platform::kColorSegment)[0] = {'Q', 0x07};  // never shown: a fatal signal writes nothing of ours
        raise(signal_number);
        return 0;
      });
    });
    EXPECT_EQ(child.Wait(), 128 + signal_number);
    EXPECT_EQ(child.output().find('Q'), std::string::npos);
    EXPECT_NE(child.output().find(kRestoreSequence), std::string::npos);
    ExpectSameModes(ModesOf(pty), before);
  }
}

int InputWaiting(int fd) {
  int count = 0;
  ioctl(fd, FIONREAD, &count);
  return count;
}

TEST(HostPc, WhatWasTypedAndNotReadNeverReachesTheShell) {
  for (bool by_signal : {false, true}) {
    Pty pty(25, 80);
    Child child(pty, [by_signal](int) {
      int tty = open("/dev/tty", O_RDONLY | O_CLOEXEC);
      return WithHost([&](HostPc& pc) {
        pc.TextBuffer(platform::kColorSegment)[0] = {'K', 0x07};
        for (int i = 0; i < 250 && InputWaiting(tty) < 3; ++i) pc.Delay(20);
        if (by_signal) raise(SIGTERM);
        try {
          pc.Halt(InputWaiting(tty) >= 3 ? 0 : 1);
        } catch (const platform::ProgramEnded& end) {
          return int(end.exit_code);
        }
        return 99;
      });
    });
    ASSERT_TRUE(child.ReadUntil("K"));
    child.Type("abc");
    EXPECT_EQ(child.Wait(), by_signal ? 128 + SIGTERM : 0);
    int slave = pty.OpenSlave();
    EXPECT_EQ(InputWaiting(slave), 0) << by_signal;
    close(slave);
  }
}

// The program draws its header, then opens VOV.EXE and searches it without waiting for anything:
// the header must be on the terminal while the open and the search go on, not after them.
TEST(HostPc, WhatWasDrawnIsShownBeforeAFileIsOpened) {
  Pty pty(25, 80);
  int hold[2];
  ASSERT_EQ(pipe(hold), 0);
  Child child(pty, [&](int) {
    return WithHost([&](HostPc& pc) {
      const std::string text = "drawn before the open";
      for (std::size_t i = 0; i < text.size(); ++i) pc.TextBuffer(0xB800)[80 + i] = {uint8_t(text[i]), 0x07};
      pc.Open("/nonexistent/VOV.EXE", platform::kAccessReadWrite);
      char byte = 0;
      return read(hold[0], &byte, 1) == 1 ? 0 : 93;  // the rest of the search, for as long as it takes
    });
  });
  EXPECT_TRUE(child.ReadUntil("drawn before the open")) << child.output();
  ASSERT_EQ(write(hold[1], "x", 1), 1);
  EXPECT_EQ(child.Wait(), 0);
  close(hold[0]);
  close(hold[1]);
}

TEST(HostPc, AFatalSignalWaitsUntilTheFileBeingWrittenIsClosed) {
  std::string pattern = (std::filesystem::temp_directory_path() / "dovoze_host_XXXXXX").string();
  char* path = pattern.data();
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0) << pattern;
  close(fd);
  Pty pty(25, 80);
  std::string file = path;
  Child child(pty, [file](int) {
    return WithHost([&](HostPc& pc) {
      platform::DosResult opened = pc.Open(file, platform::kAccessReadWrite);
      if (!opened.ok()) return 91;
      auto handle = static_cast<uint16_t>(opened.value);
      pc.Write(handle, reinterpret_cast<const uint8_t*>("abc"), 3);
      raise(SIGTERM);
      pc.Write(handle, reinterpret_cast<const uint8_t*>("def"), 3);
      pc.Close(handle);
      return 92;  // not reached: the end comes as the close returns
    });
  });
  EXPECT_EQ(child.Wait(), 128 + SIGTERM);
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "abcdef");
  unlink(path);
}

TEST(SignalWatch, BreaksAndResizesAreCountedAndWakeTheWaits) {
  std::string error;
  std::unique_ptr<SignalWatch> watch = SignalWatch::Start({}, error);
  ASSERT_TRUE(watch) << error;
  EXPECT_FALSE(SignalWatch::Start({}, error)) << "a second watch";
  raise(SIGINT);
  raise(SIGINT);
  raise(SIGWINCH);
  pollfd fd{watch->wake_fd(), POLLIN, 0};
  EXPECT_EQ(poll(&fd, 1, 0), 1);
  EXPECT_EQ(watch->Drain(), 0);
  EXPECT_EQ(poll(&fd, 1, 0), 0);
  EXPECT_EQ(watch->TakeBreaks(), 2);
  EXPECT_EQ(watch->TakeBreaks(), 0);
  EXPECT_TRUE(watch->TakeResize());
  EXPECT_FALSE(watch->TakeResize());
  watch->HoldFatal(true);
  raise(SIGTERM);
  EXPECT_EQ(watch->HeldFatal(), SIGTERM);
}

// Started under nohup, or by any parent that ignores an ending signal, the program lives through
// that signal as its starter asked: it is neither caught nor held.
TEST(SignalWatch, AnEndingSignalIgnoredAtStartStaysIgnored) {
  for (int signal_number : {SIGHUP, SIGTERM, SIGQUIT, SIGUSR1}) {
    SCOPED_TRACE(strsignal(signal_number));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(signal_number, SIG_IGN);
      std::string error;
      std::unique_ptr<SignalWatch> watch = SignalWatch::Start({}, error);
      if (!watch) _exit(2);
      raise(signal_number);
      watch->HoldFatal(true);
      raise(signal_number);
      struct sigaction now{};
      if (sigaction(signal_number, nullptr, &now) != 0) _exit(3);
      _exit(now.sa_handler == SIG_IGN && watch->HeldFatal() == 0 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// A write past the file-size limit must come back as an error, not end the program with the
// terminal left raw: the signal it raises is ignored, even while a file is being written.
TEST(SignalWatch, TheFileSizeSignalNeitherEndsNorWakesTheProgram) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::string error;
    std::unique_ptr<SignalWatch> watch = SignalWatch::Start({}, error);
    if (!watch) _exit(2);
    raise(SIGXFSZ);
    watch->HoldFatal(true);
    raise(SIGXFSZ);
    pollfd fd{watch->wake_fd(), POLLIN, 0};
    _exit(poll(&fd, 1, 0) == 0 && watch->HeldFatal() == 0 ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Runs body in a child whose signal watch has a pipe for its terminal. body raises the signal
// under test and should not return. The child's wait status, and what reached the terminal.
struct WatchedEnd {
  int status = 0;
  std::string sent;
};
WatchedEnd EndWithWatch(void (*body)(std::unique_ptr<SignalWatch> watch, int signal), int signal) {
  WatchedEnd end;
  int terminal[2];
  if (pipe(terminal) != 0) return end;
  pid_t pid = fork();
  if (pid == 0) {
    close(terminal[0]);
    SignalWatch::Emergency emergency;
    emergency.tty_fd = terminal[1];
    emergency.restore = "restore";
    std::string error;
    std::unique_ptr<SignalWatch> watch = SignalWatch::Start(emergency, error);
    if (!watch) _exit(2);
    body(std::move(watch), signal);
    _exit(4);
  }
  close(terminal[1]);
  waitpid(pid, &end.status, 0);
  char sent[64];
  for (ssize_t got; (got = read(terminal[0], sent, sizeof sent)) > 0;) end.sent.append(sent, got);
  close(terminal[0]);
  return end;
}

// Once the run has given the terminal back at its end, an ending signal writes nothing more to
// it (a cursor move there would put the prompt over a "^C" line), and still ends the process.
TEST(SignalWatch, AnEndAfterTheTerminalWasGivenBackWritesNothingMore) {
  const WatchedEnd end = EndWithWatch(
      [](std::unique_ptr<SignalWatch> watch, int signal) {
        watch->NoteDrawn();
        watch->NoteGivenBack();
        raise(signal);
      },
      SIGTERM);
  EXPECT_EQ(end.sent, "") << "the terminal was written to again";
  ASSERT_TRUE(WIFEXITED(end.status)) << "ended by signal " << WTERMSIG(end.status);
  EXPECT_EQ(WEXITSTATUS(end.status), 128 + SIGTERM);
}

// A process about to exit keeps the handlers instead of putting them back. A signal that comes
// before the exit, even one held while a file was written, ends the process as it would have
// without the watch, and the terminal given back already gets nothing more.
TEST(SignalWatch, KeptUntilExitASignalEndsAsWithoutTheWatch) {
  struct Case {
    int signal;
    bool by_signal;  // else the exit status 128 + signal
  };
  for (const Case c : {Case{SIGUSR1, true}, Case{SIGALRM, true}, Case{SIGTERM, false}}) {
    SCOPED_TRACE(strsignal(c.signal));
    const WatchedEnd end = EndWithWatch(
        [](std::unique_ptr<SignalWatch> watch, int signal) {
          watch->HoldFatal(true);
          SignalWatch::KeepUntilExit(std::move(watch));
          struct sigaction now{};
          if (sigaction(SIGINT, nullptr, &now) != 0 || now.sa_handler == SIG_DFL) _exit(3);
          raise(signal);
        },
        c.signal);
    EXPECT_EQ(end.sent, "") << "the terminal was written to again";
    if (c.by_signal) {
      ASSERT_TRUE(WIFSIGNALED(end.status)) << "exit status " << WEXITSTATUS(end.status);
      EXPECT_EQ(WTERMSIG(end.status), c.signal);
    } else {
      ASSERT_TRUE(WIFEXITED(end.status)) << "ended by signal " << WTERMSIG(end.status);
      EXPECT_EQ(WEXITSTATUS(end.status), 128 + c.signal);
    }
  }
}

}  // namespace
}  // namespace dovoze::host
