// command_line.cc: the first argument exactly as the shell passed it.
#include "platform/command_line.h"

std::string FirstArgument(int argc, char** argv) {
  return argc > 1 ? argv[1] : "";
}
