#include "platform/host/scripted_host.h"

#include <signal.h>

#include "platform/host/host_dos.h"
#include "platform/host/own_process.h"
#include "platform/scripted_pc.h"

namespace dovoze::host {
namespace {

// The signals that end the process: while a file is written they wait, and the first of them
// ends it once the file is closed.
void HoldFatalSignals(bool hold) {
  sigset_t fatal;
  sigemptyset(&fatal);
  for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&fatal, signal_number);
  sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &fatal, nullptr);
}

}  // namespace

std::unique_ptr<platform::Pc> OpenScriptedPc(std::string& error) {
  std::string program_path;
  if (!ProgramPath(program_path, error)) return nullptr;
  auto make_dos = [&program_path](platform::ScriptedPc::RaiseCritical raise_critical) {
    return std::make_unique<platform::RealDosOf<HostDos>>(std::move(raise_critical), EnvironmentStrings(),
                                                          program_path);
  };
  return std::make_unique<platform::ScriptedPc>(make_dos, HoldFatalSignals);
}

}  // namespace dovoze::host
