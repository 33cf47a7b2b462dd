// rename.h: moving an HP48 object file to its type name, and recording the
// files whose type name is already taken.
#ifndef OBJTIDY_RENAME_H_
#define OBJTIDY_RENAME_H_

#include <string_view>

#include "objtidy/tidy_run.h"
#include "platform/file_system.h"

// The part of `name` before its first "."; the whole name when it has none.
std::string_view BaseName(std::string_view name);

// Finishes the report line of the object file `name` in `dir` and moves it
// through its intermediate name (base name + ".$$$") to base name + "." +
// `type_code`. When that name is taken the file goes back to `name`, the
// report shows "[Double]" and the duplicate list gets its path. Returns the
// new name, taken or not, valid until the next file. A failure or a break
// that comes between the two renames is acted on only once the file is
// under its new or its old name again.
std::string_view MoveToTypeName(TidyRun& run, Directory& dir,
                                std::string_view name,
                                std::string_view type_code);

#endif  // OBJTIDY_RENAME_H_
