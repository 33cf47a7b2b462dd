// report_test.cc: objtidy on small trees: the report line of each object,
// the new names, the library catalogue, duplicates and the summary lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/hp48_objects.h"
#include "objtidy/e2e/objtidy_run.h"

namespace {

using e2e::ReadFile;
using e2e::RunObjtidy;
using e2e::ScratchDir;

// Runs objtidy on small trees of made-up files and compares what it leaves with exact text. A test
// puts bytes from the hp48 builders into a Workspace, runs the program once, then checks some or
// all of the standard output, the two lists and the files in the tree. Tests driven by a table
// make a new Workspace for each row, so that names taken and lists written by one row cannot
// affect the next. Where the outcome depends on the order of the walk, the listing is read after
// the files are put and before the run.
constexpr char kNoLibrary[] = "No HP48-library file found.\r\n";
// A run that finds nothing still writes both lists, each with its summary as the whole content.
constexpr char kNoDuplicate[] = "No duplicate file found.\r\n";

// The start of a report line: path, version letter and stored prolog.
std::string LineStart(const std::string& path, char version,
                      const std::string& prolog) {
  // Stops before the padding and the new name, which the caller adds. The version goes in as a raw
  // character, so a control byte appears unchanged.
  return path + " [" + version + "] : (" + prolog + ") : ";
}

// A scratch directory that is the run's working directory (where the lists
// go) with the tree to walk in "tree".
struct Workspace {
  // Members are built before this body runs, so the scratch directory exists when "tree" is made
  // in it.
  Workspace() { e2e::MakeDir(dir / "tree"); }
  void Put(const std::string& name, const std::string& bytes) {
    e2e::WriteFile(dir / ("tree/" + name), bytes);
  }
  // The argument is relative to the working directory, which is why paths in the report and the
  // duplicate list begin with "tree/".
  e2e::RunResult Run() { return RunObjtidy(dir.path(), {"tree"}); }
  std::string Libraries() const {
    return ReadFile(dir / "HP-LIBS.LST").value_or("<missing>");
  }
  std::string Duplicates() const {
    return ReadFile(dir / "HP-DBL.LST").value_or("<missing>");
  }
  // Gives no value when the file cannot be read, so tests use it both to compare bytes and to
  // check that an old name is gone.
  std::optional<std::string> File(const std::string& name) const {
    return ReadFile(dir / ("tree/" + name));
  }
  ScratchDir dir;
};

TEST(ObjtidyReport, TheDemoLibraryIsReportedRenamedAndCatalogued) {
  Workspace w;
  w.Put("DEMO.HP", hp48::DemoLibrary());
  const e2e::RunResult r = w.Run();
  EXPECT_EQ(0, r.exit_code);
  // One blank follows the colon and four more fill "DEMO" up to eight characters.
  EXPECT_EQ("tree/DEMO.HP [E] : (04B20) :     DEMO.LIB\r\n", r.out);
  EXPECT_EQ("DEMO.LIB : L1000 (149b) : DEMO\r\nOne library file found.\r\n",
            w.Libraries());
  EXPECT_EQ(kNoDuplicate, w.Duplicates());
  EXPECT_EQ(hp48::DemoLibrary(), w.File("DEMO.LIB"));
  // With the check above, this shows a rename and not a copy: the bytes are under the new name and
  // the old one is gone.
  EXPECT_FALSE(w.File("DEMO.HP"));
}

TEST(ObjtidyReport, EachObjectTakesTheNameOfItsType) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* prolog;  // as the report shows it
    // Includes the padding, so each row spells out its blanks: GAME has four letters and gets
    // four. For " (OK)" the padding comes first too, then the blank that belongs to the mark.
    const char* tail;    // blanks and new name (or " (OK)")
    const char* new_name;
    // Null means that the object is no library, and the catalogue must then hold the "none found"
    // line alone.
    const char* catalogue;  // the library's catalogue line, if any
  };
  // The low digit of each byte comes first in the report: 41h, 42h, 43h read as 1 4, 2 4, 3 4, and
  // the first five digits give "14243". Read as a number that is 34241h.
  const std::string nibble_pairs = "\x41\x42\x43\x44\x45\x46\x47";
  const Case kCases[] = {
      {"NONAME.DAT", hp48::NonameLibrary(), "04B20", "  NONAME.LIB",
       "NONAME.LIB", "NONAME.LIB : L1442 (40b) : (no name) \r\n"},
      {"GAME.DAT", hp48::ProgramFile(), "D9D20", "    GAME.PRG", "GAME.PRG",
       nullptr},
      {"LONGNAME.DAT", hp48::ProgramFile(), "D9D20", "LONGNAME.PRG",
       "LONGNAME.PRG", nullptr},
      {"README", hp48::StringFile("RF data"), "C2A20", "  README.RF",
       "README.RF", nullptr},
      {"BUZZ.DAT", hp48::StringFile("BZ packed"), "C2A20", "    BUZZ.BZ",
       "BUZZ.BZ", nullptr},
      {"HELLO.TXT", hp48::StringFile("HELLO"), "C2A20", "   HELLO.STR",
       "HELLO.STR", nullptr},
      // A string whose first letters are "rf" in lower case is a string.
      {"LOWER.TXT", hp48::StringFile("rf"), "C2A20", "   LOWER.STR",
       "LOWER.STR", nullptr},
      // A prolog outside 02000h to 02FFFh.
      {"NOTES.TXT", std::string(hp48::kMark) + "E" + nibble_pairs, "14243",
       "   NOTES.ASC", "NOTES.ASC", nullptr},
      {"ODD.DAT", hp48::PrologFile("8BA20"), "8BA20", "     ODD.OBJ",
       "ODD.OBJ", nullptr},
      {"DEMO.LIB", hp48::DemoLibrary(), "04B20", "     (OK)", "DEMO.LIB",
       "DEMO.LIB : L1000 (149b) : DEMO\r\n"},
      // An empty base name: no blanks, the name is only the extension.
      {".HPRC", hp48::DemoLibrary(), "04B20", ".LIB", ".LIB",
       ".LIB : L1000 (149b) : DEMO\r\n"},
      {"A.B.C", hp48::DirectoryFile(), "69A20", "       A.DIR", "A.DIR",
       nullptr},
      // Letter case counts: "demo.lib" is not the new name "demo.LIB".
      {"demo.lib", hp48::DemoLibrary(), "04B20", "    demo.LIB", "demo.LIB",
       "demo.LIB : L1000 (149b) : DEMO\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Workspace w;
    w.Put(c.name, c.bytes);
    const e2e::RunResult r = w.Run();
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(LineStart(std::string("tree/") + c.name, 'E', c.prolog) +
                  c.tail + "\r\n",
              r.out);
    EXPECT_EQ(c.bytes, w.File(c.new_name));
    // A one-element listing shows both that the old name is gone and that the run left no extra
    // file in the tree.
    EXPECT_EQ(std::vector<std::string>{c.new_name},
              e2e::ListingOrder(w.dir / "tree"));
    EXPECT_EQ(c.catalogue
                  ? std::string(c.catalogue) + "One library file found.\r\n"
                  : std::string(kNoLibrary),
              w.Libraries());
    EXPECT_EQ(kNoDuplicate, w.Duplicates());
  }
}

TEST(ObjtidyReport, EveryPrologKeyGivesItsTypeCode) {
  struct Case {
    // The least significant digit is stored first, so "D9D20" is 02D9Dh: the last two digits place
    // it in the range 02000h to 02FFFh and the first three are the key. "D9D30" is 03D9Dh, outside
    // the range, and gives ASC although its key is a known one.
    const char* prolog;  // stored nibbles
    const char* code;
  };
  const Case kCases[] = {
      {"CCD20", "COD"}, {"E1B20", "GRB"}, {"69A20", "DIR"}, {"47A20", "LST"},
      {"E4A20", "BIN"}, {"26B20", "BKP"}, {"8E920", "ARY"}, {"84E20", "GNM"},
      {"D6E20", "LNM"}, {"11920", "SBY"}, {"33920", "REA"}, {"77920", "CPL"},
      {"88B20", "LDT"}, {"ADA20", "UNT"}, {"CCB20", "MDG"}, {"D9D20", "PRG"},
      // The key of a known type under a prolog outside 02000h to 02FFFh.
      {"D9D30", "ASC"}, {"04B21", "ASC"},
      // Keys that are near known ones but not in the table.
      {"D9C20", "OBJ"}, {"00020", "OBJ"}, {"FFF20", "OBJ"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.prolog);
    Workspace w;
    w.Put("T.DAT", hp48::PrologFile(c.prolog));
    const e2e::RunResult r = w.Run();
    EXPECT_EQ(0, r.exit_code);
    const std::string new_name = std::string("T.") + c.code;
    // Seven blanks, since the base name "T" has one letter.
    EXPECT_EQ(LineStart("tree/T.DAT", 'E', c.prolog) + "       " + new_name +
                  "\r\n",
              r.out);
    EXPECT_TRUE(w.File(new_name));
  }
}

TEST(ObjtidyReport, BlanksBringTheDotToTheNinthColumn) {
  struct Case {
    const char* name;
    const char* tail;
  };
  // Up to eight letters, blanks and name together fill eight columns: ABC has five blanks and
  // three letters, and its dot is the ninth character. The rows with eight and nine letters are
  // the boundary, where the padding reaches zero and must not go below it; from there on the dot
  // moves right.
  const Case kCases[] = {
      {"A.X", "       A.PRG"},
      {"AB.X", "      AB.PRG"},
      {"ABC.X", "     ABC.PRG"},
      {"ABCD.X", "    ABCD.PRG"},
      {"ABCDE.X", "   ABCDE.PRG"},
      {"ABCDEF.X", "  ABCDEF.PRG"},
      {"ABCDEFG.X", " ABCDEFG.PRG"},
      {"ABCDEFGH.X", "ABCDEFGH.PRG"},
      {"ABCDEFGHI.X", "ABCDEFGHI.PRG"},
      {"ABCDEFGHIJ.X", "ABCDEFGHIJ.PRG"},
      {"ABCDEFGHIJK.X", "ABCDEFGHIJK.PRG"},
      {"ABCDEFGHIJKL.X", "ABCDEFGHIJKL.PRG"},
      // Long names are whole: nothing is cut.
      {"a_program_with_a_long_name.extension",
       "a_program_with_a_long_name.PRG"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Workspace w;
    w.Put(c.name, hp48::ProgramFile());
    const e2e::RunResult r = w.Run();
    EXPECT_EQ(LineStart(std::string("tree/") + c.name, 'E', "D9D20") +
                  c.tail + "\r\n",
              r.out);
  }
}

TEST(ObjtidyReport, ASecondFileForATakenNameIsAListedDuplicate) {
  Workspace w;
  // The titles and numbers differ so that a catalogue line tells which file it came from: 101h is
  // 257 and 202h is 514.
  const std::string first_bytes = hp48::LibraryFile("FIRST", 0x101);
  const std::string second_bytes = hp48::LibraryFile("SECOND", 0x202);
  w.Put("A.HP", first_bytes);
  w.Put("A.XX", second_bytes);
  // Which of the two files is walked first is up to the file system, so winner and loser are read
  // from the listing and not fixed in the test. This has to happen before the run, which renames
  // the winner.
  const std::vector<std::string> order = e2e::ListingOrder(w.dir / "tree");
  ASSERT_EQ(2u, order.size());
  const std::string& winner = order[0];
  const std::string& loser = order[1];
  const auto bytes_of = [&](const std::string& name) {
    return name == "A.HP" ? first_bytes : second_bytes;
  };
  const auto catalogue_of = [&](const std::string& name) {
    return name == "A.HP" ? std::string("A.LIB : L257 (149b) : FIRST\r\n")
                          : std::string("A.LIB : L514 (149b) : SECOND\r\n");
  };

  const e2e::RunResult r = w.Run();
  EXPECT_EQ(0, r.exit_code);
  // The loser's line shows the name it wanted, A.LIB, and the mark follows on a line of its own.
  EXPECT_EQ(LineStart("tree/" + winner, 'E', "04B20") + "       A.LIB\r\n" +
                LineStart("tree/" + loser, 'E', "04B20") +
                "       A.LIB\r\n        [Double]\r\n",
            r.out);
  EXPECT_EQ("tree/" + loser + "\r\nOne duplicate file found.\r\n",
            w.Duplicates());
  // A duplicate library is still catalogued and counted, under the wanted name and not the name it
  // keeps on disk.
  EXPECT_EQ(catalogue_of(winner) + catalogue_of(loser) +
                "2 libraries found.\r\n",
            w.Libraries());
  EXPECT_EQ(bytes_of(winner), w.File("A.LIB"));
  // The loser stays where it was with its own bytes; nothing is overwritten or removed.
  EXPECT_EQ(bytes_of(loser), w.File(loser));
  EXPECT_FALSE(w.File(winner));
  EXPECT_FALSE(w.File("A.$$$"));
}

TEST(ObjtidyLists, SummaryLinesCountLibrariesAndDuplicates) {
  struct Case {
    // Serves as the number of libraries and as the number of duplicates expected from the same
    // run.
    int count;
    const char* library_summary;
    const char* duplicate_summary;
  };
  const Case kCases[] = {
      {0, "No HP48-library file found.\r\n", "No duplicate file found.\r\n"},
      {1, "One library file found.\r\n", "One duplicate file found.\r\n"},
      {2, "2 libraries found.\r\n", "2 duplicate files found.\r\n"},
      {3, "3 libraries found.\r\n", "3 duplicate files found.\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.count);
    Workspace w;
    // `count` libraries of different names, and `count` + 1 programs that
    // all want the name P.PRG.
    for (int i = 0; i < c.count; ++i) {
      // The libraries hold the same bytes under different names and must not count as duplicates:
      // the wanted name decides, not the content.
      w.Put("L" + std::to_string(i) + ".HP", hp48::DemoLibrary());
    }
    // One program more than `count`, because the first one walked gets P.PRG without a clash. With
    // a count of 2, P.0, P.1 and P.2 give one rename and two duplicates.
    for (int i = 0; i <= c.count; ++i) {
      w.Put("P." + std::to_string(i), hp48::ProgramFile(std::to_string(i)));
    }
    const e2e::RunResult r = w.Run();
    EXPECT_EQ(0, r.exit_code);
    const std::string libraries = w.Libraries();
    const std::string duplicates = w.Duplicates();
    // Each list: one line per entry, then the summary as its last line.
    EXPECT_EQ(c.library_summary,
              libraries.substr(libraries.size() -
                               std::min(libraries.size(),
                                        std::strlen(c.library_summary))));
    EXPECT_EQ(c.duplicate_summary,
              duplicates.substr(duplicates.size() -
                                std::min(duplicates.size(),
                                         std::strlen(c.duplicate_summary))));
    // Each line ends in CR LF and so holds one '\n'; the titles used here contain none.
    const auto lines = [](const std::string& text) {
      return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    };
    // A count of 3 gives four lines: three entries and the summary.
    EXPECT_EQ(c.count + 1, lines(libraries));
    EXPECT_EQ(c.count + 1, lines(duplicates));
  }
}

TEST(ObjtidyRecognition, NearMissesAreLeftWithoutATrace) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::string program = hp48::ProgramFile();
  // substr(7) drops the first seven bytes of a good program file and a changed mark takes their
  // place, so nothing but the mark differs. The other rows shift the file by one blank or end
  // before the seventh byte.
  const Case kCases[] = {
      {"LOWER.DAT", "hphp48-" + program.substr(7)},
      {"BLANK.DAT", " " + program},
      {"EMPTY.DAT", ""},
      {"SIX.DAT", "HPHP48"},
      {"HP49.DAT", "HPHP49-" + program.substr(7)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Workspace w;
    w.Put(c.name, c.bytes);
    const e2e::RunResult r = w.Run();
    EXPECT_EQ(0, r.exit_code);
    // Files that are not recognised do not even get a report line; they also keep their name and
    // bytes and add nothing to either list.
    EXPECT_EQ("", r.out);
    EXPECT_EQ(c.bytes, w.File(c.name));
    EXPECT_EQ(kNoLibrary, w.Libraries());
    EXPECT_EQ(kNoDuplicate, w.Duplicates());
  }
}

TEST(ObjtidyRecognition, HeaderBytesAreNeverLineEnds) {
  // Carriage return, line feed and the end-of-file mark as version letter
  // and inside a library's title: the header runs on past them, so the
  // number behind the title is still found.
  struct Case {
    char version;
    std::string title;
  };
  // "A\x1a" and "B" are separate literals because a hex escape would take the B as a further
  // digit. The last title gives its length, as a string built from the bare literal would end at
  // the zero byte.
  const Case kCases[] = {
      {'\r', "A\rB"},
      {'\n', "A\nB"},
      {'\x1a', "A\x1a" "B"},
      {'E', std::string("\r\n\x1a\0", 4)},
  };
  for (const Case& c : kCases) {
    // The cast prints the letter's code, so a failure message does not contain a raw control
    // character.
    SCOPED_TRACE(static_cast<int>(c.version));
    Workspace w;
    // 7B3h is 1971, the number expected in the catalogue, and 299 nibbles make the 149 bytes.
    w.Put("X.HP", hp48::LibraryFile(c.title, 0x7B3, 299, c.version));
    const e2e::RunResult r = w.Run();
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(LineStart("tree/X.HP", c.version, "04B20") + "       X.LIB\r\n",
              r.out);
    // The title goes into the list with its own CR and LF, so one entry may span several lines;
    // that is why the whole text is compared here and not its lines.
    EXPECT_EQ("X.LIB : L1971 (149b) : " + c.title +
                  "\r\nOne library file found.\r\n",
              w.Libraries());
  }
}

TEST(ObjtidyCatalogue, TitlesOfEveryLengthKeepTheirLibraryNumber) {
  // The library number stands behind the title, so a title read too short or too long would also
  // give a wrong number, not just a wrong text.
  const std::size_t kLengths[] = {1, 15, 16, 119, 120, 121, 200, 241, 242, 255};
  for (std::size_t length : kLengths) {
    SCOPED_TRACE(length);
    std::string title;
    for (std::size_t i = 0; i < length; ++i) {
      // Letters repeat from A to Z, with 'A' again at index 26, so a piece lost or moved inside a
      // long title shows in the comparison.
      title.push_back(static_cast<char>('A' + i % 26));
    }
    Workspace w;
    w.Put("T.HP", hp48::LibraryFile(title, 0x7B3));
    const e2e::RunResult r = w.Run();
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ("T.LIB : L1971 (149b) : " + title +
                  "\r\nOne library file found.\r\n",
              w.Libraries());
  }
}

TEST(ObjtidyCatalogue, SizeIsTheSizeFieldInWholeBytes) {
  struct Case {
    // Two nibbles make a byte and an odd one is dropped: 299 and 298 both give 149, and 1 gives 0.
    // FFFFFh, the largest five-digit value, is 1048575 and gives 524287.
    std::uint32_t nibbles;
    const char* bytes;
  };
  const Case kCases[] = {
      {299, "149"}, {298, "149"}, {1, "0"}, {0, "0"}, {0xFFFFF, "524287"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nibbles);
    Workspace w;
    // The number 1 appears as "L1", without leading zeros.
    w.Put("S.HP", hp48::LibraryFile("SIZE", 1, c.nibbles));
    w.Run();
    EXPECT_EQ(std::string("S.LIB : L1 (") + c.bytes +
                  "b) : SIZE\r\nOne library file found.\r\n",
              w.Libraries());
  }
}

TEST(ObjtidyCatalogue, TitleBytesAreWrittenAsTheyAre) {
  // Control codes, bytes above 7Fh and a zero byte must reach the catalogue unchanged, with no
  // replacement or change of encoding. In the second title the bytes before the blank are not
  // valid UTF-8 and the last two are; both kinds are expected as they stand. "N\0L" needs its
  // length of 3, or the string would end after the N.
  const std::string kTitles[] = {
      std::string("\x01\x07\x08\x1b[2J\x7f", 7),
      "\x80\xa9\xe9\xff caf\xc3\xa9",
      std::string("N\0L", 3),
  };
  for (const std::string& title : kTitles) {
    SCOPED_TRACE(title);
    Workspace w;
    w.Put("T.HP", hp48::LibraryFile(title, 0x123));
    w.Run();
    // 123h is 291; finding it right shows that the zero byte did not end the title early.
    EXPECT_EQ("T.LIB : L291 (149b) : " + title +
                  "\r\nOne library file found.\r\n",
              w.Libraries());
  }
}

}  // namespace
