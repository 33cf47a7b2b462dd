// inject.c: a library preloaded into the built programs that makes chosen
// calls on the programs' own files fail, so that the real binaries meet
// every failure of every file operation.
//
// HP48_FAIL holds a comma-separated list of KIND:N:ERRNO. KIND is one of
// open (without O_CREAT), create (open with O_CREAT), read, write, close,
// renameat2, renameat (also rename), linkat, unlinkat, getdents (getdents64),
// stat (statx, fstat, fstatat), ftruncate. N counts the calls of that kind from 1; "N+" fails the N-th and
// every later call (a disk that stays full), "*" every call. ERRNO is a
// name (ENOENT, EACCES, ENOSPC, EROFS, EIO, EINVAL, EPERM, ...) or a number.
// "N+" fails later calls only on the file that the N-th call was on, and
// its first failed write takes half of its bytes, as a disk that fills up
// does. A failed close still releases the descriptor, as Linux does.
//
// Only calls on the programs' own files are counted: opens of relative
// paths or relative to a counted directory, the descriptors they give, and
// standard output. The system's own files (locale, terminal database,
// /proc, /dev/tty) are opened by absolute path and never counted.
//
// HP48_FAIL_LOG names a file that receives one line per injected failure,
// "fail KIND N ERRNO WHAT", and, at the end of a run that ends normally,
// "count KIND N" for every kind; with HP48_FAIL_TRACE set, also one line
// "call KIND N WHAT" per counted call, failed or not. WHAT is "stdout", "dir:PATH", "file:PATH",
// "new:PATH" (a file opened with O_CREAT) or, for calls on names,
// "name:PATH" and "name:PATH -> PATH" (PATH as the program gave it, joined
// to the path of the directory it is relative to).
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

enum Kind {
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kClose,
  kRenameNoReplace,
  kRename,
  kLink,
  kUnlink,
  kList,
  kStat,
  kTruncate,
  kKinds
};

static const char* const kKindNames[kKinds] = {
    "open",   "create",   "read",     "write",    "close", "renameat2",
    "renameat", "linkat", "unlinkat", "getdents", "stat",  "ftruncate"};

struct Plan {
  int kind;
  long nth;      // 0: every call
  int sticky;    // the nth and every later call on the same file
  int error;
  char what[512];  // for a sticky failure: the file it has hit
};

#define kMaxPlans 8
#define kMaxFds 65536

static struct Plan g_plans[kMaxPlans];
static int g_plan_count;
static long g_counts[kKinds];
static char* g_fd_what[kMaxFds];  // what a counted descriptor is, else NULL
static int g_ready;
static int g_trace;  // every counted call is logged

static const struct {
  const char* name;
  int value;
} kErrors[] = {
    {"ENOENT", ENOENT}, {"EACCES", EACCES}, {"EPERM", EPERM},
    {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EROFS", EROFS},
    {"EIO", EIO},       {"EINVAL", EINVAL}, {"ENOSYS", ENOSYS},
    {"EXDEV", EXDEV},   {"ENOTDIR", ENOTDIR}, {"EMFILE", EMFILE},
    {"EEXIST", EEXIST}, {"ENXIO", ENXIO},   {"EOPNOTSUPP", EOPNOTSUPP},
};

static const char* ErrorName(int error) {
  for (size_t i = 0; i < sizeof kErrors / sizeof kErrors[0]; ++i) {
    if (kErrors[i].value == error) return kErrors[i].name;
  }
  return "E?";
}

static int ParseError(const char* text) {
  for (size_t i = 0; i < sizeof kErrors / sizeof kErrors[0]; ++i) {
    if (strcmp(kErrors[i].name, text) == 0) return kErrors[i].value;
  }
  return atoi(text);
}

static void* Next(const char* name) {
  void* f = dlsym(RTLD_NEXT, name);
  if (f == NULL) {
    static const char kMessage[] = "inject: missing libc function\n";
    (void)syscall(SYS_write, 2, kMessage, sizeof kMessage - 1);
    abort();
  }
  return f;
}

// The log is written with the real write, never a counted one.
static void Log(const char* format, ...) {
  const char* path = getenv("HP48_FAIL_LOG");
  if (path == NULL) return;
  static int (*real_open)(const char*, int, ...);
  static ssize_t (*real_write)(int, const void*, size_t);
  static int (*real_close)(int);
  if (real_open == NULL) {
    real_open = Next("open");
    real_write = Next("write");
    real_close = Next("close");
  }
  char line[8192];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  if (n < 0) return;
  if (n > (int)sizeof line - 2) n = (int)sizeof line - 2;
  line[n++] = '\n';
  const int fd = real_open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)real_write(fd, line, (size_t)n);
  real_close(fd);
}

// A plan that cannot be read would test nothing: the run ends at once.
static void Refuse(void) {
  static const char kMessage[] = "inject: HP48_FAIL cannot be read\n";
  (void)syscall(SYS_write, 2, kMessage, sizeof kMessage - 1);
  _exit(125);
}

static void Setup(void) {
  if (g_ready) return;
  g_ready = 1;
  g_trace = getenv("HP48_FAIL_TRACE") != NULL;
  const char* plan_text = getenv("HP48_FAIL");
  if (plan_text == NULL) return;
  char copy[1024];
  snprintf(copy, sizeof copy, "%s", plan_text);
  char* save = NULL;
  for (char* item = strtok_r(copy, ",", &save);
       item != NULL && g_plan_count < kMaxPlans;
       item = strtok_r(NULL, ",", &save)) {
    char* nth = strchr(item, ':');
    char* error = nth != NULL ? strchr(nth + 1, ':') : NULL;
    if (error == NULL) Refuse();
    *nth++ = '\0';
    *error++ = '\0';
    struct Plan plan = {-1, 0, 0, 0, ""};
    for (int k = 0; k < kKinds; ++k) {
      if (strcmp(item, kKindNames[k]) == 0) plan.kind = k;
    }
    if (plan.kind < 0) Refuse();
    if (strcmp(nth, "*") != 0) {
      plan.nth = atol(nth);
      plan.sticky = strchr(nth, '+') != NULL;
    }
    plan.error = ParseError(error);
    g_plans[g_plan_count++] = plan;
  }
}

// Counts one call of `kind` on `what`; the error to fail it with, or 0.
static int Count(int kind, const char* what) {
  Setup();
  const long n = ++g_counts[kind];
  if (g_trace) Log("call %s %ld %s", kKindNames[kind], n, what);
  for (int i = 0; i < g_plan_count; ++i) {
    struct Plan* p = &g_plans[i];
    if (p->kind != kind) continue;
    if (p->sticky && p->nth == n) snprintf(p->what, sizeof p->what, "%s", what);
    const int again = p->sticky && n > p->nth && strcmp(p->what, what) == 0;
    if (p->nth == 0 || p->nth == n || again) {
      Log("fail %s %ld %s %s", kKindNames[kind], n, ErrorName(p->error),
          what);
      return p->error;
    }
  }
  return 0;
}

static const char* FdWhat(int fd) {
  if (fd == 1) return "stdout";
  if (fd < 0 || fd >= kMaxFds) return NULL;
  return g_fd_what[fd];
}

static void Forget(int fd) {
  if (fd < 0 || fd >= kMaxFds) return;
  free(g_fd_what[fd]);
  g_fd_what[fd] = NULL;
}

// The text for `path` reached from `dirfd`, or NULL when the call is not on
// the program's own files.
static char* PathWhat(int dirfd, const char* path, const char* prefix) {
  if (path == NULL) return NULL;
  const char* base = NULL;
  if (dirfd == AT_FDCWD) {
    if (path[0] == '/') return NULL;
    base = "";
  } else {
    if (dirfd < 0 || dirfd >= kMaxFds || g_fd_what[dirfd] == NULL) return NULL;
    base = strchr(g_fd_what[dirfd], ':') + 1;
  }
  const size_t size = strlen(prefix) + strlen(base) + strlen(path) + 3;
  char* what = malloc(size);
  if (what == NULL) return NULL;
  const size_t base_length = strlen(base);
  const int separate = base_length != 0 && base[base_length - 1] != '/';
  snprintf(what, size, "%s:%s%s%s", prefix, base, separate ? "/" : "", path);
  return what;
}

static int Fail(int error) {
  errno = error;
  return -1;
}

static int OpenCounted(int dirfd, const char* path, int flags, mode_t mode,
                       int use_openat) {
  static int (*real_open)(const char*, int, ...);
  static int (*real_openat)(int, const char*, int, ...);
  if (real_open == NULL) {
    real_open = Next("open");
    real_openat = Next("openat");
  }
  char* what = PathWhat(dirfd, path,
                        (flags & O_DIRECTORY) ? "dir"
                        : (flags & O_CREAT)   ? "new"
                                              : "file");
  if (what != NULL) {
    const int error = Count((flags & O_CREAT) ? kCreate : kOpen, what);
    if (error != 0) {
      free(what);
      return Fail(error);
    }
  }
  const int fd = use_openat ? real_openat(dirfd, path, flags, mode)
                            : real_open(path, flags, mode);
  if (fd >= 0 && fd < kMaxFds) {
    Forget(fd);
    g_fd_what[fd] = what;
  } else {
    free(what);
  }
  return fd;
}

static mode_t ModeArgument(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return OpenCounted(AT_FDCWD, path, flags, mode, 0);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return OpenCounted(AT_FDCWD, path, flags, mode, 0);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return OpenCounted(dirfd, path, flags, mode, 1);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return OpenCounted(dirfd, path, flags, mode, 1);
}

// The checked forms that fortified builds call.
int __open_2(const char* path, int flags) {
  return OpenCounted(AT_FDCWD, path, flags, 0, 0);
}
int __open64_2(const char* path, int flags) {
  return OpenCounted(AT_FDCWD, path, flags, 0, 0);
}
int __openat_2(int dirfd, const char* path, int flags) {
  return OpenCounted(dirfd, path, flags, 0, 1);
}
int __openat64_2(int dirfd, const char* path, int flags) {
  return OpenCounted(dirfd, path, flags, 0, 1);
}

ssize_t read(int fd, void* buffer, size_t n) {
  static ssize_t (*real)(int, void*, size_t);
  if (real == NULL) real = Next("read");
  const char* what = fd == 1 ? NULL : FdWhat(fd);
  if (what != NULL) {
    const int error = Count(kRead, what);
    if (error != 0) return Fail(error);
  }
  return real(fd, buffer, n);
}

ssize_t write(int fd, const void* data, size_t n) {
  static ssize_t (*real)(int, const void*, size_t);
  if (real == NULL) real = Next("write");
  const char* what = FdWhat(fd);
  if (what != NULL) {
    const long before = g_counts[kWrite];
    const int error = Count(kWrite, what);
    if (error != 0) {
      // A disk that fills up takes part of the first write it cannot hold.
      for (int i = 0; i < g_plan_count; ++i) {
        const struct Plan* p = &g_plans[i];
        if (p->kind == kWrite && p->sticky && before + 1 == p->nth && n > 1) {
          return real(fd, data, n / 2);
        }
      }
      return Fail(error);
    }
  }
  return real(fd, data, n);
}

int close(int fd) {
  static int (*real)(int);
  if (real == NULL) real = Next("close");
  const char* what = fd == 1 ? NULL : FdWhat(fd);
  int error = 0;
  if (what != NULL) error = Count(kClose, what);
  Forget(fd);
  const int result = real(fd);
  if (error != 0) return Fail(error);
  return result;
}

ssize_t getdents64(int fd, void* buffer, size_t n) {
  static ssize_t (*real)(int, void*, size_t);
  if (real == NULL) real = Next("getdents64");
  const char* what = FdWhat(fd);
  if (what != NULL && fd != 1) {
    const int error = Count(kList, what);
    if (error != 0) return Fail(error);
  }
  return real(fd, buffer, n);
}

// Counts a call on the name `path` relative to `dirfd`; the error or 0.
static int CountName(int kind, int dirfd, const char* path) {
  char* what = PathWhat(dirfd, path, "name");
  if (what == NULL) return 0;
  const int error = Count(kind, what);
  free(what);
  return error;
}

// A call on a descriptor (`path` empty) or on a name relative to one.
static int CountAt(int kind, int dirfd, const char* path, int flags) {
  if ((flags & AT_EMPTY_PATH) && path != NULL && path[0] == '\0') {
    const char* what = FdWhat(dirfd);
    return what != NULL && dirfd != 1 ? Count(kind, what) : 0;
  }
  return CountName(kind, dirfd, path);
}

int statx(int dirfd, const char* path, int flags, unsigned mask,
          struct statx* out) {
  static int (*real)(int, const char*, int, unsigned, struct statx*);
  if (real == NULL) real = Next("statx");
  const int error = CountAt(kStat, dirfd, path, flags);
  if (error != 0) return Fail(error);
  return real(dirfd, path, flags, mask, out);
}

static int CountFd(int kind, int fd) {
  const char* what = fd == 1 ? NULL : FdWhat(fd);
  return what != NULL ? Count(kind, what) : 0;
}

int fstat(int fd, struct stat* out) {
  static int (*real)(int, struct stat*);
  if (real == NULL) real = Next("fstat");
  const int error = CountFd(kStat, fd);
  if (error != 0) return Fail(error);
  return real(fd, out);
}

int fstat64(int fd, struct stat64* out) {
  static int (*real)(int, struct stat64*);
  if (real == NULL) real = Next("fstat64");
  const int error = CountFd(kStat, fd);
  if (error != 0) return Fail(error);
  return real(fd, out);
}

int fstatat(int dirfd, const char* path, struct stat* out, int flags) {
  static int (*real)(int, const char*, struct stat*, int);
  if (real == NULL) real = Next("fstatat");
  const int error = CountAt(kStat, dirfd, path, flags);
  if (error != 0) return Fail(error);
  return real(dirfd, path, out, flags);
}

int fstatat64(int dirfd, const char* path, struct stat64* out, int flags) {
  static int (*real)(int, const char*, struct stat64*, int);
  if (real == NULL) real = Next("fstatat64");
  const int error = CountAt(kStat, dirfd, path, flags);
  if (error != 0) return Fail(error);
  return real(dirfd, path, out, flags);
}

int ftruncate(int fd, off_t length) {
  static int (*real)(int, off_t);
  if (real == NULL) real = Next("ftruncate");
  const int error = CountFd(kTruncate, fd);
  if (error != 0) return Fail(error);
  return real(fd, length);
}

int ftruncate64(int fd, off64_t length) {
  static int (*real)(int, off64_t);
  if (real == NULL) real = Next("ftruncate64");
  const int error = CountFd(kTruncate, fd);
  if (error != 0) return Fail(error);
  return real(fd, length);
}

// The text of a rename or link: both names.
static int CountTwoNames(int kind, int from_dir, const char* from, int to_dir,
                         const char* to) {
  char* from_what = PathWhat(from_dir, from, "name");
  if (from_what == NULL) return 0;
  char* to_what = PathWhat(to_dir, to, "name");
  char both[8192];
  snprintf(both, sizeof both, "%s -> %s", from_what,
           to_what != NULL ? to_what + 5 : to);
  free(from_what);
  free(to_what);
  return Count(kind, both);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to,
              unsigned flags) {
  static int (*real)(int, const char*, int, const char*, unsigned);
  if (real == NULL) real = Next("renameat2");
  const int error =
      CountTwoNames(kRenameNoReplace, from_dir, from, to_dir, to);
  if (error != 0) return Fail(error);
  return real(from_dir, from, to_dir, to, flags);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  static int (*real)(int, const char*, int, const char*);
  if (real == NULL) real = Next("renameat");
  const int error = CountTwoNames(kRename, from_dir, from, to_dir, to);
  if (error != 0) return Fail(error);
  return real(from_dir, from, to_dir, to);
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (real == NULL) real = Next("rename");
  const int error = CountTwoNames(kRename, AT_FDCWD, from, AT_FDCWD, to);
  if (error != 0) return Fail(error);
  return real(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to,
           int flags) {
  static int (*real)(int, const char*, int, const char*, int);
  if (real == NULL) real = Next("linkat");
  const int error = CountTwoNames(kLink, from_dir, from, to_dir, to);
  if (error != 0) return Fail(error);
  return real(from_dir, from, to_dir, to, flags);
}

int unlinkat(int dirfd, const char* path, int flags) {
  static int (*real)(int, const char*, int);
  if (real == NULL) real = Next("unlinkat");
  const int error = CountName(kUnlink, dirfd, path);
  if (error != 0) return Fail(error);
  return real(dirfd, path, flags);
}

__attribute__((destructor)) static void LogCounts(void) {
  for (int k = 0; k < kKinds; ++k) {
    Log("count %s %ld", kKindNames[k], g_counts[k]);
  }
}
