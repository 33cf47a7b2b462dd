// memomerge_tmux_test.cc: memomerge in a real terminal: an 80 x 25 tmux
// pane, read back with capture-pane, keys sent with send-keys and breaks
// with kill.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_files.h"

namespace {

namespace fs = std::filesystem;

constexpr auto kPatience = std::chrono::seconds(20);
const std::string kRule = [] {
  std::string rule;
  for (int i = 0; i < 80; ++i) rule += "\u2550";
  return rule;
}();
constexpr const char* kQuestion = "Abort now ?  [Y/N]";
constexpr const char* kSession = "merge";

struct CommandResult {
  int status = -1;
  std::string out;
};

// Runs a program with its arguments (no shell) and collects what it prints.
CommandResult Run(const std::vector<std::string>& args) {
  int out_pipe[2];
  if (pipe(out_pipe) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    close(out_pipe[0]);
    close(out_pipe[1]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 2);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  CommandResult result;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out_pipe[0], buffer, sizeof buffer)) > 0) {
    result.out.append(buffer, static_cast<std::size_t>(n));
  }
  close(out_pipe[0]);
  waitpid(pid, &result.status, 0);
  return result;
}

bool TmuxInstalled() { return Run({"tmux", "-V"}).status == 0; }

// The file's bytes; empty when there is no file.
std::string ReadFile(const fs::path& path) {
  return support::ReadFile(path).value_or("");
}

using support::WriteFile;

// Runs memomerge in `dir` with no controlling terminal, as in a script.
int RunWithoutTerminal(const fs::path& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execl(MEMOMERGE_PATH, MEMOMERGE_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  return status;
}

// Two long lists that need many passes: old entries at every second
// address, GX entries at every third, so every sixth address is an update.
void WriteLongLists(const fs::path& dir, int entries) {
  std::string old_list, gx_list;
  char line[128];
  for (int i = 0; i < entries; ++i) {
    std::snprintf(line, sizeof line,
                  "$ %05Xh old entry %07d with some text to fill the line\r\n",
                  2 * i, i);
    old_list += line;
    std::snprintf(line, sizeof line,
                  "$ %05Xh gx entry %07d with its text, then a tag RPL%05d\r\n",
                  3 * i, i, i);
    gx_list += line;
  }
  WriteFile(dir / "MEMO.LST", old_list);
  WriteFile(dir / "NEWMEMO.GX", gx_list);
}

// A tmux server of its own (its own socket, so tests run side by side)
// with one 80 x 25 pane in a temporary directory that holds the lists.
class TmuxPane {
 public:
  TmuxPane() {
    static int counter = 0;
    socket_ = "hp48-terminal-" + std::to_string(getpid()) + "-" +
              std::to_string(++counter);
    char dir_template[] = "/tmp/hp48-terminal-XXXXXX";
    dir_ = mkdtemp(dir_template);
    WriteFile(dir_ / "tmux.conf",
              "set -g status off\n"
              "set -g default-terminal tmux-256color\n");
  }
  ~TmuxPane() {
    Tmux({"kill-server"});
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  const fs::path& dir() const { return dir_; }

  // Starts memomerge in the pane with TERM as given ("" unsets it). The
  // pane notes the terminal modes before and after, memomerge's process id
  // and its exit status, and then keeps the pane open as memomerge left it.
  // Standard output goes to a file: the screen must not depend on it.
  void StartMemomerge(const std::string& term = "tmux-256color") {
    const std::string set_term =
        term.empty() ? "unset TERM" : "TERM='" + term + "'; export TERM";
    WriteFile(dir_ / "pane.sh",
              set_term + "\n"
              "stty -a > stty-before.txt\n"
              "sh -c 'echo $$ > pid; exec \"$0\"' '" MEMOMERGE_PATH
              "' > stdout.txt\n"
              "echo $? > status.part && mv status.part status\n"
              "stty -a > stty-after.txt\n"
              "exec sleep 600\n");
    const CommandResult started =
        Run({"tmux", "-L", socket_, "-f", (dir_ / "tmux.conf").string(),
             "new-session", "-d", "-s", kSession, "-x", "80", "-y", "25", "-c", dir_.string(),
             "sh ./pane.sh"});
    ASSERT_EQ(0, started.status) << "tmux did not start";
  }

  // The pane's 25 rows as shown, trailing blanks dropped.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    std::istringstream lines(Tmux({"capture-pane", "-p", "-t", kSession}));
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    rows.resize(25);
    return rows;
  }
  // A row from 1.
  std::string Row(int row) { return Rows()[static_cast<std::size_t>(row - 1)]; }

  // Waits until `ready` holds for the rows; false after the patience ends.
  bool AwaitRows(const std::function<bool(const std::vector<std::string>&)>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (ready(Rows())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool AwaitRow(int row, const std::string& text) {
    return AwaitRows([&](const std::vector<std::string>& rows) {
      return rows[static_cast<std::size_t>(row - 1)] == text;
    });
  }

  void Resize(int columns, int rows) {
    Tmux({"resize-window", "-t", kSession, "-x", std::to_string(columns), "-y",
          std::to_string(rows)});
  }

  void SendKeys(const std::string& keys) { Tmux({"send-keys", "-t", kSession, keys}); }

  // A pane format such as #{cursor_flag}.
  std::string Show(const std::string& format) {
    std::string shown = Tmux({"display-message", "-p", "-t", kSession, format});
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    return shown;
  }

  pid_t MemomergePid() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string pid = ReadFile(dir_ / "pid");
      if (!pid.empty() && pid.back() == '\n') return std::stoi(pid);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  // memomerge's exit code, once it has ended.
  std::optional<int> AwaitExit() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string status = ReadFile(dir_ / "status");
      if (!status.empty()) return std::stoi(status);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }
  bool Exited() { return fs::exists(dir_ / "status"); }

  std::string File(const std::string& name) { return ReadFile(dir_ / name); }

 private:
  std::string Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-L", socket_});
    return Run(args).out;
  }

  std::string socket_;
  fs::path dir_;
};

class MemomergeInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxInstalled()) GTEST_SKIP() << "tmux not installed";
  }

  // What memomerge makes of the pane's lists without a terminal.
  std::string MergedWithoutTerminal() {
    char dir_template[] = "/tmp/hp48-headless-XXXXXX";
    const fs::path dir = mkdtemp(dir_template);
    fs::copy_file(pane_.dir() / "MEMO.LST", dir / "MEMO.LST");
    fs::copy_file(pane_.dir() / "NEWMEMO.GX", dir / "NEWMEMO.GX");
    EXPECT_EQ(0, RunWithoutTerminal(dir));
    const std::string merged = ReadFile(dir / "MEMO.NEW");
    fs::remove_all(dir);
    return merged;
  }

  // Starts a long merge and stops it with `key`, at the abort question.
  void StartAndStopAtQuestion(const std::string& key) {
    WriteLongLists(pane_.dir(), 250000);
    ASSERT_NO_FATAL_FAILURE(pane_.StartMemomerge());
    ASSERT_TRUE(pane_.AwaitRow(1, kRule)) << "no screen";
    pane_.SendKeys(key);
    ASSERT_TRUE(pane_.AwaitRow(8, kQuestion))
        << "no question; the merge may have ended first: " << pane_.Row(8);
  }

  // The end of every run that gives the terminal back: the cursor shown,
  // the normal screen, the terminal modes as they were.
  void ExpectTerminalGivenBack() {
    EXPECT_EQ("1", pane_.Show("#{cursor_flag}")) << "cursor hidden";
    EXPECT_EQ("0", pane_.Show("#{alternate_on}")) << "alternate screen";
    const std::string before = pane_.File("stty-before.txt");
    EXPECT_NE("", before);
    EXPECT_EQ(before, pane_.File("stty-after.txt"));
  }

  TmuxPane pane_;
};

std::vector<std::string> Blank(int rows) {
  return std::vector<std::string>(static_cast<std::size_t>(rows));
}

std::vector<std::string> RowsFrom(const std::vector<std::string>& rows, int first) {
  return std::vector<std::string>(rows.begin() + (first - 1), rows.end());
}

TEST_F(MemomergeInTmux, KeyStopsTheMergeAtTheQuestionAndYesAbortsWithDone) {
  // A first "y" only stops the merge: it is not the answer.
  ASSERT_NO_FATAL_FAILURE(StartAndStopAtQuestion("y"));
  const std::vector<std::string> rows = pane_.Rows();
  EXPECT_EQ(kRule, rows[0]);
  EXPECT_TRUE(std::regex_match(rows[1], std::regex(R"(Old :\$ [0-9A-F]{5}h old entry .*)")))
      << rows[1];
  EXPECT_TRUE(std::regex_match(rows[2], std::regex(R"(GX  :\$ [0-9A-F]{5}h gx entry .*)")))
      << rows[2];
  EXPECT_EQ("", rows[3]);
  EXPECT_TRUE(std::regex_match(rows[4], std::regex(R"(UpDating \$ [0-9A-F]{5}h \.\.\.)")))
      << rows[4];
  EXPECT_TRUE(std::regex_match(rows[5], std::regex(R"( (Old|GX ) ->  \$ [0-9A-F]{5}h)")))
      << rows[5];
  EXPECT_EQ("", rows[6]);
  EXPECT_EQ(kQuestion, rows[7]);  // its blanks cover the record line
  EXPECT_EQ(Blank(17), RowsFrom(rows, 9));
  EXPECT_EQ("0", pane_.Show("#{cursor_flag}")) << "cursor shown during the run";

  pane_.SendKeys("q");  // no answer: ignored
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(pane_.Exited());
  EXPECT_EQ(rows, pane_.Rows());

  pane_.SendKeys("Y");
  EXPECT_EQ(0, pane_.AwaitExit());
  std::vector<std::string> done = Blank(25);
  done[0] = "Done.";
  EXPECT_EQ(done, pane_.Rows()) << "not left on the screen after the end";
  ExpectTerminalGivenBack();

  // The records written before the question, whole, and no more.
  const std::string full = MergedWithoutTerminal();
  const std::string aborted = pane_.File("MEMO.NEW");
  EXPECT_LT(aborted.size(), full.size());
  EXPECT_EQ(full.substr(0, aborted.size()), aborted);
  EXPECT_TRUE(aborted.empty() || aborted.ends_with("\r\n"));
}

TEST_F(MemomergeInTmux, NoAtTheQuestionGoesOnToTheFullMerge) {
  ASSERT_NO_FATAL_FAILURE(StartAndStopAtQuestion("Up"));  // an extended key
  pane_.SendKeys("n");
  EXPECT_EQ(0, pane_.AwaitExit());
  EXPECT_EQ("Done.", pane_.Row(1));
  ExpectTerminalGivenBack();
  EXPECT_EQ(MergedWithoutTerminal(), pane_.File("MEMO.NEW"));
}

TEST_F(MemomergeInTmux, ResizedTerminalIsPaintedAgain) {
  ASSERT_NO_FATAL_FAILURE(StartAndStopAtQuestion("x"));
  const std::vector<std::string> rows = pane_.Rows();
  // Shrinking pushes rows out of the pane; growing back brings blank ones.
  pane_.Resize(60, 20);
  EXPECT_TRUE(pane_.AwaitRows([](const std::vector<std::string>& now) {
    return now[0] == kRule.substr(0, 60 * 3) && now[7] == kQuestion;
  })) << "not painted at 60 x 20";
  pane_.Resize(80, 25);
  EXPECT_TRUE(pane_.AwaitRows(
      [&](const std::vector<std::string>& now) { return now == rows; }))
      << "not painted again at 80 x 25";
  pane_.SendKeys("y");
  EXPECT_EQ(0, pane_.AwaitExit());
}

TEST_F(MemomergeInTmux, BreakShowsCaretCAndGivesTheTerminalBack) {
  struct Case {
    const char* when;
    bool at_question;
  };
  const Case kCases[] = {{"while merging", false}, {"at the question", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.when);
    TmuxPane pane;
    WriteLongLists(pane.dir(), 250000);
    ASSERT_NO_FATAL_FAILURE(pane.StartMemomerge());
    ASSERT_TRUE(pane.AwaitRow(1, kRule));
    if (c.at_question) {
      pane.SendKeys("x");
      ASSERT_TRUE(pane.AwaitRow(8, kQuestion));
    }
    const pid_t pid = pane.MemomergePid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(0, kill(pid, SIGINT));
    EXPECT_EQ(255, pane.AwaitExit());
    const std::vector<std::string> rows = pane.Rows();
    EXPECT_EQ(kRule, rows[0]) << "the screen at the break must stay";
    if (c.at_question) {
      EXPECT_EQ(kQuestion, rows[7]);
      EXPECT_EQ("^C", rows[8]);
    } else {
      int carets = 0;
      for (const std::string& row : rows) carets += row.find("^C") != std::string::npos;
      EXPECT_EQ(1, carets);
    }
    EXPECT_EQ("1", pane.Show("#{cursor_flag}")) << "cursor hidden";
    EXPECT_EQ("0", pane.Show("#{alternate_on}"));
    const std::string before = pane.File("stty-before.txt");
    EXPECT_NE("", before);
    EXPECT_EQ(before, pane.File("stty-after.txt")) << "terminal modes not restored";
  }
}

constexpr const char* kWorkedOld = "$ 00100h one\r\n$ 00200h two\r\n$ 00300h three\r\n";
constexpr const char* kWorkedGx = "$ 00180h four\r\n$ 00200h five\r\n$ 25000h six\r\n";
constexpr const char* kWorkedMerged =
    "$ 00100h one #00100h Old  \r\n"
    "$ 00180h four ADDED RPL  #00080h Added\r\n"
    "$ 00200h twoRPL  #00080h Updt \r\n"
    "$ 00300h three #00100h Old  \r\n"
    "$ 25000h six ADDED RPL  #24D00h ERROR\r\n";

TEST_F(MemomergeInTmux, SameMergeOnEveryTerminalAndWithoutOne) {
  WriteFile(pane_.dir() / "MEMO.LST", kWorkedOld);
  WriteFile(pane_.dir() / "NEWMEMO.GX", kWorkedGx);
  EXPECT_EQ(kWorkedMerged, MergedWithoutTerminal());
  // cygwin switches screens but has no keypad switch.
  for (const std::string term : {"tmux-256color", "xterm-256color", "cygwin"}) {
    SCOPED_TRACE(term);
    TmuxPane pane;
    WriteFile(pane.dir() / "MEMO.LST", kWorkedOld);
    WriteFile(pane.dir() / "NEWMEMO.GX", kWorkedGx);
    ASSERT_NO_FATAL_FAILURE(pane.StartMemomerge(term));
    EXPECT_EQ(0, pane.AwaitExit());
    std::vector<std::string> done = Blank(25);
    done[0] = "Done.";
    EXPECT_EQ(done, pane.Rows());
    EXPECT_EQ("1", pane.Show("#{cursor_flag}"));
    EXPECT_EQ("0", pane.Show("#{alternate_on}"));
    EXPECT_EQ("0,1", pane.Show("#{cursor_x},#{cursor_y}")) << "cursor after Done.";
    EXPECT_EQ(kWorkedMerged, pane.File("MEMO.NEW"));
    EXPECT_EQ("", pane.File("stdout.txt"));
  }
}

TEST_F(MemomergeInTmux, WithoutAUsableTerminalNothingIsDrawn) {
  for (const std::string term : {"", "dumb", "no-such-terminal-here"}) {
    SCOPED_TRACE("TERM=" + term);
    TmuxPane pane;
    WriteFile(pane.dir() / "MEMO.LST", kWorkedOld);
    WriteFile(pane.dir() / "NEWMEMO.GX", kWorkedGx);
    ASSERT_NO_FATAL_FAILURE(pane.StartMemomerge(term));
    EXPECT_EQ(0, pane.AwaitExit());
    EXPECT_EQ(Blank(25), pane.Rows());
    EXPECT_EQ(kWorkedMerged, pane.File("MEMO.NEW"));
    EXPECT_EQ(pane.File("stty-before.txt"), pane.File("stty-after.txt"));
  }
}

TEST_F(MemomergeInTmux, MissingListLeavesTheScreenAsFound) {
  WriteFile(pane_.dir() / "NEWMEMO.GX", kWorkedGx);
  ASSERT_NO_FATAL_FAILURE(pane_.StartMemomerge());
  EXPECT_EQ(2, pane_.AwaitExit());
  EXPECT_EQ(Blank(25), pane_.Rows());
  EXPECT_EQ("0,0", pane_.Show("#{cursor_x},#{cursor_y}")) << "cursor moved";
  EXPECT_EQ("1", pane_.Show("#{cursor_flag}"));
  EXPECT_EQ(pane_.File("stty-before.txt"), pane_.File("stty-after.txt"));
  EXPECT_TRUE(pane_.File("stdout.txt").starts_with("Runtime error 002 at "));
}

}  // namespace
