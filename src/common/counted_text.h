// counted_text.h: texts with a declared maximum length, and the substring,
// search and case rules that the lists and object headers are read with.
#ifndef COMMON_COUNTED_TEXT_H_
#define COMMON_COUNTED_TEXT_H_

#include <cstddef>
#include <string_view>

// The longest text there is; a data field without a smaller maximum has this.
inline constexpr std::size_t kMaxText = 255;

// The first `max` characters of `text`: a longer value loses its tail
// without notice.
std::string_view Cut(std::string_view text, std::size_t max = kMaxText);

// `count` characters of `text` from position `first`, counted from 1. A first
// position below 1 counts as 1, one beyond the last character gives empty
// text, a negative count counts as 0, and the count is cut at the text's end.
std::string_view Substr(std::string_view text, long first, long count);

// Position (from 1) of the first occurrence of `needle` in `text`, 0 when
// there is none.
std::size_t Pos(std::string_view needle, std::string_view text);

// `c` with a to z turned into A to Z; every other byte unchanged.
char UpCase(char c);

#endif  // COMMON_COUNTED_TEXT_H_
