// make_lists: writes a reproducible pair of address-sorted entry lists,
// MEMO.LST and NEWMEMO.GX, for timing memomerge.
//
//   make_lists DIR LINES [SEED]
//
// Each list gets LINES entries with CR LF line ends, "$ 0ABCDh ..." with
// the address in columns 3 to 7. The entries of both lists come from one
// ascending run of addresses over the whole range 00000 to FFFFF, taken in
// turn by both lists (an update), by the old list alone (a copy) and by the
// GX list alone (an addition), so a third of each list's entries meet their
// match in the other. Only 1,048,576 addresses exist: for longer lists the
// run holds repeated addresses, which stay ascending (equal neighbours).
// Line lengths vary from 20 to 100 characters, so some entries are shorter
// than the GX columns 54 to 61 and some longer than the 60 columns that a
// record keeps.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "random.h"

namespace {

const char* const kWords[] = {"PUSH",  "DROP", "SWAP",   "ROT",   "DUP",
                              "EVAL",  "STO",  "RCL",    "PURGE", "CRDIR",
                              "->STR", "SIN",  "COS",    "PLOT",  "ERASE",
                              "ATTACH", "LIBS", "MEMORY", "DISP",  "FREEZE"};

FILE* Open(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
  return f;
}

// One entry line of `length` characters (at least 20) at `address`.
void Entry(FILE* f, Random& r, std::uint32_t address, const char* list,
           std::uint64_t number, std::size_t length) {
  char line[128];
  int n = std::snprintf(line, sizeof line, "$ %05Xh %s %-9llu %s", address, list,
                        static_cast<unsigned long long>(number),
                        kWords[r.Below(20)]);
  while (static_cast<std::size_t>(n) < length) {
    line[n++] = static_cast<char>(r.Below(4) == 0 ? ' ' : 'a' + r.Below(26));
  }
  line[length] = '\r';
  line[length + 1] = '\n';
  std::fwrite(line, 1, length + 2, f);
}

std::size_t Length(Random& r) {
  const std::uint32_t k = r.Below(10);
  if (k == 0) return 20 + r.Below(34);  // shorter than column 54
  if (k < 8) return 61 + r.Below(10);   // the usual width
  return 71 + r.Below(30);              // longer than a record keeps
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: make_lists DIR LINES [SEED]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::uint64_t lines = std::strtoull(argv[2], nullptr, 10);
  Random r(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 48);
  FILE* old_list = Open(dir + "/MEMO.LST");
  FILE* gx_list = Open(dir + "/NEWMEMO.GX");
  // Three slots give two entries to each list.
  const std::uint64_t slots = lines / 2 * 3 + (lines % 2) * 2;
  std::uint64_t old_count = 0, gx_count = 0;
  for (std::uint64_t k = 0; k < slots; ++k) {
    const auto address = static_cast<std::uint32_t>(k * 0x100000 / slots);
    const unsigned kind = k % 3;  // 0 both, 1 old only, 2 GX only
    if (kind != 2 && old_count < lines) {
      Entry(old_list, r, address, "OLD", old_count++, Length(r));
    }
    if (kind != 1 && gx_count < lines) {
      Entry(gx_list, r, address, "GX ", gx_count++, Length(r));
    }
  }
  if (std::fclose(old_list) != 0 || std::fclose(gx_list) != 0) {
    std::perror("close");
    return 1;
  }
  std::printf("%s: %llu old and %llu GX entries\n", dir.c_str(),
              static_cast<unsigned long long>(old_count),
              static_cast<unsigned long long>(gx_count));
  return 0;
}
