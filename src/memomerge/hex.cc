// hex.cc: five-digit hexadecimal addresses and the distance between two.
#include "memomerge/hex.h"

#include <array>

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

// Each byte's digit value, -1 for bytes that are no digit.
constexpr auto kDigitValues = [] {
  std::array<signed char, 256> values{};
  for (int b = 0; b < 256; ++b) {
    values[b] = static_cast<signed char>(DigitValue(static_cast<char>(b)));
  }
  return values;
}();


// Nearly every address in a list is well formed; their arithmetic is
// done at once on their numbers, which is what the digit rules give.
bool BothWellFormed(std::string_view a, std::string_view b, long& va,
                    long& vb) {
  va = AddressValue(a);
  vb = AddressValue(b);
  return va >= 0 && vb >= 0;
}

}  // namespace

HexAddr HexSub(std::string_view a, std::string_view b, bool& borrow) {
  a = Cut(a, kHexAddrLength);
  b = Cut(b, kHexAddrLength);
  HexAddr difference(kHexAddrLength, '0');
  long va;
  long vb;
  if (BothWellFormed(a, b, va, vb)) {
    unsigned long d = static_cast<unsigned long>(va - vb) & 0xFFFFFul;
    for (std::size_t i = kHexAddrLength; i-- > 0; d >>= 4) {
      difference[i] = HexDigit(static_cast<unsigned>(d));
    }
    borrow = va < vb;
    return difference;
  }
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
  long va;
  long vb;
  if (BothWellFormed(Cut(a, kHexAddrLength), Cut(b, kHexAddrLength), va, vb)) {
    borrow = va < vb;
  } else {
    HexSub(a, b, borrow);
  }
  return borrow;
}

bool IsHexAddr(std::string_view text) { return AddressValue(text) >= 0; }

long AddressValue(std::string_view text) {
  if (text.size() != kHexAddrLength) return -1;
  int digits[kHexAddrLength];
  int any_bad = 0;
  for (std::size_t i = 0; i < kHexAddrLength; ++i) {
    digits[i] = kDigitValues[static_cast<unsigned char>(text[i])];
    any_bad |= digits[i];
  }
  if (any_bad < 0) return -1;
  long value = 0;
  for (int digit : digits) value = value * 16 + digit;
  return value;
}

