/*
 * Carries control events from the system's handler thread to the program through the statics here:
 * a break count, a pending flag and a wake event. TakeBreaks empties the count, while a lock that
 * HoldEnd keeps makes the closing events wait before they exit the process.
 */
#include "platform/win/console_control.h"

#include <atomic>

namespace dovoze::win {
namespace {

// The handler runs on a thread of its own that the system starts for each event.
std::atomic<int> g_breaks{0};
platform::PendingEvents g_pending;
HANDLE g_wake = nullptr;
CRITICAL_SECTION g_end_lock;

}  // namespace

BOOL WINAPI ConsoleControl::OnEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      g_breaks.fetch_add(1);
      g_pending.Raise();
      SetEvent(g_wake);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      EnterCriticalSection(&g_end_lock);  // waits for a file being written to be closed
      ExitProcess(kClosedExitCode);
    default:
      return FALSE;
  }
}

std::unique_ptr<ConsoleControl> ConsoleControl::Start(std::string& error) {
  g_breaks = 0;
  g_pending.Clear();
  g_wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_wake == nullptr) {
    error = "cannot make an event (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  // The handler may run the moment it is installed, so event and lock must exist by then.
  InitializeCriticalSection(&g_end_lock);
  if (!SetConsoleCtrlHandler(OnEvent, TRUE)) {
    error = "cannot watch the console's control keys (error " + std::to_string(GetLastError()) + ")";
    DeleteCriticalSection(&g_end_lock);
    CloseHandle(g_wake);
    return nullptr;
  }
  return std::unique_ptr<ConsoleControl>(new ConsoleControl());
}

ConsoleControl::~ConsoleControl() {
  HoldEnd(false);
  SetConsoleCtrlHandler(OnEvent, FALSE);
}

int ConsoleControl::TakeBreaks() {
  // Reset comes before the exchange: a break landing between them at worst leaves the event set
  // with a count of 0, a needless wake. The other way round, its signal could be lost while the
  // count stood at 1.
  ResetEvent(g_wake);
  return g_breaks.exchange(0);
}

HANDLE ConsoleControl::wake() const { return g_wake; }

platform::PendingEvents& ConsoleControl::pending() { return g_pending; }

void ConsoleControl::HoldEnd(bool hold) {
  // A critical section nests and belongs to a thread: a repeated call must not enter twice, and
  // the release must come on the thread that took it.
  if (hold == holding_) return;
  holding_ = hold;
  if (hold) {
    EnterCriticalSection(&g_end_lock);
  } else {
    LeaveCriticalSection(&g_end_lock);
  }
}

}  // namespace dovoze::win
