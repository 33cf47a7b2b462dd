// nibbles.h: HP48 objects read as nibble text: one hexadecimal digit per
// 4-bit nibble, low nibble of each byte first, as the calculator stores them.
#ifndef OBJTIDY_NIBBLES_H_
#define OBJTIDY_NIBBLES_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/counted_text.h"

// How many bytes of a file are read. The first 255 make the header; a
// library's title and number can lie as far as byte 272 (a title of 255
// characters puts the number at bytes 271 and 272).
inline constexpr std::size_t kHeaderLength = 255;
inline constexpr std::size_t kHeadReadLength = 272;

// The first bytes of a file, addressed by position from 1. Positions beyond
// the bytes read hold 0.
struct Header {
  char bytes[kHeadReadLength];
  std::size_t read;  // how many bytes the file gave, at most kHeadReadLength

  // The header text: the first 255 bytes, or all of them when fewer.
  std::string_view text() const {
    return std::string_view(bytes, read < kHeaderLength ? read : kHeaderLength);
  }
  // Every byte read, the catalogue's long titles included.
  std::string_view all() const { return std::string_view(bytes, read); }
  // The byte at `position` (from 1), 0 beyond the bytes read.
  std::uint8_t At(std::size_t position) const {
    return position >= 1 && position <= read
               ? static_cast<std::uint8_t>(bytes[position - 1])
               : 0;
  }
};

// Nibble text of at most 255 digits, held in place (no allocation).
class NibbleText {
 public:
  std::string_view view() const { return std::string_view(digits_, length_); }
  void Append(char digit) {
    if (length_ < kMaxText) digits_[length_++] = digit;
  }

 private:
  char digits_[kMaxText];
  std::size_t length_ = 0;
};

// The nibbles of header positions `first` to `last`, two digits per byte,
// low nibble first. At most 128 positions are converted (`last` is brought
// down to `first` + 127), and the text stops at 255 digits, so 128 positions
// give 255: the high nibble of the last is dropped.
NibbleText HexNibbles(const Header& header, std::size_t first,
                      std::size_t last);

// The number a nibble text holds, least significant digit first; empty text
// gives 0. Characters outside the hexadecimal digits count as 0.
std::int32_t NibbleValue(std::string_view text);

#endif  // OBJTIDY_NIBBLES_H_
