// file_system_test.cc: the POSIX file system in real scratch directories:
// the rename that never replaces (every method, on several kinds of file
// system), creating files, opening the walk's start, listings, and reading
// the head of a listed file that may have been swapped since the listing.
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/rename.h"
#include "support/scratch_files.h"

namespace {

// Checks the POSIX side of the FileSystem interface against directories that each test builds and
// that are removed when it ends. Rename tests call one shared helper per method, and the helper
// must clear its own names because the next method runs in the same directory. Listing tests go
// through a fixture in a fixed order: create entries, open the root, list, and only then alter the
// disk, so the held entry is stale when it is read or entered. Calls that may block or that need
// lesser rights run in a forked child, which reports back through its exit code alone.
constexpr Site kSite{0x0042, 0x0001};
constexpr uid_t kNobody = 65534;

// Asks for the effective user, since that is the one permission checks go by. Root passes mode
// checks that the tests expect to fail, and only root can mount.
bool RunningAsRoot() { return ::geteuid() == 0; }

// Writes a file; `mode` is set only when given, as some file systems (FAT
// drivers in user space) keep no modes.
void Put(const std::string& path, const std::string& bytes,
         std::optional<mode_t> mode = std::nullopt) {
  // The 0644 given here is cut down by the umask and ignored when the file already exists, so it
  // cannot stand in for the chmod below.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  // A short write fails the test as well as an error. ASSERT leaves only Put, so the calling test
  // goes on unless it checks HasFatalFailure().
  ASSERT_EQ(static_cast<ssize_t>(bytes.size()),
            ::write(fd, bytes.data(), bytes.size()));
  ::close(fd);
  // Set after the bytes are written and free of the umask: under umask 022, asking open for 0464
  // would give 0444, while chmod gives exactly 0464.
  if (mode) {
    ASSERT_EQ(0, ::chmod(path.c_str(), *mode));
  }
}

// Uses lstat so that the name itself is tested and not what it points to: a dangling link counts
// as existing. Any lstat failure, not just a missing name, gives false.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The iterator leaves out "." and ".." and gives the names in no particular order, so sort the
// result before comparing more than one name.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

// Owns one directory under /tmp for its lifetime, together with the mounts made below it. Whoever
// mounts something there must register it with Mounted(), so that it is gone before the tree is
// deleted.
class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array. It creates
    // the directory with mode 0700; the chmod to 0755 lets a child running as "nobody" pass
    // through, so that a refusal comes from the entry under test and not from this directory.
    char name[] = "/tmp/fs-test-XXXXXX";
    // A constructor cannot use ASSERT, which returns from the function, and no test can go on
    // without its directory.
    if (::mkdtemp(name) == nullptr) std::abort();
    path_ = name;
    ::chmod(path_.c_str(), 0755);
  }
  ~ScratchDir() {
    // Undone newest first, so a mount made inside another goes before the one that holds it. This
    // has to precede the deletion below, which would otherwise descend into the mounted file
    // systems.
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) {
      ::umount2(it->c_str(), MNT_DETACH);
    }
    std::error_code ignored;
    // Opens up directories such as one made with mode 0, which an ordinary user could not list or
    // empty. The loop body runs before the iterator descends, so the chmod comes in time for the
    // walk itself.
    for (const auto& e :
         std::filesystem::recursive_directory_iterator(path_, ignored)) {
      // is_directory follows links, so the second test is needed: without it the chmod would go
      // through a link and change a directory outside the scratch tree.
      if (e.is_directory(ignored) && !e.is_symlink(ignored)) {
        ::chmod(e.path().c_str(), 0755);
      }
    }
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would unmount and delete the same directory a second time.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // Plain joining of strings, unlike the operator of std::filesystem::path: a trailing slash
  // survives, which the walk root paths below depend on.
  std::string operator/(const std::string& relative) const {
    return path_ + "/" + relative;
  }
  // Remembers a mount to undo at the end.
  void Mounted(const std::string& path) { mounts_.push_back(path); }

 private:
  std::string path_;
  std::vector<std::string> mounts_;
};

// The error number of the FatalError that `body` throws, or 0.
int FatalNumber(const std::function<void()>& body) {
  // Only FatalError is turned into a number; any other exception passes through to the caller. A
  // body that ends normally gives 0, so 0 must not be an expected error number.
  try {
    body();
  } catch (const FatalError& e) {
    return e.number();
  }
  return 0;
}

// Runs `body` in a child process that dies after `seconds` (so a call that
// blocks cannot hang the tests) and gives its exit code, or -1 when it was
// killed.
int InChild(const std::function<int()>& body, unsigned seconds = 5) {
  // The child leaves through _exit, so no destructor runs there and the parent's scratch directory
  // is not deleted under it. Nothing else comes back: a failed EXPECT in the child is not seen by
  // the parent, and the exit code keeps only the low 8 bits, so bodies must return values from 0
  // to 255.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(seconds);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Drops root in a child: "nobody", no groups.
bool DropRoot() {
  // The user goes last, because after setuid the process no longer has the right to change its
  // groups. The change cannot be undone, which is why it belongs in a child.
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 &&
         ::setuid(kNobody) == 0;
}

class DirFd {
 public:
  // O_DIRECTORY makes the open fail on anything but a directory. A failure leaves -1, which the
  // user of get() has to check.
  explicit DirFd(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY)) {}
  ~DirFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

const RenameMethod kMethods[] = {RenameMethod::kNoReplaceFlag,
                                 RenameMethod::kLink,
                                 RenameMethod::kReservation};

// Names the method in failure traces, since the same checks run once for each method.
const char* MethodName(RenameMethod m) {
  switch (m) {
    case RenameMethod::kNoReplaceFlag:
      return "no-replace flag";
    case RenameMethod::kLink:
      return "link";
    case RenameMethod::kReservation:
      return "reservation";
  }
  return "?";
}

// The rename that never replaces, by `method`, in the directory `dir`: a
// taken name (by a file, a directory or a dangling link) leaves both
// entries as they were; a free name is taken; a missing source fails with
// 2 and leaves nothing under the new name.
void ExpectRenameNeverReplaces(const std::string& dir, RenameMethod method,
                               bool has_links) {
  SCOPED_TRACE(MethodName(method));
  const DirFd fd(dir);
  ASSERT_GE(fd.get(), 0);
  // OLD serves as the source of every refused rename below and is used up only by the one that
  // succeeds, so the order of these steps matters.
  Put(dir + "/OLD", "old bytes");
  Put(dir + "/TAKEN", "taken bytes");
  EXPECT_EQ(RenameResult::kTaken,
            RenameNoReplaceAt(fd.get(), "OLD", "TAKEN", method, kSite));
  EXPECT_EQ("old bytes", support::ReadFile(dir + "/OLD"));
  EXPECT_EQ("taken bytes", support::ReadFile(dir + "/TAKEN"));

  // A directory in the way must give the same answer as a file, although a plain rename of a file
  // onto a directory fails by itself with an error.
  ASSERT_EQ(0, ::mkdir((dir + "/SUBDIR").c_str(), 0755));
  EXPECT_EQ(RenameResult::kTaken,
            RenameNoReplaceAt(fd.get(), "OLD", "SUBDIR", method, kSite));
  EXPECT_EQ("old bytes", support::ReadFile(dir + "/OLD"));
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/SUBDIR"));

  // A check that follows links would see the dangling name as free, and a create that follows them
  // would make "nowhere". Both the result and the absence of "nowhere" are therefore checked.
  if (has_links) {
    ASSERT_EQ(0, ::symlink("nowhere", (dir + "/DANGLING").c_str()));
    EXPECT_EQ(RenameResult::kTaken,
              RenameNoReplaceAt(fd.get(), "OLD", "DANGLING", method, kSite));
    EXPECT_EQ("old bytes", support::ReadFile(dir + "/OLD"));
    EXPECT_FALSE(Exists(dir + "/nowhere"));
    ::unlink((dir + "/DANGLING").c_str());
  }

  EXPECT_EQ(RenameResult::kDone,
            RenameNoReplaceAt(fd.get(), "OLD", "NEW", method, kSite));
  EXPECT_FALSE(Exists(dir + "/OLD"));
  EXPECT_EQ("old bytes", support::ReadFile(dir + "/NEW"));

  // The reservation method is the reason for the second check: a name claimed before the source is
  // found missing must not stay behind.
  EXPECT_EQ(2, FatalNumber([&] {
              RenameNoReplaceAt(fd.get(), "MISSING", "ANYWHERE", method, kSite);
            }));
  EXPECT_FALSE(Exists(dir + "/ANYWHERE"));

  ::unlink((dir + "/NEW").c_str());
  ::unlink((dir + "/TAKEN").c_str());
  ::rmdir((dir + "/SUBDIR").c_str());
}

TEST(RealFileSystemRename, NeverReplacesByAnyMethod) {
  ScratchDir dir;
  // All methods share one directory. That works because the helper removes NEW, TAKEN, SUBDIR and
  // DANGLING after use; a leftover SUBDIR would fail the next method's mkdir.
  for (RenameMethod method : kMethods) {
    ExpectRenameNeverReplaces(dir.path(), method, /*has_links=*/true);
  }
}

TEST(RealFileSystemRename, NeverReplacesThroughTheFileSystemInterface) {
  ScratchDir dir;
  Put(dir / "A.HP", "a");
  Put(dir / "A.LIB", "lib");
  const std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
  const std::unique_ptr<Directory> d = fs->OpenWalkRoot(dir.path() + "/", kSite);
  // No method is named here, so this covers the choice the implementation makes by itself. The
  // refused rename comes first, while A.HP still exists to be renamed afterwards.
  EXPECT_EQ(RenameResult::kTaken, fs->RenameNoReplace(*d, "A.HP", "A.LIB", kSite));
  EXPECT_EQ("a", support::ReadFile(dir / "A.HP"));
  EXPECT_EQ("lib", support::ReadFile(dir / "A.LIB"));
  EXPECT_EQ(RenameResult::kDone, fs->RenameNoReplace(*d, "A.HP", "A.$$$", kSite));
  EXPECT_EQ("a", support::ReadFile(dir / "A.$$$"));
}

TEST(RealFileSystemRename, NeverReplacesOnATmpfs) {
  if (!RunningAsRoot()) GTEST_SKIP() << "mounting a tmpfs needs root";
  ScratchDir dir;
  ASSERT_EQ(0, ::mkdir((dir / "mnt").c_str(), 0755));
  // Being root is not enough in some containers, so a refused mount skips the test instead of
  // failing it.
  if (::mount("none", (dir / "mnt").c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  }
  // Registered only once the mount has succeeded, so the destructor has nothing to undo after a
  // skip.
  dir.Mounted(dir / "mnt");
  for (RenameMethod method : kMethods) {
    ExpectRenameNeverReplaces(dir / "mnt", method, /*has_links=*/true);
  }
}

namespace {

// A 4 MiB FAT image at `image`, and an empty directory `mnt` to mount it on.
void MakeFatImage(const std::string& image, const std::string& mnt) {
  ASSERT_EQ(0, ::mkdir(mnt.c_str(), 0755));
  // truncate makes a sparse file, so the image takes little real space. The command goes through
  // the shell unquoted, which works because scratch paths hold no spaces or shell characters.
  ASSERT_EQ(0, std::system(("truncate -s 4M " + image +
                            " && mkfs.vfat " + image + " >/dev/null 2>&1")
                               .c_str()));
}

}  // namespace

TEST(RealFileSystemRename, NeverReplacesOnFat) {
  if (!RunningAsRoot()) GTEST_SKIP() << "mounting a FAT image needs root";
  if (std::system("command -v mkfs.vfat >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "mkfs.vfat (dosfstools) is not installed";
  }
  ScratchDir dir;
  const std::string image = dir / "fat.img";
  const std::string mnt = dir / "mnt";
  MakeFatImage(image, mnt);
  // An ASSERT that fails inside MakeFatImage returns only from that helper, so the test must stop
  // itself here before mounting a missing image.
  if (HasFatalFailure()) return;
  // The loop option attaches the image file to a block device. With quiet, the driver does not
  // report an error for owner or mode changes it cannot store.
  if (std::system(("mount -o loop,quiet " + image + " " + mnt + " 2>/dev/null")
                      .c_str()) != 0) {
    GTEST_SKIP() << "cannot mount a FAT image here (no vfat in this kernel,"
                    " or no loop devices)";
  }
  dir.Mounted(mnt);
  // FAT keeps no links: the link method must fall through to the
  // reservation, and the default method must work whatever it falls to.
  for (RenameMethod method : kMethods) {
    ExpectRenameNeverReplaces(mnt, method, /*has_links=*/false);
  }
}

// A FAT driver in user space, like the FUSE drivers for NTFS and exFAT,
// refuses the no-replace flag for a free name and refuses links: every
// rename there falls through to the reservation.
TEST(RealFileSystemRename, NeverReplacesOnAUserSpaceFatDriver) {
  if (!RunningAsRoot()) GTEST_SKIP() << "mounting a FAT image needs root";
  if (std::system("command -v fusefat >/dev/null 2>&1 &&"
                  " command -v mkfs.vfat >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "fusefat or mkfs.vfat (dosfstools) is not installed";
  }
  ScratchDir dir;
  const std::string image = dir / "fat.img";
  const std::string mnt = dir / "mnt";
  MakeFatImage(image, mnt);
  if (HasFatalFailure()) return;
  if (std::system(("fusefat -o rw+ " + image + " " + mnt + " >/dev/null 2>&1")
                      .c_str()) != 0) {
    GTEST_SKIP() << "cannot mount a FAT image through FUSE here (no /dev/fuse?)";
  }
  dir.Mounted(mnt);
  // The driver really refuses what the fallbacks are for.
  Put(mnt + "/PROBE", "probe");
  // PROBE exists and FREE does not, so the flag is the only ground for refusal. If a driver
  // accepted it, the runs below would no longer reach the fallback they are meant to cover.
  EXPECT_NE(0, ::renameat2(AT_FDCWD, (mnt + "/PROBE").c_str(), AT_FDCWD,
                           (mnt + "/FREE").c_str(), RENAME_NOREPLACE));
  EXPECT_EQ(EINVAL, errno);
  EXPECT_NE(0, ::link((mnt + "/PROBE").c_str(), (mnt + "/LINK").c_str()));
  ::unlink((mnt + "/PROBE").c_str());
  for (RenameMethod method : kMethods) {
    ExpectRenameNeverReplaces(mnt, method, /*has_links=*/false);
  }
}

TEST(RealFileSystemCreate, MakesOrEmptiesAFileButNeverAReadOnlyOne) {
  ScratchDir dir;
  const std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
  struct Case {
    const char* what;
    std::optional<std::string> before;
    mode_t mode;
    int number;  // 0: created empty
  };
  // The owner's write bit decides these rows: 0200 is accepted without any read bit, while 0464 is
  // refused although the group may write.
  const Case kCases[] = {
      {"new", std::nullopt, 0, 0},
      {"existing", "old lines\r\n", 0644, 0},
      {"writable by the owner alone", "old lines\r\n", 0200, 0},
      // Read-only whoever runs the program, root included.
      {"read-only", "old lines\r\n", 0444, 5},
      {"read-only, group-writable", "old lines\r\n", 0464, 5},
  };
  // Each row starts without the file. Unlinking depends on the directory's permissions and not on
  // the file's, so the 0444 file of one row does not stop the next.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "LIST.LST";
    ::unlink(path.c_str());
    if (c.before) Put(path, *c.before, c.mode);
    std::unique_ptr<OutputFile> file;
    // When Create throws, the assignment never happens and `file` stays null.
    const int number = FatalNumber([&] { file = fs->Create(path, kSite); });
    EXPECT_EQ(c.number, number);
    if (c.number == 0) {
      ASSERT_TRUE(file);
      // Five bytes over a former eleven ("old lines\r\n"): had the file not been emptied, the last
      // six old bytes would still follow and the comparison would fail.
      file->Write("new\r\n", 5, kSite);
      file->Close(kSite);
      EXPECT_EQ("new\r\n", support::ReadFile(path));
    } else {
      EXPECT_EQ(c.before, support::ReadFile(path));
    }
  }
}

TEST(RealFileSystemCreate, ADirectoryOrAMissingDirectoryCannotBeCreatedIn) {
  ScratchDir dir;
  const std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
  ASSERT_EQ(0, ::mkdir((dir / "IS-A-DIR").c_str(), 0755));
  // An existing directory under the wanted name is refused with 5, as a read-only file is; only a
  // missing parent gives 3.
  EXPECT_EQ(5, FatalNumber([&] { fs->Create(dir / "IS-A-DIR", kSite); }));
  // A path whose directory does not exist: "path not found".
  EXPECT_EQ(3, FatalNumber([&] { fs->Create(dir / "GONE/LIST.LST", kSite); }));
}

TEST(RealFileSystemWalkRoot, OnlyAListableDirectoryStartsAWalk) {
  ScratchDir dir;
  const std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
  Put(dir / "FILE", "x");
  ASSERT_EQ(0, ::mkdir((dir / "DIR").c_str(), 0755));
  struct Case {
    std::string path;
    int number;
  };
  // Every failing path gives 3, whether a part is missing or is a plain file, and at whatever
  // depth. The trailing slash is the form in which OpenWalkRoot is given its paths throughout
  // these tests.
  const Case kCases[] = {
      {dir / "DIR/", 0},
      {dir / "MISSING/", 3},
      {dir / "MISSING/DEEPER/", 3},
      {dir / "FILE/", 3},
      {dir / "FILE/BELOW/", 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    std::unique_ptr<Directory> root;
    EXPECT_EQ(c.number, FatalNumber([&] { root = fs->OpenWalkRoot(c.path, kSite); }));
    EXPECT_EQ(c.number == 0, root != nullptr);
  }
}

TEST(RealFileSystemWalkRoot, AnUnlistableDirectoryIsError5) {
  ScratchDir dir;
  // Mode 0 shuts out even the owner, but not root, so a root run must drop its rights first.
  ASSERT_EQ(0, ::mkdir((dir / "LOCKED").c_str(), 0));
  const int code = InChild([&] {
    // 100 stands apart from the expected 5, so a failure to drop root shows up as such.
    if (RunningAsRoot() && !DropRoot()) return 100;
    const std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
    return FatalNumber([&] { fs->OpenWalkRoot(dir / "LOCKED/", kSite); });
  });
  EXPECT_EQ(5, code);
}

// The listed entry `name` of `listing`.
std::optional<ListedEntry> Entry(const Listing& listing, const std::string& name) {
  for (std::size_t i = 0; i < listing.size(); ++i) {
    if (listing[i].name == name) return listing[i];
  }
  return std::nullopt;
}

// A scratch directory opened as a walk root and listed.
struct ListedDir {
  ListedDir() : fs(MakeRealFileSystem()) {}
  void Open() { root = fs->OpenWalkRoot(dir.path() + "/", kSite); }
  void List() { fs->List(*root, listing); }
  // A missing name is recorded as a failure without ending the test; the blank entry only lets the
  // caller carry on.
  ListedEntry At(const std::string& name) {
    const std::optional<ListedEntry> e = Entry(listing, name);
    if (!e) ADD_FAILURE() << name << " is not listed";
    return e.value_or(ListedEntry{"", 0, 0});
  }
  // Declared first and so destroyed last: the open root and the file system object are gone before
  // the directory is unmounted and deleted.
  ScratchDir dir;
  std::unique_ptr<FileSystem> fs;
  std::unique_ptr<Directory> root;
  Listing listing;
};

TEST(RealFileSystemList, GivesEveryEntryButDotsWithItsKind) {
  ListedDir d;
  Put(d.dir / "PLAIN", "x");
  Put(d.dir / "READ-ONLY", "x", 0444);
  Put(d.dir / ".dotfile", "x");
  // Long, but within the 255 bytes that common Linux file systems allow for a name.
  const std::string long_name(200, 'n');
  Put(d.dir / long_name, "x");
  Put(d.dir / "odd \x1b\xff\n name", "x");
  ASSERT_EQ(0, ::mkdir((d.dir / "SUBDIR").c_str(), 0755));
  // Links are listed as what they are: both expect the system bit, and DIRLINK must not get the
  // directory bit from its target.
  ASSERT_EQ(0, ::symlink("PLAIN", (d.dir / "LINK").c_str()));
  ASSERT_EQ(0, ::symlink("SUBDIR", (d.dir / "DIRLINK").c_str()));
  ASSERT_EQ(0, ::mkfifo((d.dir / "FIFO").c_str(), 0644));
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a small fixed array. The path fits: 19 characters for the scratch directory and 7
  // for "/SOCKET" make 26 and the ending NUL.
  std::strcpy(address.sun_path, (d.dir / "SOCKET").c_str());
  // bind creates the entry in the directory, and the entry stays after the socket is closed, so it
  // is there to be listed.
  ASSERT_EQ(0, ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address));
  ::close(sock);

  d.Open();
  d.List();
  struct Case {
    std::string name;
    std::uint8_t kind;  // the directory and system bits
  };
  const Case kCases[] = {
      {"PLAIN", 0},       {"READ-ONLY", 0},
      {".dotfile", 0},    {long_name, 0},
      {"odd \x1b\xff\n name", 0},
      {"SUBDIR", kAttrDirectory},
      {"LINK", kAttrSystem},    {"DIRLINK", kAttrSystem},
      {"FIFO", kAttrSystem},    {"SOCKET", kAttrSystem},
  };
  // Together with finding each of the ten distinct names below, this count shows that nothing
  // extra was listed.
  EXPECT_EQ(std::size(kCases), d.listing.size());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ListedEntry e = d.At(c.name);
    // The mask leaves the read-only bit out, which is why READ-ONLY expects 0 just like PLAIN.
    EXPECT_EQ(c.kind, e.attributes & (kAttrDirectory | kAttrSystem));
    // Hidden and archive bits are never set here.
    EXPECT_EQ(0, e.attributes & (kAttrHidden | kAttrArchive | kAttrVolume));
    // Looks one past the end of the name: a NUL is expected there, so that data() can be passed on
    // as a C string.
    EXPECT_EQ('\0', e.name.data()[e.name.size()]);
  }
  EXPECT_FALSE(Entry(d.listing, "."));
  EXPECT_FALSE(Entry(d.listing, ".."));
}

TEST(RealFileSystemList, AnEmptyDirectoryListsNothing) {
  ListedDir d;
  d.Open();
  d.List();
  EXPECT_EQ(0u, d.listing.size());
}

TEST(RealFileSystemReadHead, ReadsTheFirstBytesOfAPlainFile) {
  ListedDir d;
  std::string long_bytes(300, 'x');
  // Makes the first byte differ from the rest, so that a read starting at a wrong offset does not
  // compare equal.
  long_bytes[0] = 'H';
  Put(d.dir / "LONG", long_bytes);
  Put(d.dir / "SHORT", "HPHP48-E");
  Put(d.dir / "EMPTY", "");
  d.Open();
  d.List();
  struct Case {
    const char* name;
    std::size_t size;
  };
  // The size is the smaller of the file's length and the buffer's: 300 bytes give 272, 8 give 8.
  // An empty file is still a successful read, of 0 bytes.
  const Case kCases[] = {{"LONG", 272}, {"SHORT", 8}, {"EMPTY", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char buffer[272];
    const HeadRead head = d.fs->ReadHead(*d.root, d.At(c.name), buffer, 272, kSite);
    EXPECT_EQ(HeadRead::Kind::kRead, head.kind);
    EXPECT_EQ(c.size, head.size);
    EXPECT_EQ(support::ReadFile(d.dir / c.name)->substr(0, c.size),
              std::string(buffer, head.size));
  }
}

TEST(RealFileSystemReadHead, AReadOnlyOrSwappedEntryIsNotAPlainFile) {
  struct Case {
    const char* what;
    // Changes the listed entry PLAIN (and OTHER beside it) after the listing.
    std::function<void(const ScratchDir&)> swap;
  };
  // Each change comes after the listing, so the entry's stored attributes cannot reveal it and
  // ReadHead has to look again. In the last row PLAIN is still an ordinary writable file of the
  // same 14 bytes in length; only its identity has changed.
  const Case kCases[] = {
      {"read-only",
       [](const ScratchDir& dir) { ::chmod((dir / "PLAIN").c_str(), 0444); }},
      {"a link to a file",
       [](const ScratchDir& dir) {
         ::unlink((dir / "PLAIN").c_str());
         ::symlink("OTHER", (dir / "PLAIN").c_str());
       }},
      {"a link to a file outside",
       [](const ScratchDir& dir) {
         ::unlink((dir / "PLAIN").c_str());
         ::symlink("/etc/passwd", (dir / "PLAIN").c_str());
       }},
      {"a FIFO",
       [](const ScratchDir& dir) {
         ::unlink((dir / "PLAIN").c_str());
         ::mkfifo((dir / "PLAIN").c_str(), 0644);
       }},
      {"a directory",
       [](const ScratchDir& dir) {
         ::unlink((dir / "PLAIN").c_str());
         ::mkdir((dir / "PLAIN").c_str(), 0755);
       }},
      {"another file",
       [](const ScratchDir& dir) {
         ::rename((dir / "OTHER").c_str(), (dir / "PLAIN").c_str());
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ListedDir d;
    Put(d.dir / "PLAIN", "HPHP48-E plain");
    Put(d.dir / "OTHER", "HPHP48-E other");
    d.Open();
    d.List();
    // Taken before the swap, so it describes the file that was listed and not its replacement.
    const ListedEntry entry = d.At("PLAIN");
    c.swap(d.dir);
    // In a child, so that a read that blocks (a FIFO opened without
    // O_NONBLOCK) ends in a failure instead of a hang.
    const int code = InChild([&] {
      // The child works on the root opened by the parent, since open descriptors survive fork.
      char buffer[272];
      const HeadRead head = d.fs->ReadHead(*d.root, entry, buffer, 272, kSite);
      return head.kind == HeadRead::Kind::kNotPlain ? 0 : 1;
    });
    EXPECT_EQ(0, code) << "1: read as a plain file, -1: blocked or crashed";
  }
}

TEST(RealFileSystemReadHead, AFileGoneSinceTheListingIsError2) {
  ListedDir d;
  Put(d.dir / "PLAIN", "HPHP48-E");
  d.Open();
  d.List();
  const ListedEntry entry = d.At("PLAIN");
  ::unlink((d.dir / "PLAIN").c_str());
  char buffer[272];
  // A vanished file is an error that throws, unlike a swapped one, which is returned as kNotPlain.
  EXPECT_EQ(2, FatalNumber([&] {
              d.fs->ReadHead(*d.root, entry, buffer, 272, kSite);
            }));
}

TEST(RealFileSystemReadHead, AnUnreadableWritableFileIsError5) {
  ListedDir d;
  // The write bit keeps it from counting as read-only, which would give kNotPlain; the missing
  // read bits are what must lead to error 5.
  Put(d.dir / "SEALED", "HPHP48-E", 0200);
  d.Open();
  d.List();
  const ListedEntry entry = d.At("SEALED");
  const int code = InChild([&] {
    if (RunningAsRoot() && !DropRoot()) return 100;
    char buffer[272];
    return FatalNumber([&] { d.fs->ReadHead(*d.root, entry, buffer, 272, kSite); });
  });
  // The directory was opened before privileges were dropped; the file
  // itself belongs to the tests' user, so "nobody" may not open it.
  EXPECT_EQ(5, code);
}

TEST(RealFileSystemReadHead, ABindMountedFileIsNotAPlainFile) {
  if (!RunningAsRoot()) GTEST_SKIP() << "mounting needs root";
  // Declared before `d` so that it is destroyed after it: the mount on NEAR.HP is undone before
  // the file behind it is deleted.
  ScratchDir outside;
  Put(outside / "FAR.HP", "HPHP48-E far");
  ListedDir d;
  Put(d.dir / "NEAR.HP", "HPHP48-E near");
  // A file can be bound only onto an existing file, so NEAR.HP is created first. The mount is in
  // place before the listing, so here nothing changes between listing and reading.
  if (::mount((outside / "FAR.HP").c_str(), (d.dir / "NEAR.HP").c_str(),
              nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount a file: " << std::strerror(errno);
  }
  d.dir.Mounted(d.dir / "NEAR.HP");
  d.Open();
  d.List();
  char buffer[272];
  EXPECT_EQ(HeadRead::Kind::kNotPlain,
            d.fs->ReadHead(*d.root, d.At("NEAR.HP"), buffer, 272, kSite).kind);
}

TEST(RealFileSystemSubdirectory, EntersOnlyTheListedDirectory) {
  ScratchDir outside;
  Put(outside / "SECRET.HP", "outside");
  struct Case {
    const char* what;
    std::function<void(const ScratchDir&)> swap;
    bool entered;
  };
  const std::string outside_path = outside.path();
  // Every altered row expects a null result and no exception, even "gone", where ReadHead would
  // throw 2. "Another directory" keeps both name and kind, so only the directory's identity tells
  // it apart.
  const Case kCases[] = {
      {"unchanged", [](const ScratchDir&) {}, true},
      {"a link to a directory outside",
       [outside_path](const ScratchDir& dir) {
         // SUB holds INSIDE.HP, so a plain rmdir would fail and leave the original in place.
         std::filesystem::remove_all(dir / "SUB");
         ::symlink(outside_path.c_str(), (dir / "SUB").c_str());
       },
       false},
      {"another directory",
       [](const ScratchDir& dir) {
         std::filesystem::remove_all(dir / "SUB");
         ::rename((dir / "OTHER").c_str(), (dir / "SUB").c_str());
       },
       false},
      {"a file",
       [](const ScratchDir& dir) {
         std::filesystem::remove_all(dir / "SUB");
         Put(dir / "SUB", "x");
       },
       false},
      {"gone",
       [](const ScratchDir& dir) { std::filesystem::remove_all(dir / "SUB"); },
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ListedDir d;
    ASSERT_EQ(0, ::mkdir((d.dir / "SUB").c_str(), 0755));
    Put(d.dir / "SUB/INSIDE.HP", "inside");
    ASSERT_EQ(0, ::mkdir((d.dir / "OTHER").c_str(), 0755));
    d.Open();
    d.List();
    const ListedEntry entry = d.At("SUB");
    c.swap(d.dir);
    const std::unique_ptr<Directory> sub = d.fs->OpenSubdirectory(*d.root, entry, kSite);
    EXPECT_EQ(c.entered, sub != nullptr);
    if (sub) {
      Listing listing;
      d.fs->List(*sub, listing);
      // Shows which directory was entered: INSIDE.HP exists only in the original SUB.
      ASSERT_EQ(1u, listing.size());
      EXPECT_EQ("INSIDE.HP", listing[0].name);
    }
  }
  // Checked after every row's scratch directory has been cleaned up, so it also shows that the
  // deletion did not follow the link out of the tree.
  EXPECT_EQ(std::vector<std::string>{"SECRET.HP"}, Names(outside.path()));
}

TEST(RealFileSystemSubdirectory, AMountPointIsNotEntered) {
  if (!RunningAsRoot()) GTEST_SKIP() << "mounting needs root";
  struct Case {
    const char* what;
    const char* source;  // relative to the scratch directory, or a device
    const char* type;
    unsigned long flags;
  };
  const Case kCases[] = {
      {"a tmpfs", "none", "tmpfs", 0},
      // The same file system under another name: same device number.
      {"a bind mount", "ELSEWHERE", nullptr, MS_BIND},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ListedDir d;
    ASSERT_EQ(0, ::mkdir((d.dir / "MOUNT").c_str(), 0755));
    ASSERT_EQ(0, ::mkdir((d.dir / "ELSEWHERE").c_str(), 0755));
    // A bind mount needs the full path of a real directory, while "none" for the tmpfs is only a
    // label and must not be joined to the scratch path.
    const std::string source =
        c.flags & MS_BIND ? d.dir / c.source : std::string(c.source);
    // The size option is meant for the tmpfs; the bind row has no type and so passes no options.
    if (::mount(source.c_str(), (d.dir / "MOUNT").c_str(), c.type, c.flags,
                c.type ? "size=1m" : nullptr) != 0) {
      // Skipping returns from the test, so the remaining rows are not run either.
      GTEST_SKIP() << "cannot mount " << c.what << ": " << std::strerror(errno);
    }
    d.dir.Mounted(d.dir / "MOUNT");
    // Written after the mount, so it lands in the mounted file system and not in the directory
    // hidden beneath it.
    Put(d.dir / "MOUNT/INSIDE.HP", "x");
    d.Open();
    d.List();
    EXPECT_EQ(nullptr, d.fs->OpenSubdirectory(*d.root, d.At("MOUNT"), kSite));
    // The source of the bind mount can still be entered under its own name; only the name that is
    // a mount point is refused.
    EXPECT_NE(nullptr, d.fs->OpenSubdirectory(*d.root, d.At("ELSEWHERE"), kSite));
  }
}

}  // namespace
