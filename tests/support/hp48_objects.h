// hp48_objects.h: the bytes of HP48 binary object files for tests: the
// "HPHP48-" header and a version letter, then the object as nibbles, low
// nibble of each byte first, as the calculator stores them.
#ifndef TESTS_SUPPORT_HP48_OBJECTS_H_
#define TESTS_SUPPORT_HP48_OBJECTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hp48 {

inline constexpr std::string_view kMark = "HPHP48-";

// Bytes from nibble digits in stored order ("04B20" is the library prolog
// 02B40h); an odd count is completed with a 0 nibble.
inline std::string FromNibbles(std::string_view nibbles) {
  auto value = [](char c) -> unsigned {
    return c <= '9' ? static_cast<unsigned>(c - '0')
                    : static_cast<unsigned>(c - 'A' + 10);
  };
  std::string bytes;
  for (std::size_t i = 0; i < nibbles.size(); i += 2) {
    const unsigned low = value(nibbles[i]);
    const unsigned high = i + 1 < nibbles.size() ? value(nibbles[i + 1]) : 0;
    bytes.push_back(static_cast<char>(low | (high << 4)));
  }
  return bytes;
}

// `count` nibbles of `value`, least significant first.
inline std::string Digits(std::uint32_t value, int count) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string digits;
  for (int i = 0; i < count; ++i, value >>= 4) digits.push_back(kHex[value & 15]);
  return digits;
}

// The nibbles of raw bytes, low nibble first.
inline std::string NibblesOf(std::string_view bytes) {
  std::string nibbles;
  for (char c : bytes) {
    nibbles += Digits(static_cast<unsigned char>(c), 2);
  }
  return nibbles;
}

// A whole object file: header, version letter and the object's nibbles.
inline std::string ObjectFile(std::string_view nibbles, char version = 'E') {
  return std::string(kMark) + version + FromNibbles(nibbles);
}

// Prologs as stored (the prolog's five digits, least significant first).
inline constexpr std::string_view kLibraryProlog = "04B20";
inline constexpr std::string_view kProgramProlog = "D9D20";
inline constexpr std::string_view kStringProlog = "C2A20";
inline constexpr std::string_view kDirectoryProlog = "69A20";

// A library with its size field in nibbles, title and library number; the
// two nibbles between title and number are `gap`.
inline std::string LibraryFile(std::string_view title, std::uint32_t number,
                               std::uint32_t size_nibbles = 298,
                               char version = 'E',
                               std::string_view gap = "00") {
  std::string nibbles(kLibraryProlog);
  nibbles += Digits(size_nibbles, 5);
  nibbles += Digits(static_cast<std::uint32_t>(title.size()), 2);
  nibbles += NibblesOf(title);
  nibbles += gap;
  nibbles += Digits(number, 3);
  nibbles += "0";
  return ObjectFile(nibbles, version);
}

// A program; `tail` makes files of the same type differ in content.
inline std::string ProgramFile(std::string_view tail = "", char version = 'E') {
  return ObjectFile(std::string(kProgramProlog) + "0A2C200000" +
                        NibblesOf(tail),
                    version);
}

// A string object holding `text`.
inline std::string StringFile(std::string_view text) {
  return ObjectFile(std::string(kStringProlog) +
                    Digits(static_cast<std::uint32_t>(5 + 2 * text.size()), 5) +
                    NibblesOf(text));
}

inline std::string DirectoryFile() {
  return ObjectFile(std::string(kDirectoryProlog) + "00000000000000");
}

// An object of any prolog, given as its five stored nibbles.
inline std::string PrologFile(std::string_view prolog_nibbles) {
  return ObjectFile(std::string(prolog_nibbles) + "000000000000");
}

// The 21-byte library DEMO: number 1000, size field 298 nibbles.
inline std::string DemoLibrary() {
  static constexpr unsigned char kBytes[] = {
      0x48, 0x50, 0x48, 0x50, 0x34, 0x38, 0x2D, 0x45, 0x40, 0x2B, 0xA0,
      0x12, 0x00, 0x04, 0x44, 0x45, 0x4D, 0x4F, 0x04, 0xE8, 0x03};
  return std::string(reinterpret_cast<const char*>(kBytes), sizeof kBytes);
}

// The 17-byte library without title: number 1442, size field 80 nibbles.
inline std::string NonameLibrary() {
  static constexpr unsigned char kBytes[] = {
      0x48, 0x50, 0x48, 0x50, 0x34, 0x38, 0x2D, 0x45, 0x40,
      0x2B, 0x00, 0x05, 0x00, 0x00, 0x00, 0xA2, 0x05};
  return std::string(reinterpret_cast<const char*>(kBytes), sizeof kBytes);
}

}  // namespace hp48

#endif  // TESTS_SUPPORT_HP48_OBJECTS_H_
