// header_of.h: a file's head as objtidy reads it, from bytes, for tests.
#ifndef TESTS_OBJTIDY_HEADER_OF_H_
#define TESTS_OBJTIDY_HEADER_OF_H_

#include <algorithm>
#include <cstring>
#include <string>

#include "objtidy/nibbles.h"

// The head of a file holding `bytes`: as much as one read takes.
inline Header HeaderOf(const std::string& bytes) {
  Header header{};
  header.read = std::min(bytes.size(), kHeadReadLength);
  std::memcpy(header.bytes, bytes.data(), header.read);
  return header;
}

#endif  // TESTS_OBJTIDY_HEADER_OF_H_
