// utf16.cc: UTF-16 to UTF-8 and back, lone surrogates kept.
#include "platform/win32/utf16.h"

namespace {

// Converts strings between UTF-16 and UTF-8 one code point at a time. Narrowing joins a surrogate
// pair before AppendUtf8 encodes it; widening takes characters off the front with DecodeUtf8, and
// AppendUtf16 splits those above U+FFFF again. A lone surrogate passes both ways as an ordinary
// three-byte value.
bool IsHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUtf8(std::string& out, unsigned long code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

void AppendUtf16(std::wstring& out, unsigned long code_point) {
  if (code_point < 0x10000) {
    out.push_back(static_cast<wchar_t>(code_point));
    return;
  }
  // Twenty bits remain, ten for each half: U+1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
  code_point -= 0x10000;
  out.push_back(static_cast<wchar_t>(0xD800 | (code_point >> 10)));
  out.push_back(static_cast<wchar_t>(0xDC00 | (code_point & 0x3FF)));
}

}  // namespace

std::string NarrowFromUtf16(std::wstring_view text) {
  std::string out;
  NarrowFromUtf16(text, out);
  return out;
}

void NarrowFromUtf16(std::wstring_view text, std::string& out) {
  // `text` must not view `out`, which is emptied before the first unit is read.
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned unit = static_cast<unsigned>(text[i]) & 0xFFFF;
    if (IsHighSurrogate(unit) && i + 1 < text.size()) {
      const unsigned next = static_cast<unsigned>(text[i + 1]) & 0xFFFF;
      if (IsLowSurrogate(next)) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, unit);  // a lone surrogate takes its three-byte form
  }
}

DecodedCharacter DecodeUtf8(std::string_view bytes) {
  const auto byte = [&bytes](std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
  };
  // Needs at least one byte, since the lead is read before any length check.
  const unsigned lead = byte(0);
  if (lead < 0x80) return {static_cast<long>(lead), 1};
  std::size_t length;
  unsigned long code_point;
  unsigned low = 0x80;  // the range of the second byte, which rules out
  unsigned high = 0xBF;  // overlong forms and code points above U+10FFFF
  // C0 and C1 are left out: they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {-1, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    // Tested byte by byte, so a wrong byte wins over a short input: E2 28 is invalid, E2 82 alone
    // is incomplete.
    if (i >= bytes.size()) return {0, 0};  // valid so far: more may follow
    const unsigned b = byte(i);
    // Only the lead is given up, so in E2 41 the 41 is still read as "A".
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return {-1, 1};
    code_point = (code_point << 6) | (b & 0x3F);
  }
  return {static_cast<long>(code_point), length};
}

std::wstring WidenToUtf16(std::string_view text) {
  std::wstring out;
  // Enough for any input: no byte yields more than one unit, and four bytes yield two.
  out.reserve(text.size());
  while (!text.empty()) {
    DecodedCharacter c = DecodeUtf8(text);
    // A length of 0 would remove nothing and loop for ever. A final E2 82 becomes two U+FFFD, one
    // per byte.
    if (c.length == 0) c = {-1, 1};  // cut short at the end: not a character
    AppendUtf16(out, c.code_point < 0 ? 0xFFFD : static_cast<unsigned long>(c.code_point));
    text.remove_prefix(c.length);
  }
  return out;
}
