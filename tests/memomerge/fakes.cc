// fakes.cc: the in-memory lists and the scripted console.
#include "memomerge/fakes.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

// Reads from a copy of the content taken at the opening, so a later change to the file does not
// show. It keeps a reference to the MemoryFiles, which has to outlive it.
class MemoryFiles::Input : public InputFile {
 public:
  Input(MemoryFiles& files, std::string name, std::string content)
      : files_(files), name_(std::move(name)), content_(std::move(content)) {}
  std::size_t Read(char* buffer, std::size_t n, Site site) override {
    EXPECT_FALSE(at_end_) << name_ << " read again after its end";
    files_.MaybeFail(Op::kRead, name_, site);
    // Ten bytes read four at a time give 4, 4, 2 and then 0, and the 0 marks the end.
    const std::size_t k = std::min(n, content_.size() - at_);
    std::memcpy(buffer, content_.data() + at_, k);
    at_ += k;
    if (k == 0) at_end_ = true;
    return k;
  }
  void Close(Site site) override { files_.MaybeFail(Op::kClose, name_, site); }

 private:
  MemoryFiles& files_;
  std::string name_;
  std::string content_;
  std::size_t at_ = 0;
  bool at_end_ = false;
};

// Puts what is written straight into the file's entry, so records written before a failure can
// still be seen through Content.
class MemoryFiles::Output : public OutputFile {
 public:
  Output(MemoryFiles& files, std::string name)
      : files_(files), name_(std::move(name)) {}
  void Write(const char* data, std::size_t n, Site site) override {
    EXPECT_FALSE(closed_) << name_ << " written after its close";
    files_.MaybeFail(Op::kWrite, name_, site);
    files_.files_.at(name_).content.append(data, n);
  }
  void Close(Site site) override {
    // Set before the planned failure can throw, so a failed close counts as a close too.
    closed_ = true;
    files_.MaybeFail(Op::kClose, name_, site);
  }

 private:
  MemoryFiles& files_;
  std::string name_;
  bool closed_ = false;
};

std::optional<std::string> MemoryFiles::Content(const std::string& name) const {
  const auto it = files_.find(name);
  if (it == files_.end()) return std::nullopt;
  return it->second.content;
}

void MemoryFiles::MaybeFail(Op op, const std::string& name, Site site) {
  // Every call counts, failing or not. With a failure planned for the second read, the first
  // passes at count 1, the second throws at 2, and the third passes again at 3.
  const int count = ++counts_[{op, name}];
  for (const Failure& f : failures_) {
    if (f.op == op && f.name == name && f.nth == count) {
      throw FatalError(f.number, site);
    }
  }
}

std::unique_ptr<InputFile> MemoryFiles::OpenForReading(const std::string& path,
                                                       Site site) {
  // A planned failure comes before the lookup, so its number wins over the 2 of a missing file.
  MaybeFail(Op::kOpen, path, site);
  const auto it = files_.find(path);
  if (it == files_.end()) throw FatalError(2, site);
  return std::make_unique<Input>(*this, path, it->second.content);
}

std::unique_ptr<OutputFile> MemoryFiles::Create(const std::string& path,
                                                Site site) {
  ++creates_;
  MaybeFail(Op::kCreate, path, site);
  const auto it = files_.find(path);
  if (it != files_.end() && it->second.read_only) throw FatalError(5, site);
  // Empties or adds the file once both checks have passed; a failed creation leaves the earlier
  // content as it was.
  files_[path] = {"", false};
  return std::make_unique<Output>(*this, path);
}

std::unique_ptr<Directory> MemoryFiles::OpenWalkRoot(const std::string&,
                                                     Site) {
  ADD_FAILURE() << "a merge walks no directory";
  return nullptr;
}

std::unique_ptr<Directory> MemoryFiles::OpenSubdirectory(Directory&,
                                                         const ListedEntry&,
                                                         Site) {
  ADD_FAILURE() << "a merge walks no directory";
  return nullptr;
}

void MemoryFiles::List(Directory&, Listing&) {
  ADD_FAILURE() << "a merge lists no directory";
}

HeadRead MemoryFiles::ReadHead(Directory&, const ListedEntry&, char*,
                               std::size_t, Site) {
  ADD_FAILURE() << "a merge reads no object head";
  return {HeadRead::Kind::kNotPlain, 0};
}

RenameResult MemoryFiles::RenameNoReplace(Directory&, const std::string&,
                                          const std::string&, Site) {
  ADD_FAILURE() << "a merge renames nothing";
  return RenameResult::kTaken;
}

void ScriptedConsole::KeysWhen(std::string row8, std::vector<int> keys) {
  triggers_.push_back({std::move(row8), std::move(keys), false, false});
}

void ScriptedConsole::BreakWhen(std::string row8) {
  triggers_.push_back({std::move(row8), {}, true, false});
}

// Queues the keys of each trigger whose text row 8 now starts with. A trigger fires once, and an
// empty text matches at the first look. Present and KeyWaiting look before they keep their frame;
// ReadKey does not look, so its keys have to be queued by then.
void ScriptedConsole::Look() {
  const std::string row8 = screen_.Row(8);
  for (Trigger& t : triggers_) {
    if (t.fired || row8.compare(0, t.row8.size(), t.row8) != 0) continue;
    t.fired = true;
    if (t.is_break) break_ = true;
    keys_.insert(keys_.end(), t.keys.begin(), t.keys.end());
  }
}

void ScriptedConsole::Keep(Event event) {
  Frame frame{event, {}, screen_.column(), screen_.row()};
  // Copies the rows as text, so later writes to the screen do not change a kept frame; row 1 lands
  // at index 0.
  for (int row = 1; row <= Screen::kRows; ++row) {
    frame.rows.push_back(screen_.Row(row));
  }
  frames_.push_back(std::move(frame));
}

void ScriptedConsole::Present(const Screen& screen, PresentWhen when) {
  EXPECT_EQ(&screen, &screen_) << "a screen other than the run's";
  Look();
  Keep(when == PresentWhen::kNow ? Event::kPresentNow
                                 : Event::kPresentWhenDue);
}

bool ScriptedConsole::KeyWaiting() {
  Look();
  Keep(Event::kKeyTest);
  return !keys_.empty();
}

int ScriptedConsole::ReadKey() {
  ++key_reads_;
  Keep(Event::kKeyRead);
  if (keys_.empty()) {
    if (!break_when_keys_run_out_) ADD_FAILURE() << "a key read with none left";
    // The break is noted whether or not the test planned it, and -1 stands for no key.
    break_ = true;
    return -1;
  }
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}
