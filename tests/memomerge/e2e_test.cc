// e2e_test.cc: the built memomerge run on real lists in a temporary
// directory, with no terminal to draw on.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch_files.h"

namespace {

namespace fs = std::filesystem;

// The file's bytes; empty when there is no file.
std::string ReadFile(const fs::path& path) {
  return support::ReadFile(path).value_or("");
}

using support::WriteFile;

// Ends every line, the last one included, with CR LF: {"a", "b"} gives "a\r\nb\r\n".
std::string Dos(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

struct Outcome {
  int exit_code;  // 1000 + the signal when it was killed
  std::string out;
};

// Starts memomerge in `dir` in a session of its own, so that it has no
// controlling terminal, with standard input from /dev/null and standard
// output to a pipe.
pid_t Start(const fs::path& dir, int& out_fd) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 0);
    ::dup2(pipe_fds[1], 1);
    ::dup2(null_fd, 2);
    ::close(pipe_fds[0]);
    // 126 for a failed change of directory and 127 for a failed exec tell the two apart in the
    // exit code. _exit leaves without flushing stdio buffers copied from the parent.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execl(MEMOMERGE_PATH, "memomerge", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  // The parent's write end is closed just before: while it stayed open, the read loop in Finish
  // would get no end of file. The caller takes over the read end, and Finish closes it.
  out_fd = pipe_fds[0];
  return pid;
}

// Drains the pipe to its end before waiting for the process. The other way round, a run whose
// output filled the pipe would block in its write and not exit, and waitpid would not return.
Outcome Finish(pid_t pid, int out_fd) {
  Outcome outcome{-1, ""};
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(out_fd, buffer, sizeof buffer);
    if (got <= 0) break;
    outcome.out.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out_fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  // Exit codes reach at most 255, so the offset keeps the two kinds apart: a death by signal 11
  // gives 1011.
  if (WIFSIGNALED(status)) outcome.exit_code = 1000 + WTERMSIG(status);
  return outcome;
}

Outcome RunMemomerge(const fs::path& dir) {
  int out_fd = -1;
  const pid_t pid = Start(dir, out_fd);
  EXPECT_GT(pid, 0);
  return Finish(pid, out_fd);
}

// A directory of its own for one run, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = fs::temp_directory_path() / "memomerge-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temp dir";
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

class MemomergeE2e : public ::testing::Test {
 protected:
  TempDir temp_;
  // Bound to the path inside temp_, so temp_ has to stay declared first. gtest builds a new
  // fixture for each test, which gives each its own directory.
  const fs::path& dir_ = temp_.path();
};

const std::vector<std::string> kOld = {"$ 00100h one", "$ 00200h two",
                                       "$ 00300h three"};
const std::vector<std::string> kGx = {"$ 00180h four", "$ 00200h five",
                                      "$ 25000h six"};

TEST_F(MemomergeE2e, MergesTheWorkedExampleByteForByte) {
  WriteFile(dir_ / "MEMO.LST", Dos(kOld));
  WriteFile(dir_ / "NEWMEMO.GX", Dos(kGx));
  const Outcome outcome = RunMemomerge(dir_);
  EXPECT_EQ(0, outcome.exit_code);
  EXPECT_EQ("", outcome.out);
  // The number after # is the distance from the record before, the first counted from 0: 00180h -
  // 00100h = 00080h, and 25000h - 00300h = 24D00h. At 00200h the old list's text "two" is kept and
  // "five" is dropped.
  EXPECT_EQ(
      "$ 00100h one #00100h Old  \r\n"
      "$ 00180h four ADDED RPL  #00080h Added\r\n"
      "$ 00200h twoRPL  #00080h Updt \r\n"
      "$ 00300h three #00100h Old  \r\n"
      "$ 25000h six ADDED RPL  #24D00h ERROR\r\n",
      ReadFile(dir_ / "MEMO.NEW"));
}

TEST_F(MemomergeE2e, MergesTheBundledSample) {
  const fs::path sample = fs::path(SOURCE_DIR) / "sample" / "memomerge";
  fs::copy_file(sample / "MEMO.LST", dir_ / "MEMO.LST");
  fs::copy_file(sample / "NEWMEMO.GX", dir_ / "NEWMEMO.GX");
  const Outcome outcome = RunMemomerge(dir_);
  EXPECT_EQ(0, outcome.exit_code);
  EXPECT_EQ(ReadFile(sample / "EXPECTED.NEW"), ReadFile(dir_ / "MEMO.NEW"));
}

TEST(MemomergeFatal, EndsWithTheFatalLineAndItsNumber) {
  // Left in MEMO.NEW before each run to show how far it got: unchanged when the failure comes
  // before the file is created, empty when it comes after.
  const std::string kEarlier = "from an earlier run\r\n";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    int number;
    const char* line;
    std::string new_list;  // MEMO.NEW afterwards
  };
  const Case kCases[] = {
      {"MEMO.LST missing",
       [](const fs::path& d) { WriteFile(d / "NEWMEMO.GX", Dos(kGx)); }, 2,
       "Runtime error 002 at 0021:0001.\r\n", kEarlier},
      {"NEWMEMO.GX missing",
       [](const fs::path& d) { WriteFile(d / "MEMO.LST", Dos(kOld)); }, 2,
       "Runtime error 002 at 0021:0002.\r\n", kEarlier},
      // Read-only is the owner-write bit, so this holds when run as root.
      {"MEMO.NEW read-only",
       [](const fs::path& d) {
         WriteFile(d / "MEMO.LST", Dos(kOld));
         WriteFile(d / "NEWMEMO.GX", Dos(kGx));
         fs::permissions(d / "MEMO.NEW", fs::perms::owner_read |
                                             fs::perms::group_read |
                                             fs::perms::others_read);
       },
       5, "Runtime error 005 at 0021:0003.\r\n", kEarlier},
      // A directory opens, but cannot be read as a list.
      {"MEMO.LST a directory",
       [](const fs::path& d) {
         fs::create_directory(d / "MEMO.LST");
         WriteFile(d / "NEWMEMO.GX", Dos(kGx));
       },
       5, "Runtime error 005 at 0021:0004.\r\n", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.path() / "MEMO.NEW", kEarlier);
    c.prepare(dir.path());
    const Outcome outcome = RunMemomerge(dir.path());
    EXPECT_EQ(c.number, outcome.exit_code);
    EXPECT_EQ(c.line, outcome.out);
    EXPECT_EQ(c.new_list, ReadFile(dir.path() / "MEMO.NEW"));
  }
}

TEST_F(MemomergeE2e, CannotCreateMEMONEWOverADirectory) {
  WriteFile(dir_ / "MEMO.LST", Dos(kOld));
  WriteFile(dir_ / "NEWMEMO.GX", Dos(kGx));
  fs::create_directory(dir_ / "MEMO.NEW");
  const Outcome outcome = RunMemomerge(dir_);
  EXPECT_EQ(5, outcome.exit_code);
  EXPECT_EQ("Runtime error 005 at 0021:0003.\r\n", outcome.out);
  EXPECT_TRUE(fs::is_directory(dir_ / "MEMO.NEW"));
}

// 200,000 entries in each list, a third of them at the same address: every
// entry is written once, in address order, with nothing held in memory.
TEST_F(MemomergeE2e, MergesLongListsInAddressOrder) {
  // The highest address is 5 * 199999 + 3 = 999998, or F423Eh, which still fits five hex digits.
  constexpr int kEntries = 200000;
  {
    std::ofstream old_list(dir_ / "MEMO.LST", std::ios::binary);
    std::ofstream gx_list(dir_ / "NEWMEMO.GX", std::ios::binary);
    char line[128];
    for (int i = 0; i < kEntries; ++i) {
      std::snprintf(line, sizeof line, "$ %05Xh old entry %-42d\r\n", 5 * i,
                    i);
      old_list << line;
      // Shares the old address when i is divisible by 3, else lies 3 above it: the old addresses
      // 0, 5, 10, 15 meet 0, 8, 13, 15. Both lists stay in ascending order.
      const int gx = 5 * i + (i % 3 == 0 ? 0 : 3);
      std::snprintf(line, sizeof line, "$ %05Xh gx entry %-36d GX%06dtail\r\n",
                    gx, i, i);
      gx_list << line;
    }
  }
  const Outcome outcome = RunMemomerge(dir_);
  ASSERT_EQ(0, outcome.exit_code);
  std::ifstream merged(dir_ / "MEMO.NEW", std::ios::binary);
  std::string record;
  int count = 0, old_count = 0, added = 0, updated = 0, errors = 0;
  long last = -1;
  bool in_order = true;
  bool full_length = true;
  while (std::getline(merged, record)) {
    ++count;
    // Kept as one flag and checked after the loop, so bad records give one failure and not
    // thousands. A record is 74 characters and the CR, since getline takes away just the LF.
    full_length = full_length && record.size() == 75 && record.back() == '\r';
    const long address = std::strtol(record.substr(2, 5).c_str(), nullptr, 16);
    in_order = in_order && address >= last;
    last = address;
    // The tag is the last five of the 74 characters, so it starts at 74 - 5 = 69.
    const std::string tag = record.substr(69, 5);
    if (tag == "Old  ") ++old_count;
    if (tag == "Added") ++added;
    if (tag == "Updt ") ++updated;
    if (tag == "ERROR") ++errors;
  }
  // Rounds up, as i = 0 is a match too: 200002 / 3 = 66667. That leaves 133333 Old, 133333 Added
  // and 333333 records in all.
  const int matched = (kEntries + 2) / 3;
  EXPECT_EQ(2 * kEntries - matched, count);
  EXPECT_EQ(kEntries - matched, old_count);
  EXPECT_EQ(kEntries - matched, added);
  EXPECT_EQ(matched, updated);
  EXPECT_EQ(0, errors);
  EXPECT_TRUE(in_order);
  EXPECT_TRUE(full_length);
}

// The state letter of a running process, 0 when it cannot be read.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)),
                   std::istreambuf_iterator<char>());
  // The state follows the program name in brackets, as in "12 (a)b) S 1". The name may hold a ")"
  // itself, so the last one counts, and the letter stands two places after it.
  const std::size_t paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size()
             ? 0
             : text[paren + 2];
}

// The old list comes through a pipe: the run copies what it was given, then
// waits for more, and is interrupted there.
TEST_F(MemomergeE2e, InterruptEndsWith255AndKeepsTheRecordsWritten) {
  if (!fs::exists("/proc/self/stat")) GTEST_SKIP() << "no /proc to watch the run";
  ASSERT_EQ(0, ::mkfifo((dir_ / "MEMO.LST").c_str(), 0644));
  // Far above the old entries, which end at 00640h, so that no GX record is due before the
  // interrupt.
  WriteFile(dir_ / "NEWMEMO.GX", Dos({"$ FFFF0h far"}));
  int out_fd = -1;
  const pid_t pid = Start(dir_, out_fd);
  ASSERT_GT(pid, 0);
  // Blocks until the run opens the list for reading, so the run has to be started first. While
  // this end stays open, the run finds no end of file and waits for more.
  const int list_fd = ::open((dir_ / "MEMO.LST").c_str(), O_WRONLY);
  ASSERT_GE(list_fd, 0);

  constexpr int kGiven = 100;
  std::string given, expected;
  char line[64];
  for (int i = 1; i <= kGiven; ++i) {
    std::snprintf(line, sizeof line, "$ %05Xh entry", 16 * i);
    given += std::string(line) + "\r\n";
    expected += std::string(line) + " #00010h Old  \r\n";
  }
  ASSERT_EQ(static_cast<ssize_t>(given.size()),
            ::write(list_fd, given.data(), given.size()));

  // Asleep with the pipe empty: blocked on the next line of the list.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    int unread = -1;
    // Both signs are needed: an empty pipe may leave lines that the run has read but not yet
    // merged, and a sleeping run may not have emptied the pipe.
    if (::ioctl(list_fd, FIONREAD, &unread) == 0 && unread == 0 &&
        ProcessState(pid) == 'S') {
      break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), give_up);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGINT);
  ::close(list_fd);

  // The signal goes out before the list is closed; closing first would let the run see the end of
  // the list and finish the merge.
  const Outcome outcome = Finish(pid, out_fd);
  // The run ends by its own exit; a death by SIGINT would give 1002.
  EXPECT_EQ(255, outcome.exit_code);
  EXPECT_EQ("", outcome.out);
  EXPECT_EQ(expected, ReadFile(dir_ / "MEMO.NEW"));
}

}  // namespace
