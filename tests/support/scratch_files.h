// scratch_files.h: writing and reading back the files of a test's scratch
// directory, byte for byte.
#ifndef TESTS_SUPPORT_SCRATCH_FILES_H_
#define TESTS_SUPPORT_SCRATCH_FILES_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace support {

// Writes `bytes` to the file at `path`, created or emptied, and gives it
// `mode`. Throws std::runtime_error, with the system's reason, on failure.
inline void WriteFile(const std::filesystem::path& path,
                      const std::string& bytes, mode_t mode = 0644) {
  const auto fail = [&](const char* what) {
    throw std::runtime_error(std::string(what) + " " + path.string() + ": " +
                             std::strerror(errno));
  };
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) fail("create");
  if (::write(fd, bytes.data(), bytes.size()) !=
      static_cast<ssize_t>(bytes.size())) {
    ::close(fd);
    fail("write");
  }
  ::close(fd);
  if (::chmod(path.c_str(), mode) != 0) fail("chmod");
}

// The bytes of the regular file at `path` (a link is not followed), or
// nothing when there is no regular file there or it cannot be opened.
inline std::optional<std::string> ReadFile(const std::filesystem::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

}  // namespace support

#endif  // TESTS_SUPPORT_SCRATCH_FILES_H_
