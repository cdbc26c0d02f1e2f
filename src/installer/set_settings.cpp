// --set: the answers given on the command line go into the block as the dialogue stores them;
// a setting not named keeps what Enter keeps in its question, or the run is refused when that
// question would refuse Enter.
#include <string>

#include "installer/exit_codes.h"
#include "installer/installer.h"
#include "installer/settings.h"

namespace dovoze {

void Installer::ApplyGivenSettings() {
  const GivenSettings& given = request_.settings;
  std::string unanswered;
  auto refuse = [&](std::string_view name, std::string_view wanted) {
    if (unanswered.empty()) unanswered = std::string(name) + " holds nothing that Enter keeps; give " + std::string(name) + "=" + std::string(wanted);
  };

  std::optional<uint8_t> touch = given.touch;
  if (!touch) touch = AcceptedLetter(TouchDefault(BlockBuffer), kTouchLetters);
  if (touch) {
    StoreTouch(BlockBuffer, *touch);
  } else {
    refuse(kTouchName, "H, L or C");
  }

  for (std::size_t i = 0; i < kFlagSettings.size(); ++i) {
    const Flag flag = kFlagSettings[i].flag;
    const uint8_t letter = given.flags[i] ? *given.flags[i] : FlagDefault(BlockBuffer, flag)[0];
    StoreFlag(BlockBuffer, flag, letter);
  }

  std::optional<uint16_t> cycles = given.cycles ? given.cycles : CyclesDefault(BlockBuffer);
  if (cycles) {
    BlockBuffer.SetErrorCycles(*cycles);
  } else {
    refuse(kCyclesName, "0 to 255");
  }

  if (unanswered.empty()) return;
  pc_.StandardError("dovoze: " + ShownName(TargetPath) + ": " + unanswered + "; nothing was changed\n");
  // Closed as it was found: nothing has been written.
  files_.patch.TimestampMode = kLeaveStamp;
  files_.patch.ClosePatchFile(TargetFile);
  pc_.Halt(exit_code::kUsage);
}

}  // namespace dovoze
