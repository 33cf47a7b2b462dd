// console_pty_test.cc: the terminal console in a child process whose
// controlling terminal is a pseudo-terminal: the keys it reads from what the
// terminal sends, what it writes to the terminal, and how it gives the
// terminal back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/screen.h"
#include "platform/signals.h"

namespace {

constexpr int kReady = 1000;
constexpr int kTimedOut = -2;

void Report(int fd, int value) {
  if (write(fd, &value, sizeof value) != sizeof value) _exit(3);
}

// Waits, spinning on KeyWaiting as the merge does, until a key is waiting.
bool AwaitKey(Console& console) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!console.KeyWaiting()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
  }
  return true;
}

// Where the child's controlling terminal comes from.
enum class Terminal { kPseudo, kNone };

// A child process in a session of its own, run the way memomerge's main
// runs (break handlers first, standard output redirected away), with the
// slave side of an 80 x 25 pseudo-terminal as its controlling terminal.
class PtyChild {
 public:
  using Body = std::function<void(int report_fd)>;

  ~PtyChild() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (reports_ >= 0) close(reports_);
  }

  // TERM is set to `term`, or unset when it is null.
  void Start(const char* term, Body body, Terminal terminal = Terminal::kPseudo) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(0, grantpt(master_));
    ASSERT_EQ(0, unlockpt(master_));
    const std::string slave_name = ptsname(master_);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(0, ioctl(master_, TIOCSWINSZ, &size));
    int report_pipe[2];
    ASSERT_EQ(0, pipe(report_pipe));
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      close(master_);
      close(report_pipe[0]);
      setsid();
      if (terminal == Terminal::kPseudo) {
        const int slave = open(slave_name.c_str(), O_RDWR);  // becomes ours
        if (slave < 0) _exit(4);
        close(slave);
      }
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      if (term != nullptr) {
        setenv("TERM", term, 1);
      } else {
        unsetenv("TERM");
      }
      InstallBreakHandlers(BlockedCalls::kInterrupt);
      body(report_pipe[1]);
      _exit(0);
    }
    close(report_pipe[1]);
    reports_ = report_pipe[0];
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }

  // Sends bytes as the terminal does when keys are pressed.
  void Type(std::string_view bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()),
              write(master_, bytes.data(), bytes.size()));
  }

  // The next value the child reports, or nothing after five seconds or
  // when the child has ended.
  std::optional<int> NextReport() {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd fds[2] = {{reports_, POLLIN, 0}, {master_, POLLIN, 0}};
      if (poll(fds, 2, 50) < 0) continue;
      if (fds[1].revents & POLLIN) DrainOutput();
      if (fds[0].revents & (POLLIN | POLLHUP)) {
        int value = 0;
        if (read(reports_, &value, sizeof value) != sizeof value) return {};
        return value;
      }
    }
    return {};
  }

  // Waits for the child to end and returns its wait status; everything it
  // wrote to the terminal is in output() then.
  int Finish() {
    int status = -1;
    for (int i = 0; i < 1000; ++i) {
      DrainOutput();
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        DrainOutput();
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the child did not end";
    return -1;
  }

  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

 private:
  void DrainOutput() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      output_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int reports_ = -1;
  std::string output_;
};

// Reports every key read (after KeyWaiting said one waits) until 'q'.
void ReportKeysUntilQ(int report_fd) {
  std::unique_ptr<Console> console = OpenConsole();
  Screen screen;
  console->Present(screen, PresentWhen::kNow);
  Report(report_fd, kReady);
  for (;;) {
    if (!AwaitKey(*console)) {
      Report(report_fd, kTimedOut);
      break;
    }
    const int key = console->ReadKey();
    Report(report_fd, key);
    if (key == 'q' || key < 0) break;
  }
  console->Restore();
}

std::string Printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) +
             "0123456789abcdef"[c & 15];
    }
  }
  return out;
}

}  // namespace

TEST(ConsoleOnPty, ReadsKeysAsAPcKeyboardGivesThem) {
  struct Case {
    const char* sent;  // what an xterm sends, with its keypad switched on
    std::vector<int> keys;
  };
  const Case kCases[] = {
      {"a", {'a'}},
      {"\x03", {3}},  // Ctrl-C is a key, not a break
      {"\r", {13}},
      {"\x7f", {8}},
      {"\x08", {8}},
      {"\x1bOA", {0, 72}},
      {"\x1bOB", {0, 80}},
      {"\x1bOD", {0, 75}},
      {"\x1bOC", {0, 77}},
      {"\x1bOH", {0, 71}},
      {"\x1bOF", {0, 79}},
      {"\x1b[5~", {0, 73}},
      {"\x1b[6~", {0, 81}},
      {"\x1b[2~", {0, 82}},
      {"\x1b[3~", {0, 83}},
      {"\x1bOP", {0, 59}},
      {"\x1b[21~", {0, 68}},
      {"\x1b[23~", {0, 133}},
      {"\x1b[24~", {0, 134}},
      {"\x1bOM", {13}},        // keypad Enter
      {"\xc3\xa9", {0x82}},    // é, typed in UTF-8
      {"\x1b[1;2P", {}},       // Shift-F1: nothing
      {"\x1b[1;5A", {}},       // Ctrl-Up: nothing
      {"\xe2\x82\xac", {}},    // a character code page 437 lacks
  };
  PtyChild child;
  ASSERT_NO_FATAL_FAILURE(child.Start("xterm-256color", ReportKeysUntilQ));
  ASSERT_EQ(kReady, child.NextReport());
  for (const Case& c : kCases) {
    SCOPED_TRACE(Printable(c.sent));
    // A full stop after each key shows where its codes end.
    child.Type(std::string(c.sent) + ".");
    std::vector<int> keys;
    for (;;) {
      const std::optional<int> key = child.NextReport();
      ASSERT_TRUE(key.has_value());
      ASSERT_NE(kTimedOut, *key) << "KeyWaiting never said a key waits";
      if (*key == '.') break;
      keys.push_back(*key);
    }
    EXPECT_EQ(c.keys, keys);
  }
  child.Type("q");
  EXPECT_EQ('q', child.NextReport());
  EXPECT_EQ(0, child.Finish());
}

TEST(ConsoleOnPty, LoneEscapeComesWithoutWaitingLong) {
  PtyChild child;
  ASSERT_NO_FATAL_FAILURE(child.Start("xterm-256color", ReportKeysUntilQ));
  ASSERT_EQ(kReady, child.NextReport());
  const auto sent = std::chrono::steady_clock::now();
  child.Type("\x1b");
  EXPECT_EQ(27, child.NextReport());
  // Far below the second that curses waits for the rest of a sequence by
  // default, and the key is a key of its own, not the start of another.
  EXPECT_LT(std::chrono::steady_clock::now() - sent,
            std::chrono::milliseconds(500));
  child.Type("q");
  EXPECT_EQ('q', child.NextReport());
  EXPECT_EQ(0, child.Finish());
}

TEST(ConsoleOnPty, BreakEndsAKeyWait) {
  PtyChild child;
  ASSERT_NO_FATAL_FAILURE(child.Start("xterm-256color", [](int report_fd) {
    std::unique_ptr<Console> console = OpenConsole();
    Report(report_fd, kReady);
    Report(report_fd, console->ReadKey());
    Report(report_fd, BreakRequested() ? 1 : 0);
    console->Restore();
  }));
  ASSERT_EQ(kReady, child.NextReport());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(0, kill(child.pid(), SIGINT));
  EXPECT_EQ(-1, child.NextReport());
  EXPECT_EQ(1, child.NextReport());
  EXPECT_EQ(0, child.Finish());
}

TEST(ConsoleOnPty, DrawsGlyphsOnTheNormalScreenAndGivesTheTerminalBack) {
  PtyChild child;
  ASSERT_NO_FATAL_FAILURE(child.Start("xterm-256color", [](int report_fd) {
    const int tty = open("/dev/tty", O_RDWR);
    termios before{};
    tcgetattr(tty, &before);
    std::unique_ptr<Console> console = OpenConsole();
    Screen screen;
    screen.Write("\xCD\x01" "A\x07");  // a bell rings, and is no glyph
    console->SetCursorShape(kHiddenCursor);
    console->Present(screen, PresentWhen::kNow);
    // Asking for keys, with one typed, draws nothing, even with the screen
    // changed since the last frame.
    if (write(tty, "<keys>", 6) != 6) _exit(5);
    screen.Write("B");
    Report(report_fd, kReady);
    Report(report_fd, AwaitKey(*console) ? console->ReadKey() : kTimedOut);
    for (int i = 0; i < 10000; ++i) console->KeyWaiting();
    if (write(tty, "</keys>", 7) != 7) _exit(5);
    console->Present(screen, PresentWhen::kNow);
    console->Restore();
    console->Restore();
    termios after{};
    tcgetattr(tty, &after);
    Report(report_fd, before.c_iflag == after.c_iflag &&
                              before.c_oflag == after.c_oflag &&
                              before.c_lflag == after.c_lflag &&
                              std::memcmp(before.c_cc, after.c_cc,
                                          sizeof before.c_cc) == 0
                          ? 1
                          : 0);
  }));
  ASSERT_EQ(kReady, child.NextReport());
  child.Type("k");
  EXPECT_EQ('k', child.NextReport());
  EXPECT_EQ(1, child.NextReport()) << "terminal modes not as found";
  EXPECT_EQ(0, child.Finish());

  const std::string& out = child.output();
  SCOPED_TRACE(Printable(out));
  EXPECT_EQ(std::string::npos, out.find("\x1b[?1049")) << "alternate screen";
  EXPECT_EQ(std::string::npos, out.find('\x01')) << "a byte sent raw";
  EXPECT_NE(std::string::npos, out.find("\xe2\x95\x90\xe2\x98\xba" "A"));
  EXPECT_NE(std::string::npos, out.find('\x07')) << "no bell";
  EXPECT_NE(std::string::npos, out.find("\x1b[?25l")) << "cursor not hidden";
  const std::size_t keys_start = out.find("<keys>");
  const std::size_t keys_end = out.find("</keys>");
  ASSERT_NE(std::string::npos, keys_end);
  EXPECT_EQ(keys_start + 6, keys_end) << "drawn or echoed while asking for keys";
  // The last frame draws "B"; then the cursor goes where the screen has it,
  // the keypad back to normal and the cursor is shown, once.
  EXPECT_NE(std::string::npos, out.find('B', keys_end));
  const std::string ending = "\x1b[1;5H\x1b[?1l\x1b>\x1b[?12l\x1b[?25h";
  ASSERT_GE(out.size(), ending.size());
  EXPECT_EQ(Printable(ending), Printable(out.substr(out.size() - ending.size())));
  EXPECT_EQ(out.find(ending), out.size() - ending.size());
}

TEST(ConsoleOnPty, WithoutAUsableTerminalNothingIsDrawnAndNoKeyWaits) {
  struct Case {
    const char* name;
    const char* term;
    Terminal terminal;
  };
  const Case kCases[] = {
      {"no controlling terminal", "xterm-256color", Terminal::kNone},
      {"TERM unset", nullptr, Terminal::kPseudo},
      {"TERM empty", "", Terminal::kPseudo},
      {"unknown terminal", "no-such-terminal-here", Terminal::kPseudo},
      {"no cursor addressing", "dumb", Terminal::kPseudo},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PtyChild child;
    ASSERT_NO_FATAL_FAILURE(child.Start(
        c.term,
        [](int report_fd) {
          std::unique_ptr<Console> console = OpenConsole();
          Screen screen;
          screen.Write("Done.");
          console->SetCursorShape(kHiddenCursor);
          console->Present(screen, PresentWhen::kNow);
          Report(report_fd, kReady);
          // Typed keys (sent meanwhile) are never waiting.
          usleep(100'000);
          bool waiting = false;
          for (int i = 0; i < 1000; ++i) waiting = waiting || console->KeyWaiting();
          Report(report_fd, waiting ? 1 : 0);
          console->Restore();
        },
        c.terminal));
    ASSERT_EQ(kReady, child.NextReport());
    if (c.terminal == Terminal::kPseudo) child.Type("xy");
    EXPECT_EQ(0, child.NextReport());
    EXPECT_EQ(0, child.Finish());
    // The typed keys may come back as the terminal's own echo; nothing else.
    std::string out = child.output();
    for (const char* echo : {"xy", "x", "y"}) {
      if (out == echo) out.clear();
    }
    EXPECT_EQ("", Printable(out));
  }
}
