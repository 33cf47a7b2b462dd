// virtual_file_system.h: an in-memory file system for tests of the walk and
// the renames: entries in listing order with attribute bits, a failure to
// inject per operation and path, and a log of what was done.
#ifndef TESTS_SUPPORT_VIRTUAL_FILE_SYSTEM_H_
#define TESTS_SUPPORT_VIRTUAL_FILE_SYSTEM_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

class VirtualFileSystem : public FileSystem {
 public:
  enum class Op { kOpen, kCreate, kReadHead, kRename, kEnter };

  // Paths are joined with "/", without a trailing one. Parents must exist;
  // the current directory "." always does.
  void AddDirectory(const std::string& path,
                    std::uint8_t attributes = kAttrDirectory);
  void AddFile(const std::string& path, std::string content,
               std::uint8_t attributes = 0);
  // The next `op` on `path` (for a rename: its old name) fails with
  // `number`.
  void FailOn(Op op, const std::string& path, int number);

  // Names in a directory, in listing order.
  std::vector<std::string> Entries(const std::string& dir) const;
  // A file's content, nothing when there is no such file.
  std::optional<std::string> Content(const std::string& path) const;
  // "read P" and "rename P Q" (full paths) in the order they happened.
  const std::vector<std::string>& log() const { return log_; }

  std::unique_ptr<InputFile> OpenForReading(const std::string& path,
                                            Site site) override;
  std::unique_ptr<OutputFile> Create(const std::string& path,
                                     Site site) override;
  std::unique_ptr<Directory> OpenWalkRoot(const std::string& path,
                                          Site site) override;
  std::unique_ptr<Directory> OpenSubdirectory(Directory& parent,
                                              const ListedEntry& entry,
                                              Site site) override;
  void List(Directory& dir, Listing& listing) override;
  HeadRead ReadHead(Directory& dir, const ListedEntry& entry, char* buffer,
                    std::size_t n, Site site) override;
  RenameResult RenameNoReplace(Directory& dir, const std::string& from,
                               const std::string& to, Site site) override;

 private:
  struct Node {
    bool is_directory = false;
    std::uint8_t attributes = 0;
    std::string content;
    std::vector<std::string> children;
  };
  class VirtualDirectory;
  class VirtualInput;
  class VirtualOutput;

  void Add(const std::string& path, Node node);
  void MaybeFail(Op op, const std::string& path, Site site);

  std::map<std::string, Node> nodes_{{".", Node{true, kAttrDirectory, {}, {}}}};
  std::map<std::pair<Op, std::string>, int> failures_;
  std::vector<std::string> log_;
};

#endif  // TESTS_SUPPORT_VIRTUAL_FILE_SYSTEM_H_
