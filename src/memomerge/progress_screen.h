// progress_screen.h: the merge's progress screen: text written to the
// screen model with the break key honoured at every write and key read,
// shown on the console, and the console given back however the run ends.
#ifndef MEMOMERGE_PROGRESS_SCREEN_H_
#define MEMOMERGE_PROGRESS_SCREEN_H_

#include <atomic>
#include <string_view>

#include "platform/console.h"
#include "platform/screen.h"

class ProgressScreen {
 public:
  // Takes over `console` for showing `screen`. The screen is left as it is
  // until the first write.
  // `break_flag` is set once the user asks to break the run off.
  ProgressScreen(Screen& screen, Console& console,
                 const std::atomic<bool>& break_flag);
  // Gives the console back (see Release) if the run has not done so.
  ~ProgressScreen();
  ProgressScreen(const ProgressScreen&) = delete;
  ProgressScreen& operator=(const ProgressScreen&) = delete;

  // The writes check for a break first. On a break the waiting keys are
  // dropped, "^C" and a line end are written at the cursor, the screen is
  // shown and the console given back, and BreakStop is thrown.
  void Clear();
  void Write(std::string_view text) {
    CheckBreak();
    screen_.Write(text);
  }
  void EndLine() {
    CheckBreak();
    screen_.EndLine();
  }
  // Moving the cursor writes nothing, so it does not look for a break.
  void MoveTo(int column, int row) { screen_.MoveTo(column, row); }

  // True when a key is waiting; it is not taken.
  bool KeyWaiting() { return console_.KeyWaiting(); }
  // Shows the screen, then waits for a key and takes it: its character
  // code, or 0 followed by a scan code on the next call. A break before or
  // during the wait ends the run as for the writes.
  int ReadKey();
  // Shows the screen now, or only when the console's frame is due.
  void Present(PresentWhen when) { console_.Present(screen_, when); }

  CursorShape ReadCursorShape() { return console_.ReadCursorShape(); }
  void SetCursorShape(CursorShape shape) { console_.SetCursorShape(shape); }

  // Shows the screen as it stands and gives the console back: the
  // terminal's modes and a visible cursor; the contents stay. Only the
  // first call acts.
  void Release();

  const Screen& screen() const { return screen_; }

 private:
  void CheckBreak() {
    if (break_flag_.load(std::memory_order_relaxed)) Break();
  }
  [[noreturn]] void Break();

  Screen& screen_;
  Console& console_;
  const std::atomic<bool>& break_flag_;
  bool released_ = false;
};

#endif  // MEMOMERGE_PROGRESS_SCREEN_H_
