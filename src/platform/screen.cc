// screen.cc: the text screen model and its writing rules.
#include "platform/screen.h"

#include <algorithm>
#include <cstring>

#include "common/byte_scan.h"

namespace {

constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;

// The bytes that act instead of showing a glyph.
constexpr LowByteSet<kCarriageReturn + 1> kActing = [] {
  LowByteSet<kCarriageReturn + 1> set;
  for (std::uint8_t b : {kBell, kBackspace, kLineFeed, kCarriageReturn}) {
    set.has[b] = true;
  }
  return set;
}();

}  // namespace

Screen::Screen() { Clear(); }

void Screen::Clear() {
  std::memset(cells_, kBlank, sizeof cells_);
  column_ = 1;
  row_ = 1;
  ++version_;
}

void Screen::ScrollUp() {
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

void Screen::WriteRuns(std::string_view text) {
  while (!text.empty()) {
    // A run of glyphs up to the end of the cursor's row lands in one copy;
    // the merge writes hundreds of bytes per record, so this is its cost.
    const std::size_t room = std::min(
        text.size(), static_cast<std::size_t>(kColumns - column_ + 1));
    const std::size_t n = BytesBefore(text.data(), room, kActing);
    if (n == 0) {
      Write(static_cast<std::uint8_t>(text[0]));
      text.remove_prefix(1);
      continue;
    }
    std::memcpy(&cells_[row_ - 1][column_ - 1], text.data(), n);
    ++version_;
    column_ += static_cast<int>(n);
    if (column_ > kColumns) {
      column_ = 1;
      LineFeed();
    }
    text.remove_prefix(n);
  }
}

std::uint8_t Screen::Cell(int column, int row) const {
  return cells_[row - 1][column - 1];
}

std::string Screen::Row(int row) const {
  return std::string(reinterpret_cast<const char*>(cells_[row - 1]), kColumns);
}
