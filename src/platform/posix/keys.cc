// keys.cc: terminal keys to PC keys, from one table of scan codes.
#include "platform/posix/keys.h"

#include "platform/cp437.h"

namespace {

// Turns what curses reads into PC keys: key codes are looked up in a table, while characters pass
// through as ASCII or become code page 437 bytes. The console queues a 0 ahead of an extended
// key's scan code and drops a kNone key.
struct KeyRow {
  int curses_key;
  PcKey pc;
};

constexpr PcKey Extended(int scan_code) {
  return {PcKeyKind::kExtended, scan_code};
}
constexpr PcKey Character(int code) { return {PcKeyKind::kCharacter, code}; }

// Different keys may share a code: kHome, kKeypadUpperLeft and kFind all give 71. F1 to F10 run
// from 59 to 68, but F11 jumps to 133, so each has its own row.
const KeyRow kKeys[] = {
    {curses_key::kUp, Extended(72)},
    {curses_key::kDown, Extended(80)},
    {curses_key::kLeft, Extended(75)},
    {curses_key::kRight, Extended(77)},
    {curses_key::kHome, Extended(71)},
    {curses_key::kEnd, Extended(79)},
    {curses_key::kPreviousPage, Extended(73)},
    {curses_key::kNextPage, Extended(81)},
    {curses_key::kInsertChar, Extended(82)},
    {curses_key::kDeleteChar, Extended(83)},
    {curses_key::kKeypadUpperLeft, Extended(71)},
    {curses_key::kKeypadUpperRight, Extended(73)},
    {curses_key::kKeypadLowerLeft, Extended(79)},
    {curses_key::kKeypadLowerRight, Extended(81)},
    {curses_key::kFind, Extended(71)},
    {curses_key::kSelect, Extended(79)},
    {curses_key::kF0 + 1, Extended(59)},
    {curses_key::kF0 + 2, Extended(60)},
    {curses_key::kF0 + 3, Extended(61)},
    {curses_key::kF0 + 4, Extended(62)},
    {curses_key::kF0 + 5, Extended(63)},
    {curses_key::kF0 + 6, Extended(64)},
    {curses_key::kF0 + 7, Extended(65)},
    {curses_key::kF0 + 8, Extended(66)},
    {curses_key::kF0 + 9, Extended(67)},
    {curses_key::kF0 + 10, Extended(68)},
    {curses_key::kF0 + 11, Extended(133)},
    {curses_key::kF0 + 12, Extended(134)},
    {curses_key::kBackspace, Character(8)},
    {curses_key::kEnter, Character(13)},
};

constexpr PcKey kNothing{PcKeyKind::kNone, 0};
constexpr char32_t kDelete = 127;
constexpr int kBackspaceCode = 8;

}  // namespace

PcKey PcKeyForCursesKey(int curses_key) {
  for (const KeyRow& row : kKeys) {
    if (row.curses_key == curses_key) return row.pc;
  }
  // Keys without a row, such as kResize and kBackTab, add nothing to the queue.
  return kNothing;
}

PcKey PcKeyForCharacter(char32_t character) {
  // Must precede the ASCII test, which would let 127 through instead of the 8 that kBackspace
  // gives.
  if (character == kDelete) return Character(kBackspaceCode);
  if (character < 128) return Character(static_cast<int>(character));
  // A negative result means no byte for this character, so the key is dropped.
  const int byte = Cp437ByteForGlyph(character);
  return byte < 0 ? kNothing : Character(byte);
}
