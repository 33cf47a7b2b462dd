// cp437.cc: code page 437 to Unicode, eight glyphs to a line.
#include "platform/cp437.h"

#include <iterator>

namespace {

const char32_t kGlyphs[] = {
    // 0x00: the control bytes, which a PC display shows as pictures.
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•',
    U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨',
    U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 0x20: printable ASCII.
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'',
    U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7',
    U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G',
    U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W',
    U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g',
    U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w',
    U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 0x80: accented letters, currency, Greek and mathematics.
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç',
    U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù',
    U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º',
    U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    // 0xB0: shades, box drawing and blocks.
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖',
    U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟',
    U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫',
    U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    // 0xE0: Greek letters and mathematical signs; 0xFF is a no-break space.
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ',
    U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈',
    U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
static_assert(std::size(kGlyphs) == 256, "one glyph for every byte");

}  // namespace

char32_t Cp437Glyph(std::uint8_t byte) { return kGlyphs[byte]; }

int Cp437ByteForGlyph(char32_t code_point) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    if (kGlyphs[byte] == code_point) return byte;
  }
  return -1;
}
