// rename_test.cc: report lines, renames through the intermediate name, and
// duplicates, on an in-memory file system.
#include "objtidy/rename.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objtidy/run.h"
#include "support/hp48_objects.h"
#include "support/string_sink.h"
#include "support/virtual_file_system.h"

namespace {

using Op = VirtualFileSystem::Op;
using Names = std::vector<std::string>;

// Drives RunTidy over a directory held in memory and checks the report, the lists, the remaining
// names and the log of reads and renames. A test adds files to fs_, may set a failure, and then
// calls Run, which fills out_ and fatal_. A file moves in two steps, from its old name to the base
// name with .$$$ and from there to its new name; the tests make either step fail and check where
// the file ends up.
const std::string kProgram = hp48::ProgramFile();
const std::string kDemoLibrary = hp48::LibraryFile("DEMO", 1000);

// googletest builds a new fixture for each test, so fatal_ stays 0 unless the test's own run
// raised a FatalError.
class TidyTest : public ::testing::Test {
 protected:
  TidyTest() { fs_.AddDirectory("HP"); }

  // Runs a whole tidy over "HP/"; the fatal error, if any, is kept.
  void Run(std::size_t output_capacity = std::string::npos,
           LineFlush flush = LineFlush::kWhenFull) {
    StringSink out(output_capacity);
    TextWriter report(out, kSiteReport, flush);
    try {
      RunTidy(fs_, report, ReportBytes::kAsTheyAre, "HP/");
      // Flushing inside the try lets a write error in the last buffered text reach fatal_ too.
      report.Flush();
    } catch (const FatalError& e) {
      // Push out what was reported before the failure, so that out_ can show a line left half
      // written.
      report.FlushQuietly();
      fatal_ = e.number();
    }
    out_ = out.bytes();
  }
  // A list that does not exist reads as "?", so it cannot pass for an empty one.
  std::string List(const char* name) { return fs_.Content(name).value_or("?"); }

  VirtualFileSystem fs_;
  std::string out_;
  int fatal_ = 0;
};

std::string ProgramLine(const std::string& name, const std::string& shown) {
  return "HP/" + name + " [E] : (D9D20) : " + shown + "\r\n";
}

}  // namespace

TEST_F(TidyTest, PadsBaseNamesToEightColumns) {
  struct Case {
    const char* name;
    const char* shown;
  };
  // Short base names are right-aligned in eight columns and longer ones are shown whole. The empty
  // base name of .DAT gets no blanks at all, whereas A gets seven.
  const Case kCases[] = {
      {".DAT", ".PRG"},
      {"A", "       A.PRG"},
      {"AB.C", "      AB.PRG"},
      {"GAME.DAT", "    GAME.PRG"},
      {"SEVEN77.X", " SEVEN77.PRG"},
      {"LONGNAME.DAT", "LONGNAME.PRG"},
      {"NINECHARS.DAT", "NINECHARS.PRG"},
      {"TWELVE_CHARS", "TWELVE_CHARS.PRG"},
      {"Q.B.C", "       Q.PRG"},  // the base name ends at the first dot
  };
  std::string want;
  for (const Case& c : kCases) {
    fs_.AddFile(std::string("HP/") + c.name, kProgram);
    want += ProgramLine(c.name, c.shown);
  }
  Run();
  EXPECT_EQ(want, out_);
  EXPECT_EQ((Names{".PRG", "A.PRG", "AB.PRG", "GAME.PRG", "SEVEN77.PRG",
                   "LONGNAME.PRG", "NINECHARS.PRG", "TWELVE_CHARS.PRG",
                   "Q.PRG"}),
            fs_.Entries("HP"));
}

TEST_F(TidyTest, MovesThroughTheIntermediateNameEvenWhenTheNameIsRight) {
  fs_.AddFile("HP/DEMO.LIB", kDemoLibrary);
  Run();
  // Four blanks pad the base name, then " (OK)".
  EXPECT_EQ("HP/DEMO.LIB [E] : (04B20) : " + std::string(4, ' ') + " (OK)\r\n",
            out_);
  EXPECT_EQ((Names{"read HP/DEMO.LIB", "rename HP/DEMO.LIB HP/DEMO.$$$",
                   "rename HP/DEMO.$$$ HP/DEMO.LIB"}),
            fs_.log());
  EXPECT_EQ("DEMO.LIB : L1000 (149b) : DEMO\r\nOne library file found.\r\n",
            List("HP-LIBS.LST"));
}

// A.HP comes first and takes A.LIB. A.XX then finds that name taken and goes back to A.XX, but its
// catalogue line still carries the name A.LIB.
TEST_F(TidyTest, PutsBackAndListsAFileWhoseNewNameIsTaken) {
  fs_.AddFile("HP/A.HP", kDemoLibrary);
  fs_.AddFile("HP/A.XX", hp48::LibraryFile("SECOND", 2));
  Run();
  EXPECT_EQ(
      "HP/A.HP [E] : (04B20) :        A.LIB\r\n"
      "HP/A.XX [E] : (04B20) :        A.LIB\r\n"
      "        [Double]\r\n",
      out_);
  EXPECT_EQ((Names{"A.LIB", "A.XX"}), fs_.Entries("HP"));
  EXPECT_EQ(hp48::LibraryFile("SECOND", 2), fs_.Content("HP/A.XX"));
  EXPECT_EQ("HP/A.XX\r\nOne duplicate file found.\r\n", List("HP-DBL.LST"));
  EXPECT_EQ(
      "A.LIB : L1000 (149b) : DEMO\r\n"
      "A.LIB : L2 (149b) : SECOND\r\n"
      "2 libraries found.\r\n",
      List("HP-LIBS.LST"));
}

// The first step would rename X.$$$ to itself, so it is left out and the log shows a single
// rename.
TEST_F(TidyTest, AnObjectUnderItsIntermediateNameGoesOnToItsNewName) {
  fs_.AddFile("HP/X.$$$", kProgram);
  Run();
  EXPECT_EQ(0, fatal_);
  EXPECT_EQ(ProgramLine("X.$$$", "       X.PRG"), out_);
  EXPECT_EQ((Names{"read HP/X.$$$", "rename HP/X.$$$ HP/X.PRG"}), fs_.log());
}

// The old name is the intermediate one, so the file already is where putting it back would leave
// it. It is listed as a duplicate and the run goes on to its summaries.
TEST_F(TidyTest, AnObjectUnderItsIntermediateNameWithATakenNameStays) {
  fs_.AddFile("HP/X.PRG", "not an object");
  fs_.AddFile("HP/X.$$$", kProgram);
  Run();
  EXPECT_EQ(0, fatal_);
  EXPECT_EQ((Names{"X.PRG", "X.$$$"}), fs_.Entries("HP"));
  EXPECT_EQ("HP/X.$$$\r\nOne duplicate file found.\r\n", List("HP-DBL.LST"));
}

TEST_F(TidyTest, AnIntermediateNameTakenByAnotherFileEndsTheRun) {
  fs_.AddFile("HP/DEMO.$$$", "left over");
  fs_.AddFile("HP/DEMO.HP", kDemoLibrary);
  Run();
  EXPECT_EQ(5, fatal_);
  // The padding blanks were already written when the first rename failed, the new name not yet.
  EXPECT_EQ("HP/DEMO.HP [E] : (04B20) :     ", out_);  // left unfinished
  EXPECT_EQ((Names{"DEMO.$$$", "DEMO.HP"}), fs_.Entries("HP"));
  EXPECT_EQ("left over", fs_.Content("HP/DEMO.$$$"));
  EXPECT_EQ(kDemoLibrary, fs_.Content("HP/DEMO.HP"));
}

// A taken name makes a duplicate and the run goes on; another error, here 150, puts the file back
// and ends the run with that number.
TEST_F(TidyTest, AFailedSecondRenameThatIsNoClashPutsTheFileBack) {
  fs_.AddFile("HP/GAME.DAT", kProgram);
  fs_.FailOn(Op::kRename, "HP/GAME.$$$", 150);  // write-protected
  Run();
  EXPECT_EQ(150, fatal_);
  EXPECT_EQ((Names{"GAME.DAT"}), fs_.Entries("HP"));
  EXPECT_EQ("", List("HP-DBL.LST"));  // not reported as a duplicate
}

// The write error must not cut the move short, or the file would be stranded as GAME.$$$. It
// reaches GAME.PRG, then 101 ends the run and NEXT.DAT is not reached.
TEST_F(TidyTest, AReportThatCannotBeWrittenStillCompletesTheMove) {
  fs_.AddFile("HP/GAME.DAT", kProgram);
  fs_.AddFile("HP/NEXT.DAT", kProgram);
  // Standard output on a full disk, written line by line: the first line
  // end fails while the file is under its intermediate name.
  Run(/*output_capacity=*/0, LineFlush::kEachLine);
  EXPECT_EQ(101, fatal_);
  EXPECT_EQ((Names{"GAME.PRG", "NEXT.DAT"}), fs_.Entries("HP"));
}

// Here the move cannot be completed, so the file returns to its old name and the GAME.PRG already
// there stays.
TEST_F(TidyTest, AReportThatCannotBeWrittenWithATakenNamePutsTheFileBack) {
  fs_.AddFile("HP/GAME.PRG", "taken");
  fs_.AddFile("HP/GAME.DAT", kProgram);
  Run(/*output_capacity=*/0, LineFlush::kEachLine);
  EXPECT_EQ(101, fatal_);
  EXPECT_EQ((Names{"GAME.PRG", "GAME.DAT"}), fs_.Entries("HP"));
  EXPECT_EQ(kProgram, fs_.Content("HP/GAME.DAT"));
}

TEST(BaseName, IsTheNameBeforeTheFirstDot) {
  EXPECT_EQ("GAME", BaseName("GAME.DAT"));
  EXPECT_EQ("README", BaseName("README"));
  EXPECT_EQ("", BaseName(".HPRC"));
  EXPECT_EQ("A", BaseName("A.B.C"));
}
