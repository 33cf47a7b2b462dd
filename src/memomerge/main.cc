// main.cc: memomerge: merges MEMO.LST and NEWMEMO.GX into MEMO.NEW.
#include <memory>

#include "common/dos_text.h"
#include "common/fatal.h"
#include "memomerge/merge.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/screen.h"
#include "platform/signals.h"

int main() {
  // Before the console: the terminal library must not take the signals.
  InstallBreakHandlers(BlockedCalls::kInterrupt);
  std::unique_ptr<FileSystem> files = MakeRealFileSystem();
  std::unique_ptr<StandardOutput> out = MakeStandardOutput();
  Screen screen;
  std::unique_ptr<Console> console;
  MergePlatform platform{*files, screen,
                         [&console]() -> Console& {
                           console = OpenConsole();
                           return *console;
                         },
                         BreakFlag()};
  try {
    return RunMerge(platform);
  } catch (const FatalError& e) {
    WriteFatalLine(*out, e);
    return e.number();
  } catch (const BreakStop&) {
    return kBreakExitCode;
  }
}
