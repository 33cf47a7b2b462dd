// dos_text.h: DOS text files: lines read up to a carriage return or line
// feed, and lines written with CR LF, through buffers so that a file of any
// length costs a few large reads or writes.
#ifndef COMMON_DOS_TEXT_H_
#define COMMON_DOS_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/counted_text.h"
#include "common/fatal.h"

// Where bytes come from. Read gives up to `n` bytes, 0 at the end, and
// throws FatalError (at `site`) when the read fails.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t Read(char* buffer, std::size_t n, Site site) = 0;
};

// Where bytes go. Write takes all `n` bytes or throws FatalError (at
// `site`): 101 when the disk took fewer bytes than were written.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Write(const char* data, std::size_t n, Site site) = 0;
};

// Reads the lines of a DOS text file. A line ends at a carriage return, at a
// line feed, at the end-of-file mark (26) or at the physical end; a line
// longer than its maximum is cut and the rest of it skipped. The mark is
// never consumed: from there on every line is empty, as it is at the end.
class DosTextReader {
 public:
  DosTextReader(ByteSource& source, Site read_site);

  // Replaces `line` with the next line, at most `max` characters; empty text
  // at the end of the file. Throws FatalError when the read fails.
  void ReadLine(std::string& line, std::size_t max = kMaxText);

 private:
  int Peek();  // the next byte, or -1 at the physical end
  void Refill();

  ByteSource& source_;
  Site read_site_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  bool at_mark_ = false;
};

// When a text writer hands its buffer to the sink.
enum class LineFlush {
  kWhenFull,  // files, and standard output sent to a file or pipe
  kEachLine,  // standard output on a terminal: each line shows at once
};

// Writes text, numbers and CR LF line ends, byte for byte, through a buffer.
class TextWriter {
 public:
  TextWriter(ByteSink& sink, Site write_site,
             LineFlush flush = LineFlush::kWhenFull);

  void Write(std::string_view text);
  void Write(char c);
  // A signed 32-bit number in plain decimal: no blanks, no leading zeros.
  void WriteNumber(std::int32_t value);
  // Carriage return and line feed.
  void EndLine();
  void WriteLine(std::string_view text) {
    Write(text);
    EndLine();
  }
  // Hands what the buffer holds to the sink. Throws FatalError on failure;
  // the buffer is empty afterwards either way, so a fatal stop can write out
  // what is left once.
  void Flush();
  // Flush on the way out of a run that has already failed: a second
  // failure is not reported.
  void FlushQuietly();

 private:
  ByteSink& sink_;
  Site write_site_;
  LineFlush flush_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

// Writes the fatal line for `error` to `out`; a failure to write it is
// ignored, as there is nowhere left to report it.
void WriteFatalLine(ByteSink& out, const FatalError& error);

#endif  // COMMON_DOS_TEXT_H_
