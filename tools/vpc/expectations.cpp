/*
 * Compares what a run left with what its scenario expects and words the differences. CheckScenario
 * passes each expectation to the Check overload for its type, which returns an empty Result when
 * it is met and otherwise a Mismatch with both sides in words. Those two phrases are joined into
 * one Failure carrying the expectation's line. The checks only read the Outcome and don't depend
 * on each other, so several failures can come from one run.
 */
#include "expectations.h"

#include <algorithm>
#include <optional>

#include "platform/cp437.h"
#include "text.h"

namespace dovoze::vpc {

// Returns the first file whose path matches under SamePath, or null. The pointer leads into the
// given vector, so it is good only while that vector lives and isn't changed.
const sim::SimFile* FindFile(const std::vector<NamedFile>& files, const std::string& path) {
  for (const NamedFile& named : files) {
    if (SamePath(named.path, path)) return &named.file;
  }
  return nullptr;
}

namespace {

// Two phrases that must read well after "expected" and "found", since CheckScenario puts them into
// one sentence.
struct Mismatch {
  std::string expected;
  std::string found;
};
using Result = std::optional<Mismatch>;

// A tone counts as a beep only if it has exactly this pitch and this length.
constexpr uint32_t kBeepHertz = 1500;
constexpr uint32_t kBeepMilliseconds = 300;

// Runs from the given column to the right edge with trailing blanks kept; callers trim or cut it
// as they need.
std::string RowText(const Outcome& outcome, int row, int column) {
  std::string text;
  for (int c = column; c <= kScreenColumns; ++c) text += static_cast<char>(outcome.CellAt(row, c).ch);
  return text;
}

std::string NoSuchRow(const Outcome& outcome) {
  return "a screen of " + std::to_string(outcome.rows) + " rows";
}

// Paths are code page 437; the report is UTF-8.
std::string Shown(const std::string& path) { return platform::Cp437ToUtf8(path); }

std::string PathList(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& path : paths) out += (out.empty() ? "" : " ") + Shown(path);
  return out.empty() ? "none" : out;
}

Result Check(const expect::Exit& e, const Outcome& outcome) {
  // An empty exit_code is unequal to any number, so a missing exit can't pass as an expected 0.
  if (outcome.exit_code == e.code) return {};
  return Mismatch{"exit " + std::to_string(e.code), "exit " + std::to_string(outcome.exit_code.value_or(0))};
}

Result Check(const expect::Row& e, const Outcome& outcome) {
  std::string expected = "row " + std::to_string(e.row) + " " + Quoted(e.text);
  if (e.row > outcome.rows) return Mismatch{expected, NoSuchRow(outcome)};
  std::string text = RowText(outcome, e.row, 1);
  // A row of spaces becomes empty, because npos + 1 is 0. As trailing spaces are gone from the
  // screen's side, an expected text that ends in a space never matches.
  text.erase(text.find_last_not_of(' ') + 1);
  if (text == e.text) return {};
  return Mismatch{expected, Quoted(text)};
}

Result Check(const expect::Text& e, const Outcome& outcome) {
  std::string expected = "text at row " + std::to_string(e.row) + " column " + std::to_string(e.column) +
                         " " + Quoted(e.text);
  if (e.row > outcome.rows) return Mismatch{expected, NoSuchRow(outcome)};
  // Only as many cells as the expected text has are compared, so what follows on the row doesn't
  // matter. Text that would run over the right edge gets a shorter piece and fails: five
  // characters expected two columns before the last one meet three cells.
  std::string text = RowText(outcome, e.row, e.column).substr(0, e.text.size());
  if (text == e.text) return {};
  return Mismatch{expected, Quoted(text)};
}

Result Check(const expect::Attr& e, const Outcome& outcome) {
  std::string expected = "attribute " + Hex(e.attr, 2) + " in row " + std::to_string(e.row) +
                         " columns " + std::to_string(e.first) + "-" + std::to_string(e.last);
  if (e.row > outcome.rows) return Mismatch{expected, NoSuchRow(outcome)};
  // Both ends of the range are included, and the first column that differs is the one reported.
  for (int column = e.first; column <= e.last; ++column) {
    uint8_t attr = outcome.CellAt(e.row, column).attr;
    if (attr != e.attr) return Mismatch{expected, Hex(attr, 2) + " at column " + std::to_string(column)};
  }
  return {};
}

Result Check(const expect::Cursor& e, const Outcome& outcome) {
  if (outcome.cursor == e.position) return {};
  return Mismatch{"cursor " + std::to_string(e.position.column) + " " + std::to_string(e.position.row),
                  "cursor " + std::to_string(outcome.cursor.column) + " " + std::to_string(outcome.cursor.row)};
}

Result Check(const expect::Shape& e, const Outcome& outcome) {
  if (outcome.shape == e.shape) return {};
  return Mismatch{"shape " + Hex(e.shape, 4), "shape " + Hex(outcome.shape, 4)};
}

Result Check(const expect::Stdout& e, const Outcome& outcome) {
  if (outcome.stdout_bytes == e.bytes) return {};
  return Mismatch{"stdout " + Quoted(e.bytes), "stdout " + Quoted(outcome.stdout_bytes)};
}

Result Check(const expect::Stderr& e, const Outcome& outcome) {
  if (outcome.stderr_text == e.text) return {};
  return Mismatch{"stderr " + Quoted(e.text), "stderr " + Quoted(outcome.stderr_text)};
}

Result Check(const expect::Beeps& e, const Outcome& outcome) {
  // Tones of another pitch or length are passed over, so they neither add to the count nor cause a
  // failure.
  auto beeps = std::count_if(outcome.tones.begin(), outcome.tones.end(), [](const sim::Tone& tone) {
    return tone.hertz == kBeepHertz && tone.milliseconds == kBeepMilliseconds;
  });
  // count_if gives a signed number; the cast avoids comparing signed with unsigned, and a count is
  // never negative.
  if (static_cast<uint64_t>(beeps) == e.count) return {};
  return Mismatch{"beeps " + std::to_string(e.count), "beeps " + std::to_string(beeps)};
}

Result Check(const expect::Bells& e, const Outcome& outcome) {
  // Bells are the 0x07 bytes written to standard output, counted apart from the speaker tones that
  // the beeps check uses.
  auto bells = std::count(outcome.stdout_bytes.begin(), outcome.stdout_bytes.end(), '\x07');
  if (static_cast<uint64_t>(bells) == e.count) return {};
  return Mismatch{"bells " + std::to_string(e.count), "bells " + std::to_string(bells)};
}

Result Check(const expect::Probes& e, const Outcome& outcome) {
  // With both end iterators given, std::equal also fails on different lengths, so a missing or
  // extra probe is a mismatch. Order counts too: the same paths probed in another order don't
  // match.
  bool same = std::equal(e.paths.begin(), e.paths.end(), outcome.probes.begin(), outcome.probes.end(),
                         [](const std::string& a, const std::string& b) { return SamePath(a, b); });
  if (same) return {};
  return Mismatch{"probes " + PathList(e.paths), "probes " + PathList(outcome.probes)};
}

Result Check(const expect::Prompts& e, const Outcome& outcome) {
  if (static_cast<uint32_t>(outcome.prompts) == e.count) return {};
  return Mismatch{"prompts " + std::to_string(e.count), "prompts " + std::to_string(outcome.prompts)};
}

Result Check(const expect::VectorsRestored&, const Outcome& outcome) {
  if (outcome.vectors_restored) return {};
  return Mismatch{"vectors-restored", "a vector changed"};
}

// The first difference between a file as it was set up and as it is.
// Of two files of one size: beyond the stretches of both, both hold zeros.
std::optional<uint32_t> FirstDifferentByte(const sim::SimFile& a, const sim::SimFile& b) {
  std::optional<uint32_t> first;
  // The stretches of both files are walked, because data may stand in one where the other has
  // none. If only b has a stretch at 1000 and it differs at 1003, walking a alone would miss it.
  for (const sim::SimFile* file : {&a, &b}) {
    for (const auto& [at, length] : file->Stretches()) {
      // The mismatch call below gets no end for other, so other must be at least as long as one;
      // equal file sizes give both reads the same length.
      const std::vector<uint8_t> one = a.Read(at, length), other = b.Read(at, length);
      auto [differs, unused] = std::mismatch(one.begin(), one.end(), other.begin());
      if (differs == one.end()) continue;
      const uint32_t offset = at + static_cast<uint32_t>(differs - one.begin());
      // The smallest offset is kept, since a later stretch, or the second file's, can hold an
      // earlier difference.
      if (!first || offset < *first) first = offset;
    }
  }
  return first;
}

// Names the first thing that differs, in the order size, content, stamp, read-only, locked, and
// gives the value found afterwards. Size has to come first because the byte comparison relies on
// it. Nothing is returned when all five agree.
std::optional<std::string> Difference(const sim::SimFile& before, const sim::SimFile& after) {
  if (before.Size() != after.Size()) return "size " + std::to_string(after.Size());
  if (const std::optional<uint32_t> offset = FirstDifferentByte(before, after)) {
    return "byte " + HexBytes(after.Read(*offset, 1)) + " at " + std::to_string(*offset);
  }
  if (before.stamp != after.stamp) return "stamp " + FormatStamp(after.stamp);
  if (before.read_only != after.read_only) return after.read_only ? "read-only" : "not read-only";
  if (before.locked != after.locked) return after.locked ? "locked" : "not locked";
  return std::nullopt;
}

Result Check(const expect::Unchanged& e, const Outcome& outcome) {
  std::string expected = Shown(e.path) + " unchanged";
  const sim::SimFile* before = FindFile(outcome.files_at_start, e.path);
  const sim::SimFile* after = FindFile(outcome.files, e.path);
  // The path has to be in both lists: a file created during the run fails here, and a deleted one
  // fails on the next line.
  if (!before) return Mismatch{expected, "no such file at the start"};
  if (!after) return Mismatch{expected, "no such file at the end"};
  if (auto difference = Difference(*before, *after)) return Mismatch{expected, *difference};
  return {};
}

Result Check(const expect::Bytes& e, const Outcome& outcome) {
  std::string expected = "bytes at " + std::to_string(e.offset) + " of " + Shown(e.path) + " " + HexBytes(e.bytes);
  const sim::SimFile* file = FindFile(outcome.files, e.path);
  if (!file) return Mismatch{expected, "no such file"};
  const std::vector<uint8_t> found = file->Read(e.offset, static_cast<uint32_t>(e.bytes.size()));
  // Comparing whole vectors also covers a read cut short by the end of the file: fewer bytes than
  // expected are a mismatch, and none at all is worded as the end of the file.
  if (found == e.bytes) return {};
  return Mismatch{expected, found.empty() ? "the end of the file" : HexBytes(found)};
}

Result Check(const expect::Size& e, const Outcome& outcome) {
  std::string expected = "size of " + Shown(e.path) + " " + std::to_string(e.size);
  const sim::SimFile* file = FindFile(outcome.files, e.path);
  if (!file) return Mismatch{expected, "no such file"};
  if (file->Size() == e.size) return {};
  return Mismatch{expected, std::to_string(file->Size())};
}

Result Check(const expect::Stamp& e, const Outcome& outcome) {
  std::string expected = "stamp of " + Shown(e.path) + " " + FormatStamp(e.stamp);
  const sim::SimFile* file = FindFile(outcome.files, e.path);
  if (!file) return Mismatch{expected, "no such file"};
  if (file->stamp == e.stamp) return {};
  return Mismatch{expected, FormatStamp(file->stamp)};
}

}  // namespace

std::vector<Failure> CheckScenario(const Scenario& scenario, const Outcome& outcome) {
  // A run that stopped early gives this one failure and no expectation is compared, as the state
  // it left is incomplete. The failure points at last_keys_line, raised to 1 if it is lower, so
  // that it names a real line.
  if (!outcome.stopped.empty()) return {{std::max(scenario.last_keys_line, 1), outcome.stopped}};
  std::vector<Failure> failures;
  for (const Expectation& expectation : scenario.expectations) {
    // The generic lambda is compiled for each type the variant can hold, so a new kind of
    // expectation doesn't build until it has a Check overload.
    Result result = std::visit([&](const auto& e) { return Check(e, outcome); }, expectation.what);
    if (result) failures.push_back({expectation.line, "expected " + result->expected + ", found " + result->found});
  }
  return failures;
}

}  // namespace dovoze::vpc
