// hex.cc: five-digit hexadecimal addresses and the distance between two.
#include "memomerge/hex.h"

#include "common/counted_text.h"
#include "common/hex_digits.h"

namespace {

// The value of position `i` (from 0) of an operand. Malformed addresses
// still get a value that reads as what the user meant where that is clear
// ("00a00" is 00A00); anything else counts as 0.
int ValueAt(std::string_view text, std::size_t i) {
  if (i >= text.size()) return 0;
  const int value = DigitValue(UpCase(text[i]));
  return value < 0 ? 0 : value;
}

}  // namespace

HexAddr HexSub(std::string_view a, std::string_view b, bool& borrow) {
  a = Cut(a, kHexAddrLength);
  b = Cut(b, kHexAddrLength);
  HexAddr difference(kHexAddrLength, '0');
  int running = 0;
  for (std::size_t i = kHexAddrLength; i-- > 0;) {
    int d = ValueAt(a, i) - ValueAt(b, i) - running;
    running = d < 0 ? 1 : 0;
    if (d < 0) d += 16;
    difference[i] = HexDigit(static_cast<unsigned>(d));
  }
  // Only malformed texts can differ and still have the same value; their
  // bytes decide, or the merge could meet two addresses neither of which
  // comes first.
  borrow = running == 1 || (difference == "00000" && a < b);
  return difference;
}

bool HexLess(std::string_view a, std::string_view b, bool& borrow) {
  HexSub(a, b, borrow);
  return borrow;
}

bool IsHexAddr(std::string_view text) {
  if (text.size() != kHexAddrLength) return false;
  for (char c : text) {
    if (DigitValue(c) < 0) return false;
  }
  return true;
}
