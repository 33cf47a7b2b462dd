// fatal.cc: the line that reports a fatal failure.
#include "common/fatal.h"

#include <cstdio>

std::string FatalLine(const FatalError& error) {
  char line[48];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n",
                error.number() % 1000, unsigned{error.site().unit},
                unsigned{error.site().operation});
  return line;
}
