// console.cc: the merge's display on the controlling terminal, drawn with
// ncursesw on the terminal's normal screen, and its keyboard read the way a
// PC keyboard gives keys. Without a terminal that can show the screen, a
// console with no screen stands in.
#include "platform/console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/cp437.h"
#include "platform/frame.h"
#include "platform/posix/keys.h"
#include "platform/signals.h"

// After the standard headers: term.h defines many short lower-case macros.
#include <curses.h>
#include <term.h>

static_assert(curses_key::kDown == KEY_DOWN && curses_key::kUp == KEY_UP &&
              curses_key::kLeft == KEY_LEFT && curses_key::kRight == KEY_RIGHT);
static_assert(curses_key::kHome == KEY_HOME && curses_key::kEnd == KEY_END &&
              curses_key::kBackspace == KEY_BACKSPACE &&
              curses_key::kF0 == KEY_F0);
static_assert(curses_key::kDeleteChar == KEY_DC &&
              curses_key::kInsertChar == KEY_IC &&
              curses_key::kNextPage == KEY_NPAGE &&
              curses_key::kPreviousPage == KEY_PPAGE &&
              curses_key::kEnter == KEY_ENTER);
static_assert(curses_key::kKeypadUpperLeft == KEY_A1 &&
              curses_key::kKeypadUpperRight == KEY_A3 &&
              curses_key::kKeypadCenter == KEY_B2 &&
              curses_key::kKeypadLowerLeft == KEY_C1 &&
              curses_key::kKeypadLowerRight == KEY_C3);
static_assert(curses_key::kBackTab == KEY_BTAB &&
              curses_key::kFind == KEY_FIND &&
              curses_key::kSelect == KEY_SELECT &&
              curses_key::kShiftLeft == KEY_SLEFT &&
              curses_key::kResize == KEY_RESIZE);

namespace {

// How long a lone Esc waits for the rest of a key sequence.
constexpr int kEscapeDelayMs = 25;
// How often a key wait looks at the break flag, in case a break arrives
// just before the wait begins.
constexpr int kBreakLookMs = 100;

void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// A terminal capability string, or empty when the terminal has none.
std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

// tputs hands out the bytes one at a time to a plain function.
std::string* g_tputs_sink = nullptr;
int AppendToSink(int byte) {
  g_tputs_sink->push_back(static_cast<char>(byte));
  return byte;
}

// Appends a capability string, with its padding worked out, to `out`.
void AppendCapability(std::string& out, const char* value) {
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  g_tputs_sink = &out;
  tputs(value, 1, AppendToSink);
  g_tputs_sink = nullptr;
}

// Runs `action` with the descriptor `fd` writing into a pipe, and returns
// what was written. curses buffers its output, so this catches what an
// action flushes; it is meant for the few bytes of setting up and ending.
template <typename Action>
std::string CaptureOutput(int fd, Action action) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    action();
    return {};
  }
  const int saved = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  dup2(pipe_fds[1], fd);
  action();
  dup2(saved, fd);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  close(saved);
  close(pipe_fds[1]);
  std::string caught;
  char buffer[512];
  for (;;) {
    const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    caught.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  return caught;
}

// Glyphs beyond ASCII are drawn as UTF-8, so drawing needs a UTF-8 locale:
// the user's when it is one, else one that every C library here has.
void UseUtf8Locale() {
  const auto is_utf8 = [] {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 ||
                                  std::strcmp(codeset, "utf8") == 0);
  };
  if (std::setlocale(LC_CTYPE, "") != nullptr && is_utf8()) return;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && is_utf8()) return;
  }
}

// True when terminfo knows `term` and the terminal can move its cursor to
// any cell, which drawing the screen needs.
bool CanAddressCursor(const char* term, int fd) {
  int status = 0;
  if (setupterm(term, fd, &status) != OK) return false;
  const bool addressable = !Capability("cup").empty();
  del_curterm(cur_term);
  return addressable;
}

class TerminalConsole : public Console {
 public:
  // The console of the terminal open on `tty_fd`, or null when curses
  // cannot take it over (the descriptor is then closed).
  static std::unique_ptr<Console> Open(const char* term, int tty_fd);

  ~TerminalConsole() override { Restore(); }

  void Present(const Screen& screen, PresentWhen when) override;
  bool KeyWaiting() override;
  int ReadKey() override;
  CursorShape ReadCursorShape() override { return shape_; }
  void SetCursorShape(CursorShape shape) override;
  void Restore() override;

 private:
  TerminalConsole(int tty_fd, int out_fd, FILE* in, FILE* out)
      : tty_fd_(tty_fd), out_fd_(out_fd), in_(in), out_(out) {}

  bool TakeOver(const char* term);
  void DrawCell(int column, int row, std::uint8_t byte);
  // Present and KeyWaiting are called before and after every record and
  // nearly always return at a countdown. What they do beyond it is kept out
  // of line, so that those returns need none of the registers that the
  // rest saves and restores.
  [[gnu::noinline]] void PresentWhenChanged(const Screen& screen,
                                            PresentWhen when);
  [[gnu::noinline]] bool PollForKeys();
  void Draw(const Screen& screen);
  // Decodes every key the terminal has sent into pending_.
  void TakeTypedKeys();
  void RepaintAfterResize();

  // What the merge's checks before and after every record look at comes
  // first, next to the object's start, so that those checks, which nearly
  // always return at once, touch one or two cache lines.
  PacedCheck frames_{kFrameIntervalNs};
  PacedCheck polls_{kKeyPollIntervalNs};
  bool restored_ = false;
  bool drawn_ = false;
  std::uint64_t drawn_version_ = 0;
  // Decoded keys not yet taken; an extended key is its 0 and its scan code.
  std::deque<int> pending_;

  const int tty_fd_;  // keys are read and waited for here
  const int out_fd_;  // curses writes here: the same terminal
  FILE* const in_;
  FILE* const out_;
  SCREEN* curses_ = nullptr;
  // Keys are read through a pad: reading through a window would refresh
  // it first whenever it changed, and a pad is never refreshed that way.
  WINDOW* key_pad_ = nullptr;

  unsigned drawn_bells_ = 0;
  int cursor_column_ = 1;
  int cursor_row_ = 1;
  DrawnFrame frame_;

  CursorShape shape_ = kNormalCursor;
};

std::unique_ptr<Console> TerminalConsole::Open(const char* term, int tty_fd) {
  const int out_fd = fcntl(tty_fd, F_DUPFD_CLOEXEC, 3);
  FILE* in = out_fd < 0 ? nullptr : fdopen(tty_fd, "r");
  FILE* out = in == nullptr ? nullptr : fdopen(out_fd, "w");
  if (out == nullptr) {
    if (in != nullptr) {
      std::fclose(in);
    } else {
      close(tty_fd);
    }
    if (out_fd >= 0) close(out_fd);
    return nullptr;
  }
  std::unique_ptr<TerminalConsole> console(
      new TerminalConsole(tty_fd, out_fd, in, out));
  if (!console->TakeOver(term)) return nullptr;
  return console;
}

bool TerminalConsole::TakeOver(const char* term) {
  UseUtf8Locale();
  curses_ = newterm(term, out_, in_);
  if (curses_ == nullptr) {
    // Nothing was changed, so there is nothing to give back.
    restored_ = true;
    std::fclose(out_);
    std::fclose(in_);
    return false;
  }
  // The terminal's normal screen, never the alternate one, so that what the
  // run leaves on it stays after the program ends. Emptying the library's
  // own copy of the two strings keeps curses from switching later (after a
  // stop and continue, say); the switch it has already queued is taken out
  // of its first output, which is caught for that.
  char* enter_alternate = tigetstr("smcup");
  char* leave_alternate = tigetstr("rmcup");
  std::string queued_switch;
  if (enter_alternate != nullptr &&
      enter_alternate != reinterpret_cast<char*>(-1)) {
    AppendCapability(queued_switch, enter_alternate);
    enter_alternate[0] = '\0';
  }
  if (leave_alternate != nullptr &&
      leave_alternate != reinterpret_cast<char*>(-1)) {
    leave_alternate[0] = '\0';
  }
  // What curses queued while setting up goes out with the keypad switched
  // on; the empty delay flushes it also for a terminal without a keypad
  // switch.
  std::string setup = CaptureOutput(out_fd_, [] {
    keypad(stdscr, TRUE);
    delay_output(0);
  });
  if (!queued_switch.empty()) {
    const std::size_t at = setup.find(queued_switch);
    if (at != std::string::npos) setup.erase(at, queued_switch.size());
  }
  WriteAll(tty_fd_, setup);

  // Raw keys: Ctrl-C is the character 3, Enter is 13, nothing is echoed.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // Draw every frame whole, even while keys arrive.
  typeahead(-1);
  set_escdelay(kEscapeDelayMs);
  leaveok(stdscr, FALSE);
  key_pad_ = newpad(1, 1);
  if (key_pad_ != nullptr) {
    keypad(key_pad_, TRUE);
    nodelay(key_pad_, TRUE);
  }
  return true;
}

void TerminalConsole::DrawCell(int column, int row, std::uint8_t byte) {
  const wchar_t glyph[2] = {static_cast<wchar_t>(Cp437Glyph(byte)), L'\0'};
  cchar_t cell;
  setcchar(&cell, glyph, A_NORMAL, 0, nullptr);
  mvwadd_wch(stdscr, row - 1, column - 1, &cell);
}

void TerminalConsole::Draw(const Screen& screen) {
  // A resize is only learnt by asking for keys; a frame asks, so that the
  // terminal is painted anew at once when it lost its contents.
  TakeTypedKeys();
  frame_.Update(screen, [this](int column, int row, std::uint8_t byte) {
    DrawCell(column, row, byte);
  });
  cursor_column_ = screen.column();
  cursor_row_ = screen.row();
  wmove(stdscr, cursor_row_ - 1, cursor_column_ - 1);
  wnoutrefresh(stdscr);
  doupdate();
  if (screen.bells() != drawn_bells_) beep();
  drawn_bells_ = screen.bells();
  drawn_version_ = screen.version();
  drawn_ = true;
}

void TerminalConsole::Present(const Screen& screen, PresentWhen when) {
  if (when == PresentWhen::kWhenDue && frames_.Counting()) return;
  PresentWhenChanged(screen, when);
}

void TerminalConsole::PresentWhenChanged(const Screen& screen,
                                         PresentWhen when) {
  if (restored_) return;
  if (drawn_ && screen.version() == drawn_version_) return;
  if (when == PresentWhen::kNow) {
    frames_.Restart();
  } else if (!frames_.IntervalPassed()) {
    return;
  }
  Draw(screen);
}

void TerminalConsole::RepaintAfterResize() {
  if (!drawn_) return;
  clearok(curscr, TRUE);
  frame_.Repaint([this](int column, int row, std::uint8_t byte) {
    DrawCell(column, row, byte);
  });
  wmove(stdscr, cursor_row_ - 1, cursor_column_ - 1);
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalConsole::TakeTypedKeys() {
  if (key_pad_ == nullptr) return;
  wint_t typed = 0;
  for (;;) {
    const int kind = wget_wch(key_pad_, &typed);
    if (kind == ERR) return;
    PcKey key{PcKeyKind::kNone, 0};
    if (kind == KEY_CODE_YES) {
      if (typed == KEY_RESIZE) RepaintAfterResize();
      key = PcKeyForCursesKey(static_cast<int>(typed));
    } else {
      key = PcKeyForCharacter(static_cast<char32_t>(typed));
    }
    if (key.kind == PcKeyKind::kExtended) pending_.push_back(0);
    if (key.kind != PcKeyKind::kNone) pending_.push_back(key.code);
  }
}

bool TerminalConsole::KeyWaiting() {
  if (!pending_.empty()) return true;
  if (polls_.Counting()) return false;
  return PollForKeys();
}

bool TerminalConsole::PollForKeys() {
  if (restored_ || !polls_.IntervalPassed()) return false;
  pollfd terminal{tty_fd_, POLLIN, 0};
  if (poll(&terminal, 1, 0) > 0 && (terminal.revents & POLLIN) != 0) {
    TakeTypedKeys();
  }
  return !pending_.empty();
}

int TerminalConsole::ReadKey() {
  for (;;) {
    if (!pending_.empty()) {
      const int key = pending_.front();
      pending_.pop_front();
      return key;
    }
    if (restored_ || BreakRequested()) return -1;
    pollfd terminal{tty_fd_, POLLIN, 0};
    const int ready = poll(&terminal, 1, kBreakLookMs);
    if (ready < 0 && errno != EINTR) return -1;
    if (ready <= 0) {
      // Woken by a signal, or a while without keys: a resize may wait to
      // be learnt.
      TakeTypedKeys();
      continue;
    }
    if ((terminal.revents & POLLIN) != 0) {
      TakeTypedKeys();
      if (!pending_.empty()) continue;
    }
    // The terminal is gone: no key will ever come.
    if ((terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return -1;
  }
}

void TerminalConsole::SetCursorShape(CursorShape shape) {
  if (restored_) return;
  curs_set(shape == kHiddenCursor ? 0 : 1);
  shape_ = shape;
}

void TerminalConsole::Restore() {
  if (restored_) return;
  restored_ = true;
  // endwin would move the cursor to the bottom row; its output is dropped
  // and what giving the terminal back needs is sent here instead: the
  // cursor where the screen has it, the keypad as found, the cursor shown.
  CaptureOutput(out_fd_, [] { endwin(); });
  reset_shell_mode();  // endwin's own attempt went to the pipe
  std::string ending;
  if (drawn_) {
    AppendCapability(ending,
                     tiparm(tigetstr("cup"), cursor_row_ - 1, cursor_column_ - 1));
  }
  AppendCapability(ending, tigetstr("rmkx"));
  AppendCapability(ending, tigetstr("cnorm"));
  WriteAll(tty_fd_, ending);
  if (key_pad_ != nullptr) delwin(key_pad_);
  key_pad_ = nullptr;
  delscreen(curses_);
  curses_ = nullptr;
  std::fclose(out_);
  std::fclose(in_);
}

}  // namespace

std::unique_ptr<Console> OpenConsole() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || term[0] == '\0') return MakeConsoleWithoutScreen();
  const int tty_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty_fd < 0) return MakeConsoleWithoutScreen();
  if (!CanAddressCursor(term, tty_fd)) {
    close(tty_fd);
    return MakeConsoleWithoutScreen();
  }
  std::unique_ptr<Console> console = TerminalConsole::Open(term, tty_fd);
  if (console == nullptr) return MakeConsoleWithoutScreen();
  return console;
}
