// merge.cc: the merge run, its passes and the abort question.
#include "memomerge/merge.h"

#include <memory>
#include <string>
#include <string_view>

#include "common/counted_text.h"
#include "common/dos_text.h"
#include "memomerge/hex.h"
#include "memomerge/record.h"

namespace {

// The current line of a list that has run out.
constexpr std::string_view kEndMarker = "$ FFFFFh";

constexpr std::string_view kQuestion = "Abort now ?  [Y/N]";
constexpr int kQuestionBlanks = 60;
constexpr char kRuleGlyph = '\xCD';  // the double horizontal line
constexpr int kRuleLength = 80;

// The three files and the current line of each list. Only one line of each
// list is ever held; records go to MEMO.NEW as they are made.
class Lists {
 public:
  explicit Lists(FileSystem& files)
      : old_file_(files.OpenForReading("MEMO.LST", kOpenOldList)),
        gx_file_(files.OpenForReading("NEWMEMO.GX", kOpenGxList)),
        new_file_(files.Create("MEMO.NEW", kCreateNewList)),
        old_list_(*old_file_, kReadOldList),
        gx_list_(*gx_file_, kReadGxList),
        new_list_(*new_file_, kWriteNewList) {}

  // A run that ends early (break or failure) still leaves the records
  // written so far in MEMO.NEW.
  ~Lists() {
    if (!new_list_closed_) new_list_.FlushQuietly();
  }

  // Advances the old list by one line. An empty line or the end of the
  // file makes it exhausted, and from then on the file is not read again.
  void ReadOld() { Advance(old_list_, old_line_, old_addr_); }
  void ReadGx() { Advance(gx_list_, gx_line_, gx_addr_); }

  void Close() {
    old_file_->Close(kCloseOldList);
    gx_file_->Close(kCloseGxList);
    new_list_closed_ = true;
    new_list_.Flush();
    new_file_->Close(kCloseNewList);
  }

  bool OldActive() const { return old_line_ != kEndMarker; }
  bool GxActive() const { return gx_line_ != kEndMarker; }

  const std::string& old_line() const { return old_line_; }
  const std::string& gx_line() const { return gx_line_; }
  const HexAddr& old_addr() const { return old_addr_; }
  const HexAddr& gx_addr() const { return gx_addr_; }
  TextWriter& new_list() { return new_list_; }

 private:
  static void Advance(DosTextReader& list, std::string& line, HexAddr& addr) {
    if (line == kEndMarker) return;
    list.ReadLine(line);
    if (line.empty()) line = kEndMarker;
    addr.assign(Substr(line, 3, kHexAddrLength));
  }

  std::unique_ptr<InputFile> old_file_;
  std::unique_ptr<InputFile> gx_file_;
  std::unique_ptr<OutputFile> new_file_;
  DosTextReader old_list_;
  DosTextReader gx_list_;
  TextWriter new_list_;
  bool new_list_closed_ = false;
  std::string old_line_;
  std::string gx_line_;
  HexAddr old_addr_;
  HexAddr gx_addr_;
};

// The passes over the two lists.
class Passes {
 public:
  Passes(Lists& lists, ProgressScreen& screen)
      : lists_(lists), screen_(screen), records_(screen, lists.new_list()) {}

  // Runs passes until both lists are exhausted or the user aborts.
  void Run() {
    while (!Pass()) {
    }
  }

 private:
  // One pass; true when the merge is over.
  bool Pass() {
    screen_.MoveTo(1, 2);
    screen_.Write("Old :");
    screen_.Write(lists_.old_line());
    screen_.EndLine();
    screen_.Write("GX  :");
    screen_.Write(lists_.gx_line());
    screen_.EndLine();
    screen_.EndLine();

    screen_.MoveTo(1, 6);
    if (OldBehind()) ShowHeading(" Old ->  $ ");
    while (OldBehind() && !screen_.KeyWaiting()) {
      EmitRecord(records_, lists_.old_line(), kTagOld, lists_.old_addr());
      screen_.Present(PresentWhen::kWhenDue);
      lists_.ReadOld();
    }

    screen_.MoveTo(1, 6);
    if (GxBehind()) ShowHeading(" GX  ->  $ ");
    while (GxBehind() && !screen_.KeyWaiting()) {
      line_.assign(Substr(lists_.gx_line(), 1, 41));
      line_.append(" ADDED RPL ");
      line_.append(Substr(lists_.gx_line(), 54, 8));
      EmitRecord(records_, line_, kTagAdded, lists_.gx_addr());
      screen_.Present(PresentWhen::kWhenDue);
      lists_.ReadGx();
    }

    screen_.MoveTo(1, 5);
    if (Level()) {
      screen_.Write("UpDating $ ");
      screen_.Write(lists_.old_addr());
      screen_.Write("h ...");
      screen_.EndLine();
    }
    if (Matched() && !screen_.KeyWaiting()) {
      line_.assign(Substr(lists_.old_line(), 1, 48));
      line_.append("RPL ");
      line_.append(Substr(lists_.gx_line(), 54, 8));
      EmitRecord(records_, line_, kTagUpdated, lists_.old_addr());
      lists_.ReadOld();
      lists_.ReadGx();
    }
    screen_.Present(PresentWhen::kWhenDue);

    if (!lists_.OldActive() && !lists_.GxActive()) return true;
    return AskAbort();
  }

  // An exhausted list is above every address, so the other list is worked
  // off whatever its addresses are, and an entry at FFFFF is written as what
  // it is. Addresses are compared only while both lists are active.
  bool OldBehind() {
    return lists_.OldActive() &&
           (!lists_.GxActive() ||
            HexLess(lists_.old_addr(), lists_.gx_addr(), records_.borrow));
  }
  bool GxBehind() {
    return lists_.GxActive() &&
           (!lists_.OldActive() ||
            HexLess(lists_.gx_addr(), lists_.old_addr(), records_.borrow));
  }
  // Both lists at the same entry address.
  bool Matched() const {
    return lists_.OldActive() && lists_.GxActive() &&
           lists_.old_addr() == lists_.gx_addr();
  }
  // Both lists at the same place: a matched entry, or both at their end,
  // where the screen shows the update at FFFFF that closes the merge.
  bool Level() const {
    return Matched() || (!lists_.OldActive() && !lists_.GxActive());
  }

  void ShowHeading(std::string_view heading) {
    screen_.Write(heading);
    screen_.Write(lists_.gx_addr());
    screen_.Write("h");
    screen_.EndLine();
  }

  // Asks whether to abort when a key is waiting; true for Y. The waiting
  // key only stopped the pass and is no answer.
  bool AskAbort() {
    if (!screen_.KeyWaiting()) return false;
    screen_.MoveTo(1, 8);
    screen_.Write(kQuestion);
    screen_.Write(std::string(kQuestionBlanks, ' '));
    screen_.EndLine();
    screen_.ReadKey();
    for (;;) {
      // A key without a character gives 0 and then its scan code, which
      // answers like the letter of that code.
      const char answer = UpCase(static_cast<char>(screen_.ReadKey()));
      if (answer == 'Y') return true;
      if (answer == 'N') return false;
    }
  }

  Lists& lists_;
  ProgressScreen& screen_;
  Records records_;
  std::string line_;  // the entry line of an added or updated record
};

}  // namespace

int RunMerge(MergePlatform& platform) {
  Lists lists(platform.files);
  lists.ReadOld();
  lists.ReadGx();

  ProgressScreen screen(platform.screen, platform.open_console(),
                        platform.break_flag);
  screen.Clear();
  const CursorShape saved_cursor_shape = screen.ReadCursorShape();
  screen.SetCursorShape(kHiddenCursor);
  screen.Write(std::string(kRuleLength, kRuleGlyph));
  screen.EndLine();

  Passes passes(lists, screen);
  passes.Run();

  lists.Close();
  screen.Clear();
  screen.Write("Done.");
  screen.EndLine();
  screen.SetCursorShape(saved_cursor_shape);
  screen.Release();
  return 0;
}
