// library_test.cc: catalogue lines of HP48 libraries.
#include "objtidy/library.h"

#include <gtest/gtest.h>

#include <string>

#include "objtidy/header_of.h"
#include "support/hp48_objects.h"
#include "support/string_sink.h"

namespace {

// The catalogue line from its library number on, for the file `bytes`.
std::string Described(const std::string& bytes) {
  const Header header = HeaderOf(bytes);
  StringSink sink;
  TextWriter list(sink, Site{5, 1});
  DescribeLibrary(list, header);
  list.Flush();
  return sink.bytes();
}

}  // namespace

TEST(DescribeLibrary, ShowsNumberSizeInBytesAndTitle) {
  EXPECT_EQ("L1000 (149b) : DEMO\r\n",
            Described(std::string("HPHP48-E\x40\x2B\xA0\x12\x00\x04\x44\x45"
                                  "\x4D\x4F\x04\xE8\x03",
                                  21)));
  EXPECT_EQ("L1442 (40b) : (no name) \r\n",
            Described(std::string("HPHP48-E\x40\x2B\x00\x05\x00\x00\x00\xA2"
                                  "\x05",
                                  17)));
  EXPECT_EQ("L7 (149b) : ODD\r\n", Described(hp48::LibraryFile("ODD", 7, 299)));
  EXPECT_EQ("L0 (0b) : X\r\n", Described(hp48::LibraryFile("X", 0, 0)));
  EXPECT_EQ("L4095 (524287b) : MAX\r\n",
            Described(hp48::LibraryFile("MAX", 0xFFF, 0xFFFFF)));
}

TEST(DescribeLibrary, ReadsNumberAndWholeTitleForEveryTitleLength) {
  for (std::size_t length : {1u, 119u, 120u, 121u, 200u, 241u, 242u, 255u}) {
    const std::string title(length, 'T');
    SCOPED_TRACE(length);
    EXPECT_EQ("L1971 (149b) : " + title + "\r\n",
              Described(hp48::LibraryFile(title, 0x7B3)));
  }
}

TEST(DescribeLibrary, WritesTitleBytesUnchanged) {
  const std::string title("\x01\x0D\x0A\x1A\x7F\x80\xE1\xFF", 8);
  EXPECT_EQ("L12 (149b) : " + title + "\r\n",
            Described(hp48::LibraryFile(title, 12)));
}

TEST(DescribeLibrary, CutsTheTitleWhereTheFileEnds) {
  // A title of 10 characters in a file that ends after 3 of them: the
  // missing bytes count as 0, so the number reads 0.
  const std::string whole = hp48::LibraryFile("ABCDEFGHIJ", 99);
  EXPECT_EQ("L0 (149b) : ABC\r\n", Described(whole.substr(0, 17)));
}
