// hex.h: five-digit hexadecimal addresses of list entries, and the
// subtraction and ordering that the merge and its records work with.
#ifndef MEMOMERGE_HEX_H_
#define MEMOMERGE_HEX_H_

#include <string>
#include <string_view>

// An entry address: counted text of at most five characters, cut out of
// columns 3 to 7 of a list line. Normally five digits of kHexDigits, most
// significant first; a short line gives fewer characters.
using HexAddr = std::string;

inline constexpr std::size_t kHexAddrLength = 5;

// `a` minus `b` modulo 100000h, always five upper-case digits; each operand
// counts by its first five characters. Sets `borrow` (the run's Borrow) to
// true when `a` comes before `b`: for five-digit addresses, when it is
// numerically below. A character outside kHexDigits counts as the digit of
// its upper-case form when that is one, else as 0, and so does a missing
// position; two texts of the same value then come in the order of their
// bytes (a shorter one first), so that any two different texts are ordered.
HexAddr HexSub(std::string_view a, std::string_view b, bool& borrow);

// True when address `a` comes before `b`: the `borrow` that HexSub of `a`
// and `b` leaves, which it keeps. A strict total order: only equal texts
// are false both ways, so a merge over any addresses makes progress.
bool HexLess(std::string_view a, std::string_view b, bool& borrow);

// True when `text` is exactly five characters of kHexDigits.
bool IsHexAddr(std::string_view text);

// The number a well-formed address (five characters of kHexDigits) spells,
// or -1 for any other text.
long AddressValue(std::string_view text);

#endif  // MEMOMERGE_HEX_H_
