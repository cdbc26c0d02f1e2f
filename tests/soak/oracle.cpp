/*
 * Judges one finished run by working out from the plan what should have happened and comparing it
 * with what the simulated machine recorded. TakeFiles has to be called before the run, and
 * CheckRun builds a Checker for a single judgement. Check reads the final line first; FindTarget
 * then picks the file the run should have changed and searches its planned bytes, and CheckFiles
 * relies on that target and the stored search result. Failures are gathered as text, so one run
 * can report several; only a run without a usable ending stops the checks early.
 */
#include "oracle.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <span>

#include "installer/configuration_block.h"
#include "reference/search_from_end.h"

namespace dovoze::soak {

namespace {

using sim::DriveState;
using sim::SimFile;

// These texts are compared byte for byte with the program's output, so their spacing and spelling
// matter.
const std::string kNormalEnd = "DOVOZE ended normal !";
const std::string kNotFound = "VOV.EXE not found on DOS path";
const std::string kOpenError = "I/O error while opening VOV.EXE !";
const std::string kNotRelease = "VOV.EXE is not release 8.01 !";
const std::string kReadError = "I/O error while reading VOV.EXE !";
const std::string kWriteError = "I/O error while writing VOV.EXE !";
const std::string kCloseError = "I/O error while closing VOV.EXE !";
// Copies the strings above, so it has to stay below them to be initialised after them.
const std::vector<std::string> kFinalLines = {kNotFound,  kOpenError,  kNotRelease, kReadError,
                                              kWriteError, kCloseError, kNormalEnd};
const std::string kLineEnd = "\r\n";
const std::string kBreakEcho = "^C\r\n";
constexpr uint8_t kFinalRow = 23;

const std::span<const uint8_t> kMarker(BlockMarker.data(), BlockMarker.size());

// A path without a drive letter counts as on C, and the letter is raised: d:\BIN gives D,
// DOVOZE.EXE gives C.
char DriveOf(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' ? static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))) : 'C';
}

// Columns count from 1 and stop at 80, so a longer text comes back cut and fails the comparison in
// FinalLine.
std::string Row(const sim::SimPc& pc, uint8_t row, std::size_t length) {
  std::string text;
  for (std::size_t column = 1; column <= length && column <= 80; ++column) {
    text += static_cast<char>(pc.CellAt(row, static_cast<uint8_t>(column)).ch);
  }
  return text;
}

bool StampKeepsTime(const sim::FileStamp& after, const sim::FileStamp& before) {
  return after.hour == before.hour && after.minute == before.minute && after.second == before.second;
}

bool IsToday(const sim::FileStamp& stamp, const platform::DosDate& today) {
  return stamp.year == today.year && stamp.month == today.month && stamp.day == today.day;
}

// The block that Enter on every question leaves, when every default is an accepted answer:
// the winner of the touch flags alone, the other flags as 0 or 1, the error cycles' first three
// digits. None when some default is refused and other keys had to answer.
std::optional<std::array<uint8_t, 8>> BlockAfterEnters(const std::vector<uint8_t>& bytes, std::size_t at) {
  ConfigurationBlock block;
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), BlockLength, block.Bytes());
  const uint8_t current = block.TouchCurrent != 0, high = block.TouchHigh != 0, low = block.TouchLow != 0;
  if (!current && !high && !low) return std::nullopt;  // the touch question starts empty
  // The stored number is cut to its first three digits before the limit applies: 1234 becomes 123
  // and is accepted, 2561 becomes 256 and is refused.
  const int cycles = std::stoi(std::to_string(block.ErrorCyclesValue()).substr(0, 3));
  if (cycles > 255) return std::nullopt;
  // Several stored flags leave one winner: low before high before current. With current and high
  // set, the result starts 0, 0, 1.
  const bool low_wins = low, high_wins = !low && high, current_wins = !low && !high;
  // The order is that of the bytes from offset 9 of the block. The last is the high byte of the
  // cycles, 0 because the value fits in one byte.
  return std::array<uint8_t, 8>{current_wins, low_wins, high_wins, block.IgnoreTime != 0, block.AcceptHighDates != 0,
                                block.ProcessSfx != 0, static_cast<uint8_t>(cycles), 0};
}

class Checker {
 public:
  Checker(const Plan& plan, const sim::SimPc& pc, const FileSnapshot& before)
      : plan_(plan), pc_(pc), before_(before) {}

  std::vector<std::string> Check(const RunEnd& end);

 private:
  void Fail(const std::string& what) { failures_.push_back(what); }
  std::string FinalLine(uint8_t exit_code);
  void CheckBreak(uint8_t exit_code);
  const SimFile* FindTarget(std::string& expected_line);
  std::string ExpectedLine(const PlannedFile& planned, DriveState drive, const reference::ChunkedResult& search) const;
  void CheckFiles(const SimFile* target);
  void CheckPatched(const PlannedFile& planned, const SimFile& after, std::size_t at);

  // References only: the plan, the machine and the snapshot must outlive the Checker, which
  // CheckRun keeps for one call.
  const Plan& plan_;
  const sim::SimPc& pc_;
  const FileSnapshot& before_;
  std::vector<std::string> failures_;
  std::string target_path_;  // as FindOnPath gave it
  bool patched_ = false;     // the block was written into the target
  reference::ChunkedResult search_;
};

std::vector<std::string> Checker::Check(const RunEnd& end) {
  if (!end.stopped.empty()) {
    Fail("the run did not end: " + end.stopped);
    return failures_;
  }
  if (!end.exit_code || (*end.exit_code != 0 && *end.exit_code != 255)) {
    Fail("exit code " + (end.exit_code ? std::to_string(*end.exit_code) : std::string("none")));
    return failures_;
  }
  const std::string line = FinalLine(*end.exit_code);
  CheckBreak(*end.exit_code);
  std::string expected_line;
  const SimFile* target = FindTarget(expected_line);
  // The expected line stays empty when the target is not a planned file, and then nothing is
  // compared.
  if (!expected_line.empty() && line != expected_line) Fail("final line \"" + line + "\", expected \"" + expected_line + "\"");
  // Closing comes after writing, so both lines mean that the block is in the file. This must be
  // set before CheckFiles, which otherwise permits no change at all.
  patched_ = line == kNormalEnd || line == kCloseError;
  CheckFiles(target);
  if (pc_.OutstandingBlocks() != 0) Fail("the search buffer was not released");
  if (!pc_.VectorsRestored()) Fail("the vectors were not restored");
  if (pc_.Prompts() != 0) Fail(std::to_string(pc_.Prompts()) + " critical errors reached DOS's own prompt");
  return failures_;
}

// One line of the failure table or the normal end, exactly, at column 1 of row 23; "^C" after
// it exactly when the program ended by Ctrl-Break.
std::string Checker::FinalLine(uint8_t exit_code) {
  std::string out(pc_.Stdout().begin(), pc_.Stdout().end());
  if (exit_code == 255) {
    if (!out.ends_with(kBreakEcho)) Fail("exit code 255 without ^C after the final line");
    // The cut is capped because output shorter than the suffix, already reported as a failure,
    // would make the size wrap round below zero.
    out.resize(out.size() - std::min(out.size(), kBreakEcho.size()));
  } else if (out.find("^C") != std::string::npos) {
    Fail("^C written, but exit code 0");
  }
  if (!out.ends_with(kLineEnd)) Fail("the standard output does not end with a line end: \"" + out + "\"");
  out.resize(out.size() - std::min(out.size(), kLineEnd.size()));
  // With the endings cut off, exactly one message must be left; an extra line before it makes the
  // text unequal to all of them.
  if (std::find(kFinalLines.begin(), kFinalLines.end(), out) == kFinalLines.end()) {
    Fail("standard output \"" + out + "\" is no final line");
  }
  if (Row(pc_, kFinalRow, out.size()) != out) Fail("row 23 shows \"" + Row(pc_, kFinalRow, out.size()) + "\"");
  return out;
}

void Checker::CheckBreak(uint8_t exit_code) {
  if (!plan_.AnyBreak() && exit_code != 0) Fail("exit code 255 without any Ctrl-Break");
  // With a break among the keys, the tone count alone does not settle the exit code, so that case
  // is not judged here.
  const bool queued = std::any_of(plan_.keys.begin(), plan_.keys.end(), [](const PlannedKey& k) { return k.is_break; });
  if (plan_.break_during_beep > 0 && !queued) {
    // A Ctrl-Break during a beep leaves a pending break that nothing clears afterwards.
    const bool sounded = static_cast<std::size_t>(plan_.break_during_beep) <= pc_.Tones().size();
    if (sounded != (exit_code == 255)) {
      Fail("break during beep " + std::to_string(plan_.break_during_beep) + " of " + std::to_string(pc_.Tones().size()) +
           ", exit code " + std::to_string(exit_code));
    }
  }
}

// The probes stop at the first one that names a file that can be opened for reading, and that
// one, and only it, is opened for reading and writing. Gives the target and the final line that
// its state and faults call for.
const SimFile* Checker::FindTarget(std::string& expected_line) {
  const std::vector<std::string> probes = pc_.Probes();
  std::vector<sim::OpenRecord> writable;
  for (const sim::OpenRecord& open : pc_.Opens()) {
    if (open.access != platform::kAccessRead) writable.push_back(open);
  }
  for (const std::string& probe : probes) {
    if (probe.size() > 255) Fail("a candidate of " + std::to_string(probe.size()) + " characters");
  }
  std::size_t first = probes.size();
  // The first path that can be opened wins; a locked file or one on a drive that is not ready is
  // passed over. A read-only file still counts, since it fails only when opened for writing.
  for (std::size_t i = 0; i < probes.size() && first == probes.size(); ++i) {
    const SimFile* file = pc_.File(probes[i]);
    if (file && !file->locked && plan_.DriveStateOf(DriveOf(probes[i])) != DriveState::NotReady) first = i;
  }
  if (first == probes.size()) {
    expected_line = kNotFound;
    if (!writable.empty()) Fail("opened " + writable[0].path + " for writing though nothing was found");
    return nullptr;
  }
  target_path_ = probes[first];
  if (first + 1 != probes.size()) Fail("probed on after " + target_path_ + ", which can be opened");
  if (writable.size() != 1 || writable[0].path != target_path_ || writable[0].access != platform::kAccessReadWrite) {
    Fail("the opens for writing are not the one of " + target_path_);
  }
  const SimFile* target = pc_.File(target_path_);
  for (const PlannedFile& planned : plan_.files) {
    // Files are matched by the object the machine gives for a path, not by the text, so the plan
    // and the probe may spell it differently.
    if (pc_.File(planned.path) != target) continue;
    search_ = reference::SearchFromEnd(planned.file.bytes, kMarker);
    expected_line = ExpectedLine(planned, plan_.DriveStateOf(DriveOf(planned.path)), search_);
  }
  return target;
}

// The steps in the driver's order, each with what makes it fail on this machine.
std::string Checker::ExpectedLine(const PlannedFile& planned, DriveState drive,
                                  const reference::ChunkedResult& search) const {
  // The first obstacle decides: a read-only file that also lacks the marker gives the open error.
  if (planned.file.read_only || plan_.fault_heap) return kOpenError;
  const bool read_fault = planned.fault_read;
  // Each chunk is one read, and the block itself is one more. With 3 chunks, 2 good reads fail
  // within the search, 3 fail at the block, and 4 get past both.
  if (read_fault && planned.good_reads < static_cast<uint32_t>(search.chunks)) return kOpenError;
  // Position 0 stands for no match, so a marker at the very start also counts as not found.
  if (search.position == 0) return kNotRelease;
  if (read_fault && planned.good_reads < static_cast<uint32_t>(search.chunks) + 1) return kReadError;
  // A marker close to the end leaves too few bytes for a whole block, so reading it comes up
  // short.
  if (search.position + BlockLength > static_cast<int64_t>(planned.file.bytes.size())) return kReadError;
  if (drive == DriveState::WriteProtected || planned.fault_write) return kWriteError;
  if (planned.fault_close) return kCloseError;
  return kNormalEnd;
}

// Nothing but the target changes; the target only in the bytes the dialogue answers, and only
// once the block has been written.
void Checker::CheckFiles(const SimFile* target) {
  // The count finds a new file, which the loop over the old ones would miss.
  if (pc_.FilePaths().size() != before_.size()) Fail("files were made or removed");
  for (const auto& [path, was] : before_) {
    const SimFile* now = pc_.File(path);
    if (!now) {
      Fail(path + " is gone");
    } else if (now != target || !patched_) {
      if (!(*now == was)) Fail(path + " changed" + (now == target ? " before the block was written" : ""));
    } else {
      for (const PlannedFile& planned : plan_.files) {
        if (pc_.File(planned.path) == target) CheckPatched(planned, *now, static_cast<std::size_t>(search_.position));
      }
    }
  }
}

void Checker::CheckPatched(const PlannedFile& planned, const SimFile& after, std::size_t at) {
  const std::vector<uint8_t>& was = planned.file.bytes;
  if (after.bytes.size() != was.size()) {
    Fail("the size changed from " + std::to_string(was.size()) + " to " + std::to_string(after.bytes.size()));
    return;
  }
  for (std::size_t i = 0; i < was.size(); ++i) {
    // The first 9 bytes of the block have to stay as they were, too; only the settings from there
    // to its end may differ.
    if (after.bytes[i] != was[i] && (i < at + 9 || i >= at + BlockLength)) {
      Fail("byte " + std::to_string(i) + " changed, outside bytes 9 to 16 of the block at " + std::to_string(at));
      return;
    }
  }
  ConfigurationBlock block;
  std::copy_n(after.bytes.begin() + static_cast<std::ptrdiff_t>(at), BlockLength, block.Bytes());
  if (block.TouchCurrent + block.TouchLow + block.TouchHigh != 1 || block.TouchCurrent > 1 || block.TouchLow > 1 ||
      block.TouchHigh > 1) {
    Fail("touch flags " + std::to_string(block.TouchCurrent) + " " + std::to_string(block.TouchLow) + " " +
         std::to_string(block.TouchHigh));
  }
  if (block.IgnoreTime > 1 || block.AcceptHighDates > 1 || block.ProcessSfx > 1) Fail("a flag other than 0 or 1");
  // The second byte is the high one, so this holds the number to 0 to 255.
  if (block.ErrorCycles[1] != 0) Fail("error cycles " + std::to_string(block.ErrorCyclesValue()));
  if (!StampKeepsTime(after.stamp, planned.file.stamp)) Fail("the time of day of the stamp changed");
  if (!IsToday(after.stamp, plan_.today)) Fail("the stamp's date is not today's");
  if (plan_.enter_only) {
    // Nothing is compared when a default is refused, as the answers at the end of the key stream
    // then settle the settings.
    if (const auto kept = BlockAfterEnters(was, at)) {
      if (!std::equal(kept->begin(), kept->end(), after.bytes.begin() + static_cast<std::ptrdiff_t>(at + 9))) {
        Fail("Enter on every question did not keep the stored settings");
      }
    }
  }
}

}  // namespace

FileSnapshot TakeFiles(const sim::SimPc& pc) {
  FileSnapshot files;
  // Each file is copied whole, so the snapshot does not follow later changes on the machine.
  for (const std::string& path : pc.FilePaths()) files[path] = *pc.File(path);
  return files;
}

std::vector<std::string> CheckRun(const Plan& plan, const sim::SimPc& pc, const FileSnapshot& before, const RunEnd& end) {
  return Checker(plan, pc, before).Check(end);
}

}  // namespace dovoze::soak
