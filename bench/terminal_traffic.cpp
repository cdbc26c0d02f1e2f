// The bytes the real dovoze sends to its terminal, counted in a pseudo-terminal by the
// end-to-end harness and set beside the fewest bytes that would show the same screens
// (screen_cost.h): for the first full screen, for each keystroke in a one-character field, and
// for a whole run answered with Enter five times.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/figure.h"
#include "bench/sandbox.h"
#include "bench/screen_cost.h"
#include "e2e/pty_session.h"

namespace dovoze::bench {
namespace {

using Clock = std::chrono::steady_clock;
using e2e::Milliseconds;

// The program writes each frame at once when it starts to wait; a pause this long ends one.
constexpr Milliseconds kQuiet{120};
// A key that changes nothing gets no answer: after this long, none is coming.
constexpr Milliseconds kNoAnswer{400};
constexpr int kFieldColumn = 50;  // from 1
constexpr int kFirstQuestionRow = 6;
constexpr int kLastQuestionRow = 10;

// The traffic between two screens and the fewest bytes that go from one to the other.
struct Traffic {
  std::size_t bytes = 0;
  std::size_t minimum = 0;
  int changed_cells = 0;
  bool full_repaint = false;
  void Add(const Traffic& more) {
    bytes += more.bytes;
    minimum += more.minimum;
    changed_cells += more.changed_cells;
    full_repaint = full_repaint || more.full_repaint;
  }
};

// Control bytes shown as \x.., for a look at what was sent.
std::string Escaped(std::string_view bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", c);
      text += code;
    }
  }
  return text;
}

class Meter {
 public:
  explicit Meter(e2e::PtySession& session)
      : session_(session), shot_(TakeShot(session.screen())) {}

  // Reads until the output has paused (after some came, or after kNoAnswer with none), then
  // takes what came since the last call.
  Traffic Next() {
    const std::size_t start = session_.BytesReceived();
    std::size_t seen = start;
    Clock::time_point since = Clock::now();
    const Clock::time_point asked = since;
    session_.WaitFor(
        [&] {
          const Clock::time_point now = Clock::now();
          if (session_.BytesReceived() != seen) {
            seen = session_.BytesReceived();
            since = now;
          }
          if (session_.Exited()) return session_.WaitForExit(Milliseconds{0});
          return seen == start ? now - asked >= kNoAnswer : now - since >= kQuiet;
        },
        Milliseconds{10000});
    return Take(start);
  }

  // Until the field of the question on row opens again (or for the first time): the cursor
  // shown at its first cell after at least one frame.
  Traffic UntilFieldOpens(int row) {
    Traffic traffic = Next();
    for (int frames = 0; frames < 8 && !FieldOpen(row); ++frames) traffic.Add(Next());
    return traffic;
  }

  bool FieldOpen(int row) const {
    const e2e::TerminalScreen& screen = session_.screen();
    return screen.Properties().cursor_visible && screen.Cursor() == e2e::CursorPosition{row, kFieldColumn};
  }

  // The row of the question whose field is open, or 0.
  int OpenField() const {
    for (int row = kFirstQuestionRow; row <= kLastQuestionRow; ++row) {
      if (FieldOpen(row)) return row;
    }
    return 0;
  }

 private:
  Traffic Take(std::size_t start) {
    Shot shot = TakeShot(session_.screen());
    FrameCost cost = MinimumBytes(shot_, shot, state_);
    shot_ = std::move(shot);
    std::string_view sent = std::string_view(session_.Received()).substr(start);
    Traffic traffic;
    traffic.bytes = sent.size();
    traffic.minimum = cost.bytes;
    traffic.changed_cells = cost.changed_cells;
    traffic.full_repaint = sent.find("\x1B[2J") != std::string_view::npos;
    if (std::getenv("DOVOZE_BENCH_VERBOSE") != nullptr) {
      std::fprintf(stderr, "%zu bytes, minimum %zu: %s\n", traffic.bytes, traffic.minimum, Escaped(sent).c_str());
    }
    return traffic;
  }

  e2e::PtySession& session_;
  Shot shot_;
  TerminalState state_;
};

std::unique_ptr<e2e::PtySession> Start(const Sandbox& sandbox) {
  e2e::Launch launch;
  launch.argv = {sandbox.Binary()};
  launch.environment = sandbox.Environment();
  launch.directory = sandbox.WorkDirectory();
  std::string error;
  std::unique_ptr<e2e::PtySession> session = e2e::PtySession::Start(launch, error);
  if (!session) std::fprintf(stderr, "cannot start dovoze: %s\n", error.c_str());
  return session;
}

Figure TrafficFigure(const std::string& name, const Traffic& traffic) {
  Figure figure = RatioFigure(
      name, std::to_string(traffic.bytes) + " B",
      Format("≤ %.0f B", 1.25 * static_cast<double>(traffic.minimum)) + " (1.25 × minimum " +
          std::to_string(traffic.minimum) + " B, " + std::to_string(traffic.changed_cells) +
          (traffic.changed_cells == 1 ? " cell)" : " cells)"),
      static_cast<double>(traffic.bytes), static_cast<double>(traffic.minimum), 1.25, true);
  return figure;
}

struct Key {
  const char* name;
  const char* bytes;
};

// In the first field, which starts with "C" (the sample's touch setting), in overwrite mode.
constexpr Key kKeys[] = {
    {"h (replaces the C)", "h"},
    {"Left (onto the H)", "\x1B[D"},
    {"Ins (insert mode, bar cursor)", "\x1B[2~"},
    {"x (field full: dropped)", "x"},
    {"Ins (overwrite mode, underline cursor)", "\x1B[2~"},
    {"Del (the H deleted)", "\x1B[3~"},
    {"l (into the empty field)", "l"},
    {"Backspace (the L deleted)", "\x7F"},
    {"Ctrl-R (the C back)", "\x12"},
    {"End (after the C)", "\x1B[F"},
    {"Home (onto the C)", "\x1B[H"},
};

bool MeasureKeystrokes(const Sandbox& sandbox) {
  std::unique_ptr<e2e::PtySession> session = Start(sandbox);
  if (!session) return false;
  Meter meter(*session);
  meter.UntilFieldOpens(kFirstQuestionRow);
  if (!meter.FieldOpen(kFirstQuestionRow)) {
    std::fprintf(stderr, "the first field never opened:\n%s", session->screen().Dump().c_str());
    return false;
  }
  meter.Next();  // whatever follows the opening frame
  int repaints = 0;
  int keys = 0;
  auto measure = [&](const std::string& name, const Traffic& traffic) {
    Print(TrafficFigure("keystroke in a one-character field: " + name, traffic));
    repaints += traffic.full_repaint ? 1 : 0;
    ++keys;
  };
  for (const Key& key : kKeys) {
    session->SendKeys(key.bytes);
    measure(key.name, meter.Next());
  }
  session->SendKeys("\x1B");
  measure("Esc (beep, the same question again)", meter.UntilFieldOpens(kFirstQuestionRow));
  session->SendKeys("\r");
  measure("Enter (beep, the next question)", meter.UntilFieldOpens(kFirstQuestionRow + 1));
  Figure figure{"full repaints after a keystroke", std::to_string(repaints) + " of " + std::to_string(keys),
                "0", std::nullopt, "none", repaints == 0};
  Print(figure);
  return true;
}

bool MeasureWholeRun(const Sandbox& sandbox) {
  std::unique_ptr<e2e::PtySession> session = Start(sandbox);
  if (!session) return false;
  Meter meter(*session);
  Traffic header = meter.Next();
  Print(TrafficFigure("first full screen (header)", header));

  Traffic run = header;
  int answered = 0;
  for (int frames = 0; frames < 64 && !session->Exited(); ++frames) {
    if (int row = meter.OpenField(); row == kFirstQuestionRow + answered) {
      session->SendKeys("\r");
      ++answered;
    }
    run.Add(meter.Next());
  }
  if (!session->WaitForExit() || answered != 5) {
    std::fprintf(stderr, "the run did not end after five answers (%d):\n%s", answered,
                 session->screen().Dump().c_str());
    return false;
  }
  if (run.bytes != session->BytesReceived()) {
    std::fprintf(stderr, "counted %zu of the %zu bytes received\n", run.bytes, session->BytesReceived());
    return false;
  }
  Print(TrafficFigure("whole run, Enter five times", run));
  return true;
}

}  // namespace
}  // namespace dovoze::bench

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: terminal_traffic DOVOZE MAKE_SAMPLE_VOV\n");
    return 2;
  }
  dovoze::bench::Sandbox sandbox(argv[1], argv[2]);
  if (!sandbox.ok()) {
    std::fprintf(stderr, "%s\n", sandbox.error().c_str());
    return 1;
  }
  bool ok = dovoze::bench::MeasureWholeRun(sandbox);
  ok = dovoze::bench::MeasureKeystrokes(sandbox) && ok;
  return ok ? 0 : 1;
}
