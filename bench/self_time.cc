// cpu_time: runs a command and appends the processor time it took (user
// and system, in seconds, to the microsecond) to a file, so that two ways
// of running a program can be compared by the work they made as well as by
// their wall time, which the machine's other tenants stretch.
//
//   cpu_time FILE COMMAND [ARGUMENT ...]
//
// Exits with the command's exit code (128 + the signal that ended it).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: cpu_time FILE COMMAND [ARGUMENT ...]\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("cpu_time: fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    std::perror("cpu_time: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) {
    std::perror("cpu_time: wait");
    return 2;
  }
  const double seconds =
      static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::FILE* out = std::fopen(argv[1], "a");
  if (out == nullptr || std::fprintf(out, "%.6f\n", seconds) < 0 ||
      std::fclose(out) != 0) {
    std::perror("cpu_time: the time file");
    return 2;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
