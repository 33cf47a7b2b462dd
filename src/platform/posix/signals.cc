// signals.cc: break signals on POSIX: interrupt, terminate and hang-up.
#include "platform/signals.h"

#include <signal.h>

#include <initializer_list>

namespace {

volatile sig_atomic_t g_break = 0;

void NoteBreak(int) { g_break = 1; }

}  // namespace

void InstallBreakHandlers(BlockedCalls blocked) {
  struct sigaction action {};
  action.sa_handler = NoteBreak;
  sigemptyset(&action.sa_mask);
  action.sa_flags = blocked == BlockedCalls::kResume ? SA_RESTART : 0;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal_number, &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

bool BreakRequested() { return g_break != 0; }
