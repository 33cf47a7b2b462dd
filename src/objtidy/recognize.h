// recognize.h: recognising HP48 object files by their header and naming the
// type of object inside.
#ifndef OBJTIDY_RECOGNIZE_H_
#define OBJTIDY_RECOGNIZE_H_

#include <string_view>

#include "objtidy/nibbles.h"
#include "objtidy/tidy_run.h"
#include "platform/file_system.h"

// True when the header begins with "HPHP48-", letter case included.
bool IsHp48Object(const Header& header);

// The type code ("LIB", "PRG", "DIR", "STR", "RF", "BZ", ...) for the 14
// nibbles of header positions 9 to 15: "ASC" when the prolog lies outside
// 02000h to 02FFFh, "OBJ" for a prolog not in the table.
std::string_view ClassifyObject(std::string_view nibbles);

// All the work on one listed plain file of `dir`: reads its head, and for an
// HP48 object writes its report line, gives it its type name and catalogues
// a library. A file that is not an HP48 object leaves no trace. Failures
// end the run (FatalError).
void ProcessFile(TidyRun& run, Directory& dir, const ListedEntry& entry);

#endif  // OBJTIDY_RECOGNIZE_H_
