// make_tree: writes a reproducible tree of HP48 object files and other
// files for timing objtidy.
//
//   make_tree DIR FILES [LARGEST_DIR [SEED]]
//
// DIR must not exist. The tree holds FILES entries in nested directories of
// a few to a few hundred entries each, plus one directory of LARGEST_DIR
// entries (default 5000). About 60 in 100 files are HP48 objects, spread
// over every prolog the type table knows (libraries with titles of 0 to 200
// characters, strings beginning with RF and BZ, prologs outside 02000h to
// 02FFFh, unlisted prologs); the rest are text, binary, empty and short
// files, some beginning with the lower-case mark. About 3 in 100 objects
// share a base name and type with another file of their directory, so
// their new name is taken. Names are short upper-case 8.3 names, names
// without a dot, names beginning with a dot, several dots, long names with
// blanks. A few objects are read-only and a few entries are symbolic links
// (both are passed over). No name ends in ".$$$".
//
// The same arguments always give the same names and bytes. Directories are
// filled by several threads; what each holds depends only on the seed and
// its number.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "random.h"

namespace {

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "make_tree: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// An object built nibble by nibble, low nibble of each byte first.
class Nibbles {
 public:
  void Add(unsigned nibble) {
    if (odd_) {
      bytes_.back() = static_cast<char>(
          static_cast<unsigned char>(bytes_.back()) | ((nibble & 15u) << 4));
    } else {
      bytes_.push_back(static_cast<char>(nibble & 15u));
    }
    odd_ = !odd_;
  }
  // `count` digits of `value`, least significant first.
  void AddValue(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i, value >>= 4) Add(value & 15u);
  }
  // Digits as written in a nibble text ("04B20").
  void AddText(const char* text) {
    for (; *text; ++text) {
      const char c = *text;
      Add(c <= '9' ? static_cast<unsigned>(c - '0')
                   : static_cast<unsigned>(c - 'A' + 10));
    }
  }
  void AddByte(unsigned char b) {
    Add(b & 15u);
    Add(b >> 4);
  }
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
  bool odd_ = false;
};

// Prologs as stored: the three low digits, then "20".
const char* const kPrologKeys[] = {
    "04B", "D9D", "CCD", "E1B", "69A", "C2A", "47A", "E4A", "26B",
    "8E9", "84E", "D6E", "119", "339", "779", "88B", "ADA", "CCB",
};
constexpr int kPrologCount = sizeof kPrologKeys / sizeof kPrologKeys[0];
constexpr char kVersions[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

const char* const kWords[] = {
    "Chess",  "Games",  "Astro",   "Matrix", "Units",   "Plot",  "Solver",
    "Tools",  "Finance", "Stat",   "Notes",  "Physics", "Orbit", "Backup",
    "Tetris", "Graph",  "Library", "Util",   "Demo",    "Data",
};
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];
const char* const kShortExtensions[] = {"HP", "DAT", "TXT", "BIN", "OBJ",
                                        "48",  "GX",  "SX",  "PRG", "LIB"};
constexpr int kShortExtensionCount =
    sizeof kShortExtensions / sizeof kShortExtensions[0];

std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// The bytes of an HP48 object file of prolog number `type` (an index into
// kPrologKeys, or -1 for a prolog outside 02000h to 02FFFh, -2 for an
// unlisted key inside it).
std::string ObjectFile(Random& r, int type) {
  Nibbles n;
  std::string& bytes = n.bytes();
  bytes = "HPHP48-";
  bytes.push_back(kVersions[r.Below(26)]);
  if (type == -1) {
    // Text right after the version letter: its nibbles 4 and 5 are never 20.
    for (int i = 0, k = 8 + static_cast<int>(r.Below(120)); i < k; ++i) {
      n.AddByte(static_cast<unsigned char>('A' + r.Below(26)));
    }
    return bytes;
  }
  if (type == -2) {
    n.AddText("8BA20");  // no type has the key 8BA
  } else {
    n.AddText(kPrologKeys[type]);
    n.AddText("20");
  }
  const char* key = type >= 0 ? kPrologKeys[type] : "";
  if (std::strcmp(key, "04B") == 0) {
    // A library: size field, title length and title, two unread nibbles,
    // library number.
    const std::uint32_t length =
        r.Chance(100) ? 0 : (r.Chance(50) ? 100 + r.Below(101) : 1 + r.Below(30));
    n.AddValue(200 + r.Below(1000000), 5);
    n.AddValue(length, 2);
    for (std::uint32_t i = 0; i < length; ++i) {
      const std::uint32_t k = r.Below(40);
      n.AddByte(static_cast<unsigned char>(k < 26 ? 'A' + k : (k < 36 ? '0' + k - 26 : ' ')));
    }
    n.AddValue(0, 2);
    n.AddValue(r.Below(4096), 3);
    n.AddValue(0, 1);
  } else if (std::strcmp(key, "C2A") == 0) {
    // A string: size field, then its text, which may begin with RF or BZ.
    n.AddValue(20 + r.Below(2000), 5);
    const std::uint32_t kind = r.Below(3);
    if (kind == 0) {
      n.AddByte('R');
      n.AddByte('F');
    } else if (kind == 1) {
      n.AddByte('B');
      n.AddByte('Z');
    }
    for (int i = 0, k = static_cast<int>(r.Below(60)); i < k; ++i) {
      n.AddByte(static_cast<unsigned char>(' ' + r.Below(95)));
    }
  } else {
    for (int i = 0, k = 8 + static_cast<int>(r.Below(300)); i < k; ++i) {
      n.Add(r.Below(16));
    }
  }
  // Some objects are large, as real backups and libraries are; objtidy
  // reads only their start.
  if (r.Chance(20)) bytes.append(1000 + r.Below(7000), '\x5A');
  return bytes;
}

std::string OtherFile(Random& r) {
  std::string bytes;
  switch (r.Below(6)) {
    case 0:  // empty
      break;
    case 1:  // shorter than the mark
      bytes = "HPHP48";
      break;
    case 2:  // the mark in lower case
      bytes = "hphp48-E";
      for (int i = 0; i < 40; ++i) bytes.push_back(static_cast<char>(r.Below(256)));
      break;
    case 3:  // binary
      for (int i = 0, k = 16 + static_cast<int>(r.Below(3000)); i < k; ++i) {
        bytes.push_back(static_cast<char>(r.Below(256)));
      }
      break;
    default:  // text with CR LF line ends
      for (int line = 0, k = 1 + static_cast<int>(r.Below(30)); line < k; ++line) {
        bytes += kWords[r.Below(kWordCount)];
        bytes += " notes for the HP48, page ";
        bytes += std::to_string(line);
        bytes += "\r\n";
      }
  }
  return bytes;
}

// A file name that holds the number `id`, so no two are the same.
std::string FileName(Random& r, std::uint32_t id) {
  const std::uint32_t kind = r.Below(100);
  if (kind < 45) {  // 8.3, upper case
    return std::string(kWords[r.Below(kWordCount)]).substr(0, 3) + Hex(id, 5) +
           "." + kShortExtensions[r.Below(kShortExtensionCount)];
  }
  if (kind < 60) return std::string("F").append(Hex(id, 6));  // no dot
  if (kind < 63) return ".hp" + std::to_string(id);  // empty base name
  if (kind < 75) {  // several dots
    return std::string(kWords[r.Below(kWordCount)]) + std::to_string(id) +
           ".v2.backup";
  }
  // long names with blanks
  return std::string(kWords[r.Below(kWordCount)]) + " collection for the " +
         kWords[r.Below(kWordCount)] + " card number " + std::to_string(id) +
         (r.Chance(500) ? ".hp48" : "");
}

struct Counts {
  std::atomic<std::uint64_t> files{0}, objects{0}, clash_pairs{0},
      read_only{0}, links{0};
};

void Put(int dir_fd, const std::string& name, const std::string& bytes,
         mode_t mode) {
  const int fd = ::openat(dir_fd, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) Die("create " + name);
  if (!bytes.empty() &&
      ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    Die("write " + name);
  }
  ::close(fd);
  if (mode != 0644 && ::fchmodat(dir_fd, name.c_str(), mode, 0) != 0) {
    Die("chmod " + name);
  }
}

// Fills one directory with `count` entries.
void FillDirectory(const std::string& path, std::uint32_t count,
                   std::uint64_t seed, Counts& counts) {
  const int dir_fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) Die("open " + path);
  Random r(seed);
  std::uint32_t made = 0;
  std::uint32_t id = 0;
  while (made < count) {
    ++id;
    if (count - made >= 2 && r.Chance(18)) {
      // Two files whose new name is the same: a library and a library, or
      // a program and a text file already under the program's new name.
      const std::string base = "CL" + Hex(id, 6);
      if (r.Below(2) == 0) {
        Put(dir_fd, base + ".HP", ObjectFile(r, 0), 0644);
        Put(dir_fd, base + ".XX", ObjectFile(r, 0), 0644);
        counts.objects += 2;
      } else {
        Put(dir_fd, base + ".DAT", ObjectFile(r, 1), 0644);
        Put(dir_fd, base + ".PRG", OtherFile(r), 0644);
        counts.objects += 1;
      }
      made += 2;
      counts.clash_pairs += 1;
      continue;
    }
    const std::string name = FileName(r, id);
    const std::uint32_t what = r.Below(1000);
    if (what < 600) {
      // Every listed type about equally often, libraries and strings more.
      const std::uint32_t t = r.Below(kPrologCount + 6);
      const int type = t < kPrologCount ? static_cast<int>(t)
                       : t < kPrologCount + 2 ? 0
                       : t < kPrologCount + 4 ? 5
                       : t == kPrologCount + 4 ? -1
                                               : -2;
      const bool read_only = r.Chance(5);
      Put(dir_fd, name, ObjectFile(r, type), read_only ? 0444 : 0644);
      if (read_only) {
        counts.read_only += 1;
      } else {
        counts.objects += 1;
      }
    } else if (what < 998) {
      Put(dir_fd, name, OtherFile(r), 0644);
    } else {
      if (::symlinkat("../elsewhere", dir_fd, name.c_str()) != 0) Die("link " + name);
      counts.links += 1;
    }
    made += 1;
  }
  counts.files += made;
  ::close(dir_fd);
}

struct Dir {
  std::string path;
  std::uint32_t files;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: make_tree DIR FILES [LARGEST_DIR [SEED]]\n");
    return 2;
  }
  const std::string root = argv[1];
  const std::uint64_t total = std::strtoull(argv[2], nullptr, 10);
  const std::uint32_t largest =
      argc > 3 ? static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 5000;
  const std::uint64_t seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 48;
  if (total == 0 || largest == 0 || largest > total) {
    std::fprintf(stderr, "make_tree: need 0 < LARGEST_DIR <= FILES\n");
    return 2;
  }
  if (::mkdir(root.c_str(), 0755) != 0) Die("mkdir " + root);

  // The shape of the tree: the largest directory one level down, then
  // directories of 1 to 400 files (about 100 on average), each below a
  // random earlier directory no deeper than 7 levels.
  Random shape(seed);
  std::vector<Dir> dirs;
  std::vector<int> depth;
  dirs.push_back({root, 0});
  depth.push_back(0);
  dirs.push_back({root + "/ALL" + std::to_string(largest), largest});
  depth.push_back(1);
  std::uint64_t placed = largest;
  while (placed < total) {
    std::uint32_t files = 1 + shape.Below(200) + shape.Below(200);
    if (files >= largest) files = largest - 1 == 0 ? 1 : largest - 1;
    if (files > total - placed) files = static_cast<std::uint32_t>(total - placed);
    std::size_t parent;
    do {
      parent = shape.Below(static_cast<std::uint32_t>(dirs.size()));
    } while (depth[parent] >= 7 || parent == 1);
    const std::size_t number = dirs.size();
    const std::string name =
        shape.Chance(700) ? kWords[shape.Below(kWordCount)] + std::to_string(number)
                          : std::string(kWords[shape.Below(kWordCount)]) +
                                " programs " + std::to_string(number);
    dirs.push_back({dirs[parent].path + "/" + name, files});
    depth.push_back(depth[parent] + 1);
    placed += files;
  }
  for (std::size_t i = 1; i < dirs.size(); ++i) {
    if (::mkdir(dirs[i].path.c_str(), 0755) != 0) Die("mkdir " + dirs[i].path);
  }

  Counts counts;
  std::atomic<std::size_t> next{0};
  const unsigned threads =
      std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (std::size_t i; (i = next++) < dirs.size();) {
        if (dirs[i].files != 0) {
          FillDirectory(dirs[i].path, dirs[i].files, seed * 1000003u + i, counts);
        }
      }
    });
  }
  for (std::thread& t : pool) t.join();

  std::printf(
      "%s: %llu files (%llu HP48 objects to rename, %llu read-only objects, "
      "%llu links, %llu clashing pairs) in %zu directories, the largest of "
      "%u entries\n",
      root.c_str(), static_cast<unsigned long long>(counts.files.load()),
      static_cast<unsigned long long>(counts.objects.load()),
      static_cast<unsigned long long>(counts.read_only.load()),
      static_cast<unsigned long long>(counts.links.load()),
      static_cast<unsigned long long>(counts.clash_pairs.load()), dirs.size(),
      largest);
  return 0;
}
