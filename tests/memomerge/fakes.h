// fakes.h: what merge runs are driven with in tests: the lists in memory
// with failures to inject, and a console whose keyboard follows a script
// and which keeps every frame it was asked to show.
#ifndef TESTS_MEMOMERGE_FAKES_H_
#define TESTS_MEMOMERGE_FAKES_H_

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/screen.h"

// Files of the current directory in memory. Only opening, creating,
// reading, writing and closing are meant for a merge; the walk's operations
// fail the test. A list read again after it gave its end fails the test too.
class MemoryFiles : public FileSystem {
 public:
  enum class Op { kOpen, kCreate, kRead, kWrite, kClose };

  void Add(const std::string& name, std::string content) {
    files_[name] = {std::move(content), false};
  }
  void AddReadOnly(const std::string& name, std::string content) {
    files_[name] = {std::move(content), true};
  }
  // The `nth` (from 1) `op` on `name` fails with `number`.
  void FailOn(Op op, const std::string& name, int number, int nth = 1) {
    failures_.push_back({op, name, number, nth});
  }
  std::optional<std::string> Content(const std::string& name) const;
  int creates() const { return creates_; }

  std::unique_ptr<InputFile> OpenForReading(const std::string& path,
                                            Site site) override;
  std::unique_ptr<OutputFile> Create(const std::string& path,
                                     Site site) override;
  std::unique_ptr<Directory> OpenWalkRoot(const std::string&, Site) override;
  std::unique_ptr<Directory> OpenSubdirectory(Directory&, const ListedEntry&,
                                              Site) override;
  void List(Directory&, Listing&) override;
  HeadRead ReadHead(Directory&, const ListedEntry&, char*, std::size_t,
                    Site) override;
  RenameResult RenameNoReplace(Directory&, const std::string&,
                               const std::string&, Site) override;

  // Throws the failure planned for this `op` on `name`, if its turn has
  // come.
  void MaybeFail(Op op, const std::string& name, Site site);

 private:
  struct File {
    std::string content;
    bool read_only;
  };
  struct Failure {
    Op op;
    std::string name;
    int number;
    int nth;
  };
  class Input;
  class Output;

  std::map<std::string, File> files_;
  std::vector<Failure> failures_;
  std::map<std::pair<Op, std::string>, int> counts_;
  int creates_ = 0;
};

// A console for the screen model. Keys arrive by script: once row 8 starts
// with a given text (looked at whenever the run tests for a key or shows the
// screen), the script's keys are queued, and a key is waiting while any are
// queued. Every test for a key, key read and frame shown is kept with the
// screen as it stood.
class ScriptedConsole : public Console {
 public:
  enum class Event { kKeyTest, kKeyRead, kPresentWhenDue, kPresentNow };
  struct Frame {
    Event event;
    std::vector<std::string> rows;  // rows 1 to 25, 80 bytes each
    int column;
    int row;
  };

  explicit ScriptedConsole(const Screen& screen) : screen_(screen) {}

  // Queues `keys` once row 8 starts with `row8`; "" queues them at once.
  void KeysWhen(std::string row8, std::vector<int> keys);
  // Notes a break once row 8 starts with `row8`.
  void BreakWhen(std::string row8);
  // A key read with no key left is a break (else it fails the test).
  void BreakWhenKeysRunOut() { break_when_keys_run_out_ = true; }

  const std::atomic<bool>& break_flag() const { return break_; }
  const std::vector<Frame>& frames() const { return frames_; }
  int restores() const { return restores_; }
  int key_reads() const { return key_reads_; }
  std::size_t keys_left() const { return keys_.size(); }
  const std::vector<CursorShape>& shapes_set() const { return shapes_set_; }

  void Present(const Screen& screen, PresentWhen when) override;
  bool KeyWaiting() override;
  int ReadKey() override;
  CursorShape ReadCursorShape() override { return kFoundShape; }
  void SetCursorShape(CursorShape shape) override {
    shapes_set_.push_back(shape);
  }
  void Restore() override { ++restores_; }

  static constexpr CursorShape kFoundShape{6, 7};

 private:
  struct Trigger {
    std::string row8;
    std::vector<int> keys;
    bool is_break;
    bool fired;
  };
  void Look();
  void Keep(Event event);

  const Screen& screen_;
  std::vector<Trigger> triggers_;
  std::deque<int> keys_;
  std::vector<Frame> frames_;
  std::vector<CursorShape> shapes_set_;
  std::atomic<bool> break_{false};
  bool break_when_keys_run_out_ = false;
  int restores_ = 0;
  int key_reads_ = 0;
};

#endif  // TESTS_MEMOMERGE_FAKES_H_
