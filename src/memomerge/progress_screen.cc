// progress_screen.cc: the progress screen with the break key.
#include "memomerge/progress_screen.h"

#include "common/fatal.h"

namespace {

// Enough to empty any keyboard buffer, and a bound should a console keep
// saying a key is waiting.
constexpr int kMostKeysDropped = 256;

}  // namespace

ProgressScreen::ProgressScreen(Screen& screen, Console& console,
                               const std::atomic<bool>& break_flag)
    : screen_(screen), console_(console), break_flag_(break_flag) {}

ProgressScreen::~ProgressScreen() { Release(); }

void ProgressScreen::Clear() {
  CheckBreak();
  screen_.Clear();
}

int ProgressScreen::ReadKey() {
  CheckBreak();
  console_.Present(screen_, PresentWhen::kNow);
  const int key = console_.ReadKey();
  if (key < 0 || break_flag_.load(std::memory_order_relaxed)) Break();
  return key;
}

void ProgressScreen::Release() {
  if (released_) return;
  released_ = true;
  console_.Present(screen_, PresentWhen::kNow);
  console_.Restore();
}

void ProgressScreen::Break() {
  // Keys typed before the break go with it, as a break empties the
  // keyboard buffer.
  for (int i = 0; i < kMostKeysDropped && console_.KeyWaiting(); ++i) {
    if (console_.ReadKey() < 0) break;
  }
  screen_.Write("^C");
  screen_.EndLine();
  Release();
  throw BreakStop();
}
