/*
 * Draws one random test run, installs it on a simulated machine and writes it out as text.
 * MakePlan takes its choices from a single generator, partly through Dice and partly directly, so
 * with the same standard library the same generator state gives the same plan, and a draw added or
 * moved shifts those after it. The draws go from the DOS version, date and drives to the files,
 * the environment and at last the keys. SetUp and Describe only read the finished Plan, and the
 * oracle judges the run against that same object.
 */
#include "plan.h"

#include <algorithm>
#include <sstream>

#include "installer/configuration_block.h"
#include "platform/pc_keys.h"

namespace dovoze::soak {

namespace {

using sim::DriveState;

using platform::KeyCode;
constexpr uint16_t kEnter = KeyCode("Enter");
constexpr uint16_t kChunk = 4096;

// Holds the generator by reference, so each draw also moves the caller's generator on. Below takes
// a remainder, so its bound must not be 0, nor the list given to Pick empty.
class Dice {
 public:
  explicit Dice(std::mt19937_64& random) : random_(random) {}
  // From 0 to n - 1.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(random_() % n); }
  // Both ends are included: Between(1, 12) is 1 + Below(12).
  uint32_t Between(uint32_t low, uint32_t high) { return low + Below(high - low + 1); }
  bool Chance(int percent) { return Below(100) < static_cast<uint32_t>(percent); }
  template <typename T>
  const T& Pick(const std::vector<T>& from) { return from[Below(static_cast<uint32_t>(from.size()))]; }
  uint8_t Byte() { return static_cast<uint8_t>(random_()); }

 private:
  std::mt19937_64& random_;
};

// Directories that may hold VOV.EXE; the program's own paths; PATH entries as users write them.
const std::vector<std::string> kDirectories = {
    "C:\\", "C:\\DOS", "C:\\UTIL", "C:\\TOOLS", "C:\\DOS\\UTIL", "D:\\BIN", "A:\\", "B:\\"};
const std::vector<std::string> kProgramPaths = {
    "C:\\TOOLS\\DOVOZE.EXE", "C:\\DOVOZE.EXE", "A:\\DOVOZE.EXE", "", "DOVOZE.EXE",
    "C:\\UTIL\\DOVOZE.EXE", "D:\\BIN\\DOVOZE.EXE", "C:\\" + std::string(110, 'P') + "\\DOVOZE.EXE"};
// The last entry makes a candidate longer than 255 characters, which the oracle reports as a
// failure if the program probes it.
const std::vector<std::string> kPathEntries = {
    "C:\\DOS", "C:\\DOS\\", "C:\\UTIL", "c:\\util", "C:", "C:\\", "D:\\BIN", "A:\\", "B:\\", "",
    "UTIL", "C:\\NOPE", " C:\\UTIL", "C:/UTIL", "E:\\", "C:\\TOOLS", "C:\\DOS\\UTIL",
    "C:\\" + std::string(300, 'L')};
const std::vector<DriveState> kDriveStates = {DriveState::Ready, DriveState::NotReady, DriveState::WriteProtected};
const std::vector<platform::DosVersionNumber> kVersions = {{2, 11}, {3, 0}, {3, 30}, {4, 1}, {5, 0}, {6, 22}, {7, 10}};
// Keys of every kind the fields know, and some they ignore.
const std::vector<uint16_t> kJunkKeys = [] {
  std::vector<uint16_t> keys;
  for (char typed : std::string_view("hLcYnxH0125649$- ")) keys.push_back(*platform::TypingKeyCode(typed));
  // Each name must be known to PcKeyCode, whose result is used without a test for none.
  for (std::string_view name : {"Enter", "Esc", "Backspace", "Del", "Ins", "Left", "Right", "Home", "End", "Ctrl+Y",
                                "Ctrl+R", "Ctrl+P", "Ctrl+Q", "Ctrl+T", "F1", "Tab", "Ctrl+Left", "Ctrl+Right",
                                "Ctrl+Backspace"})
    keys.push_back(*platform::PcKeyCode(name));
  return keys;
}();

std::string Directory(const std::string& dir, const std::string& name) {
  return dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

sim::FileStamp RandomStamp(Dice& dice) {
  // Days stop at 28 so that every month has them, and seconds are even, 0 to 58, the step in which
  // DOS stores them. The braces fix the order of the draws from left to right.
  return sim::FileStamp{static_cast<uint16_t>(dice.Between(1980, 2107)), static_cast<uint8_t>(dice.Between(1, 12)),
                        static_cast<uint8_t>(dice.Between(1, 28)), static_cast<uint8_t>(dice.Between(0, 23)),
                        static_cast<uint8_t>(dice.Between(0, 59)), static_cast<uint8_t>(dice.Between(0, 29) * 2)};
}

// Half are 0, three in ten are 1, one in ten is 255 and the rest are any byte, so that stored
// flags beyond 0 and 1 turn up.
uint8_t RandomFlag(Dice& dice) {
  const uint32_t roll = dice.Below(10);
  if (roll < 5) return 0;
  if (roll < 8) return 1;
  if (roll < 9) return 0xFF;
  return dice.Byte();
}

// Six in ten fit in a byte, two in ten are three digits above 255, and the rest span all 16 bits,
// where the oracle expects 1234 to be cut to 123.
uint16_t RandomCycles(Dice& dice) {
  const uint32_t roll = dice.Below(10);
  if (roll < 6) return static_cast<uint16_t>(dice.Below(256));
  if (roll < 8) return static_cast<uint16_t>(dice.Between(256, 999));
  return static_cast<uint16_t>(dice.Below(65536));
}

// Sizes go from 0, too small for a marker, to 120000, which takes many chunks of 4096 to search.
// The four classes get 1, 4, 3 and 2 draws in ten.
std::size_t RandomSize(Dice& dice) {
  const uint32_t roll = dice.Below(10);
  if (roll < 1) return dice.Below(40);
  if (roll < 5) return dice.Below(9001);
  if (roll < 8) return dice.Between(9000, 40000);
  return dice.Between(40000, 120000);
}

// Where a marker goes: anywhere, at the very start, too near the end for a whole block, or
// around the first two chunk boundaries from the end.
std::size_t MarkerPlace(Dice& dice, std::size_t size) {
  // The size must be at least the marker's, or this wraps round; RandomContent returns early for
  // smaller files.
  const std::size_t last = size - BlockMarker.size();
  const auto around = [&](int64_t at) {
    // Shifts the place by -12 to 12, so that the marker can fall before, across or after the
    // boundary.
    const int64_t p = at + static_cast<int64_t>(dice.Between(0, 24)) - 12;
    return static_cast<std::size_t>(std::clamp<int64_t>(p, 0, static_cast<int64_t>(last)));
  };
  switch (dice.Below(10)) {
    case 0: return 0;
    // The distance back from the last place is less than what the block holds after its marker, so
    // the end of the file always cuts the block short.
    case 1: return last - std::min<std::size_t>(last, dice.Below(BlockLength - BlockMarker.size()));
    case 2:
    case 3: return around(static_cast<int64_t>(size) - kChunk);
    // Chunks overlap by the marker's length, which moves the start of the second one: for 10000
    // bytes the last chunk starts at 5904 and the one before it at 1808 plus that length.
    case 4: return around(static_cast<int64_t>(size) - 2 * kChunk + static_cast<int64_t>(BlockMarker.size()));
    default: return dice.Below(static_cast<uint32_t>(last + 1));
  }
}

std::vector<uint8_t> RandomContent(Dice& dice) {
  const std::size_t size = RandomSize(dice);
  std::vector<uint8_t> bytes(size);
  const bool marker_bytes = dice.Chance(20);  // many near-matches
  for (uint8_t& b : bytes) b = marker_bytes ? BlockMarker[dice.Below(BlockMarker.size())] : dice.Byte();
  if (size < BlockMarker.size()) return bytes;
  const uint32_t roll = dice.Below(10);
  // In ten files, one gets no marker, six get one, two get two and one gets three. A later marker
  // may overwrite an earlier one.
  const int markers = roll < 1 ? 0 : roll < 7 ? 1 : roll < 9 ? 2 : 3;
  for (int k = 0; k < markers; ++k) {
    const std::size_t at = MarkerPlace(dice, size);
    std::copy(BlockMarker.begin(), BlockMarker.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    uint8_t fields[8];
    for (int i = 0; i < 6; ++i) fields[i] = RandomFlag(dice);
    const uint16_t cycles = RandomCycles(dice);
    fields[6] = static_cast<uint8_t>(cycles);
    fields[7] = static_cast<uint8_t>(cycles >> 8);
    // The settings start at byte 9 from the marker. Those past the end of the file are left out,
    // so a block there stays cut and the file does not grow.
    for (std::size_t i = 0; i < 8 && at + 9 + i < size; ++i) bytes[at + 9 + i] = fields[i];
  }
  return bytes;
}

// Up to five entries from the pool, and the given one among them when there is one.
std::string RandomPathString(Dice& dice, const std::string& wanted = "") {
  std::vector<std::string> entries;
  const uint32_t count = dice.Below(6);
  for (uint32_t i = 0; i < count; ++i) entries.push_back(dice.Pick(kPathEntries));
  // With count entries there are count + 1 places, from the front to behind the last one.
  if (!wanted.empty()) entries.insert(entries.begin() + dice.Below(count + 1), wanted);
  std::string value = dice.Chance(10) ? ";" : "";
  for (std::size_t i = 0; i < entries.size(); ++i) value += (i > 0 ? ";" : "") + entries[i];
  if (dice.Chance(10)) value += ';';
  return value;
}

std::vector<std::string> RandomEnvironment(Dice& dice, const std::string& on_path) {
  std::vector<std::string> strings;
  if (dice.Chance(50)) strings.push_back("COMSPEC=C:\\COMMAND.COM");
  // Names that only resemble PATH come before it, so that a loose match would take the wrong
  // value.
  if (dice.Chance(15)) strings.push_back("XPATH=" + RandomPathString(dice));
  if (dice.Chance(10)) strings.push_back("path=" + RandomPathString(dice));
  // A wanted directory must reach the program, so PATH is then certain to be set.
  if (!on_path.empty() || dice.Chance(85)) strings.push_back("PATH=" + RandomPathString(dice, on_path));
  if (dice.Chance(10)) strings.push_back("PATH=" + RandomPathString(dice));  // the first one counts
  if (dice.Chance(30)) strings.push_back("PROMPT=$P$G");
  return strings;
}

// A key for a character, with the scan code that does not matter to the fields.
PlannedKey Typed(char ch) { return {false, static_cast<uint16_t>(0x2000 | static_cast<uint8_t>(ch))}; }

// The end of every key stream: on any question, in any state, these rounds give an answer that
// it accepts within a few rounds. Each round empties the field (Ctrl+Y) and answers as the touch
// question, as a yes-or-no question and as the number question would accept, each with Enter.
void AppendAnswers(Dice& dice, std::vector<PlannedKey>& keys) {
  constexpr uint16_t kCtrlY = KeyCode("Ctrl+Y");
  const std::vector<std::string> touch = {"C", "H", "L", "c", "h", "l"};
  const std::vector<std::string> yes_no = {"Y", "N", "y", "n"};
  for (int round = 0; round < 30; ++round) {
    // For 255 the forms are 255, a blank and 255, +55, $55 and -0.
    const uint32_t cycles = dice.Below(256);
    const std::vector<std::string> numbers = {std::to_string(cycles), " " + std::to_string(cycles), "+" + std::to_string(cycles % 100),
                                              "$" + std::to_string(cycles % 100), "-0"};
    for (const std::string& answer : {dice.Pick(touch), dice.Pick(yes_no), dice.Pick(numbers)}) {
      keys.push_back({false, kCtrlY});
      for (char ch : answer) keys.push_back(Typed(ch));
      keys.push_back({false, kEnter});
    }
  }
}

}  // namespace

bool Plan::AnyBreak() const {
  return break_during_beep > 0 || std::any_of(keys.begin(), keys.end(), [](const PlannedKey& k) { return k.is_break; });
}

// A drive without an entry is ready, and the last entry for a letter wins, in the order in which
// SetUp applies them.
DriveState Plan::DriveStateOf(char drive) const {
  DriveState state = DriveState::Ready;
  for (const auto& [letter, planned] : drives) {
    if (letter == drive) state = planned;
  }
  return state;
}

Plan MakePlan(std::mt19937_64& random) {
  Dice dice(random);
  Plan plan;
  plan.dos = dice.Pick(kVersions);
  plan.today = {static_cast<uint16_t>(dice.Between(1980, 2107)), static_cast<uint8_t>(dice.Between(1, 12)),
                static_cast<uint8_t>(dice.Between(1, 28))};
  if (dice.Chance(20)) plan.current_directory = "C:\\DOS";

  for (char drive : {'A', 'B'}) {
    if (dice.Chance(50)) plan.drives.push_back({drive, dice.Pick(kDriveStates)});
  }
  if (dice.Chance(70)) plan.drives.push_back({'D', DriveState::Ready});
  if (dice.Chance(5)) plan.drives.push_back({'C', DriveState::WriteProtected});

  std::vector<std::string> dirs = kDirectories;
  // After the shuffle the first entries are distinct directories for the copies, and dirs[copies]
  // is one that no copy uses. At most 3 of the 8 are taken, so that index exists.
  std::shuffle(dirs.begin(), dirs.end(), random);
  const uint32_t roll = dice.Below(20);
  const std::size_t copies = roll < 3 ? 0 : roll < 14 ? 1 : roll < 18 ? 2 : 3;
  for (std::size_t i = 0; i < copies; ++i) {
    PlannedFile planned;
    planned.path = Directory(dirs[i], "VOV.EXE");
    planned.file.bytes = RandomContent(dice);
    planned.file.stamp = RandomStamp(dice);
    planned.file.read_only = dice.Chance(10);
    planned.file.locked = dice.Chance(5);
    planned.fault_read = dice.Chance(8);
    // Drawn even when no read fault was chosen, so that the number of draws does not depend on it.
    planned.good_reads = dice.Below(6);
    planned.fault_write = dice.Chance(5);
    planned.fault_close = dice.Chance(5);
    plan.files.push_back(std::move(planned));
  }
  if (dice.Chance(10)) plan.directories.push_back(Directory(dirs[copies], "VOV.EXE"));

  // Mostly one of the copies lies where the search looks: beside the program or on the PATH.
  plan.program_path = dice.Pick(kProgramPaths);
  std::string on_path;
  if (!plan.files.empty() && dice.Chance(80)) {
    // The draw is over the copies made, which the test for empty files above keeps from being 0.
    const std::string dir = dirs[dice.Below(static_cast<uint32_t>(copies))];
    if (dice.Chance(30)) {
      plan.program_path = Directory(dir, "DOVOZE.EXE");
    } else {
      on_path = dir;
    }
  }
  plan.environment = RandomEnvironment(dice, on_path);
  plan.environment_unterminated = dice.Chance(3);
  plan.fault_heap = dice.Chance(3);

  plan.enter_only = dice.Chance(15);
  if (plan.enter_only) {
    // One Enter for the touch choice, one for each of the three flags and one for the cycles: the
    // settings that the oracle compares.
    for (int i = 0; i < 5; ++i) plan.keys.push_back({false, kEnter});
  } else {
    const uint32_t junk = dice.Below(31);
    for (uint32_t i = 0; i < junk; ++i) {
      if (dice.Chance(3)) {
        plan.keys.push_back({true, 0});
      } else {
        plan.keys.push_back({false, dice.Chance(5) ? static_cast<uint16_t>(random()) : dice.Pick(kJunkKeys)});
      }
    }
    if (dice.Chance(10)) plan.break_during_beep = static_cast<int>(dice.Between(1, 8));
  }
  // Follows the lone Enters too, since a stored default may be refused and then needs another
  // answer.
  AppendAnswers(dice, plan.keys);
  return plan;
}

void Plan::SetUp(sim::SimPc& pc) const {
  pc.SetDosVersion(dos.major, dos.minor);
  pc.SetToday(today);
  pc.SetProgramPath(program_path);
  for (const std::string& entry : environment) pc.AddEnvironment(entry);
  pc.SetEnvironmentUnterminated(environment_unterminated);
  // Directories on the drives that exist; placing anything on a drive makes it exist.
  for (const std::string& dir : kDirectories) {
    if (dir[0] == 'C' || std::any_of(drives.begin(), drives.end(), [&](const auto& d) { return d.first == dir[0]; })) {
      pc.MakeDirectory(dir);
    }
  }
  for (const std::string& dir : directories) pc.MakeDirectory(dir);
  for (const PlannedFile& planned : files) {
    pc.MakeFile(planned.path, planned.file);
    if (planned.fault_read) pc.FaultRead(planned.path, planned.good_reads);
    if (planned.fault_write) pc.FaultWrite(planned.path);
    if (planned.fault_close) pc.FaultClose(planned.path);
  }
  if (!current_directory.empty()) pc.SetCurrentDirectory('C', current_directory);
  // After the files, which make their drives exist as ready ones.
  for (const auto& [letter, state] : drives) pc.SetDrive(letter, state);
  if (fault_heap) pc.FaultHeap();
  for (const PlannedKey& key : keys) {
    if (key.is_break) {
      pc.QueueBreak();
    } else {
      pc.QueueKey(key.code);
    }
  }
  if (break_during_beep > 0) pc.BreakDuringBeep(break_during_beep);
}

std::string Plan::Describe() const {
  std::ostringstream out;
  // The braces turn byte-sized numbers into int, since a stream would print them as characters.
  out << "  dos " << int{dos.major} << "." << int{dos.minor} << ", today " << today.year << "-" << int{today.month}
      << "-" << int{today.day} << ", program \"" << program_path << "\"\n";
  for (const std::string& entry : environment) out << "  env \"" << entry << "\"\n";
  if (environment_unterminated) out << "  env-unterminated\n";
  if (!current_directory.empty()) out << "  cwd " << current_directory << "\n";
  for (const auto& [letter, state] : drives) {
    out << "  drive " << letter << " "
        << (state == DriveState::Ready ? "ready" : state == DriveState::NotReady ? "not-ready" : "write-protected") << "\n";
  }
  for (const std::string& dir : directories) out << "  dir " << dir << "\n";
  for (const PlannedFile& planned : files) {
    out << "  file " << planned.path << " " << planned.file.bytes.size() << (planned.file.read_only ? " readonly" : "")
        << (planned.file.locked ? " locked" : "") << ", markers at";
    // Written as a sum, as a subtraction would wrap round for files shorter than the marker. It
    // also lists markers that the filler bytes happen to form.
    for (std::size_t i = 0; i + BlockMarker.size() <= planned.file.bytes.size(); ++i) {
      if (std::equal(BlockMarker.begin(), BlockMarker.end(), planned.file.bytes.begin() + static_cast<std::ptrdiff_t>(i))) out << " " << i;
    }
    if (planned.fault_read) out << ", fault read after " << planned.good_reads;
    if (planned.fault_write) out << ", fault write";
    if (planned.fault_close) out << ", fault close";
    out << "\n";
  }
  if (fault_heap) out << "  fault heap\n";
  out << "  keys:";
  for (const PlannedKey& key : keys) {
    // The address gives the key's index. Only the first 40 are printed, since a plan ends in at
    // least 270 answer keys.
    if (&key - keys.data() >= 40) {
      out << " ... (" << keys.size() << " in all)";
      break;
    }
    if (key.is_break) {
      out << " Break";
    } else {
      // Back to decimal at once, or the counts after it would print in hexadecimal.
      out << " " << std::hex << "0x" << key.code << std::dec;
    }
  }
  if (break_during_beep > 0) out << "\n  break-during-beep " << break_during_beep;
  out << "\n";
  return out.str();
}

}  // namespace dovoze::soak
