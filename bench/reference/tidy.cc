// tidy: the least a tidy run of an HP48 object tree has to ask of the
// system, as a yardstick for objtidy. Per directory: one open and the
// getdents64 calls of its listing (read whole before any entry is handled).
// Per plain file: one open, one read of the first 272 bytes, one close; for
// an HP48 object also one fstat (only an object's read-only bit matters,
// so other files are never stat'ed) and two renames that never replace
// (three for a taken name). The report and both lists go through 64 KiB
// buffers, one write per full buffer.
//
//   tidy DIR
//
// It writes the same report, HP-LIBS.LST and HP-DBL.LST as objtidy for a
// tree on one file system, without objtidy's checks that the file opened is
// the one listed, its mount checks and its care for interrupts. Failures
// end the run with a message on standard error and exit code 1.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <deque>
#include <vector>

#include <dirent.h>

namespace {

[[noreturn]] void Die(const char* what, std::string_view name) {
  std::fprintf(stderr, "tidy: %s %.*s: %s\n", what, static_cast<int>(name.size()),
               name.data(), std::strerror(errno));
  std::exit(1);
}

class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}
  void Put(std::string_view text) {
    if (used_ + text.size() > sizeof buffer_) Flush();
    if (text.size() > sizeof buffer_) {
      WriteAll(text.data(), text.size());
      return;
    }
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
  }
  void Put(char c) { Put(std::string_view(&c, 1)); }
  void Number(long value) {
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%ld", value);
    Put(std::string_view(digits, static_cast<std::size_t>(n)));
  }
  void End() { Put("\r\n"); }
  void Flush() {
    WriteAll(buffer_, used_);
    used_ = 0;
  }
  int fd() const { return fd_; }

 private:
  void WriteAll(const char* data, std::size_t n) {
    while (n != 0) {
      const ssize_t got = ::write(fd_, data, n);
      if (got <= 0) {
        if (got < 0 && errno == EINTR) continue;
        Die("write", "");
      }
      data += got;
      n -= static_cast<std::size_t>(got);
    }
  }
  int fd_;
  std::size_t used_ = 0;
  char buffer_[64 * 1024];
};

struct Entry {
  std::size_t offset;
  std::size_t length;
  unsigned char type;
};

struct Listing {
  std::string names;  // NUL-terminated, end to end
  std::vector<Entry> entries;
};

struct Run {
  Output report{1};
  Output* libraries = nullptr;
  Output* duplicates = nullptr;
  long library_count = 0;
  long duplicate_count = 0;
  std::string path;
  std::deque<Listing> levels;  // one per level; a deque never moves them
  unsigned char header[272];
  char dents[64 * 1024];
  std::string temp_name, new_name;
};

constexpr char kDigits[] = "0123456789ABCDEF";

unsigned Nibble(const unsigned char* header, std::size_t read, unsigned p) {
  // Object nibble p (from 1) lies in header position 9 + (p - 1) / 2.
  const std::size_t position = 9 + (p - 1) / 2;
  const unsigned b = position <= read ? header[position - 1] : 0;
  return (p % 2) ? (b & 15u) : (b >> 4);
}

// The value of object nibbles `first` to `first + count - 1`, least
// significant first; nibbles beyond 255 do not exist.
unsigned long Value(const unsigned char* header, std::size_t read,
                    unsigned first, unsigned count) {
  unsigned long v = 0;
  for (unsigned i = count; i-- > 0;) {
    if (first + i > 255) continue;
    v = v * 16 + Nibble(header, read, first + i);
  }
  return v;
}

std::string_view TypeCode(const unsigned char* h, std::size_t read) {
  char n[15];
  for (unsigned p = 1; p <= 14; ++p) n[p] = kDigits[Nibble(h, read, p)];
  if (n[4] != '2' || n[5] != '0') return "ASC";
  const std::string_view key(n + 1, 3);
  static const char* const kTable[][2] = {
      {"04B", "LIB"}, {"D9D", "PRG"}, {"CCD", "COD"}, {"E1B", "GRB"},
      {"69A", "DIR"}, {"47A", "LST"}, {"E4A", "BIN"}, {"26B", "BKP"},
      {"8E9", "ARY"}, {"84E", "GNM"}, {"D6E", "LNM"}, {"119", "SBY"},
      {"339", "REA"}, {"779", "CPL"}, {"88B", "LDT"}, {"ADA", "UNT"},
      {"CCB", "MDG"}};
  if (key == "C2A") {
    const std::string_view letters(n + 11, 4);
    if (letters == "2564") return "RF";
    if (letters == "24A5") return "BZ";
    return "STR";
  }
  for (const auto& row : kTable) {
    if (key == row[0]) return row[1];
  }
  return "OBJ";
}

bool Rename(int dir_fd, const std::string& from, const std::string& to) {
  if (::renameat2(dir_fd, from.c_str(), dir_fd, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno == EEXIST) return false;
  Die("rename", from);
}

void Catalogue(Run& run, const unsigned char* h, std::size_t read) {
  Output& list = *run.libraries;
  list.Put(run.new_name);
  list.Put(" : L");
  const unsigned length = h[13] * (read >= 14);
  // The number: header position 16 + L and the low half of 17 + L.
  const std::size_t at = 16 + length;
  const unsigned lo = at <= read ? h[at - 1] : 0;
  const unsigned hi = at + 1 <= read ? h[at] : 0;
  list.Number(static_cast<long>((lo & 15u) | (lo >> 4) << 4 | (hi & 15u) << 8));
  list.Put(" (");
  list.Number(static_cast<long>(Value(h, read, 6, 5) / 2));
  list.Put("b) : ");
  if (length == 0) {
    list.Put("(no name) ");
  } else if (read > 14) {
    const std::size_t n = read - 14 < length ? read - 14 : length;
    list.Put(std::string_view(reinterpret_cast<const char*>(h + 14), n));
  }
  list.End();
  ++run.library_count;
}

void File(Run& run, int dir_fd, std::string_view name) {
  const int fd = ::openat(dir_fd, name.data(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) Die("open", name);
  const ssize_t got = ::read(fd, run.header, sizeof run.header);
  if (got < 0) Die("read", name);
  const auto read = static_cast<std::size_t>(got);
  const unsigned char* h = run.header;
  if (read < 7 || std::memcmp(h, "HPHP48-", 7) != 0) {
    ::close(fd);
    return;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) Die("stat", name);
  ::close(fd);
  if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR)) return;

  Output& out = run.report;
  out.Put(run.path);
  out.Put(name);
  out.Put(" [");
  out.Put(static_cast<char>(read >= 8 ? h[7] : 0));
  out.Put("] : (");
  char prolog[5];
  for (unsigned p = 1; p <= 5; ++p) prolog[p - 1] = kDigits[Nibble(h, read, p)];
  out.Put(std::string_view(prolog, 5));
  out.Put(") : ");
  const std::string_view code = TypeCode(h, read);
  const std::string_view base = name.substr(0, name.find('.'));
  if (!base.empty() && base.size() < 8) out.Put(std::string_view("        ", 8 - base.size()));
  run.temp_name.assign(base).append(".$$$");
  run.new_name.assign(base).append(".").append(code);
  const std::string old_name(name);
  if (old_name != run.temp_name && !Rename(dir_fd, old_name, run.temp_name)) {
    errno = EEXIST;
    Die("rename", old_name);
  }
  if (name == run.new_name) {
    out.Put(" (OK)");
  } else {
    out.Put(run.new_name);
  }
  out.End();
  if (!Rename(dir_fd, run.temp_name, run.new_name)) {
    if (old_name != run.temp_name && !Rename(dir_fd, run.temp_name, old_name)) {
      errno = EEXIST;
      Die("rename back", old_name);
    }
    out.Put("        [Double]");
    out.End();
    run.duplicates->Put(run.path);
    run.duplicates->Put(name);
    run.duplicates->End();
    ++run.duplicate_count;
  }
  if (code == "LIB") Catalogue(run, h, read);
}

void Walk(Run& run, int dir_fd, std::size_t depth) {
  if (run.levels.size() <= depth) run.levels.emplace_back();
  Listing& listing = run.levels[depth];
  listing.names.clear();
  listing.entries.clear();
  for (;;) {
    const long got = ::getdents64(dir_fd, run.dents, sizeof run.dents);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(run.dents + at);
      at += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      unsigned char type = d->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st;
        if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
      }
      const std::size_t length = std::strlen(name);
      listing.entries.push_back({listing.names.size(), length, type});
      listing.names.append(name, length + 1);
    }
  }
  const std::size_t path_length = run.path.size();
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const Entry e = listing.entries[i];
    const std::string_view name(listing.names.data() + e.offset, e.length);
    if (e.type == DT_REG) {
      File(run, dir_fd, name);
    } else if (e.type == DT_DIR) {
      const int sub = ::openat(dir_fd, name.data(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;
      run.path.append(name).push_back('/');
      Walk(run, sub, depth + 1);
      run.path.resize(path_length);
      ::close(sub);
    }
  }
}

Output* Create(const char* name) {
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) Die("create", name);
  return new Output(fd);
}

void Summary(Output& list, long count, const char* none, const char* one,
             const char* many) {
  if (count == 0) {
    list.Put(none);
  } else if (count == 1) {
    list.Put(one);
  } else {
    list.Number(count);
    list.Put(many);
  }
  list.End();
  list.Flush();
  ::close(list.fd());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tidy DIR\n");
    return 2;
  }
  static Run run;
  run.path = argv[1];
  if (run.path.empty() || run.path.back() != '/') run.path.push_back('/');
  const int root = ::open(run.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) Die("open", run.path);
  run.libraries = Create("HP-LIBS.LST");
  run.duplicates = Create("HP-DBL.LST");
  Walk(run, root, 0);
  run.report.Flush();
  Summary(*run.duplicates, run.duplicate_count, "No duplicate file found.",
          "One duplicate file found.", " duplicate files found.");
  Summary(*run.libraries, run.library_count, "No HP48-library file found.",
          "One library file found.", " libraries found.");
  return 0;
}
