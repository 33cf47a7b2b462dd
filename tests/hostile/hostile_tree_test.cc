// hostile_tree_test.cc: objtidy on trees built to mislead or exhaust a walk:
// directories swapped for links to elsewhere while the walk runs, device
// nodes, names as long as the system allows, a tree 2,000 levels deep and a
// directory of 100,000 entries.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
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

// Every file of `dir` (not below it) with its bytes.
std::map<std::string, std::string> FilesOf(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : e2e::ListingOrder(dir)) {
    if (const auto bytes = ReadFile(dir + "/" + name)) files[name] = *bytes;
  }
  return files;
}

// The program's own file calls in a run of objtidy, as the fault injector
// traces them, without failing any.
std::vector<std::string> TracedCalls(const std::string& cwd,
                                     faults::Outcome& outcome) {
  const std::string log_path =
      testing::TempDir() + "/hostile-trace-" + std::to_string(::getpid());
  std::remove(log_path.c_str());
  std::string asan = "verify_asan_link_order=0";
  if (const char* given = std::getenv("ASAN_OPTIONS")) {
    asan = std::string(given) + ":" + asan;
  }
  outcome = faults::Run(OBJTIDY_PATH, {"tree"}, cwd,
                        {{"LD_PRELOAD", INJECT_PATH},
                         {"HP48_FAIL_LOG", log_path},
                         {"HP48_FAIL_TRACE", "1"},
                         {"ASAN_OPTIONS", asan}});
  std::vector<std::string> calls;
  std::ifstream in(log_path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("call ", 0) == 0) calls.push_back(line);
  }
  std::remove(log_path.c_str());
  return calls;
}

TEST(ObjtidyHostile, DirectoriesSwappedForLinksWhileTheWalkRunsLeadNowhere) {
  ScratchDir dir;
  e2e::MakeDir(dir / "tree");
  e2e::MakeDir(dir / "outside");
  for (int i = 0; i < 20; ++i) {
    e2e::WriteFile(dir / ("outside/FAR" + std::to_string(i) + ".DAT"),
                   hp48::ProgramFile("far" + std::to_string(i)));
  }
  const std::map<std::string, std::string> outside = FilesOf(dir / "outside");
  constexpr int kDirs = 40;
  std::map<std::string, std::string> inside;  // path -> bytes
  for (int d = 0; d < kDirs; ++d) {
    const std::string sub = "tree/D" + std::to_string(d);
    e2e::MakeDir(dir / sub);
    ASSERT_EQ(0, ::symlink("../outside", (dir / ("tree/L" + std::to_string(d))).c_str()));
    for (int i = 0; i < 10; ++i) {
      const std::string path = sub + "/F" + std::to_string(i) + ".DAT";
      inside[path] = hp48::ProgramFile(path);
      e2e::WriteFile(dir / path, inside[path]);
    }
  }
  // Each swap exchanges a directory and a link to the outside atomically,
  // so at any moment either name may be either.
  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    std::mt19937 random(7);
    while (!stop) {
      const std::string n = std::to_string(random() % kDirs);
      if (::renameat2(AT_FDCWD, (dir / ("tree/D" + n)).c_str(), AT_FDCWD,
                      (dir / ("tree/L" + n)).c_str(), RENAME_EXCHANGE) == 0) {
        ++swaps;
      }
    }
  });
  int runs = 0;
  for (; runs < 30; ++runs) {
    const e2e::RunResult r = e2e::RunObjtidy(dir.path(), {"tree"});
    EXPECT_EQ(0, r.exit_code) << r.out.substr(r.out.size() > 500 ? r.out.size() - 500 : 0);
    EXPECT_EQ(std::string::npos, r.out.find("FAR")) << "walked outside";
  }
  stop = true;
  swapper.join();
  for (int d = 0; d < kDirs; ++d) {
    const std::string n = std::to_string(d);
    struct stat st;
    ASSERT_EQ(0, ::lstat((dir / ("tree/D" + n)).c_str(), &st));
    if (S_ISLNK(st.st_mode)) {
      ASSERT_EQ(0, ::renameat2(AT_FDCWD, (dir / ("tree/D" + n)).c_str(), AT_FDCWD,
                               (dir / ("tree/L" + n)).c_str(), RENAME_EXCHANGE));
    }
  }
  EXPECT_GT(swaps.load(), 1000) << "the directories hardly moved";
  EXPECT_EQ(outside, FilesOf(dir / "outside"));
  for (const auto& [path, bytes] : inside) {
    const std::string moved = path.substr(0, path.size() - 4) + ".PRG";
    const bool at_old = ReadFile(dir / path) == bytes;
    const bool at_new = ReadFile(dir / moved) == bytes;
    EXPECT_TRUE(at_old != at_new) << path;
  }
  std::cout << "[ figures  ] " << runs << " walks during " << swaps.load()
            << " swaps of a directory and a link to the outside\n";
}

TEST(ObjtidyHostile, DevicesFifosSocketsAndLinksAreNeverOpened) {
  ScratchDir dir;
  e2e::MakeDir(dir / "tree");
  e2e::WriteFile(dir / "tree/NEAR.HP", hp48::DemoLibrary());
  ASSERT_EQ(0, ::mkfifo((dir / "tree/FIFO.HP").c_str(), 0644));
  ASSERT_EQ(0, ::symlink("NEAR.HP", (dir / "tree/LINK.HP").c_str()));
  ASSERT_EQ(0, ::symlink("LOOP.HP", (dir / "tree/LOOP.HP").c_str()));
  ASSERT_EQ(0, ::symlink(".", (dir / "tree/HERE").c_str()));
  const bool device = ::mknod((dir / "tree/NULL.HP").c_str(), S_IFCHR | 0666,
                              makedev(1, 3)) == 0;
  faults::Outcome outcome;
  const std::vector<std::string> calls = TracedCalls(dir.path(), outcome);
  EXPECT_EQ(0, outcome.exit_code);
  EXPECT_EQ("tree/NEAR.HP [E] : (04B20) :     NEAR.LIB\r\n", outcome.out);
  ASSERT_FALSE(calls.empty()) << "the injector traced nothing";
  for (const std::string& call : calls) {
    for (const char* name : {"FIFO.HP", "LINK.HP", "LOOP.HP", "HERE", "NULL.HP"}) {
      EXPECT_EQ(std::string::npos, call.find(name)) << call;
    }
  }
  if (!device) GTEST_SKIP() << "no device node without root; the rest held";
  struct stat st;
  ASSERT_EQ(0, ::lstat((dir / "tree/NULL.HP").c_str(), &st));
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(ObjtidyHostile, NamesAsLongAsTheSystemAllows) {
  // 255 bytes is the longest name; an intermediate or new name longer than
  // that cannot exist.
  const std::string long_base(251, 'L');
  const std::string longest(253, 'M');
  struct Case {
    std::string name;
    std::string new_name;  // empty: no such name can be made
  };
  const Case kCases[] = {
      {long_base + ".DAT", long_base + ".PRG"},      // every name 255 bytes
      {"S." + std::string(253, 'x'), "S.PRG"},       // a long extension
      {longest + ".X", ""},                          // base + ".$$$" is 257
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name.size());
    ScratchDir dir;
    e2e::MakeDir(dir / "tree");
    e2e::WriteFile(dir / ("tree/" + c.name), hp48::ProgramFile());
    e2e::WriteFile(dir / "tree/OTHER.DAT", hp48::ProgramFile("other"));
    const e2e::RunResult r = e2e::RunObjtidy(dir.path(), {"tree"});
    if (!c.new_name.empty()) {
      EXPECT_EQ(0, r.exit_code) << r.out;
      const std::size_t base = c.new_name.find('.');
      const std::string blanks(base < 8 ? 8 - base : 0, ' ');
      EXPECT_NE(std::string::npos,
                r.out.find("tree/" + c.name + " [E] : (D9D20) : " + blanks +
                           c.new_name + "\r\n"))
          << r.out;
      EXPECT_EQ(hp48::ProgramFile(), ReadFile(dir / ("tree/" + c.new_name)));
    } else {
      // The name the move needs is too long for the system: a failed
      // rename like any other, and the file keeps its name.
      EXPECT_EQ(162, r.exit_code);
      EXPECT_TRUE(e2e::IsFatalLine(e2e::SplitFatal(r.out).fatal, 162)) << r.out;
      EXPECT_EQ(hp48::ProgramFile(), ReadFile(dir / ("tree/" + c.name)));
    }
    for (const std::string& name : e2e::ListingOrder(dir / "tree")) {
      EXPECT_EQ(std::string::npos, name.find(".$$$")) << name;
    }
  }
}

// A chain of directories "D" below `root`, `depth` of them, made and
// removed through descriptors, since its paths are longer than any path
// the system takes.
class DeepChain {
 public:
  DeepChain(const std::string& root, int depth) : root_(root), depth_(depth) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth && fd >= 0; ++i) {
      ::mkdirat(fd, "D", 0755);
      const int next = ::openat(fd, "D", O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = next;
    }
    if (fd < 0) e2e::Die("deep chain");
    ::close(fd);
  }
  ~DeepChain() {
    // Down to the bottom, then up again removing each level.
    int fd = Bottom();
    for (int i = 0; i < depth_ && fd >= 0; ++i) {
      Empty(fd);
      const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY);
      ::close(fd);
      ::unlinkat(up, "D", AT_REMOVEDIR);
      fd = up;
    }
    if (fd >= 0) ::close(fd);
  }
  DeepChain(const DeepChain&) = delete;
  DeepChain& operator=(const DeepChain&) = delete;

  void WriteAtBottom(const std::string& name, const std::string& bytes) {
    const int fd = Bottom();
    const int file = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0 || ::write(file, bytes.data(), bytes.size()) !=
                        static_cast<ssize_t>(bytes.size())) {
      e2e::Die("write at the bottom");
    }
    ::close(file);
    ::close(fd);
  }
  // The names at the bottom.
  std::set<std::string> AtBottom() {
    std::set<std::string> names;
    const int fd = Bottom();
    DIR* d = ::fdopendir(fd);
    while (const dirent* e = ::readdir(d)) names.insert(e->d_name);
    ::closedir(d);
    names.erase(".");
    names.erase("..");
    return names;
  }

 private:
  int Bottom() {
    int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth_ && fd >= 0; ++i) {
      const int next = ::openat(fd, "D", O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = next;
    }
    return fd;
  }
  static void Empty(int fd) {
    std::vector<std::string> names;
    DIR* d = ::fdopendir(::dup(fd));
    while (const dirent* e = ::readdir(d)) {
      if (e->d_type != DT_DIR) names.push_back(e->d_name);
    }
    ::closedir(d);
    for (const std::string& name : names) ::unlinkat(fd, name.c_str(), 0);
  }

  std::string root_;
  int depth_;
};

constexpr int kDepth = 2000;

// Runs objtidy on a tree kDepth levels deep with a program at the bottom,
// allowed to raise its descriptor limit to `hard`; gives how the run ended
// and the names left at the bottom.
std::pair<e2e::RunResult, std::set<std::string>> RunDeep(rlim_t hard) {
  ScratchDir dir;
  e2e::MakeDir(dir / "tree");
  DeepChain chain(dir / "tree", kDepth);
  chain.WriteAtBottom("DEEP.DAT", hp48::ProgramFile());
  e2e::Child child(dir.path(), {"tree"}, e2e::Output::kPipe,
                   e2e::Privileges::kAsTheTests, [hard] {
                     const struct rlimit l = {256, hard};
                     ::setrlimit(RLIMIT_NOFILE, &l);
                   });
  const e2e::RunResult r = child.Finish(60000);
  return {r, chain.AtBottom()};
}

TEST(ObjtidyHostile, ATreeTwoThousandLevelsDeepIsWalkedToTheBottom) {
  // The walk holds one descriptor per level and raises its own limit as
  // far as the hard limit allows.
  struct rlimit limit;
  ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &limit));
  if (limit.rlim_max < kDepth + 100) {
    GTEST_SKIP() << "descriptor limit " << limit.rlim_max << " is too low for "
                 << kDepth << " levels";
  }
  const auto [r, bottom] = RunDeep(limit.rlim_max);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(0, r.signal) << "crashed with signal " << r.signal;
  EXPECT_EQ(0, r.exit_code);
  std::string shown = "tree/";
  for (int i = 0; i < kDepth; ++i) shown += "D/";
  EXPECT_EQ(shown + "DEEP.DAT [E] : (D9D20) :     DEEP.PRG\r\n", r.out);
  EXPECT_EQ(std::set<std::string>{"DEEP.PRG"}, bottom);
}

TEST(ObjtidyHostile, ATreeDeeperThanTheDescriptorsAllowStopsWith4) {
  // Too few descriptors for the levels: the run stops with 4 instead of
  // passing over the rest of the tree silently.
  const auto [r, bottom] = RunDeep(1024);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(0, r.signal) << "crashed with signal " << r.signal;
  EXPECT_EQ(4, r.exit_code);
  EXPECT_TRUE(e2e::IsFatalLine(r.out, 4)) << r.out.substr(0, 200);
  EXPECT_EQ(std::set<std::string>{"DEEP.DAT"}, bottom);
}

TEST(ObjtidyHostile, ADirectoryOfAHundredThousandEntries) {
  constexpr int kEntries = 100000;
  constexpr int kEveryObject = 5;  // one entry in five is an HP48 object
  ScratchDir dir;
  e2e::MakeDir(dir / "tree");
  const int fd = ::open((dir / "tree").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < kEntries; ++i) {
    const std::string name = "E" + std::to_string(i) + ".DAT";
    const int file = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(file, 0);
    if (i % kEveryObject == 0) {
      const std::string bytes = hp48::ProgramFile(name);
      ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::write(file, bytes.data(), bytes.size()));
    }
    ::close(file);
  }
  ::close(fd);
  const e2e::RunResult r = e2e::RunObjtidy(dir.path(), {"tree"});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(0, r.exit_code);
  std::set<std::string> lines;
  std::size_t count = 0;
  for (const std::string& line : faults::DosLines(r.out)) {
    lines.insert(line);
    ++count;
  }
  EXPECT_EQ(static_cast<std::size_t>(kEntries / kEveryObject), count);
  EXPECT_EQ(count, lines.size()) << "an object was reported twice";
  const std::vector<std::string> names = e2e::ListingOrder(dir / "tree");
  EXPECT_EQ(static_cast<std::size_t>(kEntries), names.size());
  const std::set<std::string> present(names.begin(), names.end());
  for (int i = 0; i < kEntries; ++i) {
    const std::string base = "E" + std::to_string(i);
    const bool object = i % kEveryObject == 0;
    ASSERT_EQ(1u, present.count(base + (object ? ".PRG" : ".DAT"))) << base;
    if (object && i % 97 == 0) {
      EXPECT_EQ(hp48::ProgramFile(base + ".DAT"), ReadFile(dir / ("tree/" + base + ".PRG")));
    }
  }
}

}  // namespace
