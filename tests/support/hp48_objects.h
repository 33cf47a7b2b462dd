// hp48_objects.h: the bytes of HP48 object files, built from their fields,
// for tests.
#ifndef TESTS_SUPPORT_HP48_OBJECTS_H_
#define TESTS_SUPPORT_HP48_OBJECTS_H_

#include <string>
#include <string_view>

#include "common/hex_digits.h"

// Packs nibble text (one hexadecimal digit per nibble, in stored order) into
// bytes, low nibble first; an odd count ends in a high nibble of 0.
inline std::string PackNibbles(std::string_view nibbles) {
  std::string bytes;
  for (std::size_t i = 0; i < nibbles.size(); i += 2) {
    const int low = DigitValue(nibbles[i]);
    const int high = i + 1 < nibbles.size() ? DigitValue(nibbles[i + 1]) : 0;
    bytes.push_back(static_cast<char>(low | high << 4));
  }
  return bytes;
}

// `value` as `digits` nibbles, least significant first.
inline std::string LowFirst(unsigned value, int digits) {
  std::string text;
  for (int i = 0; i < digits; ++i, value >>= 4) text += HexDigit(value & 15u);
  return text;
}

// The nibbles of bytes, low nibble first.
inline std::string NibblesOf(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    text += HexDigit(static_cast<unsigned char>(c) & 15u);
    text += HexDigit(static_cast<unsigned char>(c) >> 4);
  }
  return text;
}

// An object file: the header text, the version letter, then the object's
// nibbles.
inline std::string ObjectFile(std::string_view nibbles, char version = 'E') {
  return std::string("HPHP48-") + version + PackNibbles(nibbles);
}

// A library object file with its size field (in nibbles), title and
// library number.
inline std::string LibraryFile(std::string_view title, unsigned number,
                               unsigned size_nibbles = 298) {
  return ObjectFile("04B20" + LowFirst(size_nibbles, 5) +
                    LowFirst(static_cast<unsigned>(title.size()), 2) +
                    NibblesOf(title) + "00" + LowFirst(number, 3));
}

// An object of the given prolog (five digits as stored, for example "D9D20"
// for a program) followed by `rest` nibbles.
inline std::string PrologFile(std::string_view stored_prolog,
                              std::string_view rest = "00000000") {
  return ObjectFile(std::string(stored_prolog) + std::string(rest));
}

// A string object whose text begins with `text`.
inline std::string StringFile(std::string_view text) {
  return ObjectFile("C2A20" + LowFirst(10 + 2 * static_cast<unsigned>(text.size()), 5) +
                    NibblesOf(text));
}

#endif  // TESTS_SUPPORT_HP48_OBJECTS_H_
