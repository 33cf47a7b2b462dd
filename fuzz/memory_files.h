// memory_files.h: what the fuzz targets run the programs' code on: files
// and one directory in memory, a sink that keeps every byte, and checks
// that end the target with a message when a promise is broken.
#ifndef FUZZ_MEMORY_FILES_H_
#define FUZZ_MEMORY_FILES_H_

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace fuzz {

// Ends the run with `what` when `holds` is false: libFuzzer keeps the input.
inline void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

class StringSink : public ByteSink {
 public:
  void Write(const char* data, std::size_t n, Site) override {
    bytes.append(data, n);
  }
  std::string bytes;
};

// The files of the current directory, and one walk directory "T" whose
// entries are plain files, all in memory. Renames never replace.
class MemoryFiles : public FileSystem {
 public:
  std::map<std::string, std::string> files;  // current directory
  std::map<std::string, std::string> tree;   // the directory "T/"

  std::unique_ptr<InputFile> OpenForReading(const std::string& path,
                                            Site site) override {
    const auto it = files.find(path);
    if (it == files.end()) throw FatalError(2, site);
    return std::make_unique<Input>(it->second);
  }
  std::unique_ptr<OutputFile> Create(const std::string& path, Site) override {
    files[path].clear();
    return std::make_unique<Output>(files[path]);
  }
  std::unique_ptr<Directory> OpenWalkRoot(const std::string& path,
                                          Site site) override {
    if (path != "T/") throw FatalError(3, site);
    return std::make_unique<Directory>();
  }
  std::unique_ptr<Directory> OpenSubdirectory(Directory&, const ListedEntry&,
                                              Site) override {
    return nullptr;
  }
  void List(Directory&, Listing& listing) override {
    listing.Clear();
    for (const auto& [name, bytes] : tree) listing.Add(name, 0, 0);
  }
  HeadRead ReadHead(Directory&, const ListedEntry& entry, char* buffer,
                    std::size_t n, Site site) override {
    const auto it = tree.find(std::string(entry.name));
    if (it == tree.end()) throw FatalError(2, site);
    const std::size_t size = std::min(n, it->second.size());
    if (size != 0) std::memcpy(buffer, it->second.data(), size);
    return {HeadRead::Kind::kRead, size};
  }
  RenameResult RenameNoReplace(Directory&, const std::string& from,
                               const std::string& to, Site site) override {
    const auto it = tree.find(from);
    if (it == tree.end()) throw FatalError(2, site);
    if (tree.count(to) != 0) return RenameResult::kTaken;
    std::string bytes = std::move(it->second);
    tree.erase(it);
    tree[to] = std::move(bytes);
    return RenameResult::kDone;
  }

 private:
  class Input : public InputFile {
   public:
    explicit Input(std::string_view bytes) : bytes_(bytes) {}
    std::size_t Read(char* buffer, std::size_t n, Site) override {
      const std::size_t k = std::min(n, bytes_.size());
      if (k != 0) std::memcpy(buffer, bytes_.data(), k);
      bytes_.remove_prefix(k);
      return k;
    }
    void Close(Site) override {}

   private:
    std::string_view bytes_;
  };
  class Output : public OutputFile {
   public:
    explicit Output(std::string& bytes) : bytes_(bytes) {}
    void Write(const char* data, std::size_t n, Site) override {
      bytes_.append(data, n);
    }
    void Close(Site) override {}

   private:
    std::string& bytes_;
  };
};

// The CR LF lines of `text`; false when anything is left after the last
// line end or a CR or LF stands alone.
inline bool SplitDosLines(const std::string& text,
                          std::vector<std::string>& lines) {
  lines.clear();
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return false;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return true;
}

}  // namespace fuzz

#endif  // FUZZ_MEMORY_FILES_H_
