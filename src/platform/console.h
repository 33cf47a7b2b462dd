// console.h: the display and keyboard of the merge: draws a Screen and reads
// keys the way a PC keyboard gives them.
#ifndef PLATFORM_CONSOLE_H_
#define PLATFORM_CONSOLE_H_

#include <cstdint>
#include <memory>

#include "platform/screen.h"

// When a Present call must draw.
enum class PresentWhen {
  kWhenDue,  // only if the last frame is old enough: the rate stays bounded
  kNow,      // at once: before waiting for a key, and at the end
};

// The text cursor's start and end scan lines; 255 and 255 hide it.
struct CursorShape {
  std::uint8_t start;
  std::uint8_t end;
};

inline constexpr bool operator==(CursorShape a, CursorShape b) {
  return a.start == b.start && a.end == b.end;
}

inline constexpr CursorShape kHiddenCursor{255, 255};
// The shape a PC reports for its normal underline cursor.
inline constexpr CursorShape kNormalCursor{6, 7};

class Console {
 public:
  virtual ~Console() = default;

  // Shows the screen's contents.
  virtual void Present(const Screen& screen, PresentWhen when) = 0;
  // True when a key is waiting (it is not taken) or the second half of an
  // extended key is pending. Cheap enough to ask before every record: it
  // never draws.
  virtual bool KeyWaiting() = 0;
  // Waits for a key and takes it: its character code, or 0 for a key
  // without a character, whose PC scan code the next call returns. -1 when a
  // break arrived while waiting.
  virtual int ReadKey() = 0;
  virtual CursorShape ReadCursorShape() = 0;
  virtual void SetCursorShape(CursorShape shape) = 0;
  // Gives the terminal back as it was found (modes, cursor); the screen's
  // contents stay. Safe to call more than once.
  virtual void Restore() = 0;
};

// The console of the controlling terminal, or one without a screen when
// there is no terminal that can show the screen.
std::unique_ptr<Console> OpenConsole();

// A console without a screen: nothing is drawn, no key is ever waiting, and
// the merge runs exactly as on a screen.
std::unique_ptr<Console> MakeConsoleWithoutScreen();

#endif  // PLATFORM_CONSOLE_H_
