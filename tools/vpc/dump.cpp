/*
 * Prints the end state of a run as plain text lines in a fixed order: screen, attributes, cursor,
 * output streams, probes, prompts, vectors, tones, files and the exit. Dump drives the helpers,
 * which read the same Outcome and append to the same stream without changing the outcome. Screen
 * text and paths are held in code page 437 and converted to UTF-8 on the way out. Screen rows and
 * columns count from 1.
 */
#include "dump.h"

#include <algorithm>

#include "platform/cp437.h"
#include "scenario.h"
#include "text.h"

namespace dovoze::vpc {
namespace {

// The length of the hex excerpt printed from the marker's first byte on, marker included.
constexpr std::size_t kBlockLength = 17;

// A cell holding character 0 counts as blank like a space, so it doesn't extend an attribute run.
bool Blank(const platform::Cell& cell) { return cell.ch == ' ' || cell.ch == 0; }

// Row numbers, right-aligned in two places.
std::string Number2(int value) { return (value < 10 ? " " : "") + std::to_string(value); }

void DumpRows(const Outcome& outcome, std::ostream& out) {
  out << "screen " << outcome.rows << " rows\n";
  for (int row = 1; row <= outcome.rows; ++row) {
    std::string text;
    for (int column = 1; column <= kScreenColumns; ++column) text += static_cast<char>(outcome.CellAt(row, column).ch);
    // On a row of spaces find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased. The trim comes before the conversion, while one byte is still one column.
    text.erase(text.find_last_not_of(' ') + 1);
    out << Number2(row) << " |" << platform::Cp437ToUtf8(text) << "\n";
  }
}

// Runs of one attribute, each from its first to its last non-blank cell; runs of blanks alone
// are left out.
void DumpAttributes(const Outcome& outcome, std::ostream& out) {
  out << "attributes\n";
  for (int row = 1; row <= outcome.rows; ++row) {
    std::string runs;
    for (int start = 1; start <= kScreenColumns;) {
      uint8_t attr = outcome.CellAt(row, start).attr;
      // The run grows while the attribute stays the same, and the test against kScreenColumns
      // comes first so that no cell past the right edge is read.
      int end = start;
      while (end < kScreenColumns && outcome.CellAt(row, end + 1).attr == attr) ++end;
      // The ends move inwards over blanks. If one attribute covers columns 1 to 40 and text stands
      // in 5 to 9, the run prints as 5-9; in a wholly blank run first passes end and nothing is
      // printed.
      int first = start, last = end;
      while (first <= end && Blank(outcome.CellAt(row, first))) ++first;
      while (last >= first && Blank(outcome.CellAt(row, last))) --last;
      if (first <= last) {
        runs += (runs.empty() ? " " : ", ") + std::to_string(first);
        if (last > first) runs += "-" + std::to_string(last);
        runs += " " + Hex(attr, 2);
      }
      start = end + 1;
    }
    if (!runs.empty()) out << Number2(row) << runs << "\n";
  }
}

void DumpTones(const Outcome& outcome, std::ostream& out) {
  out << "tones";
  if (outcome.tones.empty()) out << " none";
  for (std::size_t i = 0; i < outcome.tones.size();) {
    const sim::Tone& tone = outcome.tones[i];
    // Equal neighbours are counted together: three tones of 1500 Hz and 300 ms print as "3 x 1500
    // Hz 300 ms". Equal tones with another between them stay apart, which keeps the playing order
    // visible. Since same starts at i, a group has at least one tone and the outer loop always
    // advances.
    std::size_t same = i;
    while (same < outcome.tones.size() && outcome.tones[same].hertz == tone.hertz &&
           outcome.tones[same].milliseconds == tone.milliseconds) {
      ++same;
    }
    out << (i == 0 ? " " : ", ") << same - i << " x " << tone.hertz << " Hz " << tone.milliseconds << " ms";
    i = same;
  }
  out << "\n";
}

// The file as the search from its end finds the marker: the last one in it.
// Only a file's stretches can hold it: the marker has no zero byte.
void DumpFile(const NamedFile& named, std::ostream& out) {
  const sim::SimFile& file = named.file;
  out << "file " << platform::Cp437ToUtf8(named.path) << " size " << file.Size() << " stamp "
      << FormatStamp(file.stamp);
  if (file.read_only) out << " readonly";
  if (file.locked) out << " locked";
  const auto stretches = file.Stretches();
  // Going from the last stretch to the first, with find_end inside each, makes the first hit the
  // one nearest the file's end, so the search can stop there.
  for (auto stretch = stretches.rbegin(); stretch != stretches.rend(); ++stretch) {
    const std::vector<uint8_t> bytes = file.Read(stretch->first, stretch->second);
    auto marker = std::find_end(bytes.begin(), bytes.end(), std::begin(kBlockMarker), std::end(kBlockMarker));
    if (marker == bytes.end()) continue;
    // The hit is relative to its stretch: position 688 in a stretch starting at 11000 is file
    // offset 11688.
    const uint32_t offset = stretch->first + static_cast<uint32_t>(marker - bytes.begin());
    out << " marker at " << offset << ": " << HexBytes(file.Read(offset, kBlockLength)) << "\n";
    return;
  }
  out << " no marker\n";
}

}  // namespace

void Dump(const Outcome& outcome, std::ostream& out) {
  DumpRows(outcome, out);
  DumpAttributes(outcome, out);
  // The int casts make the coordinates print as numbers even if their type is a byte, which a
  // stream would print as a character.
  out << "cursor " << int(outcome.cursor.column) << " " << int(outcome.cursor.row) << " shape " << Hex(outcome.shape, 4) << "\n";
  out << "stdout " << Quoted(outcome.stdout_bytes) << "\n";
  out << "stderr " << Quoted(outcome.stderr_text) << "\n";
  std::string probes;
  // Each path brings its own leading space, so the list needs no separator, and an empty string
  // means there were no probes.
  for (const std::string& path : outcome.probes) probes += " " + platform::Cp437ToUtf8(path);
  out << "probes" << (probes.empty() ? " none" : probes) << "\n";
  out << "prompts " << outcome.prompts << "\n";
  out << "vectors " << (outcome.vectors_restored ? "restored" : "changed") << "\n";
  DumpTones(outcome, out);
  for (const NamedFile& file : outcome.files) DumpFile(file, out);
  // Without an exit code the reason the run stopped is printed in its place.
  if (outcome.exit_code) {
    out << "exit " << int{*outcome.exit_code} << "\n";
  } else {
    out << "exit none: " << outcome.stopped << "\n";
  }
}

}  // namespace dovoze::vpc
