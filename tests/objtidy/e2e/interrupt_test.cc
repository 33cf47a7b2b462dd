// interrupt_test.cc: objtidy told to stop (SIGINT, SIGTERM, SIGHUP) at
// many moments of a large run: it ends with 255 and no message, and every
// file is still there exactly once, under its old or its new name.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/hp48_objects.h"
#include "objtidy/e2e/objtidy_run.h"

namespace {

using e2e::ReadFile;
using e2e::ScratchDir;

// Several thousand objects in a few directories, some pairs that clash on
// their new name (so the move back to the old name is exercised too), and
// files that are no objects.
class InterruptTree {
 public:
  explicit InterruptTree(const ScratchDir& dir) : dir_(dir) {
    e2e::MakeDir(dir / "tree");
    int n = 0;
    for (const char* sub : {"A", "B", "C", "D"}) {
      const std::string at = std::string("tree/") + sub;
      e2e::MakeDir(dir / at);
      for (int i = 0; i < 1000; ++i, ++n) {
        const std::string base = "OBJ" + std::to_string(n);
        switch (i % 10) {
          case 0:  // two objects that both want base.PRG
            Add(at, base + ".ONE", hp48::ProgramFile(base + "1"),
                {base + ".PRG", base + ".ONE"});
            Add(at, base + ".TWO", hp48::ProgramFile(base + "2"),
                {base + ".PRG", base + ".TWO"});
            break;
          case 1:
            Add(at, base + ".TXT", "not an object " + base, {base + ".TXT"});
            break;
          case 2:
            Add(at, base + ".HP", hp48::LibraryFile(base, 0x100 + i),
                {base + ".LIB"});
            break;
          default:
            Add(at, base + ".DAT", hp48::ProgramFile(base),
                {base + ".PRG"});
        }
      }
    }
  }

  // Every file that was put in the tree is there exactly once, under one of
  // the names it may bear, with its bytes; no entry is under an
  // intermediate name and nothing else has appeared.
  void ExpectIntact() const {
    std::map<std::string, int> found;  // bytes -> how many times
    std::size_t entries = 0;
    for (const std::string& path : e2e::AllPaths(dir_ / "tree")) {
      EXPECT_EQ(std::string::npos, path.find(".$$$")) << path;
      const std::optional<std::string> bytes = ReadFile(dir_ / ("tree/" + path));
      if (!bytes) continue;  // a directory
      ++entries;
      ++found[*bytes];
      const auto it = allowed_.find(*bytes);
      ASSERT_NE(allowed_.end(), it) << "unknown file " << path;
      const std::size_t slash = path.rfind('/');
      const std::string name = path.substr(slash + 1);
      const std::vector<std::string>& names = it->second;
      EXPECT_NE(names.end(), std::find(names.begin(), names.end(), name))
          << path;
    }
    EXPECT_EQ(allowed_.size(), entries);
    for (const auto& [bytes, count] : found) EXPECT_EQ(1, count);
  }

 private:
  // The file begins as `name` and may end under any of `names` (its old
  // name is always allowed).
  void Add(const std::string& at, const std::string& name,
           const std::string& bytes, std::vector<std::string> names) {
    e2e::WriteFile(dir_ / (at + "/" + name), bytes);
    names.push_back(name);
    allowed_[bytes] = names;
  }

  const ScratchDir& dir_;
  std::map<std::string, std::vector<std::string>> allowed_;
};

// Runs objtidy on the tree, sends `signal_number` once the report has begun
// and `delay_us` more microseconds have passed, and checks the way it ends.
// False when the run was over before the signal came (it then ends with 0,
// as a complete run does).
bool InterruptOnce(const ScratchDir& dir, int signal_number, int delay_us) {
  e2e::Child child(dir.path(), {"tree"});
  child.AwaitOutput();
  if (delay_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
  child.Signal(signal_number);
  const e2e::RunResult r = child.Finish();
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(0, r.signal) << "killed by signal " << r.signal;
  EXPECT_TRUE(r.exit_code == 255 || r.exit_code == 0) << r.exit_code;
  EXPECT_EQ(std::string::npos, r.out.find("Runtime error"));
  return r.exit_code == 255;
}

// How long a whole run takes after its first report bytes have come, in
// microseconds: the window in which a break can land.
int RunWindowUs(const ScratchDir& dir) {
  e2e::Child child(dir.path(), {"tree"});
  child.AwaitOutput();
  const auto first = std::chrono::steady_clock::now();
  const e2e::RunResult r = child.Finish();
  EXPECT_EQ(0, r.exit_code);
  return static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - first)
                              .count());
}

TEST(ObjtidyInterrupt, EveryFileSurvivesABreakAtAnyMoment) {
  ScratchDir dir;
  const InterruptTree tree(dir);
  // A whole run first: it shows how long a run lasts here, and from then
  // on every object passes through its intermediate name again on its way
  // to the name it already has, or back to its old one.
  const int window_us = RunWindowUs(dir);
  tree.ExpectIntact();
  std::mt19937 random(20240501);
  std::uniform_int_distribution<int> delay_us(0, window_us * 3 / 4);
  constexpr int kRuns = 20;
  int interrupted = 0;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE(run);
    // The first break comes as soon as the report starts, the others at
    // random moments of the run.
    if (InterruptOnce(dir, SIGINT, run == 0 ? 0 : delay_us(random))) {
      ++interrupted;
    }
    tree.ExpectIntact();
    if (HasFailure()) return;
  }
  // A run that is quicker than the one measured can end before its break;
  // most must have been broken off, or this tested nothing.
  EXPECT_GE(interrupted, kRuns * 3 / 4);
}

TEST(ObjtidyInterrupt, TerminateAndHangUpAreBreaksToo) {
  ScratchDir dir;
  const InterruptTree tree(dir);
  for (int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    EXPECT_TRUE(InterruptOnce(dir, signal_number, 0));
    tree.ExpectIntact();
  }
}

}  // namespace
