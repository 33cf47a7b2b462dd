// library.h: the catalogue line of an HP48 library: its file name, library
// number, size and title.
#ifndef OBJTIDY_LIBRARY_H_
#define OBJTIDY_LIBRARY_H_

#include <string_view>

#include "objtidy/nibbles.h"
#include "objtidy/tidy_run.h"

// Writes the whole catalogue line of the library with file name `new_name`
// to the library list and counts it.
void CatalogueLibrary(TidyRun& run, std::string_view new_name,
                      const Header& header);

// Writes the catalogue line from its library number on: "L", the number,
// " (", the size in bytes, "b) : ", the title or "(no name) ", line end.
// The number and the title are read in full for every title length.
void DescribeLibrary(TextWriter& list, const Header& header);

#endif  // OBJTIDY_LIBRARY_H_
