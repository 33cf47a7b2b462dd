// screen.h: the text screen as a model: 80 x 25 cells of code page 437
// bytes and a cursor, written by the rules of a PC text display. It knows
// nothing of terminals; a Console draws it.
#ifndef PLATFORM_SCREEN_H_
#define PLATFORM_SCREEN_H_

#include <cstdint>
#include <string>
#include <string_view>

class Screen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  // A blank screen with the cursor at column 1, row 1.
  Screen();

  // Blanks every cell and puts the cursor at column 1, row 1.
  void Clear();
  // Puts the cursor at `column`, `row` (from 1); a position outside the
  // screen, 0 included, is ignored.
  void MoveTo(int column, int row);
  // Writes one byte at the cursor: CR, LF (scrolling on the bottom row),
  // backspace and bell act; every other byte is a glyph, after which the
  // cursor moves right, and to the next row after the last column.
  void Write(std::uint8_t byte);
  void Write(std::string_view text);
  // Carriage return and line feed.
  void EndLine();

  // The byte in a cell (column and row from 1).
  std::uint8_t Cell(int column, int row) const;
  // The 80 bytes of a row (from 1).
  std::string Row(int row) const;
  int column() const { return column_; }
  int row() const { return row_; }
  // How many times the bell has sounded.
  unsigned bells() const { return bells_; }
  // Grows with every change to cells or cursor, so a backend can tell
  // whether there is anything new to draw.
  std::uint64_t version() const { return version_; }

 private:
  void LineFeed();

  std::uint8_t cells_[kRows][kColumns];
  int column_ = 1;
  int row_ = 1;
  unsigned bells_ = 0;
  std::uint64_t version_ = 0;
};

#endif  // PLATFORM_SCREEN_H_
