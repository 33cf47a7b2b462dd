// hex_digits.cc: the sixteen hexadecimal digits.
#include "common/hex_digits.h"

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
