// keys_test.cc: terminal keys to PC keys.
#include "platform/posix/keys.h"

#include <gtest/gtest.h>

namespace {

constexpr PcKey Extended(int scan) { return {PcKeyKind::kExtended, scan}; }
constexpr PcKey Character(int code) { return {PcKeyKind::kCharacter, code}; }
constexpr PcKey kNothing{PcKeyKind::kNone, 0};

void ExpectKey(PcKey expected, PcKey actual) {
  EXPECT_EQ(expected.kind, actual.kind);
  if (expected.kind != PcKeyKind::kNone) {
    EXPECT_EQ(expected.code, actual.code);
  }
}

}  // namespace

TEST(PcKeyForCursesKey, GivesScanCodesForKeysWithoutACharacter) {
  using namespace curses_key;
  struct Case {
    int curses_key;
    PcKey pc;
  };
  const Case kCases[] = {
      {kUp, Extended(72)},          {kDown, Extended(80)},
      {kLeft, Extended(75)},        {kRight, Extended(77)},
      {kHome, Extended(71)},        {kEnd, Extended(79)},
      {kPreviousPage, Extended(73)}, {kNextPage, Extended(81)},
      {kInsertChar, Extended(82)},  {kDeleteChar, Extended(83)},
      {kF0 + 1, Extended(59)},      {kF0 + 5, Extended(63)},
      {kF0 + 10, Extended(68)},
      {kF0 + 11, Extended(133)},  // F11 and F12 are not after F10
      {kF0 + 12, Extended(134)},
      {kKeypadUpperLeft, Extended(71)},  // the keypad's Home, PgUp, End, PgDn
      {kKeypadUpperRight, Extended(73)},
      {kKeypadLowerLeft, Extended(79)},
      {kKeypadLowerRight, Extended(81)},
      {kFind, Extended(71)},  // Home and End as some terminals name them
      {kSelect, Extended(79)},
      {kBackspace, Character(8)},
      {kEnter, Character(13)},
      {kF0 + 13, kNothing},  // Shift-F1 on many terminals
      {kF0 + 24, kNothing},  // Ctrl-F12 or the like
      {kShiftLeft, kNothing},
      {kBackTab, kNothing},  // Shift-Tab
      {kKeypadCenter, kNothing},
      {kResize, kNothing},
      {kF0, kNothing},
      {01000, kNothing},  // beyond the standard keys: Ctrl-Up and others
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.curses_key);
    ExpectKey(c.pc, PcKeyForCursesKey(c.curses_key));
  }
}

TEST(PcKeyForCharacter, GivesPcCharacterCodes) {
  struct Case {
    char32_t typed;
    PcKey pc;
  };
  const Case kCases[] = {
      {U'a', Character('a')},   {U'Y', Character('Y')},
      {3, Character(3)},        // Ctrl-C is an ordinary key
      {27, Character(27)},      // a lone Esc
      {13, Character(13)},      {8, Character(8)},
      {127, Character(8)},      // what the Backspace key sends
      {0, Character(0)},        // Ctrl-Space
      {U'é', Character(0x82)},  // typed in UTF-8, given as code page 437
      {U'ß', Character(0xE1)},
      {U'€', kNothing},         // code page 437 has no such character
      {U'☺', kNothing},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<unsigned>(c.typed));
    ExpectKey(c.pc, PcKeyForCharacter(c.typed));
  }
}
