// objtidy_run.h: running the built objtidy on a scratch tree: the tree and
// its files, the run as a child process with its standard output captured
// byte for byte, and the two lists it leaves in its working directory.
#ifndef TESTS_OBJTIDY_E2E_OBJTIDY_RUN_H_
#define TESTS_OBJTIDY_E2E_OBJTIDY_RUN_H_

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace e2e {

// The user that unprivileged runs take when the tests run as root.
inline constexpr uid_t kNobody = 65534;

inline bool RunningAsRoot() { return ::geteuid() == 0; }

[[noreturn]] inline void Die(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

inline void WriteFile(const std::string& path, const std::string& bytes,
                      mode_t mode = 0644) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) Die("create " + path);
  if (::write(fd, bytes.data(), bytes.size()) !=
      static_cast<ssize_t>(bytes.size())) {
    Die("write " + path);
  }
  ::close(fd);
  if (::chmod(path.c_str(), mode) != 0) Die("chmod " + path);
}

// The file's bytes, or nothing when there is no regular file there.
inline std::optional<std::string> ReadFile(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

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

// Where the child's standard output goes.
enum class Output {
  kPipe,        // captured byte for byte
  kTerminal,    // a pseudo-terminal in raw mode, captured byte for byte
  kDiskFull,    // /dev/full: every write fails with "no space"
  kClosedPipe,  // a pipe whose reading end is already closed
};

// Who the child runs as.
enum class Privileges {
  kAsTheTests,
  kUnprivileged,  // as "nobody" when the tests run as root
};

struct RunResult {
  int exit_code = -1;      // -1 when the child was killed by a signal
  int signal = 0;          // the signal that killed it, or 0
  bool timed_out = false;  // it had to be killed: it hung
  std::string out;         // standard output, every byte
};

// How long a run may take before it counts as hung.
inline constexpr int kRunTimeoutMs = 20000;

// One run of objtidy, started at once; Finish() collects what it wrote.
class Child {
 public:
  Child(const std::string& cwd, const std::vector<std::string>& args,
        Output output = Output::kPipe,
        Privileges privileges = Privileges::kAsTheTests,
        std::function<void()> in_child = nullptr) {
    in_child_ = std::move(in_child);
    std::vector<std::string> argv_text = {OBJTIDY_PATH};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    const bool drop = privileges == Privileges::kUnprivileged && RunningAsRoot();
    if (output == Output::kTerminal) {
      struct termios raw {};
      ::cfmakeraw(&raw);
      pid_ = ::forkpty(&read_fd_, nullptr, &raw, nullptr);
      if (pid_ < 0) Die("forkpty");
      if (pid_ == 0) Exec(cwd, argv_text, drop, -1);
      return;
    }
    int fds[2] = {-1, -1};
    int child_out = -1;
    if (output == Output::kDiskFull) {
      child_out = ::open("/dev/full", O_WRONLY);
      if (child_out < 0) Die("open /dev/full");
    } else {
      if (::pipe2(fds, O_CLOEXEC) != 0) Die("pipe");
      child_out = fds[1];
      if (output == Output::kClosedPipe) {
        ::close(fds[0]);
        fds[0] = -1;
      }
    }
    pid_ = ::fork();
    if (pid_ < 0) Die("fork");
    if (pid_ == 0) Exec(cwd, argv_text, drop, child_out);
    ::close(child_out);
    read_fd_ = fds[0];
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (read_fd_ >= 0) ::close(read_fd_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  // Reads until at least one byte has come (or the output ends).
  void AwaitOutput() {
    while (read_fd_ >= 0 && out_.empty()) ReadOnce(-1);
  }
  // Reads whatever comes within `ms` milliseconds.
  void Drain(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (read_fd_ >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      ReadOnce(static_cast<int>(left.count()));
    }
  }
  void Signal(int signal_number) { ::kill(pid_, signal_number); }

  // Reads to the end of the output and waits for the child to end; a
  // child that takes longer than `timeout_ms` is killed.
  RunResult Finish(int timeout_ms = kRunTimeoutMs) {
    RunResult result;
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    for (;;) {
      if (read_fd_ >= 0) {
        ReadOnce(100);
      } else {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
        ::usleep(1000);
      }
      if (std::chrono::steady_clock::now() > until) {
        result.timed_out = true;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        while (read_fd_ >= 0) ReadOnce(100);
        break;
      }
    }
    pid_ = -1;
    result.out = out_;
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
  }

 private:
  [[noreturn]] void Exec(const std::string& cwd,
                                const std::vector<std::string>& argv_text,
                                bool drop, int out_fd) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(s, SIG_DFL);
    if (out_fd >= 0) {
      ::dup2(out_fd, 1);
      const int null_fd = ::open("/dev/null", O_RDWR);
      ::dup2(null_fd, 0);
      ::dup2(null_fd, 2);
    } else {
      const int null_fd = ::open("/dev/null", O_RDWR);
      ::dup2(null_fd, 2);
    }
    if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
                 ::setuid(kNobody) != 0)) {
      ::_exit(120);
    }
    if (::chdir(cwd.c_str()) != 0) ::_exit(121);
    if (in_child_) in_child_();
    std::vector<char*> argv;
    for (const std::string& a : argv_text) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(122);
  }

  void ReadOnce(int timeout_ms) {
    pollfd p{read_fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeout_ms);
    if (ready <= 0) return;
    char buffer[65536];
    const ssize_t got = ::read(read_fd_, buffer, sizeof buffer);
    if (got > 0) {
      out_.append(buffer, static_cast<std::size_t>(got));
      return;
    }
    if (got < 0 && errno == EINTR) return;
    // The end of a pipe, or EIO once a terminal's child has gone.
    ::close(read_fd_);
    read_fd_ = -1;
  }

  std::function<void()> in_child_;
  pid_t pid_ = -1;
  int read_fd_ = -1;
  std::string out_;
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
