// cp437.h: the glyphs of code page 437 as Unicode code points, for drawing
// screen cells on a Unicode terminal and for taking typed characters back.
#ifndef PLATFORM_CP437_H_
#define PLATFORM_CP437_H_

#include <cstdint>

// The code point of the glyph a PC text display shows for `byte`. Every
// byte has one, control bytes included (1 is U+263A); 0 is shown blank.
char32_t Cp437Glyph(std::uint8_t byte);

// The byte 128 to 255 whose glyph is `code_point`, or -1 when the upper half
// of code page 437 has no such glyph. Typed characters below 128 are not
// looked up here: they are their own codes.
int Cp437ByteForGlyph(char32_t code_point);

#endif  // PLATFORM_CP437_H_
