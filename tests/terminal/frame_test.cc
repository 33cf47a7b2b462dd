// frame_test.cc: the drawn frame's changed cells and the pace of frames.
#include "platform/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Drawn {
  int column;
  int row;
  std::uint8_t byte;
  bool operator==(const Drawn&) const = default;
};

std::vector<Drawn> UpdateOf(DrawnFrame& frame, const Screen& screen) {
  std::vector<Drawn> drawn;
  frame.Update(screen, [&](int column, int row, std::uint8_t byte) {
    drawn.push_back({column, row, byte});
  });
  return drawn;
}

}  // namespace

TEST(DrawnFrame, DrawsEverythingFirstThenOnlyWhatChanged) {
  DrawnFrame frame;
  Screen screen;
  EXPECT_EQ(static_cast<std::size_t>(Screen::kColumns * Screen::kRows),
            UpdateOf(frame, screen).size());
  EXPECT_TRUE(UpdateOf(frame, screen).empty());

  screen.MoveTo(79, 2);
  screen.Write("ABC");  // wraps to row 3 after column 80
  screen.MoveTo(79, 2);
  screen.Write("A");  // the same byte again is no change
  const std::vector<Drawn> expected = {{79, 2, 'A'}, {80, 2, 'B'}, {1, 3, 'C'}};
  EXPECT_EQ(expected, UpdateOf(frame, screen));
  EXPECT_TRUE(UpdateOf(frame, screen).empty());

  screen.MoveTo(1, 3);
  screen.Write(" ");  // back to what was drawn first
  EXPECT_EQ((std::vector<Drawn>{{1, 3, ' '}}), UpdateOf(frame, screen));
}

TEST(DrawnFrame, ScrollRedrawsTheRowsThatMovedAndForgetRedrawsAll) {
  DrawnFrame frame;
  Screen screen;
  screen.MoveTo(1, 1);
  screen.Write("x");
  UpdateOf(frame, screen);
  screen.MoveTo(1, Screen::kRows);
  screen.Write("\n");  // scrolls: "x" leaves row 1
  EXPECT_EQ((std::vector<Drawn>{{1, 1, ' '}}), UpdateOf(frame, screen));

  frame.Forget();
  EXPECT_EQ(static_cast<std::size_t>(Screen::kColumns * Screen::kRows),
            UpdateOf(frame, screen).size());
}

TEST(DrawnFrame, RepaintsOnlyCellsItHasDrawn) {
  DrawnFrame frame;
  int repainted = 0;
  frame.Repaint([&](int, int, std::uint8_t) { ++repainted; });
  EXPECT_EQ(0, repainted);

  Screen screen;
  screen.Write(std::string("\xCD", 1));
  UpdateOf(frame, screen);
  std::uint8_t first = 0;
  frame.Repaint([&](int column, int row, std::uint8_t byte) {
    if (column == 1 && row == 1) first = byte;
    ++repainted;
  });
  EXPECT_EQ(Screen::kColumns * Screen::kRows, repainted);
  EXPECT_EQ(0xCD, first);
}

TEST(Throttle, AllowsOncePerIntervalAndRestartsOnDemand) {
  Throttle throttle(100);
  struct Step {
    std::int64_t now;
    bool ready;
  };
  const Step kSteps[] = {
      {1000, true}, {1050, false}, {1099, false}, {1100, true}, {1150, false},
      {5000, true},  // a long pause: ready at once
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.now);
    EXPECT_EQ(s.ready, throttle.Ready(s.now));
  }
  throttle.Restart(5090);  // a frame drawn on demand counts too
  EXPECT_FALSE(throttle.Ready(5150));
  EXPECT_TRUE(throttle.Ready(5190));
}

TEST(PacedCheck, ReadsTheClockOnlyEveryFewCallsAndHonoursTheInterval) {
  // With no interval every clock read finds the check due: the calls in
  // between never are.
  PacedCheck every_read(0);
  for (int call = 0; call < 3 * PacedCheck::kCallsPerClockRead; ++call) {
    SCOPED_TRACE(call);
    EXPECT_EQ(call % PacedCheck::kCallsPerClockRead == 0, every_read.Due());
  }
  // Reading the clock on every call, every call is due without an interval.
  PacedCheck every_call(0, 1);
  for (int call = 0; call < 3; ++call) EXPECT_TRUE(every_call.Due()) << call;
  // With an interval longer than the test, only the first call is due, and
  // a check made on demand does not make it due again.
  PacedCheck hourly(3'600'000'000'000);
  EXPECT_TRUE(hourly.Due());
  hourly.Restart();
  for (int call = 1; call < 3 * PacedCheck::kCallsPerClockRead; ++call) {
    EXPECT_FALSE(hourly.Due()) << call;
  }
}
