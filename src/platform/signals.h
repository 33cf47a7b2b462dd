// signals.h: the break (Ctrl-C, Ctrl-Break, or being told to stop), noted
// by a handler and acted on where the program can stop safely.
#ifndef PLATFORM_SIGNALS_H_
#define PLATFORM_SIGNALS_H_

#include <atomic>

// What a break does to a read or write the program is blocked in.
enum class BlockedCalls {
  kResume,     // the call goes on; the break is seen afterwards
  kInterrupt,  // the call returns at once, so a key wait ends on a break
};

// Installs the break handlers (they only note the break) and ignores broken
// pipes, so that writing to a closed pipe is an ordinary write failure.
void InstallBreakHandlers(BlockedCalls blocked);

// The flag the handlers set once a break has arrived. Reading it costs a
// load, so it can be asked at every screen write.
const std::atomic<bool>& BreakFlag();

// True once a break has arrived.
inline bool BreakRequested() {
  return BreakFlag().load(std::memory_order_relaxed);
}

#endif  // PLATFORM_SIGNALS_H_
