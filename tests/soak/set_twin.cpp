#include "set_twin.h"

#include "installer/exit_codes.h"
#include "installer/program.h"

namespace dovoze::soak {

namespace {

constexpr std::string_view kNormalEnd = "DOVOZE ended normal !";

// The final line of the dialogue: its standard output up to the line end.
std::string DialogueLine(const sim::SimPc& pc) {
  const std::string out(pc.Stdout().begin(), pc.Stdout().end());
  return out.substr(0, out.find('\r'));
}

// The line --set ends with: the normal end when it says nothing, else its first line's text.
std::string SetLine(const sim::SimPc& pc) {
  const std::string& err = pc.Stderr();
  if (err.empty()) return std::string(kNormalEnd);
  const std::string first = err.substr(0, err.find('\n'));
  constexpr std::string_view kPrefix = "dovoze: ";
  return first.starts_with(kPrefix) ? first.substr(kPrefix.size()) : first;
}

}  // namespace

std::vector<std::string> CheckSetTwin(const Plan& plan, const sim::SimPc& dialogue, const RunEnd& end) {
  if (!plan.enter_only || plan.AnyBreak() || plan.break_during_beep != 0 || !end.exit_code) return {};
  sim::SimPc twin;
  plan.SetUp(twin);
  RunRequest request;
  request.mode = RunMode::Set;
  uint8_t code = 0;
  try {
    code = RunDovoze(twin, request);
  } catch (const sim::RunStopped& stop) {
    return {"--set did not end: " + stop.reason};
  }
  if (code == exit_code::kUsage) return {};  // Enter was refused somewhere; keys answered it
  std::vector<std::string> failures;
  if (SetLine(twin) != DialogueLine(dialogue)) {
    failures.push_back("--set ended with '" + SetLine(twin) + "', the dialogue with '" + DialogueLine(dialogue) + "'");
  }
  if (TakeFiles(twin) != TakeFiles(dialogue)) failures.push_back("--set left the files otherwise than the dialogue");
  if (!twin.Tones().empty()) failures.push_back("--set sounded a tone");
  return failures;
}

}  // namespace dovoze::soak
