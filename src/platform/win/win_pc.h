#pragma once
// The PC as the Windows console and Win32 files, over the real machines' shared core. The text
// buffer is drawn into the console by difference whenever the program waits (a key, the idle
// call, a delay, the open of a file) and when it ends; keys are the console's key events; Ctrl-C
// and Ctrl-Break are the Ctrl-Break key; DOS calls go to WinDos.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/real_pc.h"

namespace dovoze::win {

class Console;
class ConsoleControl;
class Tone;

class WinPc final : public platform::RealPc {
 public:
  // Opens the console. Null, with a one-line reason in error, when there is none or its window
  // is smaller than 80 × 25; nothing has been touched then.
  static std::unique_ptr<WinPc> Open(std::string& error);
  using platform::Pc::Open;  // DOS's, beside this one
  ~WinPc() override;  // gives the console back if the program did not end through EndProgram
  WinPc(const WinPc&) = delete;
  WinPc& operator=(const WinPc&) = delete;

 protected:
  // ---- The console and the tone ----
  void Render() override;
  void TakeInput() override;
  void WaitForInput() override;
  void DiscardInput() override;
  bool HandleEvents() override;
  void HoldEnd(bool hold) override;
  void GiveBack() override;
  void DoSpeakerOn(uint16_t divisor) override;
  void DoSpeakerOff() override;
  void DoDelay(uint16_t milliseconds) override;
  void DoBell() override;

 private:
  WinPc(std::unique_ptr<Console> console, std::unique_ptr<ConsoleControl> control);

  std::unique_ptr<Console> console_;
  std::unique_ptr<ConsoleControl> control_;
  std::unique_ptr<Tone> tone_;
};

}  // namespace dovoze::win
