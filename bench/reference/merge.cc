// merge: the least a merge of MEMO.LST and NEWMEMO.GX has to do, as a
// yardstick for memomerge: both lists read front to back through 1 MiB
// buffers, MEMO.NEW written through a 1 MiB buffer, no screen and no keys.
// It writes the same records as memomerge for lists whose addresses are
// five upper-case hexadecimal digits (addresses are compared as text, which
// for such addresses is their numeric order).
//
//   merge      (in the directory of the lists)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kBuffer = 1 << 20;
constexpr std::size_t kMaxLine = 255;
constexpr std::string_view kEndMarker = "$ FFFFFh";

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "merge: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

// A list, line by line: a line ends at CR, at LF or at the end-of-file mark
// (26, never consumed); a longer line than 255 characters is cut.
class List {
 public:
  explicit List(const char* name) : fd_(::open(name, O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) Die(name);
    buffer_ = static_cast<char*>(std::malloc(kBuffer));
  }

  // Advances to the next line; an empty line or the end ends the list.
  void Next() {
    if (!active_) return;
    ReadLine();
    if (line_.empty() || line_ == kEndMarker) {
      active_ = false;
      line_ = kEndMarker;
    }
    address_ = line_.size() > 2 ? std::string_view(line_).substr(2, 5)
                                : std::string_view();
  }
  bool active() const { return active_; }
  const std::string& line() const { return line_; }
  std::string_view address() const { return address_; }

 private:
  int Peek() {
    if (begin_ == end_) {
      if (at_end_) return -1;
      const ssize_t got = ::read(fd_, buffer_, kBuffer);
      if (got < 0) Die("read");
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
      if (got == 0) {
        at_end_ = true;
        return -1;
      }
    }
    return static_cast<unsigned char>(buffer_[begin_]);
  }

  void ReadLine() {
    line_.clear();
    if (at_mark_) return;
    for (;;) {
      // Take the run of line bytes in the buffer at once.
      if (Peek() < 0) return;
      const char* start = buffer_ + begin_;
      const char* stop = start;
      const char* limit = buffer_ + end_;
      while (stop != limit && *stop != '\r' && *stop != '\n' && *stop != 26) ++stop;
      const std::size_t room = kMaxLine - line_.size();
      const auto n = static_cast<std::size_t>(stop - start);
      line_.append(start, n < room ? n : room);
      begin_ += n;
      if (stop != limit) break;
    }
    for (;;) {
      const int c = Peek();
      if (c < 0) return;
      if (c == 26) {
        at_mark_ = true;
        return;
      }
      ++begin_;
      if (c == '\n') return;
      if (c == '\r') {
        if (Peek() == '\n') ++begin_;
        return;
      }
    }
  }

  int fd_;
  char* buffer_;
  std::size_t begin_ = 0, end_ = 0;
  bool at_end_ = false, at_mark_ = false, active_ = true;
  std::string line_;
  std::string_view address_;
};

class Output {
 public:
  explicit Output(const char* name)
      : fd_(::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
    if (fd_ < 0) Die(name);
    buffer_ = static_cast<char*>(std::malloc(kBuffer));
  }
  void Put(std::string_view text) {
    if (used_ + text.size() > kBuffer) Flush();
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
  }
  void Flush() {
    for (std::size_t at = 0; at < used_;) {
      const ssize_t got = ::write(fd_, buffer_ + at, used_ - at);
      if (got <= 0) Die("write");
      at += static_cast<std::size_t>(got);
    }
    used_ = 0;
  }
  void Close() {
    Flush();
    if (::close(fd_) != 0) Die("close");
  }

 private:
  int fd_;
  char* buffer_;
  std::size_t used_ = 0;
};

int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of an address of five digits, or -1.
long Value(std::string_view address) {
  if (address.size() != 5) return -1;
  long v = 0;
  for (char c : address) {
    const int d = Digit(c);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

class Records {
 public:
  explicit Records(Output& out) : out_(out) {}
  void Emit(std::string_view line, std::string_view tag, std::string_view address) {
    const long value = Value(address);
    const long distance = (value - previous_) & 0xFFFFF;
    const bool error = value < 0 || value < previous_ || distance > 0x20000;
    char record[80];
    const std::size_t n = line.size() < 60 ? line.size() : 60;
    std::memcpy(record, line.data(), n);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char* p = record + n;
    *p++ = ' ';
    *p++ = '#';
    for (int shift = 16; shift >= 0; shift -= 4) *p++ = kDigits[(distance >> shift) & 15];
    *p++ = 'h';
    *p++ = ' ';
    std::memcpy(p, error ? "ERROR" : tag.data(), 5);
    p += 5;
    *p++ = '\r';
    *p++ = '\n';
    out_.Put(std::string_view(record, static_cast<std::size_t>(p - record)));
    previous_ = value < 0 ? 0 : value;
  }

 private:
  Output& out_;
  long previous_ = 0;
};

std::string_view Columns(const std::string& line, std::size_t first, std::size_t count) {
  if (first > line.size()) return {};
  return std::string_view(line).substr(first - 1, count);
}

}  // namespace

int main() {
  List old_list("MEMO.LST");
  List gx_list("NEWMEMO.GX");
  Output out("MEMO.NEW");
  Records records(out);
  std::string line;
  old_list.Next();
  gx_list.Next();
  for (;;) {
    while (old_list.active() &&
           (!gx_list.active() || old_list.address() < gx_list.address())) {
      records.Emit(old_list.line(), "Old  ", old_list.address());
      old_list.Next();
    }
    while (gx_list.active() &&
           (!old_list.active() || gx_list.address() < old_list.address())) {
      line.assign(Columns(gx_list.line(), 1, 41));
      line.append(" ADDED RPL ");
      line.append(Columns(gx_list.line(), 54, 8));
      records.Emit(line, "Added", gx_list.address());
      gx_list.Next();
    }
    if (old_list.active() && gx_list.active() &&
        old_list.address() == gx_list.address()) {
      line.assign(Columns(old_list.line(), 1, 48));
      line.append("RPL ");
      line.append(Columns(gx_list.line(), 54, 8));
      records.Emit(line, "Updt ", old_list.address());
      old_list.Next();
      gx_list.Next();
    }
    if (!old_list.active() && !gx_list.active()) break;
  }
  out.Close();
  return 0;
}
