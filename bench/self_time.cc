// self_time: runs a command and appends to a file the time it took, from
// its start to its end, and the processor time it used (user and system),
// in seconds to the microsecond: "WALL CPU". A program run in a tmux pane
// is started and waited for through tmux; timed here, on both sides of the
// comparison alike, its own run is measured without what reaching the pane
// costs, and the processor time shows the work it made, which the machine's
// other tenants do not stretch as they stretch the wall time.
//
//   self_time FILE COMMAND [ARGUMENT ...]
//
// Exits with the command's exit code (128 + the signal that ended it).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

double Seconds(const timespec& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: self_time FILE COMMAND [ARGUMENT ...]\n");
    return 2;
  }
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  if (child < 0) {
    std::perror("self_time: fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    std::perror("self_time: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) {
    std::perror("self_time: wait");
    return 2;
  }
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double wall = Seconds(end) - Seconds(start);
  const double cpu =
      static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::FILE* out = std::fopen(argv[1], "a");
  if (out == nullptr || std::fprintf(out, "%.6f %.6f\n", wall, cpu) < 0 ||
      std::fclose(out) != 0) {
    std::perror("self_time: the time file");
    return 2;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
