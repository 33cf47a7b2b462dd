// counted_text.cc: texts with a declared maximum length.
#include "common/counted_text.h"

std::string_view Cut(std::string_view text, std::size_t max) {
  return text.substr(0, max);
}

std::string_view Substr(std::string_view text, long first, long count) {
  if (first < 1) first = 1;
  // The casts below need this test: a negative count would become a huge one, and a start far past
  // the end would make substr throw.
  if (count <= 0 || static_cast<std::size_t>(first) > text.size()) return {};
  return text.substr(static_cast<std::size_t>(first - 1),
                     static_cast<std::size_t>(count));
}

std::size_t Pos(std::string_view needle, std::string_view text) {
  const std::size_t at = text.find(needle);
  // An empty needle gives 1, even in empty text.
  return at == std::string_view::npos ? 0 : at + 1;
}

char UpCase(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
