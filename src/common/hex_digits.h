// hex_digits.h: the sixteen hexadecimal digits that nibbles and addresses
// are written with.
#ifndef COMMON_HEX_DIGITS_H_
#define COMMON_HEX_DIGITS_H_

#include <string_view>

// The digits in order of value; only upper-case letters are digits.
inline constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// The value 0 to 15 of digit `c`, or -1 when `c` is not one of kHexDigits
// (a lower-case letter is not).
constexpr int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The digit of value `v`, 0 to 15.
inline char HexDigit(unsigned v) { return kHexDigits[v & 15u]; }

#endif  // COMMON_HEX_DIGITS_H_
