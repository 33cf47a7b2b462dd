// merge.h: the merge run: MEMO.LST and NEWMEMO.GX, both in ascending
// address order, read side by side into MEMO.NEW, in passes shown on the
// progress screen, with a key press leading to the abort question.
#ifndef MEMOMERGE_MERGE_H_
#define MEMOMERGE_MERGE_H_

#include <atomic>
#include <functional>

#include "common/fatal.h"
#include "memomerge/progress_screen.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/screen.h"

// Where the file operations of a run fail.
inline constexpr Site kOpenOldList{0x0021, 0x0001};
inline constexpr Site kOpenGxList{0x0021, 0x0002};
inline constexpr Site kCreateNewList{0x0021, 0x0003};
inline constexpr Site kReadOldList{0x0021, 0x0004};
inline constexpr Site kReadGxList{0x0021, 0x0005};
inline constexpr Site kCloseOldList{0x0021, 0x0006};
inline constexpr Site kCloseGxList{0x0021, 0x0007};
inline constexpr Site kCloseNewList{0x0021, 0x0008};

// The exit code of a run broken off by the user.
inline constexpr int kBreakExitCode = 255;

// What a run works with besides its three files' names.
struct MergePlatform {
  FileSystem& files;
  Screen& screen;
  // Gives the console; called once, after the lists are open and their
  // first lines read, so that a run that cannot start leaves the terminal
  // alone.
  std::function<Console&()> open_console;
  // Set once the user asks to break the run off.
  const std::atomic<bool>& break_flag;
};

// Merges MEMO.LST and NEWMEMO.GX of the current directory into MEMO.NEW:
// an entry found only in the old list is copied ("Old  "), one found only
// in the GX list is added ("Added"), one whose address is in both is
// updated ("Updt "). Returns the exit code, 0 after a complete merge and
// after a confirmed abort, with "Done." on a cleared screen and the cursor
// as it was. Throws FatalError when a file operation fails (a missing list
// is 2, before MEMO.NEW is created and before the console is opened) and
// BreakStop on a break; after the console is opened, both leave the screen
// as it stands and give the console back.
int RunMerge(MergePlatform& platform);

#endif  // MEMOMERGE_MERGE_H_
