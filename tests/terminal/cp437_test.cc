// cp437_test.cc: the code page 437 glyph table.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>

TEST(Cp437Glyph, ShowsEveryByteAsItsPcGlyph) {
  struct Case {
    int byte;
    char32_t glyph;
  };
  const Case kCases[] = {
      {0x00, U' '},       // shown blank
      {0x01, U'☺'},       // control bytes are pictures too
      {0x07, U'•'},       {0x0A, U'◙'}, {0x0D, U'♪'},
      {0x1B, U'←'},       {0x1F, U'▼'}, {0x20, U' '},
      {0x41, U'A'},       {0x7E, U'~'}, {0x7F, U'⌂'},
      {0x80, U'Ç'},       {0x9E, U'₧'}, {0xA8, U'¿'},
      {0xB0, U'░'},       {0xB3, U'│'}, {0xBA, U'║'},
      {0xC4, U'─'},       {0xC5, U'┼'}, {0xCD, U'═'},
      {0xCE, U'╬'},       {0xD9, U'┘'}, {0xDA, U'┌'},
      {0xDB, U'█'},       {0xDF, U'▀'}, {0xE1, U'ß'},
      {0xE6, U'µ'},       {0xFA, U'·'}, {0xFE, U'■'},
      {0xFF, U'\u00A0'},  // no-break space
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(c.glyph, Cp437Glyph(static_cast<std::uint8_t>(c.byte)));
  }
}

TEST(Cp437Glyph, GivesPrintableAsciiAsItselfAndDistinctGlyphsAbove) {
  for (int byte = 0x20; byte < 0x7F; ++byte) {
    EXPECT_EQ(static_cast<char32_t>(byte),
              Cp437Glyph(static_cast<std::uint8_t>(byte)));
  }
  // Every byte from 1 on has a glyph of its own, none of them a control
  // character that would act on the terminal instead of showing.
  std::set<char32_t> seen;
  for (int byte = 1; byte <= 0xFF; ++byte) {
    const char32_t glyph = Cp437Glyph(static_cast<std::uint8_t>(byte));
    SCOPED_TRACE(byte);
    EXPECT_GE(glyph, U' ');
    EXPECT_FALSE(glyph >= 0x7F && glyph < 0xA0);
    EXPECT_TRUE(seen.insert(glyph).second);
  }
}

TEST(Cp437ByteForGlyph, FindsTheUpperHalfOnly) {
  struct Case {
    char32_t glyph;
    int byte;
  };
  const Case kCases[] = {
      {U'é', 0x82}, {U'Ä', 0x8E}, {U'═', 0xCD}, {U'\u00A0', 0xFF},
      {U'☺', -1},  // a lower-half picture is not typed as a control byte
      {U'A', -1},   {U'€', -1},  // not in code page 437
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<unsigned>(c.glyph));
    EXPECT_EQ(c.byte, Cp437ByteForGlyph(c.glyph));
  }
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    EXPECT_EQ(byte, Cp437ByteForGlyph(Cp437Glyph(static_cast<std::uint8_t>(byte))));
  }
}

TEST(Cp437Glyph, EveryGlyphTakesOneColumn) {
  // A glyph two columns wide, or none, would shift the rest of its row.
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
    GTEST_SKIP() << "no C.UTF-8 locale to measure glyphs in";
  }
  for (int byte = 0; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(1, wcwidth(static_cast<wchar_t>(
                     Cp437Glyph(static_cast<std::uint8_t>(byte)))));
  }
  std::setlocale(LC_CTYPE, "C");
}
