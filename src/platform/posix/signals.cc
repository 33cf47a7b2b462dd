// signals.cc: break signals on POSIX: interrupt, terminate and hang-up.
#include "platform/signals.h"

#include <signal.h>

#include <initializer_list>

namespace {

// A lock-free atomic may be set from a signal handler.
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> g_break{false};

void NoteBreak(int) { g_break.store(true, std::memory_order_relaxed); }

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

const std::atomic<bool>& BreakFlag() { return g_break; }
