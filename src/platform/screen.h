// screen.h: the text screen as a model: 80 x 25 cells of code page 437
// bytes and a cursor, written by the rules of a PC text display. It knows
// nothing of terminals; a Console draws it.
#ifndef PLATFORM_SCREEN_H_
#define PLATFORM_SCREEN_H_

#include <cstdint>
#include <cstring>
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
  void MoveTo(int column, int row) {
    if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
    column_ = column;
    row_ = row;
    ++version_;
  }
  // Writes one byte at the cursor: CR, LF (scrolling on the bottom row),
  // backspace and bell act; every other byte is a glyph, after which the
  // cursor moves right, and to the next row after the last column.
  void Write(std::uint8_t byte);
  void Write(std::string_view text) {
    // Short runs of glyphs that end before the row's last column, as most
    // of the merge's texts are, land at once; the rest take the rules.
    if (text.size() <= kShortText &&
        text.size() < static_cast<std::size_t>(kColumns - column_ + 1) &&
        AllGlyphs(text)) {
      std::memcpy(&cells_[row_ - 1][column_ - 1], text.data(), text.size());
      column_ += static_cast<int>(text.size());
      ++version_;
      return;
    }
    WriteRuns(text);
  }
  // Carriage return and line feed.
  void EndLine() {
    ++version_;
    column_ = 1;
    LineFeed();
  }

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
  static constexpr std::size_t kShortText = 16;
  // True when no byte of `text` acts (bell, backspace, line feed, carriage
  // return): each is shown as a glyph.
  static bool AllGlyphs(std::string_view text) {
    for (char c : text) {
      const auto b = static_cast<std::uint8_t>(c);
      if (b == 7 || b == 8 || b == 10 || b == 13) return false;
    }
    return true;
  }
  void WriteRuns(std::string_view text);
  // One row down; on the bottom row the screen scrolls up instead.
  void LineFeed() {
    if (row_ < kRows) {
      ++row_;
    } else {
      ScrollUp();
    }
  }
  void ScrollUp();

  std::uint8_t cells_[kRows][kColumns];
  int column_ = 1;
  int row_ = 1;
  unsigned bells_ = 0;
  std::uint64_t version_ = 0;
};

#endif  // PLATFORM_SCREEN_H_
