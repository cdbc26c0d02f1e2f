/*
 * Turns scenario text into a Scenario of setup steps, arguments, keys and expectations.
 * ParseScenario feeds it line by line to Parser::Line, which splits a line into words, finds the
 * handler for the first one and lets it read the others through Args. A handler's result is stored
 * only while Args holds no error. Between lines the parser remembers whether keys have begun, the
 * sizes of the files made, and the screen and start rows, which Finish compares at the end. The
 * first bad line ends the parse and leaves the caller's scenario untouched.
 */
#include "parser.h"

#include <map>
#include <span>

#include "keys.h"
#include "lexer.h"
#include "text.h"

namespace dovoze::vpc {
namespace {

constexpr uint8_t kMaxRows = 50;
constexpr uint8_t kColumns = 80;
// Larger files are held sparsely, up to the most that DOS addresses.
constexpr uint32_t kLargestPlainFile = 64u << 20;

// The words of one directive after its name. The first error sticks: later reads give
// harmless values, and the directive is dropped when it is over.
class Args {
 public:
  explicit Args(std::span<const Word> words) : words_(words) {}

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // An empty error_ means no error, so the message must not be empty.
  void Fail(std::string message) {
    if (ok()) error_ = std::move(message);
  }

  bool AtEnd() const { return next_ >= words_.size(); }
  const Word* Peek() const { return AtEnd() ? nullptr : &words_[next_]; }

  // Takes the next word, quoted or not; what names the missing thing in the message.
  std::string Text(std::string_view what) {
    if (!ok()) return {};
    if (AtEnd()) {
      Fail("missing " + std::string(what));
      return {};
    }
    return words_[next_++].text;
  }

  // Both bounds are allowed values. After an error the result is min, so a caller can still use it
  // as a bound for its next read, as ExpectAttr does.
  uint32_t Number(std::string_view what, uint32_t min, uint32_t max) {
    std::string word = Text(what);
    if (!ok()) return min;
    auto value = ParseNumber(word);
    if (!value) {
      Fail("bad number \"" + word + "\" for " + std::string(what));
      return min;
    }
    if (*value < min || *value > max) {
      Fail(std::string(what) + " " + word + " is not from " + std::to_string(min) + " to " +
           std::to_string(max));
      return min;
    }
    return *value;
  }

  // max must not exceed 255, or the cast would cut the value.
  uint8_t Byte(std::string_view what, uint32_t min, uint32_t max) {
    return static_cast<uint8_t>(Number(what, min, max));
  }

  // A full DOS path, X:\...
  std::string Path() {
    std::string path = Text("path");
    if (ok() && !IsFullPath(path)) Fail("not a full DOS path: " + path);
    return path;
  }

  // Takes the words up to the end of the line, so it has to be the last read of a directive.
  std::vector<uint8_t> Bytes(std::size_t min_count, std::size_t max_count) {
    std::vector<uint8_t> bytes;
    while (ok() && !AtEnd()) {
      std::string word = Text("byte");
      auto byte = ParseHexByte(word);
      if (!byte) Fail("bad byte \"" + word + "\": two hexadecimal digits");
      // The 0 only stands in for a bad byte; the error ends the loop and the directive is dropped.
      bytes.push_back(byte.value_or(0));
    }
    // With different bounds the message speaks only of too few bytes, as such callers pass
    // SIZE_MAX for the upper one. After an earlier error the list may be short too, but Fail then
    // keeps the first message.
    if (bytes.size() < min_count || bytes.size() > max_count) {
      Fail(min_count == max_count ? std::to_string(min_count) + " bytes needed"
                                  : "at least " + std::to_string(min_count) + " byte needed");
    }
    return bytes;
  }

  sim::FileStamp Stamp() {
    std::string date_word = Text("date");
    std::string time_word = Text("time");
    if (!ok()) return {};
    auto date = ParseDate(date_word);
    auto time = ParseTime(time_word);
    // DOS stores the year of a file as seven bits counted from 1980, so 1980 + 127 = 2107 is the
    // last.
    if (!date || date->year < 1980 || date->year > 2107) {
      Fail("bad date \"" + date_word + "\": YYYY-MM-DD from 1980 to 2107");
    } else if (!time || time->second % 2 != 0) {
      Fail("bad time \"" + time_word + "\": HH:MM:SS, the seconds even as DOS keeps them");
    }
    // Past this point both optionals hold a value.
    if (!ok()) return {};
    return sim::FileStamp{date->year, date->month, date->day, time->hour, time->minute, time->second};
  }

  // Line calls this after the handler, so handlers need no check of their own for surplus words.
  void End() {
    if (ok() && !AtEnd()) Fail("unexpected word \"" + words_[next_].text + "\"");
  }

  static bool IsFullPath(std::string_view path) {
    if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return false;
    char drive = UpperCase(path.substr(0, 1))[0];
    return drive >= 'A' && drive <= 'Z';
  }

 private:
  // A view into the words that Line holds; they must outlive the Args.
  std::span<const Word> words_;
  std::size_t next_ = 0;
  std::string error_;
};

// One row of a lookup table; the tables themselves are arrays of these.
template <typename T>
struct Table {
  std::string_view name;
  T value;
};

// Compares names exactly, case included. The result points into the table, which therefore has to
// outlive it; null means no such name.
template <typename T, std::size_t N>
const T* Find(const Table<T> (&table)[N], std::string_view name) {
  for (const auto& row : table) {
    if (row.name == name) return &row.value;
  }
  return nullptr;
}

// The machine of a scenario that says nothing of it; its own lines come after these.
std::vector<Setup> DefaultMachine() {
  // The 25 rows and start row 1 must agree with the initial rows_ and start_row_, which Finish
  // compares when a scenario sets neither.
  return {setup::Dos{6, 22},           setup::Program{"C:\\DOVOZE.EXE"},
          setup::Today{{2026, 12, 21}}, setup::Screen{25},
          setup::Start{1, 1, 0x07},     setup::Drive{'C', sim::DriveState::Ready}};
}

// Line must get the lines in order, as machine and put lines are judged by what came before.
// Finish follows the last line, and only then is scenario() complete.
class Parser {
 public:
  Parser() { scenario_.setup = DefaultMachine(); }
  bool Line(int number, std::string_view line, ParseError& error);
  bool Finish(ParseError& error);
  Scenario& scenario() { return scenario_; }

 private:
  using Handler = void (Parser::*)(Args&);
  // A handler together with the rule for where its directive may stand.
  struct Directive {
    Handler handler;
    bool machine;  // before the first keys line only
  };
  static const Table<Directive> kDirectives[];
  static const Table<Handler> kExpectations[];

  void Dos(Args& args);
  void Program(Args& args);
  void Env(Args& args);
  void EnvUnterminated(Args& args);
  void Today(Args& args);
  void Screen(Args& args);
  void Start(Args& args);
  void Drive(Args& args);
  void Cwd(Args& args);
  void Dir(Args& args);
  void File(Args& args);
  void Put(Args& args);
  void Block(Args& args);
  void Fault(Args& args);
  void Mouse(Args& args);
  void CommandArgs(Args& args);
  void Keys(Args& args);
  void BreakDuringBeep(Args& args);
  void Expect(Args& args);

  void ExpectExit(Args& args);
  void ExpectRow(Args& args);
  void ExpectText(Args& args);
  void ExpectAttr(Args& args);
  void ExpectCursor(Args& args);
  void ExpectShape(Args& args);
  void ExpectStdout(Args& args);
  void ExpectStderr(Args& args);
  void ExpectBeeps(Args& args);
  void ExpectBells(Args& args);
  void ExpectProbes(Args& args);
  void ExpectPrompts(Args& args);
  void ExpectVectorsRestored(Args& args);
  void ExpectFile(Args& args);
  void ExpectBytes(Args& args);
  void ExpectSize(Args& args);
  void ExpectStamp(Args& args);

  void AddPut(Args& args, const std::string& path, uint32_t offset, std::vector<uint8_t> bytes);
  // The argument for what is evaluated before the body runs, so args.ok() here already covers
  // reads written inside the call, such as args.Text("text"). AddSetup relies on the same order.
  template <typename T>
  void AddExpectation(Args& args, T what) {
    if (args.ok()) scenario_.expectations.push_back({line_, std::move(what)});
  }
  template <typename T>
  void AddSetup(Args& args, T what) {
    if (args.ok()) scenario_.setup.push_back(std::move(what));
  }

  Scenario scenario_;
  int line_ = 0;
  bool keys_seen_ = false;
  // Lets AddPut refuse bytes for a file that no earlier line made or that would run past its end.
  std::map<std::string, uint32_t> file_sizes_;  // by upper-case path
  uint8_t rows_ = 25;
  uint8_t start_row_ = 1;
  // Lets Finish blame the start line, although the fault shows only at the end of the text.
  int start_line_ = 0;
};

// Line looks up the first word here. Rows with true are refused once a keys line was seen; the
// other three may stand anywhere.
const Table<Parser::Directive> Parser::kDirectives[] = {
    {"dos", {&Parser::Dos, true}},
    {"program", {&Parser::Program, true}},
    {"env", {&Parser::Env, true}},
    {"env-unterminated", {&Parser::EnvUnterminated, true}},
    {"today", {&Parser::Today, true}},
    {"screen", {&Parser::Screen, true}},
    {"start", {&Parser::Start, true}},
    {"drive", {&Parser::Drive, true}},
    {"cwd", {&Parser::Cwd, true}},
    {"dir", {&Parser::Dir, true}},
    {"file", {&Parser::File, true}},
    {"put", {&Parser::Put, true}},
    {"block", {&Parser::Block, true}},
    {"fault", {&Parser::Fault, true}},
    {"mouse", {&Parser::Mouse, true}},
    {"args", {&Parser::CommandArgs, true}},
    {"keys", {&Parser::Keys, false}},
    {"break-during-beep", {&Parser::BreakDuringBeep, false}},
    {"expect", {&Parser::Expect, false}},
};

// Expect looks up the second word of an expect line here.
const Table<Parser::Handler> Parser::kExpectations[] = {
    {"exit", &Parser::ExpectExit},       {"row", &Parser::ExpectRow},
    {"text", &Parser::ExpectText},       {"attr", &Parser::ExpectAttr},
    {"cursor", &Parser::ExpectCursor},   {"shape", &Parser::ExpectShape},
    {"stdout", &Parser::ExpectStdout},   {"beeps", &Parser::ExpectBeeps},
    {"bells", &Parser::ExpectBells},     {"probes", &Parser::ExpectProbes},
    {"prompts", &Parser::ExpectPrompts}, {"vectors-restored", &Parser::ExpectVectorsRestored},
    {"file", &Parser::ExpectFile},       {"bytes", &Parser::ExpectBytes},
    {"size", &Parser::ExpectSize},       {"stamp", &Parser::ExpectStamp},
    {"stderr", &Parser::ExpectStderr},
};

bool Parser::Line(int number, std::string_view line, ParseError& error) {
  line_ = number;
  std::vector<Word> words;
  std::string message;
  if (!SplitWords(line, words, message)) {
    error = {number, message};
    return false;
  }
  if (words.empty()) return true;
  // A quoted first word is never a directive, even if its text matches one.
  const Directive* directive = words[0].quoted ? nullptr : Find(kDirectives, words[0].text);
  if (!directive) {
    error = {number, "unknown directive \"" + words[0].text + "\""};
    return false;
  }
  // SetUpMachine applies the whole setup before it queues a key, so a machine line between keys
  // could not take effect between them.
  if (directive->machine && keys_seen_) {
    error = {number, "\"" + words[0].text + "\" sets up the machine: it comes before the first keys line"};
    return false;
  }
  Args args(std::span<const Word>(words).subspan(1));
  (this->*directive->handler)(args);
  // Does nothing if the handler already failed, so the first message is the one reported.
  args.End();
  if (!args.ok()) {
    error = {number, args.error()};
    return false;
  }
  return true;
}

// Waits for the end because screen and start may come in either order: start row 40 is good with a
// later screen 43, but fails on the default 25 rows.
bool Parser::Finish(ParseError& error) {
  if (start_row_ > rows_) {
    error = {start_line_, "start row " + std::to_string(start_row_) + " is below the screen's " +
                              std::to_string(rows_) + " rows"};
    return false;
  }
  return true;
}

// ---- The machine ----

void Parser::Dos(Args& args) {
  // MAJOR.MINOR with the minor in two digits, as DOS numbers them: 3.30 is 3 and 30.
  std::string word = args.Text("version");
  std::size_t dot = word.find('.');
  auto digits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // The order of the tests guards the substr calls: without a dot nothing after the first test
  // runs. For 6.22 the dot is at 1 and the size is 1 + 3 = 4; 3.3 is one digit short and fails.
  bool good = dot != std::string::npos && dot >= 1 && dot <= 2 && digits(word.substr(0, dot)) &&
              word.size() == dot + 3 && digits(word.substr(dot + 1));
  if (args.ok() && !good) args.Fail("bad DOS version \"" + word + "\": MAJOR.MINOR, as 6.22");
  if (!args.ok()) return;
  // At most two digits each means at most 99, so both numbers parse and fit a byte.
  AddSetup(args, setup::Dos{static_cast<uint8_t>(*ParseNumber(word.substr(0, dot))),
                            static_cast<uint8_t>(*ParseNumber(word.substr(dot + 1)))});
}

// Takes the text as it stands, without the full path check that Args::Path makes.
void Parser::Program(Args& args) { AddSetup(args, setup::Program{args.Text("path")}); }

void Parser::Env(Args& args) { AddSetup(args, setup::Env{args.Text("text")}); }

void Parser::EnvUnterminated(Args& args) { AddSetup(args, setup::EnvUnterminated{}); }

void Parser::Today(Args& args) {
  std::string word = args.Text("date");
  auto date = ParseDate(word);
  // The last year is lower than the 2107 of a file stamp, so a file may be dated later than today
  // can be.
  if (args.ok() && (!date || date->year < 1980 || date->year > 2099)) {
    args.Fail("bad date \"" + word + "\": YYYY-MM-DD from 1980 to 2099");
  }
  if (args.ok()) AddSetup(args, setup::Today{{date->year, date->month, date->day}});
}

void Parser::Screen(Args& args) {
  // The wide range lets a wrong count such as 30 reach the message that names the three valid
  // ones.
  uint8_t rows = args.Byte("rows", 0, 255);
  if (args.ok() && rows != 25 && rows != 43 && rows != 50) args.Fail("a screen has 25, 43 or 50 rows");
  if (args.ok()) rows_ = rows;
  AddSetup(args, setup::Screen{rows});
}

void Parser::Start(Args& args) {
  setup::Start start;
  start.column = args.Byte("column", 1, kColumns);
  // The limit is the largest screen, since the real one may not be known yet; Finish compares the
  // row with it.
  start.row = args.Byte("row", 1, kMaxRows);
  start.attr = args.Byte("attribute", 0, 0xFF);
  if (args.ok()) {
    start_row_ = start.row;
    start_line_ = line_;
  }
  AddSetup(args, start);
}

void Parser::Drive(Args& args) {
  static constexpr Table<sim::DriveState> kStates[] = {
      {"ready", sim::DriveState::Ready},
      {"not-ready", sim::DriveState::NotReady},
      {"write-protected", sim::DriveState::WriteProtected},
  };
  // Letters are taken in either case: c and C name the same drive.
  std::string letter = UpperCase(args.Text("drive letter"));
  std::string state_word = args.Text("drive state");
  const sim::DriveState* state = Find(kStates, state_word);
  if (args.ok() && (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z')) {
    args.Fail("bad drive letter \"" + letter + "\"");
  } else if (args.ok() && !state) {
    args.Fail("unknown drive state \"" + state_word + "\": ready, not-ready or write-protected");
  }
  // No error here means that the letter is from A to Z and state is not null.
  if (args.ok()) AddSetup(args, setup::Drive{letter[0], *state});
}

void Parser::Cwd(Args& args) {
  std::string dir = args.Path();
  // The drive comes from the path itself: d:\work sets the directory of D. The path is passed on
  // whole and as written.
  if (args.ok()) AddSetup(args, setup::Cwd{UpperCase(dir)[0], dir});
}

void Parser::Dir(Args& args) { AddSetup(args, setup::Dir{args.Path()}); }

void Parser::File(Args& args) {
  setup::File file;
  file.path = args.Path();
  uint32_t size = args.Number("size", 0, UINT32_MAX);
  // Options may come in any order; stamp takes its date and time words itself, so the loop goes on
  // with the next option.
  while (args.ok() && !args.AtEnd()) {
    std::string option = args.Text("option");
    if (option == "stamp") {
      file.file.stamp = args.Stamp();
    } else if (option == "readonly") {
      file.file.read_only = true;
    } else if (option == "locked") {
      file.file.locked = true;
    } else {
      args.Fail("unknown file option \"" + option + "\": stamp, readonly or locked");
    }
  }
  if (!args.ok()) return;
  // Exactly 64 MB is still held as zero bytes; one byte more is sparse and only its size is
  // stored, which avoids allocating up to 4 GB.
  if (size > kLargestPlainFile) {
    file.file.sparse = true;
    file.file.sparse_size = size;
  } else {
    file.file.bytes.assign(size, 0);
  }
  // A second file line for the same path, whatever its case, replaces the size that later put and
  // block lines are checked against.
  file_sizes_[UpperCase(file.path)] = size;
  AddSetup(args, std::move(file));
}

// The common end of Put and Block. The sum is taken in 64 bits, because offset FFFFFFFFh plus 8
// bytes would wrap to 7 in 32 bits and pass. Bytes may end exactly at the end of the file: 8 bytes
// at offset 8 fit into 16.
void Parser::AddPut(Args& args, const std::string& path, uint32_t offset, std::vector<uint8_t> bytes) {
  if (!args.ok()) return;
  auto file = file_sizes_.find(UpperCase(path));
  if (file == file_sizes_.end()) {
    args.Fail("no file line before made " + path);
  } else if (uint64_t{offset} + bytes.size() > file->second) {
    args.Fail("bytes past the end of " + path + ", which has " + std::to_string(file->second));
  }
  AddSetup(args, setup::Put{path, offset, std::move(bytes)});
}

void Parser::Put(Args& args) {
  // Path and offset are read in statements of their own because a call may evaluate its arguments
  // in any order, and each read takes the next word.
  std::string path = args.Path();
  uint32_t offset = args.Number("offset", 0, UINT32_MAX);
  AddPut(args, path, offset, args.Bytes(1, SIZE_MAX));
}

void Parser::Block(Args& args) {
  std::string path = args.Path();
  uint32_t offset = args.Number("offset", 0, UINT32_MAX);
  // The block is the marker followed by exactly eight field bytes, and AddPut checks the joined
  // length against the file.
  std::vector<uint8_t> bytes(std::begin(kBlockMarker), std::end(kBlockMarker));
  std::vector<uint8_t> fields = args.Bytes(8, 8);
  bytes.insert(bytes.end(), fields.begin(), fields.end());
  AddPut(args, path, offset, std::move(bytes));
}

void Parser::Fault(Args& args) {
  static constexpr Table<setup::FaultKind> kKinds[] = {
      {"read", setup::FaultKind::Read},
      {"write", setup::FaultKind::Write},
      {"close", setup::FaultKind::Close},
      {"heap", setup::FaultKind::Heap},
  };
  std::string kind_word = args.Text("fault");
  const setup::FaultKind* kind = Find(kKinds, kind_word);
  if (args.ok() && !kind) args.Fail("unknown fault \"" + kind_word + "\": read, write, close or heap");
  if (!args.ok()) return;
  // A heap fault keeps the empty path, so a path word after it is left over and End refuses it.
  setup::Fault fault{*kind, {}, 0};
  if (fault.kind != setup::FaultKind::Heap) fault.path = args.Path();
  // The count is optional and stays 0 without it. The other kinds do not read it, so End refuses
  // an "after" there.
  if (fault.kind == setup::FaultKind::Read && !args.AtEnd()) {
    if (args.Text("after") != "after") args.Fail("fault read PATH takes only \"after N\"");
    fault.after = args.Number("count of good reads", 0, UINT32_MAX);
  }
  AddSetup(args, std::move(fault));
}

void Parser::Mouse(Args& args) { AddSetup(args, setup::Mouse{}); }

// ---- The keys ----

void Parser::Keys(Args& args) {
  keys_seen_ = true;
  // Each keys line overwrites this, which leaves the last one in the scenario.
  scenario_.last_keys_line = line_;
  std::vector<Key> keys;
  if (args.AtEnd()) args.Fail("keys without a key");
  while (args.ok() && !args.AtEnd()) {
    // Read before Text moves on, since the quotes decide the meaning: F1 is one function key, "F1"
    // types an F and a 1.
    bool quoted = args.Peek()->quoted;
    std::string word = args.Text("key");
    if (quoted) {
      // One keystroke for each character; an empty quoted word adds none and is no error.
      for (char c : word) keys.push_back({CharacterKeyCode(static_cast<uint8_t>(c)), false});
    } else if (word == "Break") {
      keys.push_back({0, true});
    } else if (auto named = NamedKeyCode(word)) {
      keys.push_back({*named, false});
    } else if (word.starts_with("0x")) {
      // The code goes in as given, so 0x1C0D is scan code 1Ch with character 0Dh; 0x10000 no
      // longer fits the 16 bits.
      auto code = ParseNumber(word);
      if (!code || *code > 0xFFFF) args.Fail("bad key code \"" + word + "\": 0xHHHH");
      keys.push_back({static_cast<uint16_t>(code.value_or(0)), false});
    } else {
      args.Fail("unknown key \"" + word + "\"");
    }
  }
  // Appends, so several keys lines make one sequence.
  if (args.ok()) scenario_.keys.insert(scenario_.keys.end(), keys.begin(), keys.end());
}

// Several args lines add up to one list, and a line without words adds nothing.
void Parser::CommandArgs(Args& args) {
  while (args.ok() && !args.AtEnd()) scenario_.args.push_back(args.Text("argument"));
}

void Parser::BreakDuringBeep(Args& args) {
  // The virtual PC presses it during one tone only.
  if (scenario_.break_during_beep > 0) args.Fail("only one break-during-beep in a scenario");
  // Starting at 1 keeps 0 free for "no break", and the upper limit fits an int.
  uint32_t nth = args.Number("tone", 1, 1000000);
  if (args.ok()) scenario_.break_during_beep = static_cast<int>(nth);
}

// ---- The expectations ----

void Parser::Expect(Args& args) {
  std::string name = args.Text("expectation");
  const Handler* handler = Find(kExpectations, name);
  if (args.ok() && !handler) args.Fail("unknown expectation \"" + name + "\"");
  // The handler goes on with the same Args, so its first read gets the word after the
  // expectation's name.
  if (args.ok()) (this->*(*handler))(args);
}

void Parser::ExpectExit(Args& args) { AddExpectation(args, expect::Exit{args.Byte("exit code", 0, 255)}); }

void Parser::ExpectRow(Args& args) {
  expect::Row row;
  // The limit is that of the largest screen; rows_ is not consulted here.
  row.row = args.Byte("row", 1, kMaxRows);
  row.text = args.Text("text");
  AddExpectation(args, std::move(row));
}

void Parser::ExpectText(Args& args) {
  expect::Text text;
  text.row = args.Byte("row", 1, kMaxRows);
  text.column = args.Byte("column", 1, kColumns);
  text.text = args.Text("text");
  AddExpectation(args, std::move(text));
}

void Parser::ExpectAttr(Args& args) {
  expect::Attr attr;
  attr.row = args.Byte("row", 1, kMaxRows);
  attr.first = args.Byte("first column", 1, kColumns);
  // The range includes both ends and cannot run backwards: 10 to 5 is refused, while 10 to 10 is a
  // single column.
  attr.last = args.Byte("last column", attr.first, kColumns);
  attr.attr = args.Byte("attribute", 0, 0xFF);
  AddExpectation(args, attr);
}

void Parser::ExpectCursor(Args& args) {
  expect::Cursor cursor;
  // Column before row, as in a start line; text and attr lines give the row first.
  cursor.position.column = args.Byte("column", 1, kColumns);
  cursor.position.row = args.Byte("row", 1, kMaxRows);
  AddExpectation(args, cursor);
}

void Parser::ExpectShape(Args& args) {
  AddExpectation(args, expect::Shape{static_cast<uint16_t>(args.Number("shape", 0, 0xFFFF))});
}

void Parser::ExpectStdout(Args& args) { AddExpectation(args, expect::Stdout{args.Text("text")}); }

void Parser::ExpectStderr(Args& args) { AddExpectation(args, expect::Stderr{args.Text("text")}); }

void Parser::ExpectBeeps(Args& args) { AddExpectation(args, expect::Beeps{args.Number("count", 0, UINT32_MAX)}); }

void Parser::ExpectBells(Args& args) { AddExpectation(args, expect::Bells{args.Number("count", 0, UINT32_MAX)}); }

// A line without paths is valid and expects an empty list.
void Parser::ExpectProbes(Args& args) {
  expect::Probes probes;
  while (args.ok() && !args.AtEnd()) probes.paths.push_back(args.Text("path"));
  AddExpectation(args, std::move(probes));
}

void Parser::ExpectPrompts(Args& args) {
  AddExpectation(args, expect::Prompts{args.Number("count", 0, UINT32_MAX)});
}

void Parser::ExpectVectorsRestored(Args& args) { AddExpectation(args, expect::VectorsRestored{}); }

void Parser::ExpectFile(Args& args) {
  std::string path = args.Path();
  // If the word is missing, Text has already failed with its own message, and that one stays.
  if (args.Text("\"unchanged\"") != "unchanged" && args.ok()) args.Fail("expect file PATH unchanged");
  AddExpectation(args, expect::Unchanged{path});
}

void Parser::ExpectBytes(Args& args) {
  expect::Bytes bytes;
  bytes.path = args.Path();
  bytes.offset = args.Number("offset", 0, UINT32_MAX);
  // Not checked against file_sizes_, which holds the sizes before the run; the run may change
  // them.
  bytes.bytes = args.Bytes(1, SIZE_MAX);
  AddExpectation(args, std::move(bytes));
}

void Parser::ExpectSize(Args& args) {
  expect::Size size;
  size.path = args.Path();
  size.size = args.Number("size", 0, UINT32_MAX);
  AddExpectation(args, std::move(size));
}

void Parser::ExpectStamp(Args& args) {
  expect::Stamp stamp;
  stamp.path = args.Path();
  // Takes two words under the same rules as the stamp option of a file line.
  stamp.stamp = args.Stamp();
  AddExpectation(args, std::move(stamp));
}

}  // namespace

bool ParseScenario(std::string_view text, Scenario& scenario, ParseError& error) {
  Parser parser;
  int number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    // Without a newline end is npos, so the rest of the text is the last line. A carriage return
    // before the newline stays in the line, where SplitWords treats it as a blank.
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!parser.Line(++number, line, error)) return false;
  }
  if (!parser.Finish(error)) return false;
  // Reached only when no line and no final check failed, so a caller never gets half a scenario.
  scenario = std::move(parser.scenario());
  return true;
}

}  // namespace dovoze::vpc
