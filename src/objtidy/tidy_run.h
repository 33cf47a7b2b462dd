// tidy_run.h: the state of one tidy run, shared by the walk and the steps
// that work on each file.
#ifndef OBJTIDY_TIDY_RUN_H_
#define OBJTIDY_TIDY_RUN_H_

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "common/dos_text.h"
#include "objtidy/nibbles.h"
#include "platform/file_system.h"

// Where writes to the report fail, in the fatal line.
inline constexpr Site kSiteReport{0x0003, 0x0002};

// How names and version letters appear in the report.
enum class ReportBytes {
  kAsTheyAre,      // byte for byte: the report goes to a file or a pipe
  kControlsHidden, // on a terminal: control bytes shown as "?"
};

struct TidyRun {
  TidyRun(FileSystem& file_system, TextWriter& report_writer,
          ReportBytes report_bytes)
      : fs(file_system), report(report_writer), shown(report_bytes) {}

  FileSystem& fs;
  TextWriter& report;  // standard output
  ReportBytes shown;
  TextWriter* library_list = nullptr;    // "HP-LIBS.LST"
  TextWriter* duplicate_list = nullptr;  // "HP-DBL.LST"
  // Counted wide enough that no tree can wrap them back to "No ... found".
  std::uint32_t library_count = 0;
  std::uint32_t duplicate_count = 0;

  // The directory text of the level being walked, ending with the separator.
  std::string path;
  // One listing per level of the walk, reused from directory to directory.
  std::deque<Listing> listings;
  // Work space for the file in hand, reused from file to file.
  Header header;
  std::string old_name;
  std::string temp_name;
  std::string new_name;
};

// Writes a piece of a name or a version letter to the report, control bytes
// as "?" when the report goes to a terminal.
void ShowInReport(TidyRun& run, std::string_view text);

#endif  // OBJTIDY_TIDY_RUN_H_
