// file_system.cc: files and directories on POSIX. The walk works on
// directory descriptors: every entry is reached relative to its parent with
// O_NOFOLLOW and checked against the listing, so a link swapped in while
// the walk runs is never followed and nothing outside the tree is touched.
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix/error_numbers.h"
#include "platform/posix/rename.h"

const char kPathSeparator = '/';

namespace {

[[noreturn]] void Fail(int error, Site site) {
  throw FatalError(DosErrorNumber(error), site);
}

bool OutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

void WriteAll(int fd, const char* data, std::size_t n, Site site) {
  while (n != 0) {
    const ssize_t written = ::write(fd, data, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail(errno, site);
    }
    if (written == 0) throw FatalError(101, site);
    data += written;
    n -= static_cast<std::size_t>(written);
  }
}

// An open descriptor that is closed once: by Close, which reports a
// failure, or else quietly when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Close(Site site) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) Fail(errno, site);
  }

 private:
  int fd_;
};

class PosixInputFile : public InputFile {
 public:
  explicit PosixInputFile(int fd) : fd_(fd) {}
  std::size_t Read(char* buffer, std::size_t n, Site site) override {
    for (;;) {
      const ssize_t got = ::read(fd_.get(), buffer, n);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) Fail(errno, site);
    }
  }
  void Close(Site site) override { fd_.Close(site); }

 private:
  Descriptor fd_;
};

class PosixOutputFile : public OutputFile {
 public:
  explicit PosixOutputFile(int fd) : fd_(fd) {}
  void Write(const char* data, std::size_t n, Site site) override {
    WriteAll(fd_.get(), data, n, site);
  }
  void Close(Site site) override { fd_.Close(site); }

 private:
  Descriptor fd_;
};

class PosixDirectory : public Directory {
 public:
  PosixDirectory(int fd, dev_t device, ino_t inode)
      : fd_(fd), device_(device), inode_(inode) {}
  ~PosixDirectory() override { ::close(fd_); }
  int fd() const { return fd_; }
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }
  // Whether the listing numbers entries as the open files are numbered, as
  // the directory's own "." entry shows; file systems that layer others
  // (overlays) may not.
  bool listing_numbers_agree() const { return listing_numbers_agree_; }
  void set_listing_numbers_agree(bool agree) { listing_numbers_agree_ = agree; }

 private:
  int fd_;
  dev_t device_;
  ino_t inode_;
  bool listing_numbers_agree_ = true;
};

PosixDirectory& Posix(Directory& dir) { return static_cast<PosixDirectory&>(dir); }

// What an open file or directory is.
struct Opened {
  mode_t mode;
  dev_t device;
  ino_t inode;
  off_t size;
  bool mount_root;  // the root of a mount, a bind mount of one file included
};

// One call gives type, mode, number and whether the object is the root of a
// mount (which its device number does not say for a bind mount of the same
// file system). Where the system lacks it, fstat answers without the last.
bool Describe(int fd, Opened& opened) {
#ifdef STATX_ATTR_MOUNT_ROOT
  struct statx sx;
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE,
              &sx) == 0) {
    opened.mode = sx.stx_mode;
    opened.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    opened.inode = sx.stx_ino;
    opened.size = static_cast<off_t>(sx.stx_size);
    opened.mount_root = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                        (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    return true;
  }
  if (errno != ENOSYS) return false;
#endif
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  opened = {st.st_mode, st.st_dev, st.st_ino, st.st_size, false};
  return true;
}

// True when `opened` is the entry `name` of `dir` that the listing gave as
// `identity`, and no mount. Where the listing numbers entries differently
// from open files, the name is asked again instead.
bool IsListedEntry(const PosixDirectory& dir, const char* name,
                   std::uint64_t identity, const Opened& opened) {
  if (opened.mount_root) return false;
  if (opened.inode == identity) return true;
  if (dir.listing_numbers_agree()) return false;
  struct stat now;
  return ::fstatat(dir.fd(), name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
         now.st_ino == opened.inode;
}

// Lets a deep walk hold one descriptor per level as far as the system
// allows.
void RaiseDescriptorLimit() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
      limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

std::uint8_t AttributesOf(mode_t mode) {
  if (S_ISDIR(mode)) return kAttrDirectory;
  if (!S_ISREG(mode)) return kAttrSystem;
  return (mode & S_IWUSR) ? 0 : kAttrReadOnly;
}

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<InputFile> OpenForReading(const std::string& path,
                                            Site site) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) Fail(errno, site);
    return std::make_unique<PosixInputFile>(fd);
  }

  std::unique_ptr<OutputFile> Create(const std::string& path,
                                     Site site) override {
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
    int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) return std::make_unique<PosixOutputFile>(fd);
    // Nothing is missing but a directory on the way: "path not found".
    if (errno == ENOENT) throw FatalError(3, site);
    if (errno != EEXIST) Fail(errno, site);
    // The file exists: it may be emptied only when it is not read-only,
    // which the owner-write bit says whoever runs the program.
    fd = ::open(path.c_str(), flags);
    if (fd < 0) Fail(errno, site);
    auto file = std::make_unique<PosixOutputFile>(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) Fail(errno, site);
    if (S_ISREG(st.st_mode)) {
      if (!(st.st_mode & S_IWUSR)) throw FatalError(5, site);
      if (::ftruncate(fd, 0) != 0) Fail(errno, site);
    }
    return file;
  }

  std::unique_ptr<Directory> OpenWalkRoot(const std::string& path,
                                          Site site) override {
    RaiseDescriptorLimit();
    const int fd = ::open(path.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      if (error == EACCES || error == EPERM) throw FatalError(5, site);
      if (OutOfDescriptors(error)) throw FatalError(4, site);
      throw FatalError(3, site);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      const int error = errno;
      ::close(fd);
      Fail(error, site);
    }
    return std::make_unique<PosixDirectory>(fd, st.st_dev, st.st_ino);
  }

  std::unique_ptr<Directory> OpenSubdirectory(Directory& parent,
                                              const ListedEntry& entry,
                                              Site site) override {
    PosixDirectory& dir = Posix(parent);
    const char* name = entry.name.data();
    const int fd = ::openat(
        dir.fd(), name,
        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (OutOfDescriptors(errno)) throw FatalError(4, site);
      return nullptr;
    }
    Opened opened;
    if (!Describe(fd, opened)) {
      ::close(fd);
      return nullptr;
    }
    auto sub = std::make_unique<PosixDirectory>(fd, dir.device(), opened.inode);
    if (!S_ISDIR(opened.mode) || opened.device != dir.device() ||
        !IsListedEntry(dir, name, entry.identity, opened)) {
      return nullptr;
    }
    return sub;
  }

  void List(Directory& dir, Listing& listing) override {
    listing.Clear();
    PosixDirectory& posix_dir = Posix(dir);
    const int fd = posix_dir.fd();
    for (;;) {
      const ssize_t got = ::getdents64(fd, buffer_, sizeof buffer_);
      if (got <= 0) return;  // the end, or a failure: the listing ends
      for (ssize_t at = 0; at < got;) {
        const auto* d = reinterpret_cast<const struct dirent64*>(buffer_ + at);
        at += d->d_reclen;
        const char* name = d->d_name;
        if (std::strcmp(name, ".") == 0) {
          posix_dir.set_listing_numbers_agree(d->d_ino == posix_dir.inode());
          continue;
        }
        if (std::strcmp(name, "..") == 0) continue;
        std::uint8_t attributes;
        switch (d->d_type) {
          case DT_DIR:
            attributes = kAttrDirectory;
            break;
          case DT_REG:
            // Read-only is decided when the file is opened (ReadHead): the
            // mode comes with the open, so no file costs a stat of its own.
            attributes = 0;
            break;
          case DT_UNKNOWN: {
            struct stat st;
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            attributes = AttributesOf(st.st_mode);
            break;
          }
          default:
            attributes = kAttrSystem;
        }
        listing.Add(name, attributes, d->d_ino);
      }
    }
  }

  HeadRead ReadHead(Directory& parent, const ListedEntry& entry, char* buffer,
                    std::size_t n, Site site) override {
    PosixDirectory& dir = Posix(parent);
    const char* name = entry.name.data();
    const int fd =
        ::openat(dir.fd(), name,
                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      const int error = errno;
      if (error == ELOOP) return {HeadRead::Kind::kNotPlain, 0};
      // A read-only file is passed over whether its owner may read it or
      // not; only a file that is not read-only makes a refusal fatal.
      struct stat st;
      if ((error == EACCES || error == EPERM) &&
          ::fstatat(dir.fd(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          AttributesOf(st.st_mode) != 0) {
        return {HeadRead::Kind::kNotPlain, 0};
      }
      Fail(error, site);
    }
    PosixInputFile file(fd);
    Opened opened;
    if (!Describe(fd, opened)) Fail(errno, site);
    if (!S_ISREG(opened.mode) || !(opened.mode & S_IWUSR) ||
        !IsListedEntry(dir, name, entry.identity, opened)) {
      file.Close(site);
      return {HeadRead::Kind::kNotPlain, 0};
    }
    // One read holds the whole head; more only when the system hands over
    // less than the file has (network and user-space file systems).
    std::size_t size = 0;
    while (size < n) {
      const std::size_t got = file.Read(buffer + size, n - size, site);
      size += got;
      if (got == 0 || static_cast<off_t>(size) >= opened.size) break;
    }
    file.Close(site);
    return {HeadRead::Kind::kRead, size};
  }

  RenameResult RenameNoReplace(Directory& dir, const std::string& from,
                               const std::string& to, Site site) override {
    return RenameNoReplaceAt(Posix(dir).fd(), from.c_str(), to.c_str(),
                             RenameMethod::kNoReplaceFlag, site);
  }

 private:
  alignas(8) char buffer_[64 * 1024];
};

class PosixStandardOutput : public StandardOutput {
 public:
  PosixStandardOutput() : is_terminal_(::isatty(1) == 1) {}
  void Write(const char* data, std::size_t n, Site site) override {
    WriteAll(1, data, n, site);
  }
  bool IsTerminal() const override { return is_terminal_; }

 private:
  bool is_terminal_;
};

}  // namespace

RenameResult RenameNoReplaceAt(int dir_fd, const char* from, const char* to,
                               RenameMethod first, Site site) {
  if (first == RenameMethod::kNoReplaceFlag) {
    if (::renameat2(dir_fd, from, dir_fd, to, RENAME_NOREPLACE) == 0) {
      return RenameResult::kDone;
    }
    if (errno == EEXIST) return RenameResult::kTaken;
    if (errno != EINVAL && errno != ENOSYS) Fail(errno, site);
    first = RenameMethod::kLink;
  }
  if (first == RenameMethod::kLink) {
    if (::linkat(dir_fd, from, dir_fd, to, 0) == 0) {
      if (::unlinkat(dir_fd, from, 0) == 0) return RenameResult::kDone;
      const int error = errno;
      ::unlinkat(dir_fd, to, 0);  // the file keeps its old name alone
      Fail(error, site);
    }
    if (errno == EEXIST) return RenameResult::kTaken;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOTSUP &&
        errno != EMLINK && errno != ENOSYS) {
      Fail(errno, site);
    }
  }
  // No links here (FAT): hold the new name with an exclusive create, so
  // that the rename replaces only the placeholder made for it.
  const int fd =
      ::openat(dir_fd, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               0600);
  if (fd < 0) {
    if (errno == EEXIST) return RenameResult::kTaken;
    Fail(errno, site);
  }
  ::close(fd);
  if (::renameat(dir_fd, from, dir_fd, to) != 0) {
    const int error = errno;
    ::unlinkat(dir_fd, to, 0);
    Fail(error, site);
  }
  return RenameResult::kDone;
}

std::unique_ptr<FileSystem> MakeRealFileSystem() {
  return std::make_unique<PosixFileSystem>();
}

std::unique_ptr<StandardOutput> MakeStandardOutput() {
  return std::make_unique<PosixStandardOutput>();
}
