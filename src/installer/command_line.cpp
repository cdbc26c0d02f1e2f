/*
 * Turns the arguments into either a run request or a text with an exit code. Read goes through
 * them from left to right and gathers what they say in a Reading, stopping at the first refusal.
 * ReadCommandLine then settles refusal, help and version in that order, and Check judges the
 * combination just when none of them applied. The files in a Reading are views into args, so they
 * hold only while args does; Check copies the name into the request.
 */
#include "installer/command_line.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "installer/exit_codes.h"
#include "installer/settings.h"

namespace dovoze {
namespace {

enum class Option { Help, Version, Show, Set, Backup };

struct OptionSpelling {
  std::string_view spelling;
  Option option;
};

// Spellings match whole and in exact case, so -v and --set=touch=H are both refused as unknown.
constexpr std::array<OptionSpelling, 7> kOptions = {{
    {"-h", Option::Help},
    {"--help", Option::Help},
    {"-V", Option::Version},
    {"--version", Option::Version},
    {"--show", Option::Show},
    {"--set", Option::Set},
    {"--backup", Option::Backup},
}};

constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kSlashHelp = "/?";

// The argument as typed, but its control characters as '?', so that the message stays one line.
std::string Printable(std::string_view arg) {
  std::string text(arg);
  for (char& c : text) {
    // Without the cast, a byte from 0x80 up would be negative where char is signed, and would turn
    // into '?' as well.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

std::string Quoted(std::string_view arg) { return "'" + Printable(arg) + "'"; }

CommandLineAnswer Refuse(const std::string& why) {
  return {exit_code::kUsage, "", "dovoze: " + why + "; try 'dovoze --help'\n"};
}

// Everything the arguments said, before it is checked as a whole.
struct Reading {
  RunRequest request;
  bool help = false;
  bool version = false;
  bool show = false;
  bool set = false;
  std::vector<std::string_view> files;
  std::array<bool, 5> named{};  // touch, the three flags, error-cycles
  std::optional<std::string> refusal;
};

std::optional<Option> OptionOf(std::string_view arg, const CommandLineStyle& style) {
  // With slash_help off, "/?" matches nothing here and, having no leading dash, ends up as a file
  // name.
  if (style.slash_help && arg == kSlashHelp) return Option::Help;
  for (const OptionSpelling& spelling : kOptions) {
    if (arg == spelling.spelling) return spelling.option;
  }
  return std::nullopt;
}

void Note(Reading& reading, Option option) {
  switch (option) {
    case Option::Help: reading.help = true; break;
    case Option::Version: reading.version = true; break;
    case Option::Show: reading.show = true; break;
    case Option::Set: reading.set = true; break;
    case Option::Backup: reading.request.backup = true; break;
  }
}

// The value as the question's field would take it typed: no longer than the field.
std::optional<uint8_t> Letter(std::string_view value, std::string_view accepted) {
  // The length is checked before the ShortString is made, so "Yes" is refused and not judged by
  // its first letter.
  if (value.size() > 1) return std::nullopt;
  return AcceptedLetter(TypedText(ShortString(value)), accepted);
}

std::optional<uint16_t> Cycles(std::string_view value) {
  if (value.size() > kCyclesLength) return std::nullopt;
  return AcceptedCycles(TypedText(ShortString(value)));
}

// One NAME=VALUE of --set, refused as the dialogue would refuse its answer.
void NoteSetting(Reading& reading, std::string_view arg) {
  // Read calls this only for an argument that holds '='. The first one splits it, so "touch=H=L"
  // gives the name touch and the value "H=L", which is too long for a letter.
  const std::size_t equals = arg.find('=');
  const std::string_view name = arg.substr(0, equals);
  const std::string_view value = arg.substr(equals + 1);
  GivenSettings& given = reading.request.settings;
  std::size_t index = 0;
  bool accepted = false;
  std::string_view wanted;
  if (name == kTouchName) {
    given.touch = Letter(value, kTouchLetters);
    accepted = given.touch.has_value();
    wanted = "H, L or C";
  } else if (name == kCyclesName) {
    index = 4;
    given.cycles = Cycles(value);
    accepted = given.cycles.has_value();
    wanted = "a number from 0 to 255 (decimal, or hexadecimal as $FF)";
  } else {
    auto flag = std::find_if(kFlagSettings.begin(), kFlagSettings.end(),
                             [&](const FlagSetting& setting) { return setting.name == name; });
    if (flag == kFlagSettings.end()) {
      reading.refusal = "unknown setting " + Quoted(name) +
                        " (touch, ignore-time, accept-high-dates, process-sfx, error-cycles)";
      return;
    }
    const std::size_t f = static_cast<std::size_t>(flag - kFlagSettings.begin());
    // Flag f takes slot 1 + f, so the three flags fill slots 1 to 3, between touch at 0 and
    // error-cycles at 4. Another flag would need a larger array and a new slot for the cycles.
    index = 1 + f;
    given.flags[f] = Letter(value, kFlagLetters);
    accepted = given.flags[f].has_value();
    wanted = "Y or N";
  }
  // A repeated name is reported before a bad value: "touch=H touch=X" is refused as given twice.
  if (reading.named[index]) {
    reading.refusal = Quoted(name) + " is given twice";
  } else if (!accepted) {
    reading.refusal = Quoted(arg) + ": " + std::string(name) + " takes " + std::string(wanted);
  }
  reading.named[index] = true;
}

Reading Read(std::span<const std::string_view> args, const CommandLineStyle& style) {
  Reading reading;
  bool options_ended = false;
  for (std::string_view arg : args) {
    if (reading.refusal) break;
    if (!options_ended) {
      if (arg == kEndOfOptions) {
        options_ended = true;
        continue;
      }
      if (std::optional<Option> option = OptionOf(arg, style)) {
        Note(reading, *option);
        continue;
      }
      // A lone "-" passes this test and counts as a file name, as does an empty argument, which
      // Check refuses later.
      if (arg.size() > 1 && arg[0] == '-') {
        reading.refusal = "unknown argument " + Quoted(arg);
        break;
      }
      // Settings are recognised only after --set; before it, "touch=H" is a file name. A file
      // whose own name holds '=' must therefore come before --set or after "--".
      if (reading.set && arg.find('=') != std::string_view::npos) {
        NoteSetting(reading, arg);
        continue;
      }
    }
    reading.files.push_back(arg);
  }
  return reading;
}

// The run that the arguments make together, or why they do not make one.
CommandLine Check(Reading& reading) {
  if (reading.show && reading.set) return Refuse("'--show' and '--set' do not go together");
  if (reading.show && reading.request.backup) return Refuse("'--backup' goes with a run that writes, not with '--show'");
  if (reading.files.size() > 1) return Refuse("one file at most, not also " + Quoted(reading.files[1]));
  RunRequest request = reading.request;
  request.mode = reading.show ? RunMode::Show : reading.set ? RunMode::Set : RunMode::Dialogue;
  if (!reading.files.empty()) {
    const std::string_view file = reading.files[0];
    if (file.empty()) return Refuse("the file name '' is empty");
    // Checked before the conversion, since a ShortString has no room for a longer name.
    if (file.size() > ShortString::kCapacity) return Refuse("a file name has at most 255 characters");
    request.file = ShortString(file);
  }
  return request;
}

}  // namespace

// An argument refused refuses the whole line, so that a mistyped one never starts a run; help
// then goes before the version, and either before a run.
CommandLine ReadCommandLine(std::span<const std::string_view> args, const CommandLineStyle& style) {
  Reading reading = Read(args, style);
  if (reading.refusal) return Refuse(*reading.refusal);
  if (reading.help) return CommandLineAnswer{0, UsageText(style), ""};
  if (reading.version) return CommandLineAnswer{0, "dovoze " + std::string(style.version) + "\n", ""};
  return Check(reading);
}

}  // namespace dovoze
