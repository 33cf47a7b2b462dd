// signals.cc: the break on Windows: Ctrl-C and Ctrl-Break from the console,
// and the console window being closed or the session ending.
#include "platform/signals.h"

#include <windows.h>

#include <atomic>

namespace {

std::atomic<bool> g_break{false};

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI NoteBreak(DWORD event) {
  g_break.store(true);
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // Closing the window or ending the session ends the process as soon as
  // this returns. Until the system loses patience, the program is left to
  // finish the file it is moving and to stop by itself.
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

// Key waits look at the break flag several times a second, so `blocked`
// needs nothing here; there is no broken-pipe signal to ignore either: a
// write to a closed pipe simply fails.
void InstallBreakHandlers(BlockedCalls) {
  SetConsoleCtrlHandler(NoteBreak, TRUE);
}

const std::atomic<bool>& BreakFlag() { return g_break; }
