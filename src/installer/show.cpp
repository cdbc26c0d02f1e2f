// --show: the file a run would patch, its settings in words, where its block lies, its date and
// time, and the other files the search passes over; read only, with no stamp, on no screen.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "files/dos_stamp.h"
#include "installer/exit_codes.h"
#include "installer/installer.h"
#include "installer/settings.h"

namespace dovoze {

namespace {

std::string Line(std::string_view name, std::string_view value) {
  return std::string(name) + ": " + std::string(value) + "\n";
}

std::string TouchWord(const ConfigurationBlock& block) {
  const ShortString letter = TouchDefault(block);
  for (const TouchChoice& choice : kTouchChoices) {
    if (!letter.empty() && choice.letter == letter[0]) return std::string(choice.word);
  }
  return "none";
}

std::string DateText(const DateTime& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", t.Year, t.Month, t.Day);
  return text;
}

std::string TimeText(const DateTime& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", t.Hour, t.Min, t.Sec);
  return text;
}

}  // namespace

void Installer::ShowSequence() {
  FindTarget();
  files_.io.FileMode = platform::kAccessRead;
  files_.patch.TimestampMode = kLeaveStamp;
  OpenTarget();
  const std::string shown = ShownName(TargetPath);
  const DateTime stamp = UnpackTime(TargetFile.SavedStamp);

  std::string report = Line("file", shown);
  report += Line(kTouchName, TouchWord(BlockBuffer));
  for (const FlagSetting& setting : kFlagSettings) {
    report += Line(setting.name, BlockBuffer.*setting.flag != 0 ? "yes" : "no");
  }
  report += Line(kCyclesName, std::to_string(BlockBuffer.ErrorCyclesValue()));
  report += Line("block-offset", std::to_string(BlockPosition));
  report += Line("date", DateText(stamp));
  report += Line("time", TimeText(stamp));

  // Every name along the search but the one taken: unreadable ones before it, other spellings
  // beside it, and whatever comes after it.
  if (!request_.file) {
    std::set<std::string> told = {shown};
    files_.locator.ForEachCandidate(kTargetName, [&](const ShortString& candidate) {
      for (const std::string& name : pc_.NativeNames(candidate.view())) {
        if (told.insert(name).second) report += Line("passed-over", name);
      }
      return false;
    });
  }

  files_.patch.ClosePatchFile(TargetFile);
  if (files_.patch.FileError != 0) {
    failure_reason_ = pc_.TakeFailureReason();
    FinishRun(Ending::Close);
  }
  pc_.StandardOutput({reinterpret_cast<const uint8_t*>(report.data()), report.size()});
  pc_.Halt(exit_code::kDone);
}

}  // namespace dovoze
