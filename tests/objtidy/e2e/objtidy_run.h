// objtidy_run.h: running the built objtidy on a scratch tree: the tree and
// its files, the run as a child process with its standard output captured
// byte for byte, and the two lists it leaves in its working directory.
#ifndef TESTS_OBJTIDY_E2E_OBJTIDY_RUN_H_
#define TESTS_OBJTIDY_E2E_OBJTIDY_RUN_H_

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_files.h"

namespace e2e {

// The user that unprivileged runs take when the tests run as root.
inline constexpr uid_t kNobody = 65534;

inline bool RunningAsRoot() { return ::geteuid() == 0; }

[[noreturn]] inline void Die(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

using support::ReadFile;
using support::WriteFile;

inline bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

inline void MakeDir(const std::string& path, mode_t mode = 0755) {
  if (::mkdir(path.c_str(), mode) != 0) Die("mkdir " + path);
  ::chmod(path.c_str(), mode);
}

// The entries of a directory in the order the file system lists them,
// which is the order of the walk: nothing is sorted.
inline std::vector<std::string> ListingOrder(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) Die("opendir " + dir);
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

// Every path below `dir` (relative to it, files and directories alike).
inline std::vector<std::string> AllPaths(const std::string& dir) {
  std::vector<std::string> paths;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    paths.push_back(std::filesystem::relative(e.path(), dir).string());
  }
  return paths;
}

inline void ChownTree(const std::string& path, uid_t uid) {
  if (::lchown(path.c_str(), uid, uid) != 0) Die("chown " + path);
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    for (const std::string& name : ListingOrder(path)) {
      ChownTree(path + "/" + name, uid);
    }
  }
}

// A scratch directory, removed with everything in it at the end (modes
// that would stop the removal are lifted first).
class ScratchDir {
 public:
  ScratchDir() {
    char name[] = "/tmp/objtidy-e2e-XXXXXX";
    if (::mkdtemp(name) == nullptr) Die("mkdtemp");
    path_ = name;
    ::chmod(path_.c_str(), 0755);
  }
  ~ScratchDir() {
    Unlock(path_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const {
    return path_ + "/" + relative;
  }

 private:
  static void Unlock(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    ::chmod(path.c_str(), 0755);
    DIR* d = ::opendir(path.c_str());
    if (d == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) names.push_back(e->d_name);
    ::closedir(d);
    for (const std::string& name : names) {
      if (name != "." && name != "..") Unlock(path + "/" + name);
    }
  }
  std::string path_;
};

using Output = support::Output;

// Who the child runs as.
enum class Privileges {
  kAsTheTests,
  kUnprivileged,  // as "nobody" when the tests run as root
};

using RunResult = support::ChildResult;

// How long a run may take before it counts as hung.
inline constexpr int kRunTimeoutMs = 20000;

// One run of objtidy, started at once; Finish() collects what it wrote.
class Child : public support::ChildProcess {
 public:
  Child(const std::string& cwd, const std::vector<std::string>& args,
        Output output = Output::kPipe,
        Privileges privileges = Privileges::kAsTheTests,
        std::function<void()> in_child = nullptr)
      : ChildProcess(
            Launch(cwd, args, output, privileges, std::move(in_child))) {}

  RunResult Finish(int timeout_ms = kRunTimeoutMs) {
    return ChildProcess::Finish(timeout_ms);
  }

 private:
  static support::ChildLaunch Launch(const std::string& cwd,
                                 const std::vector<std::string>& args,
                                 Output output, Privileges privileges,
                                 std::function<void()> in_child) {
    support::ChildLaunch launch;
    launch.argv = {OBJTIDY_PATH};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.cwd = cwd;
    launch.output = output;
    launch.drop_to_user =
        privileges == Privileges::kUnprivileged && RunningAsRoot();
    launch.user = kNobody;
    launch.in_child = std::move(in_child);
    return launch;
  }
};

// Runs objtidy to its end in `cwd` with `args`.
inline RunResult RunObjtidy(const std::string& cwd,
                            const std::vector<std::string>& args,
                            Output output = Output::kPipe,
                            Privileges privileges = Privileges::kAsTheTests) {
  Child child(cwd, args, output, privileges);
  return child.Finish();
}

// The fatal line with which a run ends, if any: from the last "Runtime
// error " to the end of the output.
struct SplitOutput {
  std::string report;  // everything before the fatal line
  std::string fatal;   // the fatal line, empty when there is none
};

inline SplitOutput SplitFatal(const std::string& out) {
  const std::size_t at = out.rfind("Runtime error ");
  if (at == std::string::npos) return {out, ""};
  return {out.substr(0, at), out.substr(at)};
}

// True when `line` is the fatal line for `number`, exactly: "Runtime error
// NNN at XXXX:XXXX." and CR LF.
inline bool IsFatalLine(const std::string& line, int number) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", number);
  const std::regex pattern(std::string("^Runtime error ") + digits +
                           " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n$");
  return std::regex_match(line, pattern);
}

}  // namespace e2e

#endif  // TESTS_OBJTIDY_E2E_OBJTIDY_RUN_H_
