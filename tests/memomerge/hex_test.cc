// hex_test.cc: five-digit address subtraction, its borrow and the order of
// addresses.
#include "memomerge/hex.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(HexSub, SubtractsDigitByDigitWithBorrow) {
  struct Case {
    const char* a;
    const char* b;
    const char* difference;
    bool borrow;
  };
  const Case kCases[] = {
      {"00300", "00100", "00200", false},
      {"0A1B2", "0A1B2", "00000", false},
      {"00200", "00300", "FFF00", true},
      {"00000", "00001", "FFFFF", true},
      {"10000", "0FFFF", "00001", false},  // the borrow runs through four digits
      {"FFFFF", "00000", "FFFFF", false},
      {"20000", "20000", "00000", false},
      {"20000", "20001", "FFFFF", true},
      {"00300", "25000", "DB300", true},
      {"ABCDE", "12345", "99999", false},
      // Only the first five characters count.
      {"00300h three", "00100h one", "00200", false},
      // Malformed operands still give five digits: a lower-case letter
      // counts as its digit, a missing position or other character as 0.
      {"00a00", "00900", "00100", false},
      {"0010", "00000", "00100", false},
      {"", "00001", "FFFFF", true},
      {"0 1 2", "00000", "00102", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " - " + c.b);
    bool borrow = !c.borrow;  // every call sets it
    EXPECT_EQ(c.difference, HexSub(c.a, c.b, borrow));
    EXPECT_EQ(c.borrow, borrow);
  }
}

TEST(HexLess, OrdersFiveDigitAddressesAndLeavesTheBorrow) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  const Case kCases[] = {
      {"00300", "00301", true},   {"00301", "00300", false},
      {"0FFFF", "10000", true},   {"10000", "0FFFF", false},
      {"FFFFF", "FFFFF", false},  {"00000", "00000", false},
      {"0A000", "09FFF", false},  {"09FFF", "0A000", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    bool borrow = !c.less;
    EXPECT_EQ(c.less, HexLess(c.a, c.b, borrow));
    EXPECT_EQ(c.less, borrow);
  }
}

// A merge over any addresses ends only if every two different texts are
// ordered one way; checked over texts that share values or bytes.
TEST(HexLess, IsAStrictTotalOrderOnAnyText) {
  const std::vector<std::string> kTexts = {
      "00A00", "00a00", "00A0",  "00A00", "0010",  "00100", "001",
      "",      "FFFFF", "fffff", "0 1 2", "00102", "G0000", "00000",
      "\xff\xff", "zzzzz"};
  bool borrow = false;
  for (const std::string& a : kTexts) {
    for (const std::string& b : kTexts) {
      SCOPED_TRACE("[" + a + "] vs [" + b + "]");
      const bool ab = HexLess(a, b, borrow);
      const bool ba = HexLess(b, a, borrow);
      if (a == b) {
        EXPECT_FALSE(ab || ba);
      } else {
        EXPECT_NE(ab, ba);
      }
      for (const std::string& c : kTexts) {
        if (ab && HexLess(b, c, borrow)) {
          EXPECT_TRUE(HexLess(a, c, borrow)) << "[" << c << "]";
        }
      }
    }
  }
}

TEST(IsHexAddr, TakesExactlyFiveUpperCaseDigits) {
  EXPECT_TRUE(IsHexAddr("0A1B2"));
  EXPECT_TRUE(IsHexAddr("FFFFF"));
  EXPECT_FALSE(IsHexAddr("0a1b2"));
  EXPECT_FALSE(IsHexAddr("0A1B"));
  EXPECT_FALSE(IsHexAddr("0A1B2C"));
  EXPECT_FALSE(IsHexAddr("0A 12"));
  EXPECT_FALSE(IsHexAddr(""));
}

}  // namespace
