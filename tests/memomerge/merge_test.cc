// merge_test.cc: merge runs on lists in memory, with the progress screen
// read back frame by frame and the keyboard played from a script.
#include "memomerge/merge.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memomerge/fakes.h"
#include "memomerge/record.h"

namespace {

using Frame = ScriptedConsole::Frame;
using Event = ScriptedConsole::Event;

// The lines of a list as a DOS text file.
std::string Dos(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string Padded(std::string text) {
  text.resize(Screen::kColumns, ' ');
  return text;
}

const std::string kBlankRow(Screen::kColumns, ' ');

// The run of the worked example: three old entries, three GX entries.
const std::string kOldList =
    Dos({"$ 00100h one", "$ 00200h two", "$ 00300h three"});
const std::string kGxList =
    Dos({"$ 00180h four", "$ 00200h five", "$ 25000h six"});
const std::vector<std::string> kRecords = {
    "$ 00100h one #00100h Old  ",
    "$ 00180h four ADDED RPL  #00080h Added",
    "$ 00200h twoRPL  #00080h Updt ",
    "$ 00300h three #00100h Old  ",
    "$ 25000h six ADDED RPL  #24D00h ERROR",
};

// The first `n` records of the worked example as MEMO.NEW holds them.
std::string FirstRecords(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += kRecords[i] + "\r\n";
  return text;
}

// One merge run over lists in memory.
class Bench {
 public:
  Bench(std::string old_list, std::string gx_list) {
    files.Add("MEMO.LST", std::move(old_list));
    files.Add("NEWMEMO.GX", std::move(gx_list));
  }

  int Run() {
    MergePlatform platform{files, screen,
                           [this]() -> Console& {
                             ++console_opens;
                             return console;
                           },
                           console.break_flag()};
    return RunMerge(platform);
  }

  std::string NewList() const {
    return files.Content("MEMO.NEW").value_or("(no MEMO.NEW)");
  }

  // The first frame kept at `event` for which `test` holds.
  const Frame* First(Event event,
                     const std::function<bool(const Frame&)>& test) const {
    for (const Frame& f : console.frames()) {
      if (f.event == event && test(f)) return &f;
    }
    return nullptr;
  }
  const Frame& Last() const { return console.frames().back(); }

  MemoryFiles files;
  Screen screen;
  ScriptedConsole console{screen};
  int console_opens = 0;
};

bool Starts(const std::string& row, const std::string& text) {
  return row.compare(0, text.size(), text) == 0;
}

TEST(RunMerge, MergesTheWorkedExampleInTwoPasses) {
  Bench bench(kOldList, kGxList);
  ASSERT_EQ(0, bench.Run());
  EXPECT_EQ(FirstRecords(5), bench.NewList());

  // The first record is about to be written: the rule, both current lines
  // and the old list behind the GX address.
  const Frame* start = bench.First(Event::kKeyTest, [](const Frame&) {
    return true;
  });
  ASSERT_NE(nullptr, start);
  EXPECT_EQ(std::string(80, '\xCD'), start->rows[0]);
  EXPECT_EQ(Padded("Old :$ 00100h one"), start->rows[1]);
  EXPECT_EQ(Padded("GX  :$ 00180h four"), start->rows[2]);
  EXPECT_EQ(kBlankRow, start->rows[3]);
  EXPECT_EQ(kBlankRow, start->rows[4]);
  EXPECT_EQ(Padded(" Old ->  $ 00180h"), start->rows[5]);
  EXPECT_EQ(kBlankRow, start->rows[7]);

  // The update of the first pass: both row-6 texts show the GX address.
  const Frame* update = bench.First(Event::kKeyTest, [](const Frame& f) {
    return Starts(f.rows[4], "UpDating");
  });
  ASSERT_NE(nullptr, update);
  EXPECT_EQ(Padded("UpDating $ 00200h ..."), update->rows[4]);
  EXPECT_EQ(Padded(" GX  ->  $ 00180h"), update->rows[5]);
  EXPECT_EQ(Padded("Added : $ 00180h four ADDED RPL  #00080h "),
            update->rows[7]);

  // The second pass starts from the lines that the first one left.
  const Frame* second = bench.First(Event::kKeyTest, [](const Frame& f) {
    return Starts(f.rows[1], "Old :$ 00300h");
  });
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(Padded("Old :$ 00300h three"), second->rows[1]);
  // Rows are never cleared: the tail of the first pass's "four" shows.
  EXPECT_EQ(Padded("GX  :$ 25000h sixr"), second->rows[2]);
  EXPECT_EQ(Padded(" Old ->  $ 25000h"), second->rows[5]);

  // The screen just before the end: both lists ran out in the second pass.
  const auto& frames = bench.console.frames();
  ASSERT_GE(frames.size(), 2u);
  const Frame& end_of_pass = frames[frames.size() - 2];
  EXPECT_EQ(Padded("Old :$ 00300h three"), end_of_pass.rows[1]);
  EXPECT_EQ(Padded("GX  :$ 25000h sixr"), end_of_pass.rows[2]);
  EXPECT_EQ(Padded("UpDating $ FFFFFh ..."), end_of_pass.rows[4]);
  EXPECT_EQ(Padded(" GX  ->  $ 25000h"), end_of_pass.rows[5]);
  EXPECT_EQ(kBlankRow, end_of_pass.rows[6]);
  EXPECT_EQ(Padded("Added : $ 25000h six ADDED RPL  #24D00h "),
            end_of_pass.rows[7]);

  // "Done." on a cleared screen, the cursor as found, the console given
  // back, and no key ever read.
  const Frame& done = bench.Last();
  EXPECT_EQ(Event::kPresentNow, done.event);
  EXPECT_EQ(Padded("Done."), done.rows[0]);
  for (int row = 2; row <= Screen::kRows; ++row) {
    EXPECT_EQ(kBlankRow, done.rows[row - 1]) << "row " << row;
  }
  EXPECT_EQ(1, done.column);
  EXPECT_EQ(2, done.row);
  ASSERT_EQ(2u, bench.console.shapes_set().size());
  EXPECT_EQ(255, bench.console.shapes_set()[0].start);
  EXPECT_EQ(255, bench.console.shapes_set()[0].end);
  EXPECT_EQ(ScriptedConsole::kFoundShape.start,
            bench.console.shapes_set()[1].start);
  EXPECT_EQ(ScriptedConsole::kFoundShape.end,
            bench.console.shapes_set()[1].end);
  EXPECT_EQ(1, bench.console.restores());
  EXPECT_EQ(1, bench.console_opens);
  EXPECT_EQ(0, bench.console.key_reads());
}

TEST(RunMerge, WritesEachEntryOnceWhateverTheLists) {
  const std::string kOld60 = "$ 00400h " + std::string(51, 'o');
  const std::string kGx64 = "$ 00400h " + std::string(44, 'g') + "12345678xyz";
  struct Case {
    const char* name;
    std::string old_list;
    std::string gx_list;
    std::string new_list;
  };
  const Case kCases[] = {
      {"full-length lines make a 74-character update", Dos({kOld60}),
       Dos({kGx64}),
       Dos({"$ 00400h " + std::string(39, 'o') +
            "RPL 12345678 #00400h Updt "})},
      {"lists ending on a matched pair", Dos({"$ 00100h a"}),
       Dos({"$ 00100h b"}), Dos({"$ 00100h aRPL  #00100h Updt "})},
      {"both lists empty", "", "", ""},
      {"old list empty", "", Dos({"$ 00100h g1", "$ 00200h g2"}),
       Dos({"$ 00100h g1 ADDED RPL  #00100h Added",
            "$ 00200h g2 ADDED RPL  #00100h Added"})},
      {"GX list empty", Dos({"$ 00100h o1", "$ 00200h o2"}), "",
       Dos({"$ 00100h o1 #00100h Old  ", "$ 00200h o2 #00100h Old  "})},
      {"an empty line ends the old list",
       Dos({"$ 00100h a", "", "$ 00200h never"}), Dos({"$ 00300h g"}),
       Dos({"$ 00100h a #00100h Old  ", "$ 00300h g ADDED RPL  #00200h Added"})},
      {"an empty line ends the GX list", Dos({"$ 00300h a"}),
       Dos({"$ 00100h g", "", "$ 00200h never"}),
       Dos({"$ 00100h g ADDED RPL  #00100h Added", "$ 00300h a #00200h Old  "})},
      {"the end marker ends the old list",
       Dos({"$ 00100h a", "$ FFFFFh", "$ 00200h never"}), Dos({"$ 00150h g"}),
       Dos({"$ 00100h a #00100h Old  ", "$ 00150h g ADDED RPL  #00050h Added"})},
      {"the end marker ends the GX list", Dos({"$ 00150h a"}),
       Dos({"$ 00100h g", "$ FFFFFh", "$ 00120h never"}),
       Dos({"$ 00100h g ADDED RPL  #00100h Added", "$ 00150h a #00050h Old  "})},
      {"the end-of-file mark ends a list",
       "$ 00100h a\r\n\x1a$ 00200h never\r\n", "",
       Dos({"$ 00100h a #00100h Old  "})},
      {"line feeds alone end lines", "$ 00100h a\n$ 00200h b\n", "",
       Dos({"$ 00100h a #00100h Old  ", "$ 00200h b #00100h Old  "})},
      {"an address running backwards", Dos({"$ 00300h a", "$ 00100h b"}), "",
       Dos({"$ 00300h a #00300h Old  ", "$ 00100h b #FFE00h ERROR"})},
      {"a first entry above 20000h", Dos({"$ 20001h a"}), "",
       Dos({"$ 20001h a #20001h ERROR"})},
      // An entry at FFFFF is no end marker and is written as what it is.
      {"an old entry at FFFFF", Dos({"$ F0000h a", "$ FFFFFh top"}), "",
       Dos({"$ F0000h a #F0000h ERROR", "$ FFFFFh top #0FFFFh Old  "})},
      {"a GX entry at FFFFF", Dos({"$ F0000h a"}), Dos({"$ FFFFFh top"}),
       Dos({"$ F0000h a #F0000h ERROR",
            "$ FFFFFh top ADDED RPL  #0FFFFh Added"})},
      {"entries at FFFFF in both lists", Dos({"$ F0000h a", "$ FFFFFh o"}),
       Dos({"$ FFFFFh g"}),
       Dos({"$ F0000h a #F0000h ERROR", "$ FFFFFh oRPL  #0FFFFh Updt "})},
      // Malformed addresses are errors, and the merge still ends.
      {"a short line", Dos({"$ 1", "$ 10100h x"}), Dos({"$ 10000h g"}),
       Dos({"$ 1 #10000h ERROR", "$ 10000h g ADDED RPL  #00000h Added",
            "$ 10100h x #00100h Old  "})},
      {"a short GX line", "", Dos({"$ 12"}),
       Dos({"$ 12 ADDED RPL  #12000h ERROR"})},
      {"a line too short for any address", Dos({"ab"}), "",
       Dos({"ab #00000h ERROR"})},
      {"lower-case digits", Dos({"$ 00a00h low"}), Dos({"$ 00A00h up"}),
       Dos({"$ 00A00h up ADDED RPL  #00A00h Added",
            "$ 00a00h low #00000h ERROR"})},
      {"blanks in an address", Dos({"$ 0 1 0h b"}), Dos({"$ 0 1 0h g"}),
       Dos({"$ 0 1 0h bRPL  #00100h ERROR"})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bench bench(c.old_list, c.gx_list);
    ASSERT_EQ(0, bench.Run());
    EXPECT_EQ(c.new_list, bench.NewList());
    EXPECT_EQ(Padded("Done."), bench.Last().rows[0]);
    EXPECT_EQ(0, bench.console.key_reads());
  }
}

TEST(RunMerge, ShowsTheEndOfBothEmptyListsInOnePass) {
  Bench bench("", "");
  ASSERT_EQ(0, bench.Run());
  const auto& frames = bench.console.frames();
  ASSERT_GE(frames.size(), 2u);
  const Frame& pass = frames[frames.size() - 2];
  EXPECT_EQ(Padded("Old :$ FFFFFh"), pass.rows[1]);
  EXPECT_EQ(Padded("GX  :$ FFFFFh"), pass.rows[2]);
  EXPECT_EQ(Padded("UpDating $ FFFFFh ..."), pass.rows[4]);
  EXPECT_EQ(kBlankRow, pass.rows[5]);
  EXPECT_EQ(kBlankRow, pass.rows[7]);
}

// A key stops the writing of records; the rest of the pass is shown, and
// the question comes at its end.
TEST(RunMerge, AsksAtTheEndOfThePassThatAKeyStopped) {
  Bench bench(kOldList, kGxList);
  bench.console.KeysWhen("Added : $ 00180h", {'x', 'Y'});
  ASSERT_EQ(0, bench.Run());
  EXPECT_EQ(FirstRecords(2), bench.NewList());  // the update was held back

  const Frame* question = bench.First(Event::kKeyRead, [](const Frame&) {
    return true;
  });
  ASSERT_NE(nullptr, question);
  EXPECT_EQ(Padded("Abort now ?  [Y/N]"), question->rows[7]);
  EXPECT_EQ(Padded("UpDating $ 00200h ..."), question->rows[4]);
  EXPECT_EQ(1, question->column);
  EXPECT_EQ(9, question->row);
  EXPECT_EQ(2, bench.console.key_reads());

  const Frame& done = bench.Last();
  EXPECT_EQ(Padded("Done."), done.rows[0]);
  EXPECT_EQ(kBlankRow, done.rows[7]);
  ASSERT_EQ(2u, bench.console.shapes_set().size());
  EXPECT_EQ(ScriptedConsole::kFoundShape.start,
            bench.console.shapes_set()[1].start);
  EXPECT_EQ(1, bench.console.restores());
}

TEST(RunMerge, TakesOnlyYOrNAfterTheStoppingKeyAsTheAnswer) {
  struct Case {
    const char* name;
    std::vector<int> keys;  // the stopping key, then what is typed
    std::size_t records;    // 2 when aborted, 5 when the merge went on
    int key_reads;
  };
  const Case kCases[] = {
      {"the stopping key is no answer", {'y', 'n'}, 5, 2},
      {"Y aborts", {'y', 'Y'}, 2, 2},
      {"other keys are ignored, lower case answers", {'n', 'q', 'y'}, 2, 3},
      {"Ctrl-C is an ordinary key", {3, 3, 'N'}, 5, 3},
      // An extended stopping key: its 0 stops the pass, and its scan code
      // is read as the answer.
      {"scan code of Y", {0, 0x59}, 2, 2},
      {"scan code of N", {0, 0x4E}, 5, 2},
      {"scan code of y", {0, 'y'}, 2, 2},
      {"scan code without a letter", {0, 0x31, 'n'}, 5, 3},
      {"an extended key while asked", {'x', 0, 0x15, 'Y'}, 2, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bench bench(kOldList, kGxList);
    bench.console.KeysWhen("Added : $ 00180h", c.keys);
    ASSERT_EQ(0, bench.Run());
    EXPECT_EQ(FirstRecords(c.records), bench.NewList());
    EXPECT_EQ(c.key_reads, bench.console.key_reads());
    EXPECT_EQ(0u, bench.console.keys_left());
    EXPECT_EQ(Padded("Done."), bench.Last().rows[0]);
  }
}

// After N the run goes on where it stopped, and can be stopped again.
TEST(RunMerge, GoesOnWhereItStoppedAfterN) {
  Bench bench(kOldList, kGxList);
  bench.console.KeysWhen("Old   : $ 00100h", {'a', 'N'});
  bench.console.KeysWhen("Old   : $ 00300h", {'b', 'Y'});
  ASSERT_EQ(0, bench.Run());
  EXPECT_EQ(FirstRecords(4), bench.NewList());
  EXPECT_EQ(4, bench.console.key_reads());

  // The second question comes after the old list ran out, with the GX list
  // behind and its last entry not yet added.
  std::vector<const Frame*> questions;
  for (const Frame& f : bench.console.frames()) {
    if (f.event == Event::kKeyRead && f.rows[7] == Padded("Abort now ?  [Y/N]"))
      questions.push_back(&f);
  }
  ASSERT_EQ(4u, questions.size());
  EXPECT_EQ(Padded("Old :$ 00100h one"), questions[0]->rows[1]);
  EXPECT_EQ(Padded(" GX  ->  $ 00180h"), questions[0]->rows[5]);
  EXPECT_EQ(Padded("Old :$ 00300h three"), questions[2]->rows[1]);
  EXPECT_EQ(Padded(" GX  ->  $ 25000h"), questions[2]->rows[5]);
}

// A key that comes after the last record finds the merge over: no question,
// and the key stays unread.
TEST(RunMerge, EndsWithoutAskingWhenBothListsRunOutInThePass) {
  struct Case {
    std::string old_list;
    std::string gx_list;
    const char* last_record;  // as row 8 shows it
    std::string new_list;
  };
  const Case kCases[] = {
      {kOldList, kGxList, "Added : $ 25000h", FirstRecords(5)},
      {Dos({"$ 00100h a"}), Dos({"$ 00100h b"}), "Updt  : $ 00100h",
       Dos({"$ 00100h aRPL  #00100h Updt "})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.last_record);
    Bench bench(c.old_list, c.gx_list);
    bench.console.KeysWhen(c.last_record, {'y'});
    ASSERT_EQ(0, bench.Run());
    EXPECT_EQ(c.new_list, bench.NewList());
    EXPECT_EQ(0, bench.console.key_reads());
    EXPECT_EQ(1u, bench.console.keys_left());
    EXPECT_EQ(Padded("Done."), bench.Last().rows[0]);
  }
}

TEST(RunMerge, BreakAtTheQuestionShowsCaretCAndKeepsTheScreen) {
  Bench bench(kOldList, kGxList);
  bench.console.KeysWhen("Added : $ 00180h", {'x'});
  bench.console.BreakWhenKeysRunOut();
  EXPECT_THROW(bench.Run(), BreakStop);
  // The records written so far reach MEMO.NEW.
  EXPECT_EQ(FirstRecords(2), bench.NewList());
  const Frame& last = bench.Last();
  EXPECT_EQ(Event::kPresentNow, last.event);
  EXPECT_EQ(Padded("Abort now ?  [Y/N]"), last.rows[7]);
  EXPECT_EQ(Padded("^C"), last.rows[8]);
  EXPECT_EQ(1, last.column);
  EXPECT_EQ(10, last.row);
  EXPECT_EQ(1, bench.console.restores());
  // The cursor stays hidden: only the console's own giving back shows it.
  ASSERT_EQ(1u, bench.console.shapes_set().size());
  EXPECT_EQ(255, bench.console.shapes_set()[0].start);
}

TEST(RunMerge, BreakDuringThePassIsHonouredAtTheNextScreenWrite) {
  Bench bench(kOldList, kGxList);
  bench.console.KeysWhen("Old   : $ 00300h", {'k'});
  bench.console.BreakWhen("Old   : $ 00300h");
  EXPECT_THROW(bench.Run(), BreakStop);
  EXPECT_EQ(FirstRecords(4), bench.NewList());
  // The waiting keys went with the break; the old list ran out and the
  // next write was the GX heading on row 6.
  EXPECT_EQ(0u, bench.console.keys_left());
  const Frame& last = bench.Last();
  EXPECT_EQ(Padded("^Cld ->  $ 25000h"), last.rows[5]);
  EXPECT_EQ(Padded("Old :$ 00300h three"), last.rows[1]);
  EXPECT_EQ(1, last.column);
  EXPECT_EQ(7, last.row);
  EXPECT_EQ(1, bench.console.restores());
}

TEST(RunMerge, FailsAtTheFailedOperationAndGivesTheConsoleBack) {
  using Op = MemoryFiles::Op;
  struct Case {
    const char* name;
    std::function<void(MemoryFiles&)> prepare;
    int number;
    Site site;
    bool console_opened;
    std::string new_list;
  };
  const Case kCases[] = {
      {"MEMO.LST missing",
       [](MemoryFiles& f) { f.FailOn(Op::kOpen, "MEMO.LST", 2); },
       2, kOpenOldList, false, "kept"},
      {"NEWMEMO.GX missing",
       [](MemoryFiles& f) { f.FailOn(Op::kOpen, "NEWMEMO.GX", 2); }, 2,
       kOpenGxList, false, "kept"},
      {"MEMO.NEW cannot be created",
       [](MemoryFiles& f) { f.FailOn(Op::kCreate, "MEMO.NEW", 5); }, 5,
       kCreateNewList, false, "kept"},
      {"first read of MEMO.LST",
       [](MemoryFiles& f) { f.FailOn(Op::kRead, "MEMO.LST", 162); }, 162,
       kReadOldList, false, ""},
      {"first read of NEWMEMO.GX",
       [](MemoryFiles& f) { f.FailOn(Op::kRead, "NEWMEMO.GX", 152); }, 152,
       kReadGxList, false, ""},
      // After the first lines, the list's next read is the one past its
      // third line, after the fourth record.
      {"later read of MEMO.LST",
       [](MemoryFiles& f) { f.FailOn(Op::kRead, "MEMO.LST", 162, 2); }, 162,
       kReadOldList, true, FirstRecords(4)},
      {"MEMO.NEW full",
       [](MemoryFiles& f) { f.FailOn(Op::kWrite, "MEMO.NEW", 101); }, 101,
       kWriteNewList, true, ""},
      {"close of MEMO.LST",
       [](MemoryFiles& f) { f.FailOn(Op::kClose, "MEMO.LST", 162); }, 162,
       kCloseOldList, true, FirstRecords(5)},
      {"close of NEWMEMO.GX",
       [](MemoryFiles& f) { f.FailOn(Op::kClose, "NEWMEMO.GX", 162); }, 162,
       kCloseGxList, true, FirstRecords(5)},
      {"close of MEMO.NEW",
       [](MemoryFiles& f) { f.FailOn(Op::kClose, "MEMO.NEW", 101); }, 101,
       kCloseNewList, true, FirstRecords(5)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bench bench(kOldList, kGxList);
    bench.files.Add("MEMO.NEW", "kept");
    c.prepare(bench.files);
    try {
      bench.Run();
      ADD_FAILURE() << "the run did not fail";
    } catch (const FatalError& e) {
      EXPECT_EQ(c.number, e.number());
      EXPECT_EQ(c.site.unit, e.site().unit);
      EXPECT_EQ(c.site.operation, e.site().operation);
    }
    EXPECT_EQ(c.new_list, bench.NewList());
    EXPECT_EQ(c.console_opened ? 1 : 0, bench.console_opens);
    EXPECT_EQ(c.console_opened ? 1 : 0, bench.console.restores());
    if (c.console_opened) {
      // The screen stays as the failure found it, the cursor hidden.
      EXPECT_EQ(Event::kPresentNow, bench.Last().event);
      EXPECT_NE(Padded("Done."), bench.Last().rows[0]);
      EXPECT_EQ(1u, bench.console.shapes_set().size());
    }
  }
}

}  // namespace
