# Cross build for 64-bit Windows with MinGW-w64 from Linux:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DHP48_TESTS=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HP48_MINGW_TARGET x86_64-w64-mingw32)
# Debian installs the compiler under the name of its thread model; either
# one builds these programs, which start no threads of their own.
find_program(CMAKE_CXX_COMPILER
  NAMES ${HP48_MINGW_TARGET}-g++-posix ${HP48_MINGW_TARGET}-g++-win32
        ${HP48_MINGW_TARGET}-g++
  REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${HP48_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${HP48_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
