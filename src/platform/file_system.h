// file_system.h: the files and directories both programs work on. Every
// failure is a FatalError carrying its DOS error number (2 not found, 3 path
// not found, 4 too many open files, 5 access denied, 101 disk full, 150
// write-protected, 152 drive not ready, 162 general failure).
#ifndef PLATFORM_FILE_SYSTEM_H_
#define PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos_text.h"
#include "common/fatal.h"

// The directory separator of paths on this system.
extern const char kPathSeparator;

// Attribute bits of a directory entry.
inline constexpr std::uint8_t kAttrReadOnly = 1;
inline constexpr std::uint8_t kAttrHidden = 2;
inline constexpr std::uint8_t kAttrSystem = 4;
inline constexpr std::uint8_t kAttrVolume = 8;
inline constexpr std::uint8_t kAttrDirectory = 16;
inline constexpr std::uint8_t kAttrArchive = 32;

// A file open for reading. Read gives 0 at the end.
class InputFile : public ByteSource {
 public:
  // Releases the file; throws FatalError (at `site`) when that fails.
  virtual void Close(Site site) = 0;
};

// A file open for writing; writes go straight to the system (buffering is
// the TextWriter's).
class OutputFile : public ByteSink {
 public:
  virtual void Close(Site site) = 0;
};

// One entry of a directory listing: its name (followed by a NUL byte in
// memory, so the system can take it as it is), its attribute bits and an
// identity that lets the file system check that what it opens later is the
// entry that was listed.
struct ListedEntry {
  std::string_view name;
  std::uint8_t attributes;
  std::uint64_t identity;
};

// The whole listing of one directory, read before any entry is handled.
// Reused from directory to directory, so a walk allocates only as much as
// its largest directories need.
class Listing {
 public:
  void Clear() {
    names_.clear();
    entries_.clear();
  }
  void Add(std::string_view name, std::uint8_t attributes,
           std::uint64_t identity);
  std::size_t size() const { return entries_.size(); }
  ListedEntry operator[](std::size_t i) const;

 private:
  struct Entry {
    std::size_t offset;
    std::size_t length;
    std::uint8_t attributes;
    std::uint64_t identity;
  };
  std::string names_;
  std::vector<Entry> entries_;
};

// An open directory of a walk; files and subdirectories are reached
// relative to it, never through a path that a link could redirect.
class Directory {
 public:
  virtual ~Directory() = default;
};

// What a rename that never replaces did.
enum class RenameResult {
  kDone,
  kTaken,  // an entry of the new name exists; both entries are unchanged
};

// What reading the head of a listed file found.
struct HeadRead {
  enum class Kind {
    kRead,      // `size` bytes were read
    kNotPlain,  // read-only, or no longer the plain file that was listed
  };
  Kind kind;
  std::size_t size;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens `path` for reading only.
  virtual std::unique_ptr<InputFile> OpenForReading(const std::string& path,
                                                    Site site) = 0;
  // Makes `path` a new empty file, emptying an existing one; an existing
  // read-only file fails with 5, whoever runs the program.
  virtual std::unique_ptr<OutputFile> Create(const std::string& path,
                                             Site site) = 0;

  // Opens the directory where a walk starts: 3 when it does not exist or is
  // not a directory, 5 when it may not be listed.
  virtual std::unique_ptr<Directory> OpenWalkRoot(const std::string& path,
                                                  Site site) = 0;
  // Enters the listed subdirectory `entry` of `parent`. Null when it cannot
  // be entered, lies on another file system (a walk never leaves its
  // drive), or is no longer the directory that was listed. Throws 4 when the
  // program runs out of open files.
  virtual std::unique_ptr<Directory> OpenSubdirectory(Directory& parent,
                                                      const ListedEntry& entry,
                                                      Site site) = 0;
  // Replaces `listing` with every entry of `dir` but "." and "..", in the
  // file system's order. A listing that fails simply ends early.
  virtual void List(Directory& dir, Listing& listing) = 0;
  // Opens the listed plain file `entry` of `dir`, reads up to `n` bytes
  // from its start into `buffer` and closes it again. Failures to open,
  // read or close are fatal.
  virtual HeadRead ReadHead(Directory& dir, const ListedEntry& entry,
                            char* buffer, std::size_t n, Site site) = 0;
  // Renames the entry `from` of `dir` to `to` without ever replacing an
  // existing entry. Other failures are fatal.
  virtual RenameResult RenameNoReplace(Directory& dir, const std::string& from,
                                       const std::string& to, Site site) = 0;
};

// The system's own file system.
std::unique_ptr<FileSystem> MakeRealFileSystem();

// Standard output, raw: the report and the fatal line go here.
class StandardOutput : public ByteSink {
 public:
  // True when standard output is a terminal (a person reads it as it comes).
  virtual bool IsTerminal() const = 0;
};

std::unique_ptr<StandardOutput> MakeStandardOutput();

#endif  // PLATFORM_FILE_SYSTEM_H_
