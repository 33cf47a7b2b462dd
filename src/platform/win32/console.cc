// console.cc: the merge's display and keyboard on the Win32 console. The
// screen is drawn into the console's visible window with
// WriteConsoleOutputW, only the cells that changed, in the colour found at
// the cursor; keys are read as input events and given the way a PC keyboard
// gives them. Without a console a console with no screen stands in.
#include "platform/console.h"

#include <windows.h>

#include <algorithm>
#include <deque>

#include "platform/cp437.h"
#include "platform/frame.h"
#include "platform/signals.h"
#include "platform/win32/keys.h"

namespace {

// How often a key wait looks at the break flag.
constexpr DWORD kBreakLookMs = 100;
// The cursor shapes count scan lines of a character cell of 8 lines.
constexpr int kCellLines = 8;
// Bit 5 of the start line switches a PC cursor off.
constexpr std::uint8_t kCursorOffBit = 0x20;
// Bit 7 of a PC attribute makes the text blink; the console shows it as a
// bright background.
constexpr WORD kBlinkBit = 0x80;
constexpr WORD kPcAttributeBits = 0xFF;
// The most copies of one key event a held key hands over at once.
constexpr WORD kMostRepeats = 64;
constexpr unsigned kEscape = 27;
// Input events looked at in one go by KeyWaiting.
constexpr DWORD kPeekBatch = 16;

// The shape a PC would report for the console's cursor.
CursorShape ShapeOf(const CONSOLE_CURSOR_INFO& info) {
  if (!info.bVisible) return kHiddenCursor;
  const int lines = std::clamp(
      static_cast<int>((info.dwSize * kCellLines + 50) / 100), 1, kCellLines);
  return {static_cast<std::uint8_t>(kCellLines - lines),
          static_cast<std::uint8_t>(kCellLines - 1)};
}

// The console cursor for a PC cursor shape: its height in percent of the
// cell, or invisible.
CONSOLE_CURSOR_INFO CursorInfoOf(CursorShape shape, DWORD hidden_size) {
  if ((shape.start & kCursorOffBit) != 0) return {hidden_size, FALSE};
  const int lines = std::clamp(shape.end - shape.start + 1, 1, kCellLines);
  return {static_cast<DWORD>(lines * 100 / kCellLines), TRUE};
}

// The program's character for a typed one: below 128 its own code, above
// that the code page 437 byte of the same glyph; none when there is none.
int CharacterKey(unsigned character, int keys[2]) {
  if (character < 0x80) {
    keys[0] = static_cast<int>(character);
    return 1;
  }
  const int byte = Cp437ByteForGlyph(static_cast<char32_t>(character));
  if (byte < 0) return 0;  // surrogates and every glyph code page 437 lacks
  keys[0] = byte;
  return 1;
}

// The key codes an input event gives the program: none, a character, or
// 0 and a scan code. Key releases, bare modifiers, dead keys, focus, menu
// and mouse events give none.
int KeysOf(const INPUT_RECORD& record, int keys[2]) {
  if (record.EventType != KEY_EVENT) return 0;
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  const unsigned character = static_cast<unsigned>(key.uChar.UnicodeChar);
  if (!key.bKeyDown) {
    // A character typed as Alt and keypad digits comes with Alt's release.
    if (key.wVirtualKeyCode == VK_MENU && character != 0) {
      return CharacterKey(character, keys);
    }
    return 0;
  }
  // Ctrl-Break is the break handler's, not a key.
  if (key.wVirtualKeyCode == VK_CANCEL) return 0;
  if (character != 0) return CharacterKey(character, keys);
  // Some consoles (Wine's, reading a terminal) give Esc without its code.
  if (key.wVirtualKeyCode == VK_ESCAPE) return CharacterKey(kEscape, keys);
  const int scan = PcScanCode(key.wVirtualKeyCode, key.dwControlKeyState);
  if (scan == 0) return 0;
  keys[0] = 0;
  keys[1] = scan;
  return 2;
}

class Win32Console : public Console {
 public:
  // Takes over the console open as `out` and `in`, or gives null when they
  // are no console (the handles are then closed).
  static std::unique_ptr<Console> Open(HANDLE out, HANDLE in);

  ~Win32Console() override {
    Restore();
    CloseHandle(out_);
    CloseHandle(in_);
  }

  void Present(const Screen& screen, PresentWhen when) override;
  bool KeyWaiting() override;
  int ReadKey() override;
  CursorShape ReadCursorShape() override { return shape_; }
  void SetCursorShape(CursorShape shape) override;
  void Restore() override;

 private:
  Win32Console(HANDLE out, HANDLE in) : out_(out), in_(in) {}

  void Draw(const Screen& screen);
  // Blanks the whole visible window in the run's colour.
  void BlankWindow();
  // True when the input event at the front gives a key; events before it
  // that give none are taken out, so they never count as waiting.
  bool KeyAtFront();
  void TakeKeys(const INPUT_RECORD& record);

  const HANDLE out_;
  const HANDLE in_;
  DWORD saved_input_mode_ = 0;
  DWORD saved_output_mode_ = 0;
  CONSOLE_CURSOR_INFO saved_cursor_{};
  CursorShape shape_ = kNormalCursor;
  bool restored_ = false;

  // Where the screen lies in the console's buffer: the top left cell of
  // the window at start, and how much of the screen fits from there.
  WORD attribute_ = 0;
  SHORT left_ = 0;
  SHORT top_ = 0;
  SHORT columns_ = 0;
  SHORT rows_ = 0;
  SHORT window_columns_ = 0;
  SHORT window_rows_ = 0;

  CHAR_INFO drawn_cells_[Screen::kRows][Screen::kColumns];
  bool drawn_ = false;
  std::uint64_t drawn_version_ = 0;
  unsigned drawn_bells_ = 0;
  // The clock is read on every call: a console that Wine makes of a
  // terminal takes in what was typed only while its input is peeked, so a
  // short run must peek whenever the interval has passed, not only every
  // few records.
  PacedCheck frames_{kFrameIntervalNs, 1};
  PacedCheck polls_{kKeyPollIntervalNs, 1};
  // The event at the front of the console's input gives a key.
  bool key_at_front_ = false;
  // Keys taken from the console but not yet given: the scan code of an
  // extended key, or the repeats of a held one.
  std::deque<int> pending_;
};

std::unique_ptr<Console> Win32Console::Open(HANDLE out, HANDLE in) {
  std::unique_ptr<Win32Console> console(new Win32Console(out, in));
  CONSOLE_SCREEN_BUFFER_INFO buffer;
  if (!GetConsoleScreenBufferInfo(out, &buffer) ||
      !GetConsoleMode(in, &console->saved_input_mode_) ||
      !GetConsoleMode(out, &console->saved_output_mode_) ||
      !GetConsoleCursorInfo(out, &console->saved_cursor_)) {
    console->restored_ = true;  // nothing was changed
    return nullptr;
  }
  WORD attribute = buffer.wAttributes;
  DWORD read = 0;
  if (!ReadConsoleOutputAttribute(out, &attribute, 1, buffer.dwCursorPosition,
                                  &read) ||
      read != 1) {
    attribute = buffer.wAttributes;
  }
  console->attribute_ = attribute & kPcAttributeBits & ~kBlinkBit;
  console->left_ = buffer.srWindow.Left;
  console->top_ = buffer.srWindow.Top;
  console->columns_ = static_cast<SHORT>(
      std::min<int>(Screen::kColumns, buffer.dwSize.X - buffer.srWindow.Left));
  console->rows_ = static_cast<SHORT>(
      std::min<int>(Screen::kRows, buffer.dwSize.Y - buffer.srWindow.Top));
  console->window_columns_ =
      static_cast<SHORT>(buffer.srWindow.Right - buffer.srWindow.Left + 1);
  console->window_rows_ =
      static_cast<SHORT>(buffer.srWindow.Bottom - buffer.srWindow.Top + 1);
  console->shape_ = ShapeOf(console->saved_cursor_);

  // Keys one at a time, nothing echoed, and Ctrl-C an ordinary key (3);
  // Ctrl-Break still reaches the break handler.
  const DWORD raw = console->saved_input_mode_ &
                    ~static_cast<DWORD>(
                        ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                        ENABLE_ECHO_INPUT | ENABLE_WINDOW_INPUT |
                        ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
  SetConsoleMode(in, raw);
  return console;
}

void Win32Console::BlankWindow() {
  for (SHORT y = 0; y < window_rows_; ++y) {
    const COORD at{left_, static_cast<SHORT>(top_ + y)};
    DWORD done = 0;
    FillConsoleOutputCharacterW(out_, L' ', static_cast<DWORD>(window_columns_),
                                at, &done);
    FillConsoleOutputAttribute(out_, attribute_,
                               static_cast<DWORD>(window_columns_), at, &done);
  }
  for (auto& row : drawn_cells_) {
    for (CHAR_INFO& cell : row) {
      cell.Char.UnicodeChar = L' ';
      cell.Attributes = attribute_;
    }
  }
}

void Win32Console::Draw(const Screen& screen) {
  // The first frame shows the screen as the run has just cleared it: the
  // whole window, also where it is larger than the screen.
  if (!drawn_) BlankWindow();
  for (SHORT y = 0; y < rows_; ++y) {
    CHAR_INFO* const row = drawn_cells_[y];
    SHORT first = -1;
    SHORT last = -1;
    for (SHORT x = 0; x < columns_; ++x) {
      const wchar_t glyph =
          static_cast<wchar_t>(Cp437Glyph(screen.Cell(x + 1, y + 1)));
      if (row[x].Char.UnicodeChar == glyph && row[x].Attributes == attribute_) {
        continue;
      }
      row[x].Char.UnicodeChar = glyph;
      row[x].Attributes = attribute_;
      if (first < 0) first = x;
      last = x;
    }
    if (first < 0) continue;
    SMALL_RECT region{static_cast<SHORT>(left_ + first),
                      static_cast<SHORT>(top_ + y),
                      static_cast<SHORT>(left_ + last),
                      static_cast<SHORT>(top_ + y)};
    WriteConsoleOutputW(out_, row, COORD{Screen::kColumns, 1}, COORD{first, 0},
                        &region);
  }
  const int column = screen.column() - 1;
  const int row = screen.row() - 1;
  if (column < columns_ && row < rows_) {
    SetConsoleCursorPosition(out_, COORD{static_cast<SHORT>(left_ + column),
                                         static_cast<SHORT>(top_ + row)});
  }
  if (screen.bells() != drawn_bells_) {
    DWORD written = 0;
    WriteConsoleW(out_, L"\a", 1, &written, nullptr);
  }
  drawn_bells_ = screen.bells();
  drawn_version_ = screen.version();
  drawn_ = true;
}

void Win32Console::Present(const Screen& screen, PresentWhen when) {
  if (restored_) return;
  if (drawn_ && screen.version() == drawn_version_) return;
  if (when == PresentWhen::kNow) {
    frames_.Restart();
  } else if (!frames_.Due()) {
    return;
  }
  Draw(screen);
}

bool Win32Console::KeyAtFront() {
  // Peeking, unlike counting the events, also makes a console that reads
  // a terminal (Wine's) take in what was typed.
  for (;;) {
    INPUT_RECORD records[kPeekBatch];
    DWORD got = 0;
    if (!PeekConsoleInputW(in_, records, kPeekBatch, &got) || got == 0) {
      return false;
    }
    for (DWORD i = 0; i < got; ++i) {
      int keys[2];
      if (KeysOf(records[i], keys) > 0) return true;
      INPUT_RECORD dropped;
      DWORD taken = 0;
      if (!ReadConsoleInputW(in_, &dropped, 1, &taken) || taken == 0) {
        return false;
      }
    }
  }
}

bool Win32Console::KeyWaiting() {
  if (!pending_.empty() || key_at_front_) return true;
  if (restored_ || !polls_.Due()) return false;
  // The key stays in the console's input until it is read, so a key still
  // waiting when the run ends goes to the program that reads next.
  key_at_front_ = KeyAtFront();
  return key_at_front_;
}

void Win32Console::TakeKeys(const INPUT_RECORD& record) {
  int keys[2];
  const int n = KeysOf(record, keys);
  if (n == 0) return;
  const WORD repeats = std::clamp<WORD>(
      record.Event.KeyEvent.wRepeatCount, 1, kMostRepeats);
  for (WORD r = 0; r < repeats; ++r) {
    for (int i = 0; i < n; ++i) pending_.push_back(keys[i]);
  }
}

int Win32Console::ReadKey() {
  for (;;) {
    if (!pending_.empty()) {
      const int key = pending_.front();
      pending_.pop_front();
      return key;
    }
    if (restored_) return -1;
    // Keys already typed are taken before a break is looked at, so that a
    // break can empty the keyboard first.
    DWORD count = 0;
    if (!GetNumberOfConsoleInputEvents(in_, &count)) return -1;
    if (count > 0) {
      INPUT_RECORD record;
      DWORD taken = 0;
      if (!ReadConsoleInputW(in_, &record, 1, &taken)) return -1;
      key_at_front_ = false;
      if (taken == 1) TakeKeys(record);
      continue;
    }
    if (BreakRequested()) return -1;
    if (WaitForSingleObject(in_, kBreakLookMs) == WAIT_FAILED) return -1;
  }
}

void Win32Console::SetCursorShape(CursorShape shape) {
  if (restored_) return;
  // The shape found at start goes back exactly as the console had it.
  const CONSOLE_CURSOR_INFO info =
      shape == ShapeOf(saved_cursor_)
          ? saved_cursor_
          : CursorInfoOf(shape, saved_cursor_.dwSize);
  SetConsoleCursorInfo(out_, &info);
  shape_ = shape;
}

void Win32Console::Restore() {
  if (restored_) return;
  restored_ = true;
  SetConsoleMode(in_, saved_input_mode_);
  SetConsoleMode(out_, saved_output_mode_);
  SetConsoleCursorInfo(out_, &saved_cursor_);
}

}  // namespace

std::unique_ptr<Console> OpenConsole() {
  // Opened by name, whatever standard input and output are: the screen
  // cannot be redirected.
  const HANDLE out =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  0, nullptr);
  const HANDLE in =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  0, nullptr);
  if (out == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE) {
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    return MakeConsoleWithoutScreen();
  }
  std::unique_ptr<Console> console = Win32Console::Open(out, in);
  if (console == nullptr) return MakeConsoleWithoutScreen();
  return console;
}
