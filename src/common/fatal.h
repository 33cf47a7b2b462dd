// fatal.h: the failure that ends a run, and the line that reports it.
#ifndef COMMON_FATAL_H_
#define COMMON_FATAL_H_

#include <cstdint>
#include <string>

// The place of a failed operation, shown in the fatal line as two groups of
// four hexadecimal digits: the unit of the program, then the operation in it.
struct Site {
  std::uint16_t unit;
  std::uint16_t operation;
};

// A failure that ends the run at once: its error number (2 file not found,
// 5 access denied, 101 disk full, 150 and up a device failure, ...) becomes
// the exit code.
class FatalError {
 public:
  FatalError(int number, Site site) : number_(number), site_(site) {}
  int number() const { return number_; }
  Site site() const { return site_; }

 private:
  int number_;
  Site site_;
};

// The run was broken off by the user (Ctrl-C, Ctrl-Break, or being told to
// stop): it ends with exit code 255 and no fatal line.
class BreakStop {};

// "Runtime error NNN at UUUU:OOOO." with CR LF: the number as three decimal
// digits, the site as upper-case hexadecimal.
std::string FatalLine(const FatalError& error);

#endif  // COMMON_FATAL_H_
