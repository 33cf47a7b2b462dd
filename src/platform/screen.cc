// screen.cc: the text screen model and its writing rules.
#include "platform/screen.h"

#include <cstring>

namespace {

constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;

}  // namespace

Screen::Screen() { Clear(); }

void Screen::Clear() {
  std::memset(cells_, kBlank, sizeof cells_);
  column_ = 1;
  row_ = 1;
  ++version_;
}

void Screen::MoveTo(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  column_ = column;
  row_ = row;
  ++version_;
}

void Screen::LineFeed() {
  if (row_ < kRows) {
    ++row_;
    return;
  }
  std::memmove(cells_[0], cells_[1], sizeof cells_ - sizeof cells_[0]);
  std::memset(cells_[kRows - 1], kBlank, sizeof cells_[0]);
}

void Screen::Write(std::uint8_t byte) {
  ++version_;
  switch (byte) {
    case kCarriageReturn:
      column_ = 1;
      return;
    case kLineFeed:
      LineFeed();
      return;
    case kBackspace:
      if (column_ > 1) --column_;
      return;
    case kBell:
      ++bells_;
      return;
    default:
      cells_[row_ - 1][column_ - 1] = byte;
      if (column_ < kColumns) {
        ++column_;
      } else {
        column_ = 1;
        LineFeed();
      }
  }
}

void Screen::Write(std::string_view text) {
  for (char c : text) Write(static_cast<std::uint8_t>(c));
}

void Screen::EndLine() {
  Write(kCarriageReturn);
  Write(kLineFeed);
}

std::uint8_t Screen::Cell(int column, int row) const {
  return cells_[row - 1][column - 1];
}

std::string Screen::Row(int row) const {
  return std::string(reinterpret_cast<const char*>(cells_[row - 1]), kColumns);
}
