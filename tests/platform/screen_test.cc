// screen_test.cc: the text screen model's writing rules, cell by cell.
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Padded(const std::string& text) {
  return text + std::string(Screen::kColumns - text.size(), ' ');
}

}  // namespace

TEST(Screen, StartsBlankWithTheCursorHome) {
  Screen screen;
  for (int row = 1; row <= Screen::kRows; ++row) {
    EXPECT_EQ(Padded(""), screen.Row(row));
  }
  EXPECT_EQ(1, screen.column());
  EXPECT_EQ(1, screen.row());
}

TEST(Screen, ControlBytesActAndEveryOtherByteIsAGlyph) {
  Screen screen;
  screen.MoveTo(1, 2);
  screen.Write("abc\bX");  // backspace moves left without erasing
  EXPECT_EQ(Padded("abX"), screen.Row(2));
  screen.Write("\rZ");  // carriage return: column 1 of the same row
  EXPECT_EQ(Padded("ZbX"), screen.Row(2));
  screen.Write("\n");  // line feed: one row down, same column
  EXPECT_EQ(2, screen.column());
  EXPECT_EQ(3, screen.row());
  screen.Write("\a");
  EXPECT_EQ(1u, screen.bells());
  EXPECT_EQ(Padded(""), screen.Row(3));  // the bell leaves no glyph
  screen.MoveTo(1, 4);
  screen.Write(std::string("\x01\x1A\x1B\x00\xCD\xFF", 6));
  EXPECT_EQ(std::string("\x01\x1A\x1B\x00\xCD\xFF", 6), screen.Row(4).substr(0, 6));
}

TEST(Screen, BackspaceStopsAtTheFirstColumn) {
  Screen screen;
  screen.Write("\b\bA");
  EXPECT_EQ(Padded("A"), screen.Row(1));
}

TEST(Screen, WrapsAfterTheLastColumnAndScrollsAtTheBottom) {
  Screen screen;
  screen.MoveTo(79, 1);
  screen.Write("ab");
  EXPECT_EQ('a', screen.Cell(79, 1));
  EXPECT_EQ('b', screen.Cell(80, 1));
  EXPECT_EQ(1, screen.column());  // moved on at once, before any line end
  EXPECT_EQ(2, screen.row());

  screen.MoveTo(1, 3);
  screen.Write("third");
  screen.MoveTo(1, 25);
  screen.Write("bottom\r\n");  // a line feed on the bottom row scrolls
  EXPECT_EQ(Padded("third"), screen.Row(2));
  EXPECT_EQ(Padded("bottom"), screen.Row(24));
  EXPECT_EQ(Padded(""), screen.Row(25));
  EXPECT_EQ(1, screen.column());
  EXPECT_EQ(25, screen.row());

  screen.MoveTo(80, 25);
  screen.Write("z");  // a glyph in the last cell scrolls the screen too
  EXPECT_EQ(Padded("bottom"), screen.Row(23));
  EXPECT_EQ('z', screen.Cell(80, 24));
  EXPECT_EQ(25, screen.row());
}

TEST(Screen, IgnoresPositionsOutsideTheScreen) {
  Screen screen;
  screen.MoveTo(5, 6);
  for (auto [column, row] : {std::pair{0, 1}, {1, 0}, {81, 1}, {1, 26}, {-1, -1}}) {
    screen.MoveTo(column, row);
    EXPECT_EQ(5, screen.column());
    EXPECT_EQ(6, screen.row());
  }
  screen.MoveTo(80, 25);
  EXPECT_EQ(80, screen.column());
  EXPECT_EQ(25, screen.row());
}

TEST(Screen, WritingNeverClearsTheRestOfARow) {
  Screen screen;
  screen.MoveTo(1, 8);
  screen.Write("Added : $ 25000h six ADDED RPL  #24D00h ");
  screen.MoveTo(1, 8);
  screen.Write("Old   : $ 1h");
  EXPECT_EQ(Padded("Old   : $ 1h000h six ADDED RPL  #24D00h "), screen.Row(8));
  screen.Clear();
  EXPECT_EQ(Padded(""), screen.Row(8));
  EXPECT_EQ(1, screen.row());
}

TEST(Screen, TextLandsAsItsBytesWouldOneByOne) {
  // Texts of every kind of byte, written whole on one screen and byte by
  // byte on another, from every column: the cells and the cursor agree.
  std::uint32_t seed = 48;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 500; ++round) {
    Screen whole;
    Screen bytes;
    const int column = 1 + static_cast<int>(next() % 80);
    const int row = 1 + static_cast<int>(next() % 25);
    whole.MoveTo(column, row);
    bytes.MoveTo(column, row);
    std::string text(next() % 300, ' ');
    for (char& c : text) {
      const std::uint32_t pick = next() % 16;
      c = pick == 0 ? "\a\b\n\r"[next() % 4] : static_cast<char>(next() % 256);
    }
    whole.Write(text);
    for (char c : text) bytes.Write(static_cast<std::uint8_t>(c));
    for (int r = 1; r <= Screen::kRows; ++r) {
      ASSERT_EQ(bytes.Row(r), whole.Row(r)) << "round " << round << " row " << r;
    }
    ASSERT_EQ(bytes.column(), whole.column()) << round;
    ASSERT_EQ(bytes.row(), whole.row()) << round;
    ASSERT_EQ(bytes.bells(), whole.bells()) << round;
  }
}
