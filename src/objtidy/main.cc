// main.cc: objtidy: gives every HP48 object file below a directory the
// extension of the type of object inside.
#include "common/dos_text.h"
#include "common/fatal.h"
#include "objtidy/run.h"
#include "platform/command_line.h"
#include "platform/file_system.h"
#include "platform/signals.h"

namespace {

constexpr int kBreakExitCode = 255;

}  // namespace

int main(int argc, char** argv) {
  InstallBreakHandlers(BlockedCalls::kResume);
  const std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
  const std::unique_ptr<StandardOutput> out = MakeStandardOutput();
  const bool on_terminal = out->IsTerminal();
  // On a terminal each line goes out as it ends; otherwise text stays buffered, so every way out
  // below has to flush.
  TextWriter report(*out, kSiteReport,
                    on_terminal ? LineFlush::kEachLine : LineFlush::kWhenFull);
  try {
    const int code =
        RunTidy(*fs, report,
                on_terminal ? ReportBytes::kControlsHidden
                            : ReportBytes::kAsTheyAre,
                FirstArgument(argc, argv));
    // Inside the try, so that a failure to write the last buffered text still ends in the fatal
    // line and its error number.
    report.Flush();
    return code;
  } catch (const FatalError& error) {
    // The fatal line bypasses the report's buffer, so the buffered text must go out first to keep
    // the order.
    report.FlushQuietly();
    WriteFatalLine(*out, error);
    return error.number();
  } catch (const BreakStop&) {
    report.FlushQuietly();
    return kBreakExitCode;
  }
}
