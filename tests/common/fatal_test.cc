// fatal_test.cc: the line that reports a fatal failure.
#include "common/fatal.h"

#include <gtest/gtest.h>

#include "common/dos_text.h"
#include "support/string_sink.h"

// Checks the fatal line byte for byte, with its number padded to three decimal digits and its site
// in four-digit upper-case hex, and checks that writing it to a failing output throws nothing.
TEST(FatalLine, ShowsThreeDigitNumberAndHexSite) {
  EXPECT_EQ("Runtime error 002 at 0001:0003.\r\n",
            FatalLine(FatalError(2, Site{1, 3})));
  EXPECT_EQ("Runtime error 101 at 00AB:FFFF.\r\n",
            FatalLine(FatalError(101, Site{0xAB, 0xFFFF})));
  EXPECT_EQ("Runtime error 162 at 0000:0000.\r\n",
            FatalLine(FatalError(162, Site{0, 0})));
}

TEST(WriteFatalLine, IgnoresAnOutputThatFailsToo) {
  // No room at all, so even the first byte fails.
  StringSink full(0);
  WriteFatalLine(full, FatalError(101, Site{3, 2}));  // must not throw
  EXPECT_EQ("", full.bytes());
  StringSink out;
  WriteFatalLine(out, FatalError(5, Site{4, 1}));
  EXPECT_EQ("Runtime error 005 at 0004:0001.\r\n", out.bytes());
}
