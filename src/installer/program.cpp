// Start-up of the services in their order, the main sequence, and the end.
#include "installer/program.h"

#include <array>

#include "editor/field_editor.h"
#include "files/files.h"
#include "installer/installer.h"
#include "screen/screen.h"

namespace dovoze {

namespace {

// The vectors the run takes over; the language runtime saves them at load and puts them back
// as the last termination step.
constexpr std::array<uint8_t, 3> kSavedVectors = {platform::vectors::kCtrlBreak, platform::vectors::kDosCtrlC,
                                                  platform::vectors::kCriticalError};

void SaveStartupVectors(platform::Pc& pc) {
  std::array<platform::Vector, kSavedVectors.size()> saved{};
  for (std::size_t i = 0; i < kSavedVectors.size(); ++i) saved[i] = pc.GetVector(kSavedVectors[i]);
  pc.AddTerminationStep([&pc, saved] {
    for (std::size_t i = 0; i < kSavedVectors.size(); ++i) pc.SetVector(kSavedVectors[i], saved[i]);
  });
}

// Every program-wide variable of a run, at its initial value.
struct Program {
  Program(platform::Pc& pc, const RunRequest& request)
      : screen(pc), editor(screen), files(pc), installer(pc, screen, editor, files, request) {}
  Screen screen;
  FieldEditor editor;
  Files files;
  Installer installer;
};

}  // namespace

uint8_t RunDovoze(platform::Pc& pc, const RunRequest& request) {
  Program program(pc, request);
  try {
    SaveStartupVectors(pc);
    program.screen.Start();
    program.screen.StartMouse();
    program.editor.InitFieldEditor();
    program.files.locator.InstallCriticalErrorTrap();
    program.installer.MainSequence();
  } catch (const platform::ProgramEnded& ended) {
    return ended.exit_code;
  }
}

}  // namespace dovoze
