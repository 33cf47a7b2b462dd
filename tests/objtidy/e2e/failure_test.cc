// failure_test.cc: objtidy's fatal stops: the error number as exit code,
// the fatal line at the end of standard output, and no file left under its
// intermediate name or lost.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/hp48_objects.h"
#include "objtidy/e2e/objtidy_run.h"

namespace {

using e2e::ReadFile;
using e2e::RunObjtidy;
using e2e::ScratchDir;

TEST(ObjtidyFailure, ListsThatCannotBeCreatedStopTheRunBeforeAnyFile) {
  struct Case {
    const char* what;
    void (*prepare)(const ScratchDir&);
  };
  const Case kCases[] = {
      {"HP-LIBS.LST read-only",
       [](const ScratchDir& d) {
         e2e::WriteFile(d / "HP-LIBS.LST", "kept\r\n", 0444);
       }},
      {"HP-DBL.LST read-only",
       [](const ScratchDir& d) {
         e2e::WriteFile(d / "HP-DBL.LST", "kept\r\n", 0444);
       }},
      {"HP-DBL.LST a directory",
       [](const ScratchDir& d) { e2e::MakeDir(d / "HP-DBL.LST"); }},
      {"HP-LIBS.LST a directory",
       [](const ScratchDir& d) { e2e::MakeDir(d / "HP-LIBS.LST"); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    e2e::MakeDir(dir / "tree");
    e2e::WriteFile(dir / "tree/DEMO.HP", hp48::DemoLibrary());
    c.prepare(dir);
    const e2e::RunResult r = RunObjtidy(dir.path(), {"tree"});
    EXPECT_EQ(5, r.exit_code);
    EXPECT_TRUE(e2e::IsFatalLine(r.out, 5)) << r.out;
    EXPECT_EQ(std::vector<std::string>{"DEMO.HP"},
              e2e::ListingOrder(dir / "tree"));
    for (const char* list : {"HP-LIBS.LST", "HP-DBL.LST"}) {
      const std::optional<std::string> bytes = ReadFile(dir / list);
      // A read-only list keeps its content; nothing else is written.
      if (bytes) {
        EXPECT_TRUE(*bytes == "kept\r\n" || bytes->empty()) << list;
      }
    }
  }
}

TEST(ObjtidyFailure, AWorkingDirectoryThatHasGoneIsError3) {
  ScratchDir dir;
  e2e::MakeDir(dir / "tree");
  e2e::MakeDir(dir / "gone");
  e2e::WriteFile(dir / "tree/DEMO.HP", hp48::DemoLibrary());
  const std::string gone = dir / "gone";
  e2e::Child child(gone, {dir / "tree"}, e2e::Output::kPipe,
                   e2e::Privileges::kAsTheTests,
                   [gone] { ::rmdir(gone.c_str()); });
  const e2e::RunResult r = child.Finish();
  EXPECT_FALSE(e2e::Exists(gone));
  EXPECT_EQ(3, r.exit_code);
  EXPECT_TRUE(e2e::IsFatalLine(r.out, 3)) << r.out;
  EXPECT_EQ(std::vector<std::string>{"DEMO.HP"},
            e2e::ListingOrder(dir / "tree"));
}

TEST(ObjtidyFailure, ATakenIntermediateNameStopsTheRunMidLine) {
  ScratchDir dir;
  e2e::MakeDir(dir / "tree");
  e2e::WriteFile(dir / "tree/DEMO.HP", hp48::DemoLibrary());
  e2e::WriteFile(dir / "tree/DEMO.$$$", "left over\r\n");
  const e2e::RunResult r = RunObjtidy(dir.path(), {"tree"});
  EXPECT_EQ(5, r.exit_code);
  const e2e::SplitOutput out = e2e::SplitFatal(r.out);
  EXPECT_EQ("tree/DEMO.HP [E] : (04B20) :     ", out.report);
  EXPECT_TRUE(e2e::IsFatalLine(out.fatal, 5)) << out.fatal;
  EXPECT_EQ(hp48::DemoLibrary(), ReadFile(dir / "tree/DEMO.HP"));
  EXPECT_EQ("left over\r\n", ReadFile(dir / "tree/DEMO.$$$"));
  EXPECT_EQ(2u, e2e::ListingOrder(dir / "tree").size());
}

TEST(ObjtidyFailure, AnObjectUnderItsIntermediateNameGoesOnToItsNewName) {
  ScratchDir dir;
  e2e::MakeDir(dir / "tree");
  e2e::WriteFile(dir / "tree/X.$$$", hp48::ProgramFile());
  const e2e::RunResult r = RunObjtidy(dir.path(), {"tree"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ("tree/X.$$$ [E] : (D9D20) :        X.PRG\r\n", r.out);
  EXPECT_EQ(std::vector<std::string>{"X.PRG"}, e2e::ListingOrder(dir / "tree"));
  EXPECT_EQ(hp48::ProgramFile(), ReadFile(dir / "tree/X.PRG"));
}

TEST(ObjtidyFailure, AnIntermediateNameWhoseNewNameIsTakenStaysPut) {
  // X.$$$ wants X.PRG, which another file holds: it is a duplicate and
  // keeps its own name.
  ScratchDir dir;
  e2e::MakeDir(dir / "tree");
  e2e::WriteFile(dir / "tree/X.$$$", hp48::ProgramFile("temp"));
  e2e::WriteFile(dir / "tree/X.PRG", "not an object\r\n");
  const e2e::RunResult r = RunObjtidy(dir.path(), {"tree"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ("tree/X.$$$ [E] : (D9D20) :        X.PRG\r\n        [Double]\r\n",
            r.out);
  EXPECT_EQ(hp48::ProgramFile("temp"), ReadFile(dir / "tree/X.$$$"));
  EXPECT_EQ("not an object\r\n", ReadFile(dir / "tree/X.PRG"));
  EXPECT_EQ("tree/X.$$$\r\nOne duplicate file found.\r\n",
            ReadFile(dir / "HP-DBL.LST"));
}

TEST(ObjtidyFailure, AnObjectThatCannotBeOpenedIsError5) {
  ScratchDir dir;
  e2e::MakeDir(dir / "tree");
  // Writable by its owner, so not read-only, but not readable.
  e2e::WriteFile(dir / "tree/SEALED.HP", hp48::DemoLibrary(), 0200);
  if (e2e::RunningAsRoot()) e2e::ChownTree(dir.path(), e2e::kNobody);
  const e2e::RunResult r = RunObjtidy(dir.path(), {"tree"}, e2e::Output::kPipe,
                                      e2e::Privileges::kUnprivileged);
  EXPECT_EQ(5, r.exit_code);
  EXPECT_TRUE(e2e::IsFatalLine(r.out, 5)) << r.out;
  EXPECT_EQ(std::vector<std::string>{"SEALED.HP"},
            e2e::ListingOrder(dir / "tree"));
}

// A tree of objects whose report runs past any output buffer, so that
// writing the report fails in the middle of the walk, with files between
// their two names.
struct BigTree {
  explicit BigTree(const ScratchDir& dir, int files) {
    e2e::MakeDir(dir / "tree");
    root = dir / "tree";
    for (int i = 0; i < files; ++i) {
      const std::string base = "object_number_" + std::to_string(i) +
                               std::string(120, 'x');
      const std::string name = base + ".DAT";
      const std::string bytes = hp48::ProgramFile(base);
      e2e::WriteFile(root + "/" + name, bytes);
      originals[name] = {base + ".PRG", bytes};
    }
  }
  // Every file is under its old or its new name, once, unchanged, and
  // nothing is under an intermediate name.
  void ExpectEveryFileInPlace() const {
    const std::vector<std::string> names = e2e::ListingOrder(root);
    EXPECT_EQ(originals.size(), names.size());
    for (const std::string& name : names) {
      EXPECT_EQ(std::string::npos, name.find(".$$$")) << name;
    }
    for (const auto& [old_name, expected] : originals) {
      const std::optional<std::string> at_old = ReadFile(root + "/" + old_name);
      const std::optional<std::string> at_new =
          ReadFile(root + "/" + expected.first);
      EXPECT_NE(at_old.has_value(), at_new.has_value()) << old_name;
      EXPECT_EQ(expected.second, at_old ? *at_old : at_new.value_or(""))
          << old_name;
    }
  }
  std::string root;
  std::map<std::string, std::pair<std::string, std::string>> originals;
};

TEST(ObjtidyFailure, AFullDiskForTheReportIsError101WithNoFileLeftMidMove) {
  for (int files : {3, 600}) {
    SCOPED_TRACE(files);
    ScratchDir dir;
    const BigTree tree(dir, files);
    const e2e::RunResult r =
        RunObjtidy(dir.path(), {"tree"}, e2e::Output::kDiskFull);
    EXPECT_EQ(101, r.exit_code);
    EXPECT_EQ(0, r.signal);
    tree.ExpectEveryFileInPlace();
  }
}

TEST(ObjtidyFailure, AClosedOutputPipeIsAWriteFailureNotABrokenPipe) {
  for (int files : {3, 600}) {
    SCOPED_TRACE(files);
    ScratchDir dir;
    const BigTree tree(dir, files);
    const e2e::RunResult r =
        RunObjtidy(dir.path(), {"tree"}, e2e::Output::kClosedPipe);
    EXPECT_EQ(0, r.signal) << "killed by signal " << r.signal;
    EXPECT_EQ(162, r.exit_code);
    tree.ExpectEveryFileInPlace();
  }
}

}  // namespace

namespace {

// A chain of `depth` directories below tree/ with a program at the bottom;
// returns the bottom directory.
std::string DeepTree(const ScratchDir& dir, int depth) {
  std::string path = dir / "tree";
  e2e::MakeDir(path);
  for (int i = 0; i < depth; ++i) {
    path += "/D";
    e2e::MakeDir(path);
  }
  e2e::WriteFile(path + "/DEEP.DAT", hp48::ProgramFile());
  return path;
}

}  // namespace

TEST(ObjtidyFailure, DeepTreesUseEveryDescriptorAllowedThenStopWith4) {
  struct Case {
    rlim_t soft;
    rlim_t hard;
    int exit_code;
  };
  // Each level of the walk holds its directory open. The soft limit is
  // raised as far as the hard one allows; beyond that the run stops with 4
  // instead of passing over a subtree.
  const Case kCases[] = {{32, 512, 0}, {32, 32, 4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.hard);
    ScratchDir dir;
    const std::string bottom = DeepTree(dir, 100);
    e2e::Child child(dir.path(), {"tree"}, e2e::Output::kPipe,
                     e2e::Privileges::kAsTheTests, [c] {
                       const struct rlimit limit = {c.soft, c.hard};
                       ::setrlimit(RLIMIT_NOFILE, &limit);
                     });
    const e2e::RunResult r = child.Finish();
    EXPECT_EQ(c.exit_code, r.exit_code);
    if (c.exit_code == 0) {
      EXPECT_TRUE(e2e::Exists(bottom + "/DEEP.PRG"));
    } else {
      EXPECT_TRUE(e2e::IsFatalLine(r.out, 4)) << r.out;
      EXPECT_TRUE(e2e::Exists(bottom + "/DEEP.DAT"));
    }
  }
}
