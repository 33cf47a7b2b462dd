// command_line.cc: the first argument as DOS takes it from the command
// tail: the first run of characters above the blank, quotes meaning
// nothing. The tail is what the command line holds behind the program's
// name, read from the system's own UTF-16 copy of it.
#include "platform/command_line.h"

#include <windows.h>

#include "platform/win32/utf16.h"

std::string FirstArgument(int, char**) {
  const wchar_t* at = GetCommandLineW();
  // The program's name: quoted, up to the closing quote; else up to the
  // first blank or tab, as Windows itself reads it.
  if (*at == L'"') {
    ++at;
    while (*at != L'\0' && *at != L'"') ++at;
    if (*at == L'"') ++at;
  } else {
    while (*at != L'\0' && *at != L' ' && *at != L'\t') ++at;
  }
  while (*at != L'\0' && *at <= L' ') ++at;
  const wchar_t* const start = at;
  while (*at > L' ') ++at;
  return NarrowFromUtf16(std::wstring_view(start, static_cast<std::size_t>(at - start)));
}
