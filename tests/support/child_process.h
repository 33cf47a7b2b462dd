// child_process.h: running a built program as a child process for
// end-to-end tests: in a directory of its own, its standard output
// captured byte for byte from a pipe or a pseudo-terminal (or sent where
// every write fails), stopped by a signal at a chosen moment, and killed
// when it hangs.
#ifndef TESTS_SUPPORT_CHILD_PROCESS_H_
#define TESTS_SUPPORT_CHILD_PROCESS_H_

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace support {

// Where the child's standard output goes.
enum class Output {
  kPipe,        // captured byte for byte
  kTerminal,    // a pseudo-terminal in raw mode, captured byte for byte
  kDiskFull,    // /dev/full: every write fails with "no space"
  kClosedPipe,  // a pipe whose reading end is already closed
};

// What a child is and how it starts.
struct ChildLaunch {
  std::vector<std::string> argv;  // the program's path first
  std::string cwd;
  std::map<std::string, std::string> env;  // added to the tests' own
  Output output = Output::kPipe;
  // A session of its own, so that it has no controlling terminal (a
  // terminal output is its controlling terminal whatever this says).
  bool new_session = false;
  // Runs as this user and group, with no other groups, when set.
  bool drop_to_user = false;
  uid_t user = 0;
  // Runs in the child just before the program starts.
  std::function<void()> in_child;
};

struct ChildResult {
  int exit_code = -1;      // -1 when a signal ended it
  int signal = 0;          // the signal that ended it, or 0
  bool timed_out = false;  // it had to be killed: it hung
  std::string out;         // standard output, every byte
};

// One run, started at once; Finish() collects what it wrote.
class ChildProcess {
 public:
  explicit ChildProcess(ChildLaunch launch) : launch_(std::move(launch)) {
    if (launch_.output == Output::kTerminal) {
      struct termios raw {};
      ::cfmakeraw(&raw);
      pid_ = ::forkpty(&read_fd_, nullptr, &raw, nullptr);
      if (pid_ < 0) throw std::runtime_error("forkpty");
      if (pid_ == 0) Exec(-1);
      return;
    }
    int fds[2] = {-1, -1};
    int child_out = -1;
    if (launch_.output == Output::kDiskFull) {
      child_out = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
      if (child_out < 0) throw std::runtime_error("open /dev/full");
    } else {
      if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
      child_out = fds[1];
      if (launch_.output == Output::kClosedPipe) {
        ::close(fds[0]);
        fds[0] = -1;
      }
    }
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      if (launch_.new_session) ::setsid();
      Exec(child_out);
    }
    ::close(child_out);
    read_fd_ = fds[0];
  }
  ~ChildProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (read_fd_ >= 0) ::close(read_fd_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int signal_number) { ::kill(pid_, signal_number); }

  // Reads until at least one byte has come (or the output ends).
  void AwaitOutput() {
    while (read_fd_ >= 0 && out_.empty()) ReadOnce(-1);
  }
  // Reads whatever comes within `ms` milliseconds.
  void Drain(int ms) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (read_fd_ >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      ReadOnce(static_cast<int>(left.count()));
    }
  }

  // Reads to the end of the output and waits for the child to end; a
  // child that takes longer than `timeout_ms` is killed and counts as hung.
  ChildResult Finish(int timeout_ms) {
    ChildResult result;
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(timeout_ms);
    int status = 0;
    for (;;) {
      if (read_fd_ >= 0) {
        ReadOnce(100);
      } else if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        break;
      } else {
        ::usleep(500);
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
  // In the child: signals as a shell would leave them, standard input and
  // error on /dev/null, then the program. Exit codes 120 to 122 say which
  // step failed.
  [[noreturn]] void Exec(int out_fd) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(s, SIG_DFL);
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (out_fd >= 0) {
      ::dup2(null_fd, 0);
      ::dup2(out_fd, 1);
    }
    ::dup2(null_fd, 2);
    if (launch_.drop_to_user &&
        (::setgroups(0, nullptr) != 0 || ::setgid(launch_.user) != 0 ||
         ::setuid(launch_.user) != 0)) {
      ::_exit(120);
    }
    for (const auto& [name, value] : launch_.env) {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
    if (::chdir(launch_.cwd.c_str()) != 0) ::_exit(121);
    if (launch_.in_child) launch_.in_child();
    std::vector<char*> argv;
    for (const std::string& a : launch_.argv) {
      argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(122);
  }

  void ReadOnce(int timeout_ms) {
    pollfd p{read_fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return;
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

  ChildLaunch launch_;
  pid_t pid_ = -1;
  int read_fd_ = -1;
  std::string out_;
};

}  // namespace support

#endif  // TESTS_SUPPORT_CHILD_PROCESS_H_
