// counted_text_test.cc: substring, search, cut and upper-casing.
#include "common/counted_text.h"

#include <gtest/gtest.h>

#include <string>

#include "common/hex_digits.h"

// Pins the edge cases of one-based substring and search, of cutting to a length, of upper-casing
// and of hex digit lookup. The tests share no state, so their order is free.
TEST(Substr, CountsFromOneAndClampsAtBothEnds) {
  struct Case {
    const char* text;
    long first;
    long count;
    const char* want;
  };
  // Raising a low first position leaves the count whole: 0 with 2 gives "ab", not "a".
  const Case kCases[] = {
      {"$ 00300h three", 3, 5, "00300"},
      {"$ 0030", 3, 5, "0030"},  // cut at the end of the text
      {"abc", 0, 2, "ab"},       // a first position below 1 counts as 1
      {"abc", -5, 1, "a"},
      {"abc", 4, 1, ""},  // beyond the last character
      {"abc", 3, 1, "c"},
      {"abc", 2, -1, ""},  // a negative count counts as 0
      {"", 1, 3, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.first));
    EXPECT_EQ(c.want, Substr(c.text, c.first, c.count));
  }
}

TEST(Pos, GivesFirstOccurrenceFromOneOrZero) {
  EXPECT_EQ(2u, Pos(".", "A.B.C"));
  EXPECT_EQ(1u, Pos(".", ".HPRC"));
  EXPECT_EQ(0u, Pos(".", "README"));
  EXPECT_EQ(3u, Pos("FF", "$ FFFFFh"));
}

TEST(Cut, KeepsTheFirstCharactersUpToTheMaximum) {
  const std::string long_text(300, 'x');
  // Without a second argument the maximum is 255.
  EXPECT_EQ(255u, Cut(long_text).size());
  EXPECT_EQ("LIB", Cut("LIBRARY", 3));
  EXPECT_EQ("RF", Cut("RF", 3));
}

TEST(UpCase, ChangesOnlyAToZ) {
  EXPECT_EQ('Y', UpCase('y'));
  EXPECT_EQ('N', UpCase('N'));
  // The first four characters after 0 border A to Z and a to z; the last three are negative where
  // char is signed.
  for (int b : {0, int{'@'}, int{'['}, int{'`'}, int{'{'}, 0x84, 0xE1, 0xFF}) {
    EXPECT_EQ(static_cast<char>(b), UpCase(static_cast<char>(b))) << b;
  }
}

TEST(DigitValue, KnowsOnlyUpperCaseDigits) {
  for (int v = 0; v < 16; ++v) EXPECT_EQ(v, DigitValue(kHexDigits[v]));
  // Slash and colon border 0 to 9, @ and G border A to F.
  for (char c : {'a', 'f', 'G', ' ', '/', ':', '@'}) {
    EXPECT_EQ(-1, DigitValue(c)) << c;
  }
}
