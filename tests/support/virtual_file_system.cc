// virtual_file_system.cc: the in-memory file system for tests.
#include "support/virtual_file_system.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Keeps a directory tree in one map from path strings to nodes, where a directory's node also
// lists its children's names in order. Adding and renaming update both the map and the parent's
// list, because List looks up every listed name in the map and throws if one is absent. Directory
// handles hold just a path, joined with an entry's name to form the next key. Failures planned
// with FailOn are checked before the nodes are looked at.
std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // A path without a slash lies in the current directory: "F" has the parent ".", "A/B/F" has
  // "A/B".
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& dir, std::string_view name) {
  // Keys below "." carry no "./" prefix, so "F" in "." must give "F" to match what Add stored.
  return dir == "." ? std::string(name) : dir + "/" + std::string(name);
}

}  // namespace

class VirtualFileSystem::VirtualDirectory : public Directory {
 public:
  explicit VirtualDirectory(std::string dir_path) : path(std::move(dir_path)) {}
  std::string path;
};

// Reads from its own copy of the content, so later writes or renames don't show in an input
// already open.
class VirtualFileSystem::VirtualInput : public InputFile {
 public:
  explicit VirtualInput(std::string content) : content_(std::move(content)) {}
  std::size_t Read(char* buffer, std::size_t n, Site) override {
    // Ten bytes read four at a time give 4, 4, 2 and then 0, which marks the end.
    const std::size_t k = std::min(n, content_.size() - at_);
    std::memcpy(buffer, content_.data() + at_, k);
    at_ += k;
    return k;
  }
  void Close(Site) override {}

 private:
  std::string content_;
  std::size_t at_ = 0;
};

// Finds its node by path on every write instead of keeping a pointer. The file system must outlive
// it, and the path must stay in the map while writing goes on.
class VirtualFileSystem::VirtualOutput : public OutputFile {
 public:
  VirtualOutput(VirtualFileSystem& fs, std::string path)
      : fs_(fs), path_(std::move(path)) {}
  void Write(const char* data, std::size_t n, Site) override {
    fs_.nodes_.at(path_).content.append(data, n);
  }
  void Close(Site) override {}

 private:
  VirtualFileSystem& fs_;
  std::string path_;
};

void VirtualFileSystem::Add(const std::string& path, Node node) {
  // A missing parent makes at() throw std::out_of_range, before anything is changed.
  Node& parent = nodes_.at(ParentOf(path));
  if (!parent.is_directory) throw std::logic_error("not a directory");
  parent.children.push_back(NameOf(path));
  nodes_[path] = std::move(node);
}

void VirtualFileSystem::AddDirectory(const std::string& path,
                                     std::uint8_t attributes) {
  Add(path, Node{true, attributes, {}, {}});
}

void VirtualFileSystem::AddFile(const std::string& path, std::string content,
                                std::uint8_t attributes) {
  Add(path, Node{false, attributes, std::move(content), {}});
}

void VirtualFileSystem::FailOn(Op op, const std::string& path, int number) {
  // A second call for the same operation and path replaces the number.
  failures_[{op, path}] = number;
}

void VirtualFileSystem::MaybeFail(Op op, const std::string& path, Site site) {
  const auto it = failures_.find({op, path});
  if (it == failures_.end()) return;
  const int number = it->second;
  // Erased before the throw, so the failure strikes once and a retry goes through; the number is
  // copied first because erasing invalidates the iterator.
  failures_.erase(it);
  throw FatalError(number, site);
}

std::vector<std::string> VirtualFileSystem::Entries(
    const std::string& dir) const {
  return nodes_.at(dir).children;
}

std::optional<std::string> VirtualFileSystem::Content(
    const std::string& path) const {
  const auto it = nodes_.find(path);
  if (it == nodes_.end() || it->second.is_directory) return std::nullopt;
  return it->second.content;
}

std::unique_ptr<InputFile> VirtualFileSystem::OpenForReading(
    const std::string& path, Site site) {
  MaybeFail(Op::kOpen, path, site);
  // Content yields nothing for a directory too, so opening one fails just like a missing file.
  const auto content = Content(path);
  if (!content) throw FatalError(2, site);
  return std::make_unique<VirtualInput>(*content);
}

std::unique_ptr<OutputFile> VirtualFileSystem::Create(const std::string& path,
                                                      Site site) {
  MaybeFail(Op::kCreate, path, site);
  const auto it = nodes_.find(path);
  if (it == nodes_.end()) {
    AddFile(path, "");
  } else if (it->second.is_directory ||
             (it->second.attributes & kAttrReadOnly)) {
    throw FatalError(5, site);
  } else {
    // An existing file keeps its attributes and its place in the listing; only the content goes.
    it->second.content.clear();
  }
  return std::make_unique<VirtualOutput>(*this, path);
}

std::unique_ptr<Directory> VirtualFileSystem::OpenWalkRoot(
    const std::string& path, Site site) {
  // Trailing slashes are dropped to match the stored keys, "A//" becoming "A"; a lone "/" is kept.
  std::string dir = path;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const auto it = nodes_.find(dir);
  if (it == nodes_.end() || !it->second.is_directory) throw FatalError(3, site);
  return std::make_unique<VirtualDirectory>(dir);
}

std::unique_ptr<Directory> VirtualFileSystem::OpenSubdirectory(
    Directory& parent, const ListedEntry& entry, Site site) {
  // The cast is unchecked: the handle must come from this class's own open methods.
  const std::string path =
      Join(static_cast<VirtualDirectory&>(parent).path, entry.name);
  MaybeFail(Op::kEnter, path, site);
  const auto it = nodes_.find(path);
  // An entry that is gone or is no directory gives null, whereas an injected failure throws.
  if (it == nodes_.end() || !it->second.is_directory) return nullptr;
  return std::make_unique<VirtualDirectory>(path);
}

void VirtualFileSystem::List(Directory& dir, Listing& listing) {
  listing.Clear();
  const std::string& path = static_cast<VirtualDirectory&>(dir).path;
  // Identities count from 1 in each listing, so they tell entries apart within one listing and
  // follow position, not the file.
  std::uint64_t identity = 0;
  for (const std::string& name : nodes_.at(path).children) {
    listing.Add(name, nodes_.at(Join(path, name)).attributes, ++identity);
  }
}

HeadRead VirtualFileSystem::ReadHead(Directory& dir, const ListedEntry& entry,
                                     char* buffer, std::size_t n, Site site) {
  const std::string path =
      Join(static_cast<VirtualDirectory&>(dir).path, entry.name);
  // Logged before the failure check, so a failed read appears in the log too; a rename is logged
  // only once it is certain to happen.
  log_.push_back("read " + path);
  MaybeFail(Op::kReadHead, path, site);
  const auto content = Content(path);
  if (!content) throw FatalError(2, site);
  const std::size_t k = std::min(n, content->size());
  std::memcpy(buffer, content->data(), k);
  return {HeadRead::Kind::kRead, k};
}

RenameResult VirtualFileSystem::RenameNoReplace(Directory& dir,
                                                const std::string& from,
                                                const std::string& to,
                                                Site site) {
  const std::string& path = static_cast<VirtualDirectory&>(dir).path;
  const std::string old_path = Join(path, from);
  const std::string new_path = Join(path, to);
  MaybeFail(Op::kRename, old_path, site);
  // Any existing node blocks the rename, including the file itself when both names are equal.
  if (nodes_.count(new_path)) return RenameResult::kTaken;
  const auto it = nodes_.find(old_path);
  if (it == nodes_.end()) throw FatalError(2, site);
  log_.push_back("rename " + old_path + " " + new_path);
  // The node is moved out first, since erasing its entry destroys it.
  Node node = std::move(it->second);
  nodes_.erase(it);
  nodes_[new_path] = std::move(node);
  // The new name takes the old one's slot, so listing order holds: renaming B to X in A, B, C
  // gives A, X, C.
  auto& children = nodes_.at(path).children;
  *std::find(children.begin(), children.end(), from) = to;
  return RenameResult::kDone;
}
