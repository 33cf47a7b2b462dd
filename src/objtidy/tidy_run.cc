// tidy_run.cc: the report's way of showing names.
#include "objtidy/tidy_run.h"

void ShowInReport(TidyRun& run, std::string_view text) {
  if (run.shown == ReportBytes::kAsTheyAre) {
    run.report.Write(text);
    return;
  }
  // A name may hold any byte; on a terminal a control byte would act
  // instead of showing (clear the screen, move the cursor, ...).
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    run.report.Write(b < 32 || b == 127 ? '?' : c);
  }
}
