// nibbles.cc: HP48 objects read as nibble text.
#include "objtidy/nibbles.h"

#include "common/hex_digits.h"

NibbleText HexNibbles(const Header& header, std::size_t first,
                      std::size_t last) {
  if (last - first > 127) last = first + 127;
  NibbleText text;
  for (std::size_t i = first; i <= last; ++i) {
    const std::uint8_t b = header.At(i);
    text.Append(HexDigit(b & 15u));
    text.Append(HexDigit(b >> 4));
  }
  return text;
}

std::int32_t NibbleValue(std::string_view text) {
  // Callers pass at most 5 digits, so the value stays far inside 32 bits;
  // longer texts keep their low 32 bits rather than overflow.
  std::uint32_t v = 0;
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    const int digit = DigitValue(*it);
    v = v * 16u + static_cast<std::uint32_t>(digit < 0 ? 0 : digit);
  }
  return static_cast<std::int32_t>(v);
}
