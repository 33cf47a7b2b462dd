// kill_test.cc: objtidy and memomerge stopped at random moments of a run.
// Killed outright (SIGKILL, as by power loss), objtidy may leave the one
// file it was moving under its intermediate name, which the next run moves
// on; told to stop (SIGINT), it leaves none. A killed memomerge leaves its inputs as they
// were and MEMO.NEW the beginning of the merge.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "faults/program_run.h"
#include "objtidy/e2e/objtidy_run.h"
#include "support/hp48_objects.h"

namespace {

using e2e::ReadFile;
using e2e::ScratchDir;

// How many runs a test stops: `full` when HP48_KILL_RUNS is 200, in
// proportion to it otherwise; a quarter when it is not set, so that the
// everyday suite stays quick.
int Runs(int full) {
  const char* given = std::getenv("HP48_KILL_RUNS");
  const int kills = given != nullptr ? std::atoi(given) : 50;
  return std::max(1, full * kills / 200);
}

int Microseconds(std::chrono::steady_clock::duration d) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

// A tree of 2,000 files in four directories and a subdirectory of each:
// programs, libraries, strings, directory objects, files that are no
// objects. Base names are all different, so no run meets a duplicate and
// every run can complete.
class KillTree {
 public:
  struct File {
    std::string dir;  // below the scratch directory
    std::string old_name;
    std::string new_name;
    std::string bytes;
    bool library;
  };

  explicit KillTree(const ScratchDir& dir) : dir_(dir) {
    e2e::MakeDir(dir / "tree");
    int n = 0;
    for (const char* sub : {"tree/A", "tree/B", "tree/C", "tree/D",
                            "tree/A/DEEP", "tree/C/DEEP"}) {
      e2e::MakeDir(dir / sub);
    }
    for (const char* sub : {"tree/A", "tree/B", "tree/C", "tree/D",
                            "tree/A/DEEP", "tree/C/DEEP"}) {
      const int count = std::string(sub).find("DEEP") != std::string::npos ? 200 : 400;
      for (int i = 0; i < count; ++i, ++n) {
        const std::string base = "F" + std::to_string(n);
        switch (n % 10) {
          case 0:
            Add(sub, base + ".HP", base + ".LIB",
                hp48::LibraryFile("LIB" + base, static_cast<std::uint32_t>(n)), true);
            break;
          case 1:
            Add(sub, base + ".TXT", base + ".TXT", "no object " + base, false);
            break;
          case 2:
            Add(sub, base + ".S", base + ".STR", hp48::StringFile(base), false);
            break;
          default:
            Add(sub, base + ".DAT", base + ".PRG", hp48::ProgramFile(base), false);
        }
      }
    }
  }

  std::size_t size() const { return files_.size(); }

  // Where each file is now: its old, intermediate or new name; exactly one
  // of them holds its bytes. Gives the files under their intermediate name,
  // and fails the test for a file lost, changed or doubled.
  std::set<std::size_t> ExpectEachFileOnce() const {
    std::set<std::size_t> under_temp;
    for (std::size_t i = 0; i < files_.size(); ++i) {
      const File& f = files_[i];
      const std::string at = dir_ / f.dir + "/";
      const std::optional<std::string> old_bytes = ReadFile(at + f.old_name);
      const std::optional<std::string> temp_bytes = ReadFile(at + TempName(f));
      const std::optional<std::string> new_bytes =
          f.new_name == f.old_name ? std::nullopt : ReadFile(at + f.new_name);
      const int copies = old_bytes.has_value() + temp_bytes.has_value() +
                         new_bytes.has_value();
      EXPECT_EQ(1, copies) << f.dir << "/" << f.old_name;
      if (copies != 1) continue;
      EXPECT_EQ(f.bytes, old_bytes   ? *old_bytes
                         : temp_bytes ? *temp_bytes
                                      : *new_bytes)
          << f.dir << "/" << f.old_name;
      if (temp_bytes) under_temp.insert(i);
    }
    return under_temp;
  }

  // After a complete run: every object under its new name, the rest under
  // their old ones, nothing else in the tree; both lists well formed, the
  // catalogue one line per library.
  void ExpectTidied() const {
    std::size_t entries = 0;
    for (const std::string& path : e2e::AllPaths(dir_ / "tree")) {
      if (ReadFile(dir_ / ("tree/" + path))) ++entries;
    }
    EXPECT_EQ(files_.size(), entries);
    std::size_t libraries = 0;
    for (const File& f : files_) {
      EXPECT_EQ(f.bytes, ReadFile(dir_ / f.dir + "/" + f.new_name))
          << f.dir << "/" << f.old_name;
      libraries += f.library;
    }
    const std::optional<std::string> catalogue = ReadFile(dir_ / "HP-LIBS.LST");
    ASSERT_TRUE(catalogue.has_value());
    EXPECT_TRUE(faults::WholeDosLines(*catalogue));
    const std::vector<std::string> lines = faults::DosLines(*catalogue);
    ASSERT_EQ(libraries + 1, lines.size());
    EXPECT_EQ(std::to_string(libraries) + " libraries found.", lines.back());
    EXPECT_EQ("No duplicate file found.\r\n", ReadFile(dir_ / "HP-DBL.LST"));
  }

  // Puts every file back under its old name, so that the next run has all
  // the work to do again.
  void Reset() const {
    for (const File& f : files_) {
      const std::string at = dir_ / f.dir + "/";
      for (const std::string& name : {f.new_name, TempName(f)}) {
        if (name != f.old_name && e2e::Exists(at + name)) {
          ASSERT_EQ(0, ::rename((at + name).c_str(), (at + f.old_name).c_str()));
        }
      }
    }
  }

 private:
  static std::string TempName(const File& f) {
    return f.old_name.substr(0, f.old_name.find('.')) + ".$$$";
  }
  void Add(const std::string& sub, const std::string& old_name,
           const std::string& new_name, const std::string& bytes, bool library) {
    e2e::WriteFile(dir_ / sub + "/" + old_name, bytes);
    files_.push_back({sub, old_name, new_name, bytes, library});
  }

  const ScratchDir& dir_;
  std::vector<File> files_;
};

faults::Outcome Tidy(const ScratchDir& dir) {
  return faults::Run(OBJTIDY_PATH, {"tree"}, dir.path());
}

// How long a whole run takes here, in microseconds.
int WholeRunUs(const ScratchDir& dir, const KillTree& tree) {
  tree.Reset();
  const auto start = std::chrono::steady_clock::now();
  const faults::Outcome o = Tidy(dir);
  const int took = Microseconds(std::chrono::steady_clock::now() - start);
  EXPECT_EQ(0, o.exit_code);
  tree.ExpectTidied();
  return took;
}

// True once process `pid` catches SIGINT: its break handler is in place.
bool CatchesInterrupt(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) {
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      return (caught >> (SIGINT - 1)) & 1;
    }
  }
  return false;
}

// Runs objtidy on the tree as it is and sends `signal_number` `delay_us`
// microseconds after the start (for SIGINT: after the break handler is in
// place, as a signal before it would end any program); returns how the run
// ended.
faults::Outcome StopOnce(const ScratchDir& dir, int signal_number,
                         int delay_us) {
  faults::Program child(OBJTIDY_PATH, {"tree"}, dir.path());
  if (signal_number == SIGINT) {
    while (!CatchesInterrupt(child.pid())) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
  child.Signal(signal_number);
  return child.Finish();
}

// Kills come in chains: each killed run starts from what the one before it
// left, files under their intermediate names included, and every fourth
// kill is followed by a run to completion and a fresh start.
constexpr int kKillsPerRerun = 4;

TEST(ObjtidyKill, EveryFileSurvivesAKillAtAnyMomentAndTheNextRunFinishes) {
  ScratchDir dir;
  const KillTree tree(dir);
  const int window_us = WholeRunUs(dir, tree);
  tree.Reset();
  std::mt19937 random(4801);
  std::uniform_int_distribution<int> delay_us(0, window_us);
  const int runs = Runs(200);
  int killed = 0, between_renames = 0, reruns = 0, in_chain = 0;
  std::set<std::size_t> stranded;  // under intermediate names so far
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE(run);
    const faults::Outcome o = StopOnce(dir, SIGKILL, delay_us(random));
    EXPECT_FALSE(o.timed_out);
    EXPECT_TRUE(o.signal == SIGKILL || o.exit_code == 0);
    killed += o.signal == SIGKILL;
    // A kill strands at most the one file that was between its names; the
    // next run moves on those of earlier kills.
    const std::set<std::size_t> now = tree.ExpectEachFileOnce();
    ++in_chain;
    int newly = 0;
    for (std::size_t i : now) newly += stranded.count(i) == 0;
    EXPECT_LE(newly, 1);
    between_renames += newly;
    stranded = now;
    if (in_chain == kKillsPerRerun || run + 1 == runs) {
      const faults::Outcome again = Tidy(dir);
      EXPECT_EQ(0, again.exit_code) << again.out.substr(0, 2000);
      tree.ExpectTidied();
      ++reruns;
      tree.Reset();
      in_chain = 0;
      stranded.clear();
    }
    if (HasFailure()) break;
  }
  std::cout << "[ figures  ] objtidy: " << runs << " kills over " << tree.size()
            << " files, " << killed << " mid-run (" << between_renames
            << " between a file's two renames), " << reruns
            << " reruns to completion\n";
  // Runs that end before their signal test nothing: most must be killed.
  EXPECT_GE(killed, runs / 2);
}

TEST(ObjtidyKill, AnInterruptAtAnyMomentLeavesNothingUnderAnIntermediateName) {
  ScratchDir dir;
  const KillTree tree(dir);
  const int window_us = WholeRunUs(dir, tree);
  tree.Reset();
  std::mt19937 random(4802);
  std::uniform_int_distribution<int> delay_us(0, window_us);
  const int runs = Runs(100);
  int interrupted = 0, reruns = 0;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE(run);
    const faults::Outcome o = StopOnce(dir, SIGINT, delay_us(random));
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(0, o.signal) << "ended by signal " << o.signal;
    EXPECT_TRUE(o.exit_code == 255 || o.exit_code == 0) << o.exit_code;
    EXPECT_EQ(std::string::npos, o.out.find("Runtime error"));
    interrupted += o.exit_code == 255;
    EXPECT_EQ(0u, tree.ExpectEachFileOnce().size());
    if ((run + 1) % kKillsPerRerun == 0 || run + 1 == runs) {
      const faults::Outcome again = Tidy(dir);
      EXPECT_EQ(0, again.exit_code);
      tree.ExpectTidied();
      ++reruns;
      tree.Reset();
    }
    if (HasFailure()) break;
  }
  std::cout << "[ figures  ] objtidy: " << runs << " interrupts over "
            << tree.size() << " files, " << interrupted << " mid-run, "
            << reruns << " reruns to completion\n";
  EXPECT_GE(interrupted, runs / 2);
}

std::string MemoLines(const char* word, int count, int step) {
  std::string text;
  char line[80];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(line, sizeof line, "$ %05Xh %s %d %s\r\n", i * step, word, i,
                  "........................................................");
    text += line;
  }
  return text;
}

TEST(MemomergeKill, AKillAtAnyMomentLeavesTheInputsAndABeginningOfTheMerge) {
  ScratchDir dir;
  const std::string old_list = MemoLines("old", 6000, 0x0A);
  const std::string gx_list = MemoLines("gx", 6000, 0x0F);
  e2e::WriteFile(dir / "MEMO.LST", old_list);
  e2e::WriteFile(dir / "NEWMEMO.GX", gx_list);
  const auto start = std::chrono::steady_clock::now();
  const faults::Outcome whole = faults::Run(MEMOMERGE_PATH, {}, dir.path());
  const int window_us = Microseconds(std::chrono::steady_clock::now() - start);
  ASSERT_EQ(0, whole.exit_code);
  const std::string merged = ReadFile(dir / "MEMO.NEW").value_or("");
  ASSERT_FALSE(merged.empty());
  std::mt19937 random(4803);
  std::uniform_int_distribution<int> delay_us(0, window_us);
  const int runs = Runs(100);
  int killed = 0, mid_record = 0;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE(run);
    faults::Program child(MEMOMERGE_PATH, {}, dir.path());
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    child.Signal(SIGKILL);
    const faults::Outcome o = child.Finish();
    killed += o.signal == SIGKILL;
    EXPECT_EQ(old_list, ReadFile(dir / "MEMO.LST"));
    EXPECT_EQ(gx_list, ReadFile(dir / "NEWMEMO.GX"));
    // Killed before it was created, MEMO.NEW is the last run's whole merge.
    const std::string now = ReadFile(dir / "MEMO.NEW").value_or("");
    EXPECT_EQ(0, merged.compare(0, now.size(), now)) << "MEMO.NEW is no beginning";
    mid_record += !faults::WholeDosLines(now);
    if (HasFailure()) break;
  }
  std::cout << "[ figures  ] memomerge: " << runs << " runs, " << killed
            << " killed mid-run (" << mid_record
            << " with MEMO.NEW ending mid-record), inputs unchanged\n";
  EXPECT_GE(killed, runs / 2);
}

}  // namespace
