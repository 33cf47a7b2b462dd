// dos_text_test.cc: reading lines of DOS text files and writing lines.
#include "common/dos_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/string_sink.h"

namespace {

// Checks how lines are split, cut and stopped on reading, and how text is buffered, ended and
// flushed on writing. The reading tests feed a string through StringSource to a DosTextReader,
// mostly by way of ReadLines, which goes on asking past the end; the writing tests compare what a
// TextWriter has handed to a StringSink.
constexpr Site kSite{1, 2};

// Every line the reader gives until `reads` lines have been read.
std::vector<std::string> ReadLines(const std::string& bytes, int reads,
                                   std::size_t max = kMaxText,
                                   std::size_t piece = 1 << 20) {
  StringSource source(bytes, piece);
  DosTextReader reader(source, kSite);
  std::vector<std::string> lines;
  // One string serves all the reads, so text left over from the line before would show in the
  // result.
  std::string line;
  for (int i = 0; i < reads; ++i) {
    reader.ReadLine(line, max);
    lines.push_back(line);
  }
  return lines;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(DosTextReader, EndsLinesAtCrLfCrOrLf) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines want;
  };
  // Four reads go past the last line in each case, where the reader must give empty lines and not
  // fail.
  const Case kCases[] = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two", "", ""}},
      {"CR alone", "one\rtwo\r", {"one", "two", "", ""}},
      {"LF alone", "one\ntwo\n", {"one", "two", "", ""}},
      {"no end on the last line", "one\r\ntwo", {"one", "two", "", ""}},
      {"empty line", "one\r\n\r\ntwo\r\n", {"one", "", "two", ""}},
      {"LF CR is two ends", "one\n\rtwo", {"one", "", "two", ""}},
      {"empty file", "", {"", "", "", ""}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, ReadLines(c.bytes, 4));
    // One-byte pieces part the CR from its LF, and the two must still count as one line end.
    EXPECT_EQ(c.want, ReadLines(c.bytes, 4, kMaxText, 1));  // byte by byte
  }
}

TEST(DosTextReader, NeverConsumesTheEndOfFileMark) {
  // Later reads meet the mark again, so "o" and "three" never appear. The letter after \x1A must
  // not be a hex digit, or it would become part of the escape.
  EXPECT_EQ((Lines{"one", "tw", "", ""}), ReadLines("one\r\ntw\x1Ao\r\nthree", 4));
  EXPECT_EQ((Lines{"one", "", ""}), ReadLines("one\r\n\x1Atwo\r\n", 3));
  // The mark also stops the skipping of a cut line's rest.
  EXPECT_EQ((Lines{"abc", ""}), ReadLines("abcdef\x1Aghi\r\nx", 2, 3));
}

TEST(DosTextReader, CutsLongLinesAndSkipsTheirRest) {
  const std::string long_line(300, 'x');
  const Lines lines = ReadLines(long_line + "\r\nnext\r\n", 3);
  EXPECT_EQ(std::string(255, 'x'), lines[0]);
  // The 45 characters beyond 255 go together with their line end, so this read starts on the next
  // line.
  EXPECT_EQ("next", lines[1]);
  EXPECT_EQ("", lines[2]);
  // A line of exactly the maximum is not cut and its end is not doubled.
  EXPECT_EQ((Lines{"abc", "d"}), ReadLines("abc\r\nd", 2, 3));
}

TEST(DosTextReader, KeepsEveryOtherByteInTheLine) {
  // The length 7 is given because the literal holds a zero byte, at which a plain conversion would
  // stop.
  const std::string bytes = std::string("a\0b\tc\x7F\xFF", 7) + "\r\n";
  EXPECT_EQ(bytes.substr(0, 7), ReadLines(bytes, 1)[0]);
}

TEST(DosTextReader, StopsReadingTheSourceAtItsEnd) {
  StringSource source("one\r\n");
  DosTextReader reader(source, kSite);
  std::string line;
  // Four of the five calls ask for lines past the end, so the reader has to remember that the
  // source is finished.
  for (int i = 0; i < 5; ++i) reader.ReadLine(line);
  EXPECT_EQ("", line);
  EXPECT_EQ(2, source.reads());  // the data, then the one read that says end
}

TEST(TextWriter, WritesNumbersInPlainDecimal) {
  StringSink sink;
  TextWriter writer(sink, kSite);
  // The smallest value has no positive counterpart in 32 bits, so negating it before taking its
  // digits would go wrong.
  for (std::int32_t v : {0, 7, -3, 1000, 149, 65536,
                         std::numeric_limits<std::int32_t>::max(),
                         std::numeric_limits<std::int32_t>::min()}) {
    writer.WriteNumber(v);
    writer.Write(' ');
  }
  writer.Flush();
  EXPECT_EQ("0 7 -3 1000 149 65536 2147483647 -2147483648 ", sink.bytes());
}

TEST(TextWriter, EndsLinesWithCrLfAndFlushesAsAsked) {
  StringSink file_sink;
  TextWriter file(file_sink, kSite, LineFlush::kWhenFull);
  StringSink terminal_sink;
  TextWriter terminal(terminal_sink, kSite, LineFlush::kEachLine);
  for (TextWriter* w : {&file, &terminal}) {
    w->WriteLine("one");
    w->Write("two");
    w->EndLine();
  }
  EXPECT_EQ("", file_sink.bytes());  // nothing until the buffer is handed on
  EXPECT_EQ("one\r\ntwo\r\n", terminal_sink.bytes());
  // One write per line: "two" waits in the buffer until EndLine completes it.
  EXPECT_EQ(2, terminal_sink.writes());
  file.Flush();
  EXPECT_EQ("one\r\ntwo\r\n", file_sink.bytes());
  EXPECT_EQ(1, file_sink.writes());
}

TEST(TextWriter, ReportsAFullDiskAndIsEmptyAfterwards) {
  // The sink has room for four of the nine bytes that the text and its CR LF make.
  StringSink sink(4);
  TextWriter writer(sink, Site{3, 9});
  writer.WriteLine("HP-LIBS");
  try {
    writer.Flush();
    FAIL() << "a full disk must fail";
  } catch (const FatalError& e) {
    EXPECT_EQ(101, e.number());
    // The site is unlike kSite, so the 9 can only come from this writer.
    EXPECT_EQ(9, e.site().operation);
  }
  writer.FlushQuietly();  // nothing left to write, nothing thrown
  EXPECT_EQ("HP-L", sink.bytes());
}

TEST(TextWriter, CarriesTextLongerThanItsBuffer) {
  StringSink sink;
  TextWriter writer(sink, kSite);
  std::string big;
  // A cycle of 26 fits no power-of-two buffer size, so losing or repeating one such piece would
  // shift the letters and show.
  for (int i = 0; i < 100000; ++i) big += static_cast<char>('a' + i % 26);
  writer.Write(big);
  writer.Flush();
  EXPECT_EQ(big, sink.bytes());
}
