// run.h: the tidy run: the lists, the walk over the tree, the summaries.
#ifndef OBJTIDY_RUN_H_
#define OBJTIDY_RUN_H_

#include <string>
#include <string_view>

#include "common/dos_text.h"
#include "objtidy/tidy_run.h"
#include "platform/file_system.h"

// The directory the walk starts in, for the first command-line argument:
// the argument itself when it ends with the separator, else the argument
// and the separator; the root for no argument.
std::string StartDirFor(std::string_view argument);

// Tidies the tree below `argument`: creates "HP-LIBS.LST" and "HP-DBL.LST"
// in the current directory, walks the tree, writes both summaries. Returns
// the exit code 0. Throws FatalError on a failure and BreakStop on a break;
// the lists then keep what was written to them so far.
int RunTidy(FileSystem& fs, TextWriter& report, ReportBytes shown,
            std::string_view argument);

// Hands every plain file of `dir` (whose text is run.path) to ProcessFile
// and walks every subdirectory at the point where it is listed.
void ScanDirectory(TidyRun& run, Directory& dir, std::size_t depth);

#endif  // OBJTIDY_RUN_H_
