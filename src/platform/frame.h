// frame.h: what the terminal shows of the screen, so that a frame sends
// only the cells that changed, and the pace at which frames and key polls
// may come; shared by the terminal consoles of every system.
#ifndef PLATFORM_FRAME_H_
#define PLATFORM_FRAME_H_

#include <chrono>
#include <cstdint>

#include "platform/screen.h"

// The cells as last drawn on the terminal.
class DrawnFrame {
 public:
  // Nothing is known to be drawn: the first Update draws every cell.
  DrawnFrame() { Forget(); }

  // Calls draw(column, row, byte) (from 1) for every cell of `screen` that
  // differs from the drawn one, in row order; they count as drawn afterwards.
  template <typename Draw>
  void Update(const Screen& screen, Draw draw) {
    for (int row = 1; row <= Screen::kRows; ++row) {
      for (int column = 1; column <= Screen::kColumns; ++column) {
        const std::uint8_t byte = screen.Cell(column, row);
        std::uint16_t& drawn = cells_[row - 1][column - 1];
        if (drawn == byte) continue;
        drawn = byte;
        draw(column, row, byte);
      }
    }
  }

  // Calls draw(column, row, byte) for every cell drawn so far, to paint the
  // terminal again after it lost its contents.
  template <typename Draw>
  void Repaint(Draw draw) const {
    for (int row = 1; row <= Screen::kRows; ++row) {
      for (int column = 1; column <= Screen::kColumns; ++column) {
        const std::uint16_t drawn = cells_[row - 1][column - 1];
        if (drawn != kUnknown) {
          draw(column, row, static_cast<std::uint8_t>(drawn));
        }
      }
    }
  }

  // From now on no cell counts as drawn.
  void Forget();

 private:
  // Outside the byte range, so it differs from every cell.
  static constexpr std::uint16_t kUnknown = 0x100;

  std::uint16_t cells_[Screen::kRows][Screen::kColumns];
};

// Nanoseconds of a clock that never goes back.
inline std::int64_t MonotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Lets something happen at most once per interval of a monotonic clock, in
// nanoseconds.
class Throttle {
 public:
  explicit Throttle(std::int64_t interval_ns) : interval_ns_(interval_ns) {}

  // True, and the interval starts anew, when an interval has passed since
  // the last time this gave true (the first call always gives true).
  bool Ready(std::int64_t now_ns) {
    if (started_ && now_ns - last_ns_ < interval_ns_) return false;
    started_ = true;
    last_ns_ = now_ns;
    return true;
  }
  // Counts `now_ns` as the last time, as after an action done on demand.
  void Restart(std::int64_t now_ns) {
    started_ = true;
    last_ns_ = now_ns;
  }

 private:
  std::int64_t interval_ns_;
  std::int64_t last_ns_ = 0;
  bool started_ = false;
};

// At most this many frames a second are drawn.
inline constexpr std::int64_t kFrameIntervalNs = 1'000'000'000 / 30;
// A typed key is seen within this time of arriving, while asking about keys
// before every record costs no call to the terminal.
inline constexpr std::int64_t kKeyPollIntervalNs = 2'000'000;

// Paces a check that the merge asks for before or after every record, such
// as drawing a frame or polling for keys: it is due at most once per
// interval. A record takes well under a microsecond, and reading the clock
// for each would cost more than the merge's own work, so the clock is read
// only every kCallsPerClockRead calls (about every 30 µs of merging).
class PacedCheck {
 public:
  static constexpr int kCallsPerClockRead = 64;

  // `calls_per_clock_read` of 1 reads the clock on every call.
  explicit PacedCheck(std::int64_t interval_ns,
                      int calls_per_clock_read = kCallsPerClockRead)
      : calls_per_clock_read_(calls_per_clock_read), throttle_(interval_ns) {}

  // True when the check is due: the first call is, and after it one call
  // in calls_per_clock_read that finds the interval passed.
  bool Due() { return !Counting() && IntervalPassed(); }
  // The two halves of Due, for a caller whose calls that count down must
  // stay as short as they can be: true on all calls but every
  // calls_per_clock_read-th, without reading the clock...
  bool Counting() { return --countdown_ > 0; }
  // ...and, on the calls that Counting lets through, true when the interval
  // has passed.
  bool IntervalPassed() {
    countdown_ = calls_per_clock_read_;
    return throttle_.Ready(MonotonicNs());
  }
  // The check was made on demand: the interval starts anew.
  void Restart() { throttle_.Restart(MonotonicNs()); }

 private:
  int countdown_ = 1;
  int calls_per_clock_read_;
  Throttle throttle_;
};

#endif  // PLATFORM_FRAME_H_
