// byte_scan.h: finding the first byte of a set in a run of text, eight
// bytes at a time where none of them can belong to it.
#ifndef COMMON_BYTE_SCAN_H_
#define COMMON_BYTE_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

// A set of bytes that all lie below `kBelow` (at most 128).
template <unsigned kBelow>
struct LowByteSet {
  static_assert(kBelow <= 128);
  bool has[256] = {};
};

// How many bytes of `p` (at most `n`) come before the first one in `set`.
// Text holds few bytes below kBelow, so whole words of eight are passed
// over with one test while no byte of them is below it.
template <unsigned kBelow>
std::size_t BytesBefore(const char* p, std::size_t n,
                        const LowByteSet<kBelow>& set) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  // Nonzero exactly when some byte of the word is below kBelow.
  const auto has_low_byte = [](std::uint64_t word) {
    return ((word - kOnes * kBelow) & ~word & kHighBits) != 0;
  };
  std::size_t i = 0;
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (has_low_byte(word)) break;
    i += 8;
  }
  if (i + 8 > n && n >= 8) {
    // The last few bytes, in the word that ends with them (the bytes before
    // them in it have passed already).
    std::uint64_t word;
    std::memcpy(&word, p + n - 8, 8);
    if (!has_low_byte(word)) return n;
  }
  while (i < n && !set.has[static_cast<unsigned char>(p[i])]) ++i;
  return i;
}

#endif  // COMMON_BYTE_SCAN_H_
