// keys.h: terminal keys as a PC keyboard gives them: a character code, or
// code 0 followed by the key's scan code for a key without a character.
#ifndef PLATFORM_POSIX_KEYS_H_
#define PLATFORM_POSIX_KEYS_H_

namespace curses_key {

// The curses key codes the table knows. The values are those of the curses
// library (checked against its header where that header is included), so
// the table and its tests need no curses header.
inline constexpr int kDown = 0402;
inline constexpr int kUp = 0403;
inline constexpr int kLeft = 0404;
inline constexpr int kRight = 0405;
inline constexpr int kHome = 0406;
inline constexpr int kBackspace = 0407;
inline constexpr int kF0 = 0410;  // F1 is kF0 + 1, and so on up to F63
inline constexpr int kDeleteChar = 0512;
inline constexpr int kInsertChar = 0513;
inline constexpr int kNextPage = 0522;
inline constexpr int kPreviousPage = 0523;
inline constexpr int kEnter = 0527;
inline constexpr int kKeypadUpperLeft = 0534;   // keypad 7, as Home
inline constexpr int kKeypadUpperRight = 0535;  // keypad 9, as PgUp
inline constexpr int kKeypadCenter = 0536;      // keypad 5
inline constexpr int kKeypadLowerLeft = 0537;   // keypad 1, as End
inline constexpr int kKeypadLowerRight = 0540;  // keypad 3, as PgDn
inline constexpr int kBackTab = 0541;
inline constexpr int kEnd = 0550;
inline constexpr int kFind = 0552;    // "Find", sent by the Home key of some terminals
inline constexpr int kSelect = 0601;  // "Select", sent by their End key
inline constexpr int kShiftLeft = 0611;
inline constexpr int kResize = 0632;

}  // namespace curses_key

enum class PcKeyKind {
  kNone,       // the key gives nothing to the program
  kCharacter,  // `code` is the character code
  kExtended,   // a key without a character: 0, then `code`, the scan code
};

struct PcKey {
  PcKeyKind kind;
  int code;
};

// The PC key for a curses key code (a key the terminal sent as a sequence):
// cursor keys, Home, End, PgUp, PgDn, Insert, Delete and F1 to F12 are
// extended keys with their scan codes; Backspace is character 8, keypad
// Enter 13. Keys with modifiers, a terminal resize and every code the table
// does not know give nothing.
PcKey PcKeyForCursesKey(int curses_key);

// The PC key for a typed character (a Unicode code point): below 128 the
// code itself, except 127, which the Backspace key of most terminals sends
// and which is 8 here; above that, the code page 437 byte of the same glyph,
// or nothing when code page 437 has no such glyph.
PcKey PcKeyForCharacter(char32_t character);

#endif  // PLATFORM_POSIX_KEYS_H_
