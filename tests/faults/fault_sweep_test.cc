// fault_sweep_test.cc: the built objtidy and memomerge with every file
// operation failing in turn. For each kind of call and each N up to the
// number of such calls a whole run makes, the N-th call fails with each
// error a disk can give; the run must end with that error's number and the
// fatal line, or with 0 where the failure is one that ends a listing, and
// afterwards every file is where it may be, unchanged, and every list is
// made of whole lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "faults/program_run.h"
#include "objtidy/e2e/objtidy_run.h"
#include "support/hp48_objects.h"

namespace {

using e2e::ReadFile;
using e2e::ScratchDir;

const char* const kErrors[] = {"ENOENT", "EACCES", "ENOSPC", "EROFS", "EIO"};

int DosNumber(const std::string& error) {
  static const std::map<std::string, int> kNumbers = {
      {"ENOENT", 2}, {"EACCES", 5}, {"ENOSPC", 101}, {"EROFS", 150}, {"EIO", 162}};
  return kNumbers.at(error);
}

// One injected failure, as the injector logged it.
struct Injected {
  std::string kind;
  long nth = 0;
  std::string error;
  std::string what;  // "stdout", "dir:P", "file:P", "new:P", "name:P -> Q"
};

// What the injector saw in one run: the failures it injected and how many
// calls of each kind there were.
struct Log {
  std::vector<Injected> failures;
  std::map<std::string, long> counts;
};

Log ReadLog(const std::string& path) {
  Log log;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "fail") {
      Injected f;
      words >> f.kind >> f.nth >> f.error;
      std::getline(words >> std::ws, f.what);
      log.failures.push_back(f);
    } else if (tag == "count") {
      std::string kind;
      long n = 0;
      words >> kind >> n;
      log.counts[kind] = n;
    }
  }
  return log;
}

// The environment that loads the injector with `plan` (empty: count only).
std::map<std::string, std::string> InjectorEnv(const std::string& plan,
                                               const std::string& log_path) {
  std::string asan = "verify_asan_link_order=0";
  if (const char* given = std::getenv("ASAN_OPTIONS")) {
    asan = std::string(given) + ":" + asan;
  }
  return {{"LD_PRELOAD", INJECT_PATH},
          {"HP48_FAIL", plan},
          {"HP48_FAIL_LOG", log_path},
          {"ASAN_OPTIONS", asan}};
}

std::string Join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + "," + b;
}

// How often each item occurs.
std::map<std::string, int> Tally(const std::vector<std::string>& items) {
  std::map<std::string, int> tally;
  for (const std::string& item : items) ++tally[item];
  return tally;
}

// True when every item of `part` is in `whole` at least as often.
bool IsSubset(const std::vector<std::string>& part,
              const std::vector<std::string>& whole) {
  std::map<std::string, int> left = Tally(whole);
  for (const std::string& item : part) {
    if (--left[item] < 0) return false;
  }
  return true;
}

// The failed checks of the running test so far.
int Failures() {
  return ::testing::UnitTest::GetInstance()
      ->current_test_info()
      ->result()
      ->total_part_count();
}

// Figures of a sweep, printed at its end.
struct Figures {
  int injected = 0;
  int survived = 0;
  int fatal = 0;
  int harmless = 0;
  int partial_last_line = 0;
};

void Print(const std::string& program, const Figures& f) {
  std::cout << "[ figures  ] " << program << ": " << f.injected
            << " faults injected, " << f.survived << " survived (" << f.fatal
            << " fatal with their number, " << f.harmless
            << " without effect or ending a listing)";
  if (f.partial_last_line != 0) {
    std::cout << ", " << f.partial_last_line << " left MEMO.NEW mid-record";
  }
  std::cout << "\n";
}

// ---------------------------------------------------------------- objtidy

// The tree objtidy tidies in every run: objects of several types, two
// libraries, a pair that clashes on its new name, an object already under
// its intermediate name, files that are no objects, a read-only object and
// subdirectories.
struct TreeFile {
  std::string path;  // below the scratch directory
  std::string bytes;
  std::string new_path;  // where a complete run puts it
  mode_t mode = 0644;
};

const std::vector<TreeFile>& TreeFiles() {
  static const std::vector<TreeFile> kFiles = {
      {"tree/GAME.DAT", hp48::ProgramFile("game"), "tree/GAME.PRG"},
      {"tree/DEMO.HP", hp48::DemoLibrary(), "tree/DEMO.LIB"},
      {"tree/HELLO.TXT", hp48::StringFile("hello"), "tree/HELLO.STR"},
      {"tree/README", hp48::StringFile("RF notes"), "tree/README.RF"},
      {"tree/A.HP", hp48::LibraryFile("ALPHA", 0x123), "tree/A.LIB"},
      {"tree/A.XX", hp48::LibraryFile("OMEGA", 0x456), "tree/A.LIB"},
      {"tree/NOTES.TXT", "not an object\r\n", "tree/NOTES.TXT"},
      {"tree/EMPTY", "", "tree/EMPTY"},
      {"tree/LOCKED.HP", hp48::NonameLibrary(), "tree/LOCKED.HP", 0444},
      {"tree/SUB/DEEP.DAT", hp48::DirectoryFile(), "tree/SUB/DEEP.DIR"},
      {"tree/SUB/X.$$$", hp48::ProgramFile("x"), "tree/SUB/X.PRG"},
      {"tree/SUB/PLAIN", "plain text", "tree/SUB/PLAIN"},
  };
  return kFiles;
}

// A duplicate list of an earlier run, emptied when the run creates its own,
// so that both ways of creating a list are swept.
constexpr char kEarlierDuplicates[] = "tree/OLD.HP\r\nOne duplicate file found.\r\n";

void MakeTree(const ScratchDir& dir) {
  e2e::WriteFile(dir / "HP-DBL.LST", kEarlierDuplicates);
  e2e::MakeDir(dir / "tree");
  e2e::MakeDir(dir / "tree/SUB");
  e2e::MakeDir(dir / "tree/EMPTYDIR");
  for (const TreeFile& f : TreeFiles()) {
    e2e::WriteFile(dir / f.path, f.bytes, f.mode);
  }
}

std::string PathOf(const std::string& what) {
  return what.substr(what.find(':') + 1);
}

// How many files a sweep found stranded by a failed move back.
int g_stranded = 0;

// The exit code a run must end with when `f` is its only failure.
int ExpectedObjtidyExit(const Injected& f) {
  const std::string path = PathOf(f.what);
  if (f.what.rfind("dir:", 0) == 0) {
    // Only the start directory must be opened and known; any other
    // directory that cannot be opened, examined or listed yields no
    // entries, and a directory's close reports nothing.
    if (path == "tree/" && f.kind == "open") return f.error == "EACCES" ? 5 : 3;
    if (path == "tree/" && f.kind == "stat") return DosNumber(f.error);
    return 0;
  }
  // A list that cannot be created for want of a directory: path not found.
  if (f.kind == "create" && f.error == "ENOENT" &&
      f.what.rfind("new:tree/", 0) != 0) {
    return 3;
  }
  // The placeholder that holds a name on a file system without links is
  // empty; nothing is lost when its close fails. The lists' closes count.
  if (f.kind == "close" && f.what.rfind("new:tree/", 0) == 0) return 0;
  // A read-only file is passed over, whoever may read it.
  if (f.kind == "open" && f.error == "EACCES" && path == "tree/LOCKED.HP") {
    return 0;
  }
  return DosNumber(f.error);
}

// What a run left: its standard output, both lists and the tree.
struct TidyState {
  faults::Outcome outcome;
  std::optional<std::string> libraries;
  std::optional<std::string> duplicates;
  std::map<std::string, std::string> files;  // path -> bytes
};

TidyState Capture(const ScratchDir& dir, faults::Outcome outcome) {
  TidyState state;
  state.outcome = std::move(outcome);
  state.libraries = ReadFile(dir / "HP-LIBS.LST");
  state.duplicates = ReadFile(dir / "HP-DBL.LST");
  for (const std::string& path : e2e::AllPaths(dir / "tree")) {
    if (const auto bytes = ReadFile(dir / ("tree/" + path))) {
      state.files["tree/" + path] = *bytes;
    }
  }
  return state;
}

std::string TempNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/') + 1;
  return path.substr(0, path.find('.', slash)) + ".$$$";
}

// The one place where a single failing call leaves a file under its
// intermediate name: the file's new name is taken, and moving it back to
// its old name is the call that fails. No rename can help then.
bool StrandedByItsMoveBack(const TreeFile& f, const TidyState& state,
                           const Injected* failure) {
  if (failure == nullptr || f.new_path == f.path) return false;
  const auto holder = state.files.find(f.new_path);
  if (holder == state.files.end() || holder->second == f.bytes) return false;
  const std::string& what = failure->what;
  return what.find(TempNameOf(f.path)) != std::string::npos ||
         PathOf(what) == f.path;
}

// Every file of the tree is there exactly once, unchanged, under its old or
// its new name; nothing else is there, and nothing is under an
// intermediate name that was not its own name at the start (but where
// `failure` made the move back of a duplicate fail).
void ExpectTreeIntact(const TidyState& state,
                      const Injected* failure = nullptr) {
  std::map<std::string, const TreeFile*> by_bytes;
  for (const TreeFile& f : TreeFiles()) by_bytes[f.bytes] = &f;
  std::set<std::string> seen;
  for (const auto& [path, bytes] : state.files) {
    const auto it = by_bytes.find(bytes);
    ASSERT_NE(by_bytes.end(), it) << "unknown or changed file " << path;
    const TreeFile& f = *it->second;
    if (path != f.path && path == TempNameOf(f.path) &&
        StrandedByItsMoveBack(f, state, failure)) {
      ++g_stranded;
      EXPECT_TRUE(seen.insert(f.path).second) << f.path << " found twice";
      continue;
    }
    EXPECT_TRUE(path == f.path || path == f.new_path)
        << f.path << " found as " << path;
    EXPECT_TRUE(seen.insert(f.path).second) << f.path << " found twice";
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".$$$") == 0) {
      EXPECT_EQ(f.path, path) << "left under its intermediate name";
    }
  }
  EXPECT_EQ(TreeFiles().size(), seen.size()) << "a file is missing";
}

// A list after a run that ended early: whole lines, each one a line of the
// complete run's list, or the list of the earlier run when the run ended
// before emptying it.
void ExpectListPart(const std::optional<std::string>& list,
                    const std::optional<std::string>& complete,
                    const char* name) {
  if (!list || *list == kEarlierDuplicates) return;
  EXPECT_TRUE(faults::WholeDosLines(*list)) << name << ": " << *list;
  EXPECT_TRUE(IsSubset(faults::DosLines(*list), faults::DosLines(*complete)))
      << name << ": " << *list;
}

// A complete list of a walk that passed over part of the tree: lines of the
// complete run's list, then the summary for their number.
void ExpectListOfPartialWalk(const std::optional<std::string>& list,
                             const std::optional<std::string>& complete,
                             const char* none, const char* one,
                             const char* many) {
  ASSERT_TRUE(list.has_value());
  ASSERT_TRUE(faults::WholeDosLines(*list)) << *list;
  std::vector<std::string> lines = faults::DosLines(*list);
  ASSERT_FALSE(lines.empty());
  const std::string summary = lines.back();
  lines.pop_back();
  EXPECT_TRUE(IsSubset(lines, faults::DosLines(*complete))) << *list;
  const std::string expected = lines.empty()       ? none
                               : lines.size() == 1 ? one
                                                   : std::to_string(lines.size()) + many;
  EXPECT_EQ(expected, summary);
}

// The report of a run cut short: complete lines of the complete run's
// report, then at most the beginning of one more.
void ExpectReportPart(const std::string& report, const std::string& complete) {
  std::string tail;
  const std::vector<std::string> lines = faults::DosLines(report, &tail);
  const std::vector<std::string> all = faults::DosLines(complete);
  EXPECT_TRUE(IsSubset(lines, all)) << report;
  if (!tail.empty()) {
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const std::string& l) {
      return l.compare(0, tail.size(), tail) == 0;
    })) << "unfinished line " << tail;
  }
}

// One way of running objtidy: where its report goes, the failures every
// run of it has (to reach the rename fallbacks), and which kinds of call
// are swept.
struct TidyMode {
  const char* name;
  faults::Output output;
  std::string base_plan;
  std::vector<std::string> kinds;  // empty: every kind the run makes
};

class ObjtidyFaults : public ::testing::TestWithParam<TidyMode> {};

TEST_P(ObjtidyFaults, EveryFailureEndsWithItsNumberAndLosesNoFile) {
  const TidyMode& mode = GetParam();
  const std::string log_path = testing::TempDir() + "/objtidy-faults-" +
                               mode.name + "-" + std::to_string(::getpid());
  auto run = [&](const std::string& plan) {
    ScratchDir dir;
    MakeTree(dir);
    std::remove(log_path.c_str());
    const faults::Outcome outcome =
        faults::Run(OBJTIDY_PATH, {"tree"}, dir.path(),
                    InjectorEnv(Join(plan, mode.base_plan), log_path), mode.output);
    return std::make_pair(Capture(dir, outcome), ReadLog(log_path));
  };

  const auto [complete, calls] = run("");
  ASSERT_EQ(0, complete.outcome.exit_code) << complete.outcome.out;
  ASSERT_TRUE(complete.libraries && complete.duplicates);
  EXPECT_EQ(9u, faults::DosLines(complete.outcome.out).size())
      << "eight objects and a duplicate expected:\n" << complete.outcome.out;
  ExpectTreeIntact(complete);
  EXPECT_EQ("One duplicate file found.", faults::DosLines(*complete.duplicates).back());

  Figures figures;
  g_stranded = 0;
  for (const auto& [kind, count] : calls.counts) {
    if (!mode.kinds.empty() &&
        std::find(mode.kinds.begin(), mode.kinds.end(), kind) == mode.kinds.end()) {
      continue;
    }
    for (long n = 1; n <= count; ++n) {
      for (const char* error : kErrors) {
        const std::string plan = kind + ":" + std::to_string(n) + ":" + error;
        SCOPED_TRACE(std::string(mode.name) + " " + plan);
        const auto [state, log] = run(plan);
        std::vector<Injected> hits;
        for (const Injected& f : log.failures) {
          if (f.kind == kind) hits.push_back(f);
        }
        ASSERT_EQ(1u, hits.size()) << "the failure was not injected once";
        const Injected& f = hits[0];
        SCOPED_TRACE(f.what);
        ++figures.injected;
        const int failures_before = Failures();
        const faults::Outcome& o = state.outcome;
        EXPECT_FALSE(o.timed_out);
        EXPECT_EQ(0, o.signal);
        const int expected = ExpectedObjtidyExit(f);
        EXPECT_EQ(expected, o.exit_code) << o.out;
        ExpectTreeIntact(state, &f);
        if (expected == 0) {
          ++figures.harmless;
          EXPECT_EQ(std::string::npos, o.out.find("Runtime error")) << o.out;
          ExpectReportPart(o.out, complete.outcome.out);
          ExpectListOfPartialWalk(state.libraries, complete.libraries,
                                  "No HP48-library file found.",
                                  "One library file found.", " libraries found.");
          ExpectListOfPartialWalk(state.duplicates, complete.duplicates,
                                  "No duplicate file found.",
                                  "One duplicate file found.",
                                  " duplicate files found.");
          if (f.what.rfind("dir:", 0) != 0) {
            // Nothing was passed over: the run is the complete one.
            EXPECT_EQ(complete.outcome.out, o.out);
            EXPECT_EQ(complete.files, state.files);
          }
        } else {
          ++figures.fatal;
          const e2e::SplitOutput out = e2e::SplitFatal(o.out);
          EXPECT_TRUE(e2e::IsFatalLine(out.fatal, expected)) << o.out;
          ExpectReportPart(out.report, complete.outcome.out);
          ExpectListPart(state.libraries, complete.libraries, "HP-LIBS.LST");
          ExpectListPart(state.duplicates, complete.duplicates, "HP-DBL.LST");
        }
        if (Failures() == failures_before) ++figures.survived;
      }
    }
  }
  Print(std::string("objtidy, ") + mode.name, figures);
  if (g_stranded != 0) {
    std::cout << "[ figures  ] objtidy, " << mode.name << ": " << g_stranded
              << " duplicates left under their intermediate name by a failed"
                 " move back\n";
  }
  EXPECT_GT(figures.injected, 0);
  EXPECT_EQ(figures.injected, figures.survived);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ObjtidyFaults,
    ::testing::Values(
        // Every call of a run whose report goes to a pipe.
        TidyMode{"pipe", faults::Output::kPipe, "", {}},
        // On a terminal each report line is written as it ends, between
        // a file's two renames.
        TidyMode{"terminal", faults::Output::kTerminal, "", {"write"}},
        // A file system that refuses the no-replace flag: hard links.
        TidyMode{"links", faults::Output::kPipe, "renameat2:*:EINVAL",
                 {"linkat", "unlinkat"}},
        // One without links either: the new name reserved, then renamed over.
        TidyMode{"reservation", faults::Output::kPipe,
                 "renameat2:*:EINVAL,linkat:*:EPERM",
                 {"create", "close", "renameat", "unlinkat"}}),
    [](const ::testing::TestParamInfo<TidyMode>& p) {
      return std::string(p.param.name);
    });

// -------------------------------------------------------------- memomerge

std::string Lines(const std::string& prefix, int count, int step, int width) {
  std::string text;
  char address[8];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(address, sizeof address, "%05X", i * step);
    std::string line = std::string("$ ") + address + "h " + prefix + std::to_string(i);
    line.resize(static_cast<std::size_t>(width), '.');
    text += line + "\r\n";
  }
  return text;
}

// The lists of one memomerge sweep.
struct MergeLists {
  const char* name;
  std::string old_list;
  std::string gx_list;
  std::optional<std::string> earlier_new;  // a MEMO.NEW already there
  bool disk_fills_up;  // a failed write fails every later one too
};

class MemomergeFaults : public ::testing::TestWithParam<MergeLists> {};

TEST_P(MemomergeFaults, EveryFailureEndsWithItsNumberAndLeavesTheInputs) {
  const MergeLists& lists = GetParam();
  const std::string log_path = testing::TempDir() + "/memomerge-faults-" +
                               lists.name + "-" + std::to_string(::getpid());
  struct State {
    faults::Outcome outcome;
    std::optional<std::string> old_list, gx_list, new_list;
  };
  auto run = [&](const std::string& plan) {
    ScratchDir dir;
    e2e::WriteFile(dir / "MEMO.LST", lists.old_list);
    e2e::WriteFile(dir / "NEWMEMO.GX", lists.gx_list);
    if (lists.earlier_new) e2e::WriteFile(dir / "MEMO.NEW", *lists.earlier_new);
    std::remove(log_path.c_str());
    State s;
    s.outcome = faults::Run(MEMOMERGE_PATH, {}, dir.path(),
                            InjectorEnv(plan, log_path));
    s.old_list = ReadFile(dir / "MEMO.LST");
    s.gx_list = ReadFile(dir / "NEWMEMO.GX");
    s.new_list = ReadFile(dir / "MEMO.NEW");
    return std::make_pair(s, ReadLog(log_path));
  };

  const auto [complete, calls] = run("");
  ASSERT_EQ(0, complete.outcome.exit_code) << complete.outcome.out;
  ASSERT_TRUE(complete.new_list.has_value());
  ASSERT_TRUE(faults::WholeDosLines(*complete.new_list));
  const std::string& merged = *complete.new_list;

  Figures figures;
  for (const auto& [kind, count] : calls.counts) {
    for (long n = 1; n <= count; ++n) {
      for (const char* error : kErrors) {
        const bool sticky = lists.disk_fills_up && kind == "write";
        const std::string plan =
            kind + ":" + std::to_string(n) + (sticky ? "+:" : ":") + error;
        SCOPED_TRACE(std::string(lists.name) + " " + plan);
        const auto [s, log] = run(plan);
        ASSERT_FALSE(log.failures.empty()) << "the failure was not injected";
        const Injected& f = log.failures[0];
        SCOPED_TRACE(f.what);
        ++figures.injected;
        const int failures_before = Failures();
        int expected = DosNumber(f.error);
        if (kind == "create" && f.error == "ENOENT") expected = 3;
        EXPECT_FALSE(s.outcome.timed_out);
        EXPECT_EQ(expected, s.outcome.exit_code);
        EXPECT_TRUE(e2e::IsFatalLine(s.outcome.out, expected)) << s.outcome.out;
        EXPECT_EQ(lists.old_list, s.old_list);
        EXPECT_EQ(lists.gx_list, s.gx_list);
        const bool before_creating =
            kind == "open" && f.what != "file:MEMO.NEW";
        if (before_creating) {
          // A list that cannot be opened stops the run before MEMO.NEW is
          // created or emptied.
          EXPECT_EQ(lists.earlier_new, s.new_list);
        } else if (s.new_list != lists.earlier_new) {
          // Whatever reached MEMO.NEW is the beginning of the merge.
          ASSERT_TRUE(s.new_list.has_value());
          EXPECT_EQ(0, merged.compare(0, s.new_list->size(), *s.new_list))
              << "MEMO.NEW is no beginning of the merge";
          if (!faults::WholeDosLines(*s.new_list)) ++figures.partial_last_line;
        }
        ++figures.fatal;
        if (Failures() == failures_before) ++figures.survived;
      }
    }
  }
  Print(std::string("memomerge, ") + lists.name, figures);
  EXPECT_GT(figures.injected, 0);
  EXPECT_EQ(figures.injected, figures.survived);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MemomergeFaults,
    ::testing::Values(
        MergeLists{"small", Lines("old ", 3, 0x100, 12), Lines("gx ", 3, 0x180, 70),
                   std::nullopt, false},
        // MEMO.NEW exists: opened, examined and emptied instead of created.
        MergeLists{"earlier", Lines("old ", 3, 0x100, 12),
                   Lines("gx ", 3, 0x180, 70), "earlier merge\r\n", false},
        // Lists larger than the buffers, read and written in several pieces;
        // the disk fills up and stays full.
        MergeLists{"large", Lines("old ", 2500, 0x10, 72), Lines("gx ", 2500, 0x18, 72),
                   std::nullopt, true}),
    [](const ::testing::TestParamInfo<MergeLists>& p) {
      return std::string(p.param.name);
    });

}  // namespace
