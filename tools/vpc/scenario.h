#pragma once
// A scenario as read from its file: how the virtual PC is set up, the keys typed, and what the
// run must leave behind.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/pc.h"
#include "platform/sim/sim_pc.h"

namespace dovoze::vpc {

// What `block` writes before the fields, and what the dump looks for: length 8, "VUZ801IZ".
inline constexpr uint8_t kBlockMarker[9] = {0x08, 'V', 'U', 'Z', '8', '0', '1', 'I', 'Z'};

// ---- The machine, set up in the order of the lines ----
namespace setup {
struct Dos { uint8_t major = 6, minor = 22; };
struct Program { std::string path; };
struct Env { std::string text; };
struct EnvUnterminated {};
struct Today { platform::DosDate date; };
struct Screen { uint8_t rows = 25; };
struct Start { uint8_t column = 1, row = 1, attr = 0x07; };
struct Drive { char letter = 'C'; sim::DriveState state = sim::DriveState::Ready; };
struct Cwd { char letter = 'C'; std::string dir; };
struct Dir { std::string path; };
struct File { std::string path; sim::SimFile file; };
struct Put { std::string path; uint32_t offset = 0; std::vector<uint8_t> bytes; };
enum class FaultKind { Read, Write, Close, Heap };
struct Fault { FaultKind kind = FaultKind::Heap; std::string path; uint32_t after = 0; };
struct Mouse {};
}  // namespace setup

using Setup = std::variant<setup::Dos, setup::Program, setup::Env, setup::EnvUnterminated,
                           setup::Today, setup::Screen, setup::Start, setup::Drive, setup::Cwd,
                           setup::Dir, setup::File, setup::Put, setup::Fault, setup::Mouse>;

// ---- The keys, in the order typed ----
struct Key {
  uint16_t code = 0;
  bool ctrl_break = false;  // Ctrl-Break when the program next waits for a key
  friend bool operator==(const Key&, const Key&) = default;
};

// ---- What the run must leave ----
namespace expect {
struct Exit { uint8_t code = 0; };
struct Row { uint8_t row = 1; std::string text; };
struct Text { uint8_t row = 1, column = 1; std::string text; };
struct Attr { uint8_t row = 1, first = 1, last = 1, attr = 0; };
struct Cursor { platform::ScreenPosition position; };
struct Shape { uint16_t shape = 0; };
struct Stdout { std::string bytes; };
struct Stderr { std::string text; };
struct Beeps { uint32_t count = 0; };
struct Bells { uint32_t count = 0; };
struct Probes { std::vector<std::string> paths; };
struct Prompts { uint32_t count = 0; };
struct VectorsRestored {};
struct Unchanged { std::string path; };
struct Bytes { std::string path; uint32_t offset = 0; std::vector<uint8_t> bytes; };
struct Size { std::string path; uint32_t size = 0; };
struct Stamp { std::string path; sim::FileStamp stamp; };
}  // namespace expect

struct Expectation {
  int line = 0;
  std::variant<expect::Exit, expect::Row, expect::Text, expect::Attr, expect::Cursor,
               expect::Shape, expect::Stdout, expect::Beeps, expect::Bells, expect::Probes,
               expect::Prompts, expect::VectorsRestored, expect::Unchanged, expect::Bytes,
               expect::Size, expect::Stamp, expect::Stderr>
      what;
};

struct Scenario {
  std::vector<Setup> setup;
  std::vector<std::string> args;  // the command line after the program's name
  std::vector<Key> keys;
  int break_during_beep = 0;  // the tone, counted from 1; 0 for none
  std::vector<Expectation> expectations;
  int last_keys_line = 0;  // where a run that wants more keys is reported
};

}  // namespace dovoze::vpc
