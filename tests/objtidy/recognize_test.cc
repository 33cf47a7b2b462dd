// recognize_test.cc: recognising HP48 object files and their type codes.
#include "objtidy/recognize.h"

#include <gtest/gtest.h>

#include <string>

#include "objtidy/header_of.h"
#include "support/hp48_objects.h"

TEST(ClassifyObject, NamesEveryPrologOfTheTable) {
  struct Case {
    const char* nibbles;
    const char* code;
  };
  const Case kCases[] = {
      {"04B20A21004044", "LIB"}, {"D9D20A2C200000", "PRG"},
      {"CCD20000000000", "COD"}, {"E1B20000000000", "GRB"},
      {"69A20000000000", "DIR"}, {"47A20000000000", "LST"},
      {"E4A20000000000", "BIN"}, {"26B20000000000", "BKP"},
      {"8E920000000000", "ARY"}, {"84E20000000000", "GNM"},
      {"D6E20000000000", "LNM"}, {"11920000000000", "SBY"},
      {"33920000000000", "REA"}, {"77920000000000", "CPL"},
      {"88B20000000000", "LDT"}, {"ADA20000000000", "UNT"},
      {"CCB20000000000", "MDG"},
      // Strings: the first two letters of the text decide.
      {"C2A20D00002564", "RF"}, {"C2A20D000024A5", "BZ"},
      {"C2A20D00008454", "STR"},
      {"C2A20D00002562", "STR"},  // "R" then "&": only the pair counts
      // A prolog outside 02000h to 02FFFh, and one the table lacks.
      {"14243444546474", "ASC"}, {"04B30A21004044", "ASC"},
      {"8BA20000000000", "OBJ"}, {"B4020000000000", "OBJ"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.code, ClassifyObject(c.nibbles)) << c.nibbles;
  }
}

TEST(IsHp48Object, NeedsTheExactHeaderText) {
  EXPECT_TRUE(IsHp48Object(HeaderOf(hp48::LibraryFile("DEMO", 1000))));
  EXPECT_TRUE(IsHp48Object(HeaderOf("HPHP48-")));  // no version letter yet
  for (const char* near_miss :
       {"hphp48-E@+", " HPHP48-E", "", "HPHP48", "HPHP49-E", "HPHP48_E"}) {
    EXPECT_FALSE(IsHp48Object(HeaderOf(near_miss))) << near_miss;
  }
}
