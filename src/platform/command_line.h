// command_line.h: the program's first command-line argument, as the system
// passes it.
#ifndef PLATFORM_COMMAND_LINE_H_
#define PLATFORM_COMMAND_LINE_H_

#include <string>

// The first argument; empty text when there is none. Further arguments are
// ignored.
std::string FirstArgument(int argc, char** argv);

#endif  // PLATFORM_COMMAND_LINE_H_
