// frame.h: what the terminal shows of the screen, so that a frame sends
// only the cells that changed, and the pace at which frames and key polls
// may come.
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

#endif  // PLATFORM_FRAME_H_
