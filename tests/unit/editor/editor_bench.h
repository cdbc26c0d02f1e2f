#pragma once
// A real Screen on a virtual PC with a field editor, recording what the screen shows each time
// the editor reads a key.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "editor/field_editor.h"
#include "platform/sim/sim_pc.h"
#include "screen/screen.h"

namespace dovoze::test {

// The four options the driver sets for the whole run.
inline void DriverSettings(FieldEditor& editor) {
  editor.ForceUpperCase = 1;
  editor.CursorToEnd = 0;
  editor.TrimBlanks = 1;
  editor.StartInInsert = 0;
}

// What the screen showed when a key was read.
struct KeyRead {
  platform::ScreenPosition cursor;
  uint16_t shape = 0;
  std::string line;  // the field's row
  uint8_t trap_break = 0;
  uint8_t mouse_shown = 0;
};

class EditorBench {
 public:
  static constexpr uint8_t kLineWidth = 60;

  explicit EditorBench(uint8_t row) : row_(row) {
    screen.Start();
    editor.InitFieldEditor();
    KeyReaderRoutine wait = editor.KeyReader;
    editor.KeyReader = [this, wait] {
      reads.push_back(KeyRead{pc.Cursor(), pc.Shape(), Line(), screen.TrapBreak,
                              screen.MousePointerShown});
      return wait();
    };
  }

  void Queue(const std::vector<uint16_t>& keys) {
    for (uint16_t key : keys) pc.QueueKey(key);
  }

  // Fills the row with dots, so that cells the field leaves alone stay visible.
  void Dots() { screen.WriteAt(ShortString(std::string(kLineWidth, '.')), row_, 1, 7); }

  std::string Line(uint8_t from = 1, uint8_t to = kLineWidth) const {
    std::string line;
    for (int column = from; column <= to; ++column) line += static_cast<char>(pc.CellAt(row_, static_cast<uint8_t>(column)).ch);
    return line;
  }
  // The foreground colour of each cell as one hexadecimal digit (every attribute used is on
  // black).
  std::string Attrs(uint8_t from, uint8_t to) const {
    std::string attrs;
    for (int column = from; column <= to; ++column) {
      uint8_t attr = pc.CellAt(row_, static_cast<uint8_t>(column)).attr;
      attrs += attr < 0x10 ? "0123456789ABCDEF"[attr] : '?';
    }
    return attrs;
  }

  sim::SimPc pc;
  Screen screen{pc};
  FieldEditor editor{screen};
  std::vector<KeyRead> reads;

 private:
  uint8_t row_;
};

}  // namespace dovoze::test
