// rename.h: the rename that never replaces an existing entry, with the
// fallbacks for file systems that refuse the kernel's no-replace flag.
#ifndef PLATFORM_POSIX_RENAME_H_
#define PLATFORM_POSIX_RENAME_H_

#include "common/fatal.h"
#include "platform/file_system.h"

// The ways of renaming without replacing, tried in this order; each one
// falls through to the next only where the file system refuses it.
enum class RenameMethod {
  kNoReplaceFlag,  // renameat2 with RENAME_NOREPLACE
  kLink,           // a hard link under the new name, then the old one removed
  kReservation,    // the new name created exclusively, then renamed over
};

// Renames `from` to `to`, both in the directory open as `dir_fd`, starting
// with `first` (tests start further down to reach every fallback). Failures
// other than a taken name throw FatalError at `site`.
RenameResult RenameNoReplaceAt(int dir_fd, const char* from, const char* to,
                               RenameMethod first, Site site);

#endif  // PLATFORM_POSIX_RENAME_H_
