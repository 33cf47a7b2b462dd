// run_test.cc: the tidy run: the walk, the lists and their summaries, on an
// in-memory file system.
#include "objtidy/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/hp48_objects.h"
#include "support/string_sink.h"
#include "support/virtual_file_system.h"

namespace {

using Op = VirtualFileSystem::Op;
using Names = std::vector<std::string>;

// Exercises whole runs of RunTidy over a file system held in memory: which entries the walk meets
// and in what order, which it leaves alone, and what the lists hold at the end or after a failure.
// A test fills a VirtualFileSystem, passes it to Tidy, and checks the returned report and fatal
// number along with the entries, lists and operation log left behind. The order within a run
// matters: the start directory is listed, the lists are created, the files are handled, and the
// summaries come last.
const std::string kProgram = hp48::ProgramFile();

// `fatal` stays 0 when the run ends without a FatalError.
struct Outcome {
  int fatal = 0;
  std::string report;
};

Outcome Tidy(VirtualFileSystem& fs, const std::string& start) {
  StringSink out;
  TextWriter report(out, kSiteReport);
  Outcome outcome;
  try {
    RunTidy(fs, report, ReportBytes::kAsTheyAre, start);
  } catch (const FatalError& e) {
    outcome.fatal = e.number();
  }
  // Flushed after either ending, so the report also holds what was written before a fatal error.
  report.FlushQuietly();
  outcome.report = out.bytes();
  return outcome;
}

}  // namespace

// D is listed between X and Z, so its file and that of E inside it are done before Z. The start
// "HP" has no separator, yet the paths in the log read "HP/X".
TEST(RunTidy, WalksDepthFirstInListingOrder) {
  VirtualFileSystem fs;
  fs.AddDirectory("HP");
  fs.AddFile("HP/X", kProgram);
  fs.AddDirectory("HP/D");
  fs.AddFile("HP/D/Y", kProgram);
  fs.AddDirectory("HP/D/E");
  fs.AddFile("HP/D/E/W", kProgram);
  fs.AddFile("HP/Z", kProgram);
  Tidy(fs, "HP");
  EXPECT_EQ((Names{"read HP/X", "rename HP/X HP/X.$$$",
                   "rename HP/X.$$$ HP/X.PRG", "read HP/D/Y",
                   "rename HP/D/Y HP/D/Y.$$$", "rename HP/D/Y.$$$ HP/D/Y.PRG",
                   "read HP/D/E/W", "rename HP/D/E/W HP/D/E/W.$$$",
                   "rename HP/D/E/W.$$$ HP/D/E/W.PRG", "read HP/Z",
                   "rename HP/Z HP/Z.$$$", "rename HP/Z.$$$ HP/Z.PRG"}),
            fs.log());
}

TEST(RunTidy, ExaminesEachListedEntryOnceWhileNamesChange) {
  VirtualFileSystem fs;
  fs.AddDirectory("HP");
  // Each new name is the old name of a file listed later: a walk that
  // listed as it went would meet A.PRG again.
  fs.AddFile("HP/A.DAT", kProgram);
  fs.AddFile("HP/B", kProgram);
  fs.AddFile("HP/C.TXT", kProgram);
  const Outcome run = Tidy(fs, "HP/");
  // Each report line has one line feed; a file met again under its new name would bring the count
  // above three.
  EXPECT_EQ(3, std::count(run.report.begin(), run.report.end(), '\n'));
  EXPECT_EQ((Names{"A.PRG", "B.PRG", "C.PRG"}), fs.Entries("HP"));
}

// The read-only, hidden or system bit is each enough to pass a file over, while the archive bit
// has no say. Directories are treated differently: SECRET is hidden and read-only but still
// entered, and IN becomes IN.PRG.
TEST(RunTidy, PassesOverReadOnlyHiddenAndSystemFiles) {
  VirtualFileSystem fs;
  fs.AddDirectory("HP");
  fs.AddFile("HP/RO", kProgram, kAttrReadOnly);
  fs.AddFile("HP/HIDDEN", kProgram, kAttrHidden);
  fs.AddFile("HP/SYSTEM", kProgram, kAttrSystem);
  fs.AddFile("HP/RO_ARCH", kProgram, kAttrReadOnly | kAttrArchive);
  fs.AddFile("HP/ARCHIVE", kProgram, kAttrArchive);
  fs.AddDirectory("HP/SECRET", kAttrDirectory | kAttrHidden | kAttrReadOnly);
  fs.AddFile("HP/SECRET/IN", kProgram);
  Tidy(fs, "HP/");
  EXPECT_EQ((Names{"RO", "HIDDEN", "SYSTEM", "RO_ARCH", "ARCHIVE.PRG",
                   "SECRET"}),
            fs.Entries("HP"));
  EXPECT_EQ((Names{"IN.PRG"}), fs.Entries("HP/SECRET"));
}

// The header text must match from the first byte, in case and in full: SIX lacks only the hyphen
// of "HPHP48-" and is still no object.
TEST(RunTidy, LeavesFilesThatAreNoObjectsWithoutATrace) {
  VirtualFileSystem fs;
  fs.AddDirectory("HP");
  fs.AddFile("HP/LOWER", "hphp48-E\x9D\x2D");
  fs.AddFile("HP/BLANK", " HPHP48-E\x9D\x2D");
  fs.AddFile("HP/EMPTY", "");
  fs.AddFile("HP/SIX", "HPHP48");
  const Outcome run = Tidy(fs, "HP/");
  EXPECT_EQ("", run.report);
  EXPECT_EQ(4u, fs.log().size());  // each one read, none renamed
  EXPECT_EQ("No duplicate file found.\r\n", fs.Content("HP-DBL.LST"));
  EXPECT_EQ("No HP48-library file found.\r\n", fs.Content("HP-LIBS.LST"));
}

TEST(RunTidy, SummariesCountLibrariesAndDuplicates) {
  struct Case {
    int libraries;
    int duplicates;
    const char* library_summary;
    const char* duplicate_summary;
  };
  const Case kCases[] = {
      {0, 0, "No HP48-library file found.\r\n", "No duplicate file found.\r\n"},
      {1, 1, "One library file found.\r\n", "One duplicate file found.\r\n"},
      {2, 2, "2 libraries found.\r\n", "2 duplicate files found.\r\n"},
      {3, 3, "3 libraries found.\r\n", "3 duplicate files found.\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.libraries);
    VirtualFileSystem fs;
    fs.AddDirectory("HP");
    // Libraries A0.HP, A1.HP, ...; each duplicate D<i>.X clashes with a
    // program D<i>.PRG.
    for (int i = 0; i < c.libraries; ++i) {
      fs.AddFile("HP/A" + std::to_string(i) + ".HP", hp48::LibraryFile("T", 1));
    }
    // Files are handled in the order added. D0.PRG gets its own name back, then D0.X wants D0.PRG,
    // finds it taken and counts as the one duplicate of the pair.
    for (int i = 0; i < c.duplicates; ++i) {
      fs.AddFile("HP/D" + std::to_string(i) + ".PRG", kProgram);
      fs.AddFile("HP/D" + std::to_string(i) + ".X", kProgram);
    }
    Tidy(fs, "HP/");
    const std::string libraries = *fs.Content("HP-LIBS.LST");
    const std::string duplicates = *fs.Content("HP-DBL.LST");
    // Compare only the end of the list, as the lines of the single files come before the summary.
    EXPECT_EQ(c.library_summary,
              libraries.substr(libraries.size() -
                               std::string(c.library_summary).size()));
    EXPECT_EQ(c.duplicate_summary,
              duplicates.substr(duplicates.size() -
                                std::string(c.duplicate_summary).size()));
  }
}

// The start must fail before the lists are created: the old HP-LIBS.LST keeps its text and no
// HP-DBL.LST appears.
TEST(RunTidy, AStartDirectoryThatCannotBeListedLeavesOldListsAlone) {
  VirtualFileSystem fs;
  fs.AddFile("HP-LIBS.LST", "earlier run\r\n");
  fs.AddFile("FILE", "");
  for (const char* start : {"MISSING", "FILE", "MISSING/"}) {
    const Outcome run = Tidy(fs, start);
    EXPECT_EQ(3, run.fatal) << start;
    EXPECT_EQ("", run.report);
  }
  EXPECT_EQ("earlier run\r\n", fs.Content("HP-LIBS.LST"));
  EXPECT_FALSE(fs.Content("HP-DBL.LST"));
}

TEST(RunTidy, ListsThatCannotBeCreatedEndTheRunBeforeAnyFile) {
  for (const char* list : {"HP-LIBS.LST", "HP-DBL.LST"}) {
    VirtualFileSystem fs;
    fs.AddDirectory("HP");
    fs.AddFile("HP/GAME.DAT", kProgram);
    // A read-only file under the list's name makes its creation fail with 5. The empty log then
    // shows that GAME.DAT was not even read.
    fs.AddFile(list, "read-only", kAttrReadOnly);
    EXPECT_EQ(5, Tidy(fs, "HP").fatal) << list;
    EXPECT_TRUE(fs.log().empty());
  }
}

TEST(RunTidy, AFailureInsideAFileEndsTheWalkWithoutSummaries) {
  VirtualFileSystem fs;
  fs.AddDirectory("HP");
  fs.AddFile("HP/A.HP", hp48::LibraryFile("FIRST", 1));
  fs.AddFile("HP/GONE", kProgram);
  fs.AddFile("HP/LAST", kProgram);
  // The walk stops at GONE, the second file: by then A.HP is renamed and catalogued, while LAST is
  // not reached and keeps its name.
  fs.FailOn(Op::kReadHead, "HP/GONE", 2);
  const Outcome run = Tidy(fs, "HP/");
  EXPECT_EQ(2, run.fatal);
  // The lists keep what was written before the stop, and no summary.
  EXPECT_EQ("A.LIB : L1 (149b) : FIRST\r\n", fs.Content("HP-LIBS.LST"));
  EXPECT_EQ("", fs.Content("HP-DBL.LST"));
  EXPECT_EQ((Names{"A.LIB", "GONE", "LAST"}), fs.Entries("HP"));
}

// A separator is added to whatever does not end with one, so the empty argument becomes the root
// directory. Text that already ends with one, "/" itself included, stays as it is.
TEST(StartDirFor, EndsWithTheSeparator) {
  EXPECT_EQ("/", StartDirFor(""));
  EXPECT_EQ("./", StartDirFor("."));
  EXPECT_EQ("HP/", StartDirFor("HP"));
  EXPECT_EQ("HP/", StartDirFor("HP/"));
  EXPECT_EQ("/", StartDirFor("/"));
  EXPECT_EQ("with blank/", StartDirFor("with blank"));
}
