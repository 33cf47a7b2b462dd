// real_data_test.cc: objtidy on a copy of real HP48 object files gathered
// from calculator software: each object's new name by its type, each
// library's catalogue line, and the files that are no HP48 objects (HP49
// objects among them) left as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "objtidy/e2e/objtidy_run.h"

namespace {

using e2e::ReadFile;
using e2e::ScratchDir;

// Checks one run of objtidy against a prediction worked out beforehand. The collection is copied
// to a scratch directory, and the copy is walked in listing order while Find looks up the table
// row of each file. From those rows the test builds the full report, the duplicate list and the
// path and bytes of the files that should remain. The walk has to come before the run, because
// renaming changes the names it reads. Afterwards the output, both lists and the tree are compared
// with the prediction, the catalogue through Lines and a sort.
const std::string kRealDir = std::string(SHARED_FIXTURES_DIR) + "/hp48-real";

// Every HP48 object of the collection, its version letter and stored
// prolog as the first bytes hold them (read with od), and the name its
// type gives it.
struct RealObject {
  // Together with `name` this is the key that Find matches exactly, letter case included, so a
  // pair may stand in the table once: a second row would never be reached.
  const char* dir;
  const char* name;
  char version;
  // Five characters in stored order, printed between the parentheses of the report line just as
  // they stand here.
  const char* prolog;
  // Equal to `name` when the file is already named rightly; the report then shows " (OK)" in place
  // of a new name.
  const char* new_name;
};

// The order of the rows has no effect, since the walk looks them up by key. A file without a row
// is expected to stay out of the report and keep its name and bytes, so a new object in the
// collection needs a row here.
const RealObject kObjects[] = {
    {"Chromatophore__HP48-Superchip", "SCHIP", 'E', "CCD20", "SCHIP.COD"},
    {"Chromatophore__HP48-Superchip", "c48", 'J', "CCD20", "c48.COD"},
    {"Logimancer__primes_sysRPL", "primes.hp", 'C', "04B20", "primes.LIB"},
    {"Logimancer__primes_sysRPL", "primes_A482.hp", 'C', "D9D20",
     "primes_A482.PRG"},
    {"SrTinogar__sunhpgames", "$CONFIG", 'R', "D9D20", "$CONFIG.PRG"},
    {"SrTinogar__sunhpgames", "$HIDDEN", 'R', "47A20", "$HIDDEN.LST"},
    {"SrTinogar__sunhpgames", "$ROMID", 'R', "33920", "$ROMID.REA"},
    {"SrTinogar__sunhpgames", "$T1", 'R', "E1B20", "$T1.GRB"},
    {"SrTinogar__sunhpgames", "$TITLE", 'R', "C2A20", "$TITLE.STR"},
    {"SrTinogar__sunhpgames", "$VISIBLE", 'R', "47A20", "$VISIBLE.LST"},
    // Named .BZ, but a program inside.
    {"SrTinogar__sunhpgames", "AND.BZ", 'R', "D9D20", "AND.PRG"},
    {"SrTinogar__sunhpgames", "ANDROID.LIB", 'R', "04B20", "ANDROID.LIB"},
    {"SrTinogar__sunhpgames", "ARKALITE.LIB", 'R', "04B20", "ARKALITE.LIB"},
    {"SrTinogar__sunhpgames", "Arkalite.s", 'R', "C2A20", "Arkalite.STR"},
    {"SrTinogar__sunhpgames", "CODE", 'R', "CCD20", "CODE.COD"},
    {"SrTinogar__sunhpgames", "CST", 'R', "47A20", "CST.LST"},
    {"SrTinogar__sunhpgames", "DCS.LIB", 'E', "04B20", "DCS.LIB"},
    {"SrTinogar__sunhpgames", "DRMARIO.LIB", 'R', "04B20", "DRMARIO.LIB"},
    {"SrTinogar__sunhpgames", "EDITAN.DIR", 'R', "69A20", "EDITAN.DIR"},
    {"SrTinogar__sunhpgames", "EDTN.LIB", 'R', "04B20", "EDTN.LIB"},
    {"SrTinogar__sunhpgames", "FGT", 'R', "C2A20", "FGT.STR"},
    {"SrTinogar__sunhpgames", "Gold.gro", 'R', "E1B20", "Gold.GRB"},
    {"SrTinogar__sunhpgames", "M.LIB", 'R', "04B20", "M.LIB"},
    {"SrTinogar__sunhpgames", "MGA.SCO", 'R', "D9D20", "MGA.PRG"},
    {"SrTinogar__sunhpgames", "MariolandHP.bin", 'W', "D9D20",
     "MariolandHP.PRG"},
    {"SrTinogar__sunhpgames", "Meganoid.lib", 'R', "04B20", "Meganoid.LIB"},
    // Three strings that all want N.STR: the first listed takes it.
    {"SrTinogar__sunhpgames", "N.02", 'R', "C2A20", "N.STR"},
    {"SrTinogar__sunhpgames", "N.03", 'R', "C2A20", "N.STR"},
    {"SrTinogar__sunhpgames", "N.04", 'R', "C2A20", "N.STR"},
    {"SrTinogar__sunhpgames", "NOVANOID.LIB", 'R', "04B20", "NOVANOID.LIB"},
    {"SrTinogar__sunhpgames", "PPAR", 'R', "47A20", "PPAR.LST"},
    {"SrTinogar__sunhpgames", "RCR.SCO", 'R', "88B20", "RCR.LDT"},
    {"SrTinogar__sunhpgames", "RUN2", 'R', "CCD20", "RUN2.COD"},
    {"SrTinogar__sunhpgames", "TET.GBO", 'R', "88B20", "TET.LDT"},
    {"SrTinogar__sunhpgames", "TennisHP.lib", 'R', "04B20", "TennisHP.LIB"},
    {"SrTinogar__sunhpgames", "WING", 'R', "E1B20", "WING.GRB"},
    {"SrTinogar__sunhpgames", "WariolandHP.lib", 'R', "04B20",
     "WariolandHP.LIB"},
    {"brizzly__jsEmu48", "zeldahp.dir", 'W', "69A20", "zeldahp.DIR"},
    {"dlidstrom__hp48page", "ABOUT.GRO", 'R', "E1B20", "ABOUT.GRB"},
    {"dlidstrom__hp48page", "CHRDAT.S", 'R', "C2A20", "CHRDAT.STR"},
    {"dlidstrom__hp48page", "MGRID", 'R', "D9D20", "MGRID.PRG"},
    {"dlidstrom__hp48page", "OGB.lib", 'W', "04B20", "OGB.LIB"},
    {"dlidstrom__hp48page", "SOKO48", 'Q', "D9D20", "SOKO48.PRG"},
    {"dlidstrom__hp48page", "TTT", 'W', "D9D20", "TTT.PRG"},
    {"dlidstrom__hp48page", "ezchar12a.lib", 'W', "04B20", "ezchar12a.LIB"},
    {"dlidstrom__hp48page", "tea48.lib", 'W', "04B20", "tea48.LIB"},
    {"fstltna__emu48", "ASCIIBIN.48", 'W', "D9D20", "ASCIIBIN.PRG"},
    {"gwenhael-le-moine__x48", "ROMDump", 'R', "D9D20", "ROMDump.PRG"},
    {"yeri63-hp48g__Game-of-Sumer", "Sumr.obj", 'W', "84E20", "Sumr.GNM"},
    {"yeri63-hp48g__Lissajous-Figures", "Lissa.obj", 'W', "D9D20",
     "Lissa.PRG"},
};

// The libraries' catalogue lines: number, size and title read from each
// library's fields by hand.
const char* const kCatalogue[] = {
    "primes.LIB : L512 (709b) : Primes",
    "ANDROID.LIB : L1698 (13425b) : ANDROID v2.01 : by SunHP : Jan.'98",
    "ARKALITE.LIB : L1618 (1773b) : ARKALITE : by SunHP \xa9 mar.'98",
    "DCS.LIB : L861 (4302b) : D.C.S. by FAT Feb 1993",
    "DRMARIO.LIB : L1624 (10771b) : Dr MARIO : by SUNHP : XL \xa9 Software : "
    "Apr.'98",
    "EDTN.LIB : L1680 (2181b) : NOVANOID editor",
    "M.LIB : L1284 (5802b) : MEGANOID by MEYER\xae",
    "Meganoid.LIB : L1600 (10960b) : MEGANOID by SunHP  v2.\x8c",
    "NOVANOID.LIB : L1682 (11677b) : NOVANOID by SunHP v1.0",
    "TennisHP.LIB : L1612 (3465b) : TENNIS by SunHP v1.0",
    "WariolandHP.LIB : L1693 (62590b) : WARIOHPLAND Adventure v3.1 : by SunHP "
    ": XL \xa9 Software : Apr.'98",
    "OGB.LIB : L848 (3092b) : OGB   :1.0 Othello Game Board DL 011029",
    "ezchar12a.LIB : L640 (2046b) : EZCHAR v1.2a -Daniel Lidstr\xf6m '98",
    "tea48.LIB : L772 (761b) : TEA   :1.0 Tiny encryption algorithm DL 010416",
};

// Files of the collection that are no HP48 objects.
const char* const kNotObjects[] = {
    "SOURCES.md",
    "Logimancer__primes_sysRPL/primes_A49.hp",
    "SrTinogar__sunhpgames/New_Project.HP",
    "dlidstrom__hp48page/tea49.lib",
};

// Copies the collection file by file, writable, since the original is
// read-only (and read-only files are passed over).
void CopyTree(const std::string& from, const std::string& to) {
  // MakeDir throws if the directory exists or its parent does not, so `to` must be a new name in
  // an existing directory.
  e2e::MakeDir(to);
  for (const std::string& name : e2e::ListingOrder(from)) {
    struct stat st;
    // ASSERT_EQ can stand only in a function that returns void, so CopyTree has to keep that
    // return type.
    ASSERT_EQ(0, ::lstat((from + "/" + name).c_str(), &st));
    // lstat does not follow symbolic links, so a link is neither directory nor regular file here
    // and is left out of the copy.
    if (S_ISDIR(st.st_mode)) {
      CopyTree(from + "/" + name, to + "/" + name);
    } else if (S_ISREG(st.st_mode)) {
      e2e::WriteFile(to + "/" + name, ReadFile(from + "/" + name).value());
    }
  }
}

// Returns a pointer into the constant table, or nullptr for a file with no row, which the walk
// takes as "must stay untouched".
const RealObject* Find(const std::string& dir, const std::string& name) {
  for (const RealObject& o : kObjects) {
    if (dir == o.dir && name == o.name) return &o;
  }
  return nullptr;
}

// Splits at CR LF and drops the pair: "a\r\nb\r\n" gives "a" and "b", with no empty line at the
// end. A last piece without CR LF is kept as a line, a lone CR or LF stays inside its line, and
// empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST(ObjtidyRealData, ObjectsTakeTheirTypeNamesAndLibrariesAreCatalogued) {
  // GTEST_SKIP returns from the test, so a machine without the collection reports a skip and not a
  // failure.
  if (!e2e::Exists(kRealDir)) {
    GTEST_SKIP() << "no collection of real HP48 files at " << kRealDir;
  }
  ScratchDir dir;
  const std::string copy = dir / "hp48-real";
  CopyTree(kRealDir, copy);

  // The report in walk order. A file whose new name another file of its
  // directory holds or has taken is a duplicate.
  std::string expected_report;
  std::string expected_duplicates;
  int duplicates = 0;
  // Paths are relative to the copy, the same form AllPaths gives, so the two can be compared
  // directly at the end.
  std::map<std::string, std::string> bytes_at_end;  // path -> bytes
  // The order comes from the copy and not from the original, as the two directories may list the
  // same names differently.
  for (const std::string& sub : e2e::ListingOrder(copy)) {
    const std::string at = copy + "/" + sub;
    struct stat st;
    ASSERT_EQ(0, ::lstat(at.c_str(), &st));
    if (!S_ISDIR(st.st_mode)) {
      ASSERT_EQ(nullptr, Find("", sub)) << "objects at the top: walk them too";
      bytes_at_end[sub] = ReadFile(at).value();
      continue;
    }
    std::vector<std::string> listed = e2e::ListingOrder(at);
    // Starts with all names present, so a new name is taken even when the file holding it comes
    // later in the walk.
    std::set<std::string> taken(listed.begin(), listed.end());
    for (const std::string& name : listed) {
      const std::string bytes = ReadFile(at + "/" + name).value();
      const RealObject* o = Find(sub, name);
      if (o == nullptr) {
        bytes_at_end[sub + "/" + name] = bytes;
        continue;
      }
      const std::string path = "hp48-real/" + sub + "/" + name;
      // The base name ends at the first dot; without a dot, find gives npos and substr keeps the
      // whole name, as for "$CONFIG".
      const std::string base = name.substr(0, name.find('.'));
      // Blanks fill the base name up to eight characters: "c48" gets five, "ezchar12a" with nine
      // gets none. The size test is needed because 8 - 9 in an unsigned type would wrap to a huge
      // count.
      expected_report += path + " [" + o->version + "] : (" + o->prolog +
                         ") : " +
                         std::string(base.size() < 8 ? 8 - base.size() : 0, ' ') +
                         (name == o->new_name ? " (OK)" : o->new_name) + "\r\n";
      // A rightly named file finds its own name in `taken`, so the first condition keeps it from
      // counting as its own duplicate.
      if (name != o->new_name && taken.count(o->new_name)) {
        expected_report += "        [Double]\r\n";
        expected_duplicates += path + "\r\n";
        ++duplicates;
        bytes_at_end[sub + "/" + name] = bytes;
      } else {
        // The old name becomes free and the new one is held from here on. Whichever of N.02, N.03
        // and N.04 is listed first puts N.STR into the set, and the other two become the two
        // duplicates.
        taken.erase(name);
        taken.insert(o->new_name);
        bytes_at_end[sub + "/" + o->new_name] = bytes;
      }
    }
  }
  // The run's expected summary below has this count as fixed text, so a changed collection stops
  // the test here with a clear message.
  ASSERT_EQ(2, duplicates) << "the collection has changed";

  // The working directory is the parent of the copy, so the two lists land beside the tree and do
  // not show up among its files.
  const e2e::RunResult r = e2e::RunObjtidy(dir.path(), {"hp48-real"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(expected_report, r.out);
  EXPECT_EQ(expected_duplicates + "2 duplicate files found.\r\n",
            ReadFile(dir / "HP-DBL.LST"));

  std::vector<std::string> catalogue =
      Lines(ReadFile(dir / "HP-LIBS.LST").value_or(""));
  // Must stop the test on an empty or absent list, because back() and pop_back() on an empty
  // vector are undefined.
  ASSERT_FALSE(catalogue.empty());
  EXPECT_EQ("14 libraries found.", catalogue.back());
  catalogue.pop_back();
  std::vector<std::string> expected_catalogue(std::begin(kCatalogue),
                                              std::end(kCatalogue));
  // The catalogue follows the walk, whose order depends on the file system, so both sides are
  // sorted. Comparing vectors still shows a line that is missing or written twice.
  std::sort(catalogue.begin(), catalogue.end());
  std::sort(expected_catalogue.begin(), expected_catalogue.end());
  EXPECT_EQ(expected_catalogue, catalogue);

  // Every file under its expected name with its bytes, and nothing else.
  std::set<std::string> files_at_end;
  for (const std::string& path : e2e::AllPaths(copy)) {
    // AllPaths lists directories too; they have to yield no value here, as `expected_files` holds
    // files alone.
    if (ReadFile(copy + "/" + path)) files_at_end.insert(path);
  }
  std::set<std::string> expected_files;
  for (const auto& [path, bytes] : bytes_at_end) {
    expected_files.insert(path);
    EXPECT_EQ(bytes, ReadFile(copy + "/" + path)) << path;
  }
  // Comparing whole sets also catches a file left over from the run, which the loop above would
  // not notice.
  EXPECT_EQ(expected_files, files_at_end);
  // Compared with the original collection, so this check does not lean on the table or on the
  // predicted bytes.
  for (const char* path : kNotObjects) {
    EXPECT_EQ(ReadFile(kRealDir + "/" + path), ReadFile(copy + "/" + path))
        << path;
  }
}

}  // namespace
