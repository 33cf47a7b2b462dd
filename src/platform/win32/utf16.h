// utf16.h: names between Windows' UTF-16 and the program's byte strings.
// The program keeps every path, name and argument as UTF-8. A name on disk
// may hold a lone surrogate, which has no UTF-8 form; it is written as the
// three bytes UTF-8 would give its code unit (the WTF-8 form), so that every
// name goes back to exactly the UTF-16 it came from.
#ifndef PLATFORM_WIN32_UTF16_H_
#define PLATFORM_WIN32_UTF16_H_

#include <cstddef>
#include <string>
#include <string_view>

// The bytes for UTF-16 text.
std::string NarrowFromUtf16(std::wstring_view text);
// The same into `out`, whose storage is reused.
void NarrowFromUtf16(std::wstring_view text, std::string& out);

// The UTF-16 text for bytes; a byte that starts no valid sequence becomes
// U+FFFD.
std::wstring WidenToUtf16(std::string_view text);

// Decodes one character from the front of `bytes`: its code point (a lone
// surrogate included) and the number of bytes it took. `length` is 0 when
// `bytes` ends inside a sequence that is valid so far, and 1 with
// `code_point` -1 for a byte that starts no valid sequence.
struct DecodedCharacter {
  long code_point;
  std::size_t length;
};
DecodedCharacter DecodeUtf8(std::string_view bytes);

#endif  // PLATFORM_WIN32_UTF16_H_
