// walk_test.cc: objtidy's walk of a real tree: where it starts, its order,
// what it passes over (read-only files, links, devices, unreadable
// directories) and how names appear in the report.
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/hp48_objects.h"
#include "objtidy/e2e/objtidy_run.h"

namespace {

using e2e::ReadFile;
using e2e::RunObjtidy;
using e2e::ScratchDir;

// Runs objtidy on real directory trees and compares its exit code, its report, the list files and
// the names left on disk with exact expectations. Each test builds a scratch directory, starts the
// program in it with RunObjtidy and then looks at the tree. The report is compared as a whole, so
// a line too many fails as surely as a line missing. Root is not held back by mode bits, so the
// permission cases run the program unprivileged and, under root, first give the scratch tree to
// kNobody.
constexpr char kNoLibrary[] = "No HP48-library file found.\r\n";
constexpr char kNoDuplicate[] = "No duplicate file found.\r\n";

// The report line of a program `name` reached through `dir` (the text the
// walk built, ending with "/"), with its new name as `tail` shows it.
std::string ProgramLine(const std::string& dir, const std::string& name,
                        const std::string& tail) {
  return dir + name + " [E] : (D9D20) : " + tail + "\r\n";
}

// A separator is added only when the argument lacks one: "tree" and "tree/" both report
// "tree/GAME.DAT". A leading "./" or an absolute path is shown as given.
TEST(ObjtidyStartDir, TheArgumentEndsWithExactlyOneSeparator) {
  ScratchDir dir;
  e2e::MakeDir(dir / "tree");
  struct Case {
    std::string cwd;
    std::vector<std::string> args;
    std::string shown;  // the directory text of the report
  };
  const Case kCases[] = {
      {dir.path(), {"tree"}, "tree/"},
      {dir.path(), {"tree/"}, "tree/"},
      {dir.path(), {"./tree"}, "./tree/"},
      {dir / "tree", {"."}, "./"},
      {dir / "tree", {"./"}, "./"},
      {dir.path(), {dir / "tree"}, dir / "tree/"},
      // Only the first argument counts.
      {dir.path(), {"tree", "elsewhere", "tree"}, "tree/"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args[0]);
    e2e::WriteFile(dir / "tree/GAME.DAT", hp48::ProgramFile());
    const e2e::RunResult r = RunObjtidy(c.cwd, c.args);
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(ProgramLine(c.shown, "GAME.DAT", "    GAME.PRG"), r.out);
    // Put the old name back for the next case. With GAME.PRG still there, the next GAME.DAT would
    // find its new name taken and be reported as a duplicate.
    ASSERT_EQ(0, ::rename((dir / "tree/GAME.PRG").c_str(),
                          (dir / "tree/GAME.DAT").c_str()));
  }
}

// A start that is missing or is no directory ends with 3, one that exists but may not be read ends
// with 5. The start must be tried before the lists are created, or a mistyped argument would wipe
// the lists of an earlier run.
TEST(ObjtidyStartDir, AStartThatCannotBeListedEndsTheRunBeforeTheLists) {
  struct Case {
    const char* what;
    const char* argument;
    int number;
    e2e::Privileges privileges;
  };
  const Case kCases[] = {
      {"missing", "nothing-here", 3, e2e::Privileges::kAsTheTests},
      {"missing below", "nothing-here/deeper/", 3, e2e::Privileges::kAsTheTests},
      {"a file", "FILE.HP", 3, e2e::Privileges::kAsTheTests},
      {"a file with a separator", "FILE.HP/", 3, e2e::Privileges::kAsTheTests},
      {"unlisted", "locked", 5, e2e::Privileges::kUnprivileged},
  };
  for (const Case& c : kCases) {
    for (bool earlier_lists : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (earlier_lists ? ", old lists" : ""));
      ScratchDir dir;
      e2e::WriteFile(dir / "FILE.HP", hp48::DemoLibrary());
      e2e::MakeDir(dir / "locked", 0);
      if (earlier_lists) {
        e2e::WriteFile(dir / "HP-LIBS.LST", "earlier libraries\r\n");
        e2e::WriteFile(dir / "HP-DBL.LST", "earlier duplicates\r\n");
      }
      if (c.privileges == e2e::Privileges::kUnprivileged &&
          e2e::RunningAsRoot()) {
        // With the scratch directory owned by the unprivileged user, error 5 comes from the mode
        // of "locked" and not from the directories around it.
        e2e::ChownTree(dir.path(), e2e::kNobody);
      }
      const e2e::RunResult r =
          RunObjtidy(dir.path(), {c.argument}, e2e::Output::kPipe, c.privileges);
      EXPECT_EQ(c.number, r.exit_code);
      EXPECT_TRUE(e2e::IsFatalLine(r.out, c.number)) << r.out;
      if (earlier_lists) {
        EXPECT_EQ("earlier libraries\r\n", ReadFile(dir / "HP-LIBS.LST"));
        EXPECT_EQ("earlier duplicates\r\n", ReadFile(dir / "HP-DBL.LST"));
      } else {
        EXPECT_FALSE(e2e::Exists(dir / "HP-LIBS.LST"));
        EXPECT_FALSE(e2e::Exists(dir / "HP-DBL.LST"));
      }
      // FILE.HP holds a library, but naming it as the start must not get it renamed or changed.
      EXPECT_EQ(hp48::DemoLibrary(), ReadFile(dir / "FILE.HP"));
    }
  }
}

// Appends to `expected` the report lines of the tree below `dir` (shown as
// `shown`) in the order the walk meets them: the listing order, each
// subdirectory's whole subtree where its entry is listed.
void ExpectedWalk(const std::string& dir, const std::string& shown,
                  std::string& expected) {
  for (const std::string& name : e2e::ListingOrder(dir)) {
    struct stat st;
    ASSERT_EQ(0, ::lstat((dir + "/" + name).c_str(), &st));
    if (S_ISDIR(st.st_mode)) {
      // The shown text grows with the depth: D in "tree/" is shown as "tree/D/", and E in that as
      // "tree/D/E/".
      ExpectedWalk(dir + "/" + name, shown + name + "/", expected);
    } else {
      // The names in the tree have one letter, so seven blanks fill the eight columns.
      expected += ProgramLine(shown, name, "       " + name.substr(0, 1) + ".PRG");
    }
  }
}

TEST(ObjtidyWalk, GoesDepthFirstInListingOrder) {
  ScratchDir dir;
  e2e::MakeDir(dir / "tree");
  e2e::MakeDir(dir / "tree/D");
  e2e::MakeDir(dir / "tree/D/E");
  e2e::MakeDir(dir / "tree/F");
  for (const char* path : {"tree/X", "tree/Z", "tree/D/Y", "tree/D/E/W",
                           "tree/D/V", "tree/F/U", "tree/T"}) {
    e2e::WriteFile(dir / path, hp48::ProgramFile(path));
  }
  std::string expected;
  // Build the expectation before the run, because renaming entries may change the order in which
  // the file system lists them.
  ExpectedWalk(dir / "tree", "tree/", expected);
  const e2e::RunResult r = RunObjtidy(dir.path(), {"tree"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(expected, r.out);
}

// Each file is renamed twice, to its intermediate name and then to its .PRG name, so the directory
// changes 600 times during the walk. Reading entries while renaming could yield a file again under
// its new name, or miss one.
TEST(ObjtidyWalk, EveryObjectOfADirectoryIsMetOnceThoughAllAreRenamed) {
  ScratchDir dir;
  e2e::MakeDir(dir / "tree");
  constexpr int kFiles = 300;
  std::map<std::string, std::string> bytes_of;
  for (int i = 0; i < kFiles; ++i) {
    const std::string base = "F" + std::to_string(i);
    bytes_of[base] = hp48::ProgramFile(base);
    e2e::WriteFile(dir / ("tree/" + base + ".DAT"), bytes_of[base]);
  }
  const e2e::RunResult r = RunObjtidy(dir.path(), {"tree"});
  EXPECT_EQ(0, r.exit_code);
  std::map<std::string, int> lines;
  std::size_t at = 0;
  while (at < r.out.size()) {
    const std::size_t end = r.out.find("\r\n", at);
    ASSERT_NE(std::string::npos, end);
    ++lines[r.out.substr(at, end - at)];
    at = end + 2;
  }
  // 300 different lines here, and a count of 1 for each expected line below, leave no room for an
  // extra line.
  EXPECT_EQ(static_cast<std::size_t>(kFiles), lines.size());
  for (const auto& [base, bytes] : bytes_of) {
    // F7 gets six blanks and F299 four. No base name here is longer than four characters, so the
    // subtraction cannot wrap.
    const std::string tail =
        std::string(8 - base.size(), ' ') + base + ".PRG";
    const std::string line = ProgramLine("tree/", base + ".DAT", tail);
    // The keys of `lines` lack the CR LF, so those two characters are cut off. A line that was not
    // reported is inserted by operator[] with count 0 and fails the check.
    EXPECT_EQ(1, lines[line.substr(0, line.size() - 2)]) << base;
    EXPECT_EQ(bytes, ReadFile(dir / ("tree/" + base + ".PRG")));
  }
  EXPECT_EQ(static_cast<std::size_t>(kFiles),
            e2e::ListingOrder(dir / "tree").size());
}

// The modes all lack the owner-write bit 0200. In 0464 and 0066 the group may write, which must
// not count.
TEST(ObjtidyWalk, ReadOnlyObjectsAreNeverTouched) {
  // Read-only means the owner may not write, whoever runs the program.
  const mode_t kModes[] = {0444, 0400, 0464, 0555, 0066};
  for (mode_t mode : kModes) {
    SCOPED_TRACE(mode);
    ScratchDir dir;
    e2e::MakeDir(dir / "tree");
    e2e::WriteFile(dir / "tree/LOCKED.HP", hp48::DemoLibrary(), mode);
    const e2e::RunResult r = RunObjtidy(dir.path(), {"tree"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(std::vector<std::string>{"LOCKED.HP"},
              e2e::ListingOrder(dir / "tree"));
    EXPECT_EQ(kNoLibrary, ReadFile(dir / "HP-LIBS.LST"));
  }
}

TEST(ObjtidyWalk, ReadOnlyObjectsAreNotOpenedEvenWhenUnreadable) {
  // Mode 000 and 066 clear the owner-write bit, so these files are
  // read-only and passed over like any read-only file: they are never
  // opened, and that the owner may not read them either changes nothing.
  const mode_t kModes[] = {0000, 0066};
  for (mode_t mode : kModes) {
    SCOPED_TRACE(mode);
    ScratchDir dir;
    e2e::MakeDir(dir / "tree");
    e2e::WriteFile(dir / "tree/LOCKED.HP", hp48::DemoLibrary(), mode);
    // A writable neighbour must still be handled. Opening LOCKED.HP would be refused to its
    // unprivileged owner, so exit code 0 and a single report line show that the walk went past it.
    e2e::WriteFile(dir / "tree/OPEN.HP", hp48::DemoLibrary());
    if (e2e::RunningAsRoot()) e2e::ChownTree(dir.path(), e2e::kNobody);
    const e2e::RunResult r = RunObjtidy(dir.path(), {"tree"}, e2e::Output::kPipe,
                                        e2e::Privileges::kUnprivileged);
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ("tree/OPEN.HP [E] : (04B20) :     OPEN.LIB\r\n", r.out);
  }
}

// Mode 0200 has the owner-write bit but no read bit: the file counts as writable and is handled,
// and opening it works because root runs the program.
TEST(ObjtidyWalk, OnlyTheOwnerWriteBitMakesAFileWritable) {
  if (!e2e::RunningAsRoot()) {
    GTEST_SKIP() << "only root can read a file of mode 0200";
  }
  ScratchDir dir;
  e2e::MakeDir(dir / "tree");
  e2e::WriteFile(dir / "tree/OPEN.HP", hp48::DemoLibrary(), 0200);
  const e2e::RunResult r = RunObjtidy(dir.path(), {"tree"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ("tree/OPEN.HP [E] : (04B20) :     OPEN.LIB\r\n", r.out);
}

// An entry is judged by what it is itself, not by what it leads to. Following OUTDIR would rename
// files outside the tree, and UP would lead back into the tree again and again.
TEST(ObjtidyWalk, LinksDevicesAndSocketsAreNeverFollowedOrOpened) {
  ScratchDir dir;
  e2e::MakeDir(dir / "tree");
  e2e::MakeDir(dir / "outside");
  e2e::WriteFile(dir / "outside/FAR.HP", hp48::DemoLibrary());
  e2e::WriteFile(dir / "tree/NEAR.HP", hp48::DemoLibrary());
  const std::map<std::string, std::string> kLinks = {
      {"tree/TOFAR.HP", "../outside/FAR.HP"},   // an object outside
      {"tree/TONEAR.HP", "NEAR.HP"},            // an object inside
      {"tree/OUTDIR", "../outside"},            // a directory outside
      {"tree/UP", ".."},                        // the tree itself
      {"tree/SELF", "SELF"},                    // a loop of one
      {"tree/PING", "PONG"},                    // a loop of two
      {"tree/PONG", "PING"},
      {"tree/NOWHERE.HP", "missing"},           // dangling
  };
  for (const auto& [link, target] : kLinks) {
    ASSERT_EQ(0, ::symlink(target.c_str(), (dir / link).c_str()));
  }
  // Opening a FIFO for reading normally blocks until a writer comes, and none does, so a walk that
  // opened it would hang.
  ASSERT_EQ(0, ::mkfifo((dir / "tree/FIFO.HP").c_str(), 0644));
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir / "tree/SOCKET.HP";
  // sun_path is a small fixed array; "less than" leaves room for the terminating zero that strcpy
  // writes.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(0, ::bind(sock, reinterpret_cast<sockaddr*>(&address),
                      sizeof address));
  ::close(sock);

  const e2e::RunResult r = RunObjtidy(dir.path(), {"tree"});
  EXPECT_FALSE(r.timed_out) << "the walk hung on an entry that is no file";
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ("tree/NEAR.HP [E] : (04B20) :     NEAR.LIB\r\n", r.out);
  EXPECT_EQ(hp48::DemoLibrary(), ReadFile(dir / "outside/FAR.HP"));
  EXPECT_EQ(std::vector<std::string>{"FAR.HP"},
            e2e::ListingOrder(dir / "outside"));
  // Each link must still exist with its old text. TONEAR.HP now dangles, since NEAR.HP has become
  // NEAR.LIB, and that is expected.
  for (const auto& [link, target] : kLinks) {
    // readlink writes no terminating zero; the zeroed buffer and the size less one supply it.
    char got[256] = {};
    EXPECT_GT(::readlink((dir / link).c_str(), got, sizeof got - 1), 0) << link;
    EXPECT_EQ(target, got);
  }
  EXPECT_EQ("NEAR.LIB : L1000 (149b) : DEMO\r\nOne library file found.\r\n",
            ReadFile(dir / "HP-LIBS.LST"));
}

// A start directory that may not be listed ends the run with 5, but a subdirectory leaves no line
// and no error, and its neighbours are still handled.
TEST(ObjtidyWalk, AnUnreadableSubdirectoryIsPassedOverSilently) {
  ScratchDir dir;
  e2e::MakeDir(dir / "tree");
  e2e::MakeDir(dir / "tree/SECRET");
  e2e::WriteFile(dir / "tree/SECRET/HIDDEN.HP", hp48::DemoLibrary());
  e2e::WriteFile(dir / "tree/SHOWN.HP", hp48::DemoLibrary());
  // The mode goes to 0 only once HIDDEN.HP is in place, as an ordinary user could not create it
  // afterwards.
  ASSERT_EQ(0, ::chmod((dir / "tree/SECRET").c_str(), 0));
  if (e2e::RunningAsRoot()) e2e::ChownTree(dir.path(), e2e::kNobody);
  const e2e::RunResult r = RunObjtidy(dir.path(), {"tree"}, e2e::Output::kPipe,
                                      e2e::Privileges::kUnprivileged);
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ("tree/SHOWN.HP [E] : (04B20) :    SHOWN.LIB\r\n", r.out);
  ASSERT_EQ(0, ::chmod((dir / "tree/SECRET").c_str(), 0755));
  EXPECT_EQ(std::vector<std::string>{"HIDDEN.HP"},
            e2e::ListingOrder(dir / "tree/SECRET"));
}

TEST(ObjtidyWalk, AMountedFileSystemInsideTheTreeIsNotEntered) {
  if (!e2e::RunningAsRoot()) GTEST_SKIP() << "mounting needs root";
  // A bind mount keeps the device number of its source, so comparing device numbers would find the
  // tmpfs but not a bind mount from the same file system. Both must be left alone.
  for (const bool bind : {false, true}) {
    SCOPED_TRACE(bind ? "a bind mount of the same file system" : "a tmpfs");
    ScratchDir dir;
    e2e::MakeDir(dir / "tree");
    e2e::MakeDir(dir / "tree/MOUNT");
    e2e::MakeDir(dir / "elsewhere");
    const int mounted =
        bind ? ::mount((dir / "elsewhere").c_str(), (dir / "tree/MOUNT").c_str(),
                       nullptr, MS_BIND, nullptr)
             : ::mount("none", (dir / "tree/MOUNT").c_str(), "tmpfs", 0,
                       "size=1m");
    // Even root may be refused a mount, as in many containers. The skip returns from the whole
    // test, not just from this case.
    if (mounted != 0) {
      GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
    }
    // Written after mounting, so the file lies in the mounted file system and not in the directory
    // hidden below it.
    e2e::WriteFile(dir / "tree/MOUNT/ELSEWHERE.HP", hp48::DemoLibrary());
    e2e::WriteFile(dir / "tree/HERE.HP", hp48::DemoLibrary());
    const e2e::RunResult r = RunObjtidy(dir.path(), {"tree"});
    // List the mount point before it is detached; afterwards the empty directory underneath would
    // show instead.
    const std::vector<std::string> seen = e2e::ListingOrder(dir / "tree/MOUNT");
    ::umount2((dir / "tree/MOUNT").c_str(), MNT_DETACH);
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ("tree/HERE.HP [E] : (04B20) :     HERE.LIB\r\n", r.out);
    EXPECT_EQ(std::vector<std::string>{"ELSEWHERE.HP"}, seen);
  }
}

TEST(ObjtidyReport, NamesGoToAPipeByteForByte) {
  struct Case {
    std::string name;
    std::string tail;
  };
  // The padding to eight columns counts bytes, not characters: the name with the accented letter
  // has 5 bytes before its dot and gets 3 blanks, while the 9 bytes around the line feed get none.
  const Case kCases[] = {
      {"my prog.DAT", " my prog.PRG"},
      {"two\nlines.DAT", "two\nlines.PRG"},
      {"esc\x1b[2J.DAT", " esc\x1b[2J.PRG"},
      {"bad\xff\xfe.DAT", "   bad\xff\xfe.PRG"},
      {"caf\xc3\xa9.DAT", "   caf\xc3\xa9.PRG"},  // UTF-8: 5 bytes
      {"cr\r.DAT", "     cr\r.PRG"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    e2e::MakeDir(dir / "tree");
    e2e::WriteFile(dir / ("tree/" + c.name), hp48::ProgramFile());
    const e2e::RunResult r = RunObjtidy(dir.path(), {"tree"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(ProgramLine("tree/", c.name, c.tail), r.out);
    const std::string new_name = c.tail.substr(c.tail.find_first_not_of(' '));
    EXPECT_EQ(hp48::ProgramFile(), ReadFile(dir / ("tree/" + new_name)));
  }
}

TEST(ObjtidyReport, OnATerminalControlBytesShowAsQuestionMarks) {
  ScratchDir dir;
  e2e::MakeDir(dir / "tree");
  // The literal is split because a hex escape takes in every hex digit that follows, and c is one.
  e2e::MakeDir(dir / ("tree/d\x1b" "c"));
  const std::string name = "e\x1b[2J\x7f\xe9.DAT";
  // The 07h becomes the version byte that the report shows between the brackets, where it too
  // turns into a question mark.
  e2e::WriteFile(dir / ("tree/d\x1b" "c/" + name), hp48::ProgramFile("", '\x07'));
  const e2e::RunResult r =
      RunObjtidy(dir.path(), {"tree"}, e2e::Output::kTerminal);
  EXPECT_EQ(0, r.exit_code);
  // 1Bh and 7Fh are replaced; E9h and the printable rest of the escape sequence are kept. The base
  // name has 7 bytes, so one blank pads it.
  EXPECT_EQ("tree/d?c/e?[2J?\xe9.DAT [?] : (D9D20) :  e?[2J?\xe9.PRG\r\n",
            r.out);
  // Only the report is altered; the name on disk keeps its control bytes.
  EXPECT_TRUE(ReadFile(dir / ("tree/d\x1b" "c/e\x1b[2J\x7f\xe9.PRG")));
}

}  // namespace
