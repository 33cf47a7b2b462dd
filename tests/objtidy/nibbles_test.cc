// nibbles_test.cc: header bytes as nibble text and nibble text as numbers.
#include "objtidy/nibbles.h"

#include <gtest/gtest.h>

#include <string>

#include "objtidy/header_of.h"

// Checks how header bytes become nibble text, low nibble first, and how such text is read as a
// number; positions count from 1, so position 9 is offset 8.
TEST(HexNibbles, GivesLowNibbleFirstForEachPosition) {
  const Header demo = HeaderOf(std::string(
      "HPHP48-E\x40\x2B\xA0\x12\x00\x04\x44\x45\x4D\x4F\x04\xE8\x03", 21));
  EXPECT_EQ("04B20A21004044", HexNibbles(demo, 9, 15).view());
  EXPECT_EQ("A5", HexNibbles(HeaderOf("\x5A"), 1, 1).view());
  EXPECT_EQ("54", HexNibbles(demo, 8, 8).view());  // the version letter E
}

TEST(HexNibbles, ConvertsAtMost128PositionsInto255Digits) {
  std::string bytes(300, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(i);
  }
  const Header header = HeaderOf(bytes.substr(0, 272));
  // Positions 9 to 136 are 128 bytes or 256 nibbles; the limit of 255 digits drops the high nibble
  // of the last byte.
  const NibbleText library_range = HexNibbles(header, 9, 136);
  ASSERT_EQ(255u, library_range.view().size());
  // The last digit is the low nibble of position 136 (offset 135, 87h).
  EXPECT_EQ('7', library_range.view().back());
  const NibbleText wide = HexNibbles(header, 1, 200);
  ASSERT_EQ(255u, wide.view().size());
  EXPECT_EQ('F', wide.view().back());  // position 128 holds 7Fh
  EXPECT_EQ(2u, HexNibbles(header, 20, 20).view().size());
}

TEST(HexNibbles, ReadsZeroBeyondTheBytesOfTheFile) {
  // The file has 9 bytes, so positions 10 to 15 give twelve zeros.
  const Header short_file = HeaderOf("HPHP48-E\x9D");
  EXPECT_EQ("D9000000000000", HexNibbles(short_file, 9, 15).view());
}

TEST(NibbleValue, ReadsLeastSignificantDigitFirst) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // A2100 is 10 + 2*16 + 1*256 = 298; the empty text counts as 0.
  const Case kCases[] = {
      {"", 0},       {"40", 4},          {"04", 64},   {"8E3", 1000},
      {"A2100", 298}, {"FFFFF", 1048575}, {"2A5", 1442}, {"3B7", 1971},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.value, NibbleValue(c.text)) << c.text;
  }
}
