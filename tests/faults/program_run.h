// program_run.h: running a built program (objtidy or memomerge) as a child
// in a directory of its own, with extra environment (the fault injector),
// its standard output captured from a pipe or a pseudo-terminal, and
// stopped by a signal at a chosen moment.
#ifndef TESTS_FAULTS_PROGRAM_RUN_H_
#define TESTS_FAULTS_PROGRAM_RUN_H_

#include <fcntl.h>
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
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace faults {

// Where the child's standard output goes.
enum class Output {
  kPipe,
  kTerminal,  // a pseudo-terminal, so objtidy writes its report line by line
};

struct Outcome {
  int exit_code = -1;      // -1 when a signal ended it
  int signal = 0;          // the signal that ended it, or 0
  bool timed_out = false;  // it had to be killed: it hung
  std::string out;         // standard output, every byte
};

// One run of `program`, started at once in a session of its own (so it
// has no controlling terminal unless the output is one).
class Program {
 public:
  Program(const std::string& program, const std::vector<std::string>& args,
          const std::string& cwd,
          const std::map<std::string, std::string>& env = {},
          Output output = Output::kPipe) {
    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    if (output == Output::kTerminal) {
      struct termios raw {};
      ::cfmakeraw(&raw);
      pid_ = ::forkpty(&read_fd_, nullptr, &raw, nullptr);
      if (pid_ < 0) throw std::runtime_error("forkpty");
      if (pid_ == 0) Exec(argv_text, cwd, env, -1);
      return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::setsid();
      Exec(argv_text, cwd, env, fds[1]);
    }
    ::close(fds[1]);
    read_fd_ = fds[0];
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (read_fd_ >= 0) ::close(read_fd_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int signal_number) { ::kill(pid_, signal_number); }

  // Reads until at least one byte has come or the output has ended.
  void AwaitOutput() {
    while (read_fd_ >= 0 && out_.empty()) ReadOnce(-1);
  }

  // Reads to the end of the output and waits for the end of the child; one
  // that takes longer than `timeout_ms` is killed and counts as hung.
  Outcome Finish(int timeout_ms = 30000) {
    Outcome outcome;
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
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
        outcome.timed_out = true;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
    }
    pid_ = -1;
    outcome.out = out_;
    if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    return outcome;
  }

 private:
  [[noreturn]] static void Exec(const std::vector<std::string>& argv_text,
                                const std::string& cwd,
                                const std::map<std::string, std::string>& env,
                                int out_fd) {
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
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    if (::chdir(cwd.c_str()) != 0) ::_exit(121);
    std::vector<char*> argv;
    for (const std::string& a : argv_text) argv.push_back(const_cast<char*>(a.c_str()));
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

  pid_t pid_ = -1;
  int read_fd_ = -1;
  std::string out_;
};

inline Outcome Run(const std::string& program,
                   const std::vector<std::string>& args, const std::string& cwd,
                   const std::map<std::string, std::string>& env = {},
                   Output output = Output::kPipe) {
  Program child(program, args, cwd, env, output);
  return child.Finish();
}

// True when `text` is nothing but whole lines, each ended by CR LF, with no
// other CR or LF in them.
inline bool WholeDosLines(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') return false;
    if (text[i] == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') return false;
      ++i;
    }
  }
  return text.empty() ||
         (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0);
}

// The CR LF lines of `text`; a last piece without its line end is dropped
// into `tail`.
inline std::vector<std::string> DosLines(const std::string& text,
                                         std::string* tail = nullptr) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  if (tail != nullptr) *tail = text.substr(at);
  return lines;
}

}  // namespace faults

#endif  // TESTS_FAULTS_PROGRAM_RUN_H_
