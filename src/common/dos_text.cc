// dos_text.cc: reading and writing DOS text files.
#include "common/dos_text.h"

#include <algorithm>
#include <cstring>

#include "common/byte_scan.h"

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;
constexpr char kEndOfFileMark = 26;

// The bytes that end the text of a line.
constexpr LowByteSet<kEndOfFileMark + 1> kEndsText = [] {
  LowByteSet<kEndOfFileMark + 1> set;
  for (char b : {kCarriageReturn, kLineFeed, kEndOfFileMark}) {
    set.has[static_cast<unsigned char>(b)] = true;
  }
  return set;
}();

}  // namespace

DosTextReader::DosTextReader(ByteSource& source, Site read_site)
    : source_(source),
      read_site_(read_site),
      buffer_(new char[kBufferSize]) {}

void DosTextReader::Refill() {
  begin_ = 0;
  end_ = source_.Read(buffer_.get(), kBufferSize, read_site_);
  if (end_ == 0) at_end_ = true;
}

int DosTextReader::Peek() {
  if (begin_ == end_) {
    if (at_end_) return -1;
    Refill();
    if (at_end_) return -1;
  }
  return static_cast<unsigned char>(buffer_[begin_]);
}

void DosTextReader::ReadLine(std::string& line, std::size_t max) {
  line.clear();
  if (at_mark_) return;
  // Collect the text: up to a line end or the mark, which stay unread.
  while (line.size() < max) {
    if (Peek() < 0) return;
    // Take the run of text bytes in the buffer at once.
    const char* start = buffer_.get() + begin_;
    const std::size_t room = std::min(end_ - begin_, max - line.size());
    const std::size_t n = BytesBefore(start, room, kEndsText);
    line.append(start, n);
    begin_ += n;
    if (n < room) break;
  }
  // Finish the line: skip to and past its end, a CR LF pair counting as one.
  for (;;) {
    const int c = Peek();
    if (c < 0) return;
    if (c == kEndOfFileMark) {
      at_mark_ = true;
      return;
    }
    ++begin_;
    if (c == kLineFeed) return;
    if (c == kCarriageReturn) {
      if (Peek() == kLineFeed) ++begin_;
      return;
    }
  }
}

TextWriter::TextWriter(ByteSink& sink, Site write_site, LineFlush flush)
    : sink_(sink),
      write_site_(write_site),
      flush_(flush),
      buffer_(new char[kBufferSize]) {}

void TextWriter::Write(std::string_view text) {
  while (!text.empty()) {
    if (used_ == kBufferSize) Flush();
    const std::size_t n = std::min(text.size(), kBufferSize - used_);
    std::memcpy(buffer_.get() + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
  }
}

void TextWriter::Write(char c) {
  if (used_ == kBufferSize) Flush();
  buffer_[used_++] = c;
}

void TextWriter::WriteNumber(std::int32_t value) {
  char digits[12];
  char* p = digits + sizeof digits;
  // Work in the negative range so that the lowest value has no overflow.
  std::int64_t v = value;
  const bool negative = v < 0;
  if (!negative) v = -v;
  do {
    *--p = static_cast<char>('0' - v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) *--p = '-';
  Write(std::string_view(p, static_cast<std::size_t>(digits + sizeof digits - p)));
}

void TextWriter::EndLine() {
  Write(kCarriageReturn);
  Write(kLineFeed);
  if (flush_ == LineFlush::kEachLine) Flush();
}

void TextWriter::Flush() {
  const std::size_t n = used_;
  used_ = 0;
  if (n != 0) sink_.Write(buffer_.get(), n, write_site_);
}

void TextWriter::FlushQuietly() {
  try {
    Flush();
  } catch (const FatalError&) {
  }
}

void WriteFatalLine(ByteSink& out, const FatalError& error) {
  const std::string line = FatalLine(error);
  try {
    out.Write(line.data(), line.size(), error.site());
  } catch (const FatalError&) {
  }
}
