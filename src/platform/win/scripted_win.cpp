#include "platform/win/scripted_win.h"

#include <windows.h>

#include "platform/scripted_pc.h"
#include "platform/win/dos_text.h"
#include "platform/win/win_dos.h"
#include "platform/win/win_environment.h"

namespace dovoze::win {

std::unique_ptr<platform::Pc> OpenScriptedPc(std::string&) {
  // A drive without a disk fails the call; the system puts no dialog box of its own.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const unsigned code_page = DosCodePage();
  auto make_dos = [code_page](platform::ScriptedPc::RaiseCritical raise_critical) {
    return std::make_unique<platform::RealDosOf<WinDos>>(std::move(raise_critical), code_page,
                                                         DosEnvironmentStrings(code_page), DosProgramPath(code_page));
  };
  // Ctrl-C and Ctrl-Break wait while a file is written.
  auto hold_end = [](bool hold) { SetConsoleCtrlHandler(nullptr, hold ? TRUE : FALSE); };
  return std::make_unique<platform::ScriptedPc>(make_dos, hold_end);
}

std::vector<std::string> DosArguments(int argc, char** argv) {
  const unsigned code_page = DosCodePage();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const int length = MultiByteToWideChar(CP_ACP, 0, argv[i], -1, nullptr, 0);
    std::wstring wide(length > 0 ? static_cast<std::size_t>(length) : 1, L'\0');
    if (length > 0) MultiByteToWideChar(CP_ACP, 0, argv[i], -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    args.push_back(DosStringOf(wide, code_page));
  }
  return args;
}

}  // namespace dovoze::win
