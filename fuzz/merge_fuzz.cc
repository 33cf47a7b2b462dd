// merge_fuzz.cc: the whole memomerge run, without a screen, on two lists
// of any bytes (the input up to its first zero byte is MEMO.LST, the rest
// NEWMEMO.GX). The run always ends with 0; every line before each list's
// end reaches MEMO.NEW exactly once, in the order of a two-way merge by
// HexLess; every record is at most 74 characters and ends in CR LF.
#include <atomic>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/counted_text.h"
#include "common/dos_text.h"
#include "fuzz/memory_files.h"
#include "memomerge/hex.h"
#include "memomerge/merge.h"
#include "memomerge/record.h"
#include "platform/console.h"
#include "platform/screen.h"

namespace {

constexpr std::string_view kEndMarker = "$ FFFFFh";

class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t Read(char* buffer, std::size_t n, Site) override {
    const std::size_t k = std::min(n, bytes_.size());
    if (k != 0) std::memcpy(buffer, bytes_.data(), k);
    bytes_.remove_prefix(k);
    return k;
  }

 private:
  std::string_view bytes_;
};

// The lines of a list before its end: an empty line, the end of the file,
// or a line that is the end marker itself.
std::vector<std::string> ListLines(std::string_view bytes) {
  StringSource source(bytes);
  DosTextReader reader(source, Site{0, 0});
  std::vector<std::string> lines;
  std::string line;
  for (;;) {
    reader.ReadLine(line);
    if (line.empty() || line == kEndMarker) return lines;
    lines.push_back(line);
  }
}

struct Expected {
  std::string entry;  // the entry line handed on to the record
  std::string_view tag;
};

// The records of a two-way merge: entries with equal address texts are one
// update; otherwise the one whose address HexLess puts first goes first; an
// exhausted list is behind every address.
std::vector<Expected> Merge(const std::vector<std::string>& old_lines,
                            const std::vector<std::string>& gx_lines) {
  std::vector<Expected> records;
  std::size_t i = 0, j = 0;
  bool borrow = false;
  auto address = [](const std::string& line) {
    return std::string(Substr(line, 3, 5));
  };
  while (i < old_lines.size() || j < gx_lines.size()) {
    const bool old_first =
        j == gx_lines.size() ||
        (i < old_lines.size() &&
         HexLess(address(old_lines[i]), address(gx_lines[j]), borrow));
    const bool level = i < old_lines.size() && j < gx_lines.size() &&
                       address(old_lines[i]) == address(gx_lines[j]);
    if (level) {
      records.push_back({std::string(Substr(old_lines[i], 1, 48)) + "RPL " +
                             std::string(Substr(gx_lines[j], 54, 8)),
                         kTagUpdated});
      ++i;
      ++j;
    } else if (old_first) {
      records.push_back({old_lines[i++], kTagOld});
    } else {
      records.push_back({std::string(Substr(gx_lines[j], 1, 41)) + " ADDED RPL " +
                             std::string(Substr(gx_lines[j], 54, 8)),
                         kTagAdded});
      ++j;
    }
  }
  return records;
}

bool IsHexDigits(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view old_list = input.substr(0, split);
  const std::string_view gx_list =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  fuzz::MemoryFiles fs;
  fs.files["MEMO.LST"] = std::string(old_list);
  fs.files["NEWMEMO.GX"] = std::string(gx_list);
  Screen screen;
  std::unique_ptr<Console> console = MakeConsoleWithoutScreen();
  const std::atomic<bool> no_break{false};
  MergePlatform platform{fs, screen, [&console]() -> Console& { return *console; },
                         no_break};
  try {
    fuzz::Check(RunMerge(platform) == 0, "merge did not end with 0");
  } catch (const FatalError&) {
    fuzz::Check(false, "merge in memory failed");
  } catch (const BreakStop&) {
    fuzz::Check(false, "merge broke off without a break");
  }

  std::vector<std::string> records;
  fuzz::Check(fuzz::SplitDosLines(fs.files["MEMO.NEW"], records),
              "MEMO.NEW is not whole CR LF lines");
  const std::vector<Expected> expected =
      Merge(ListLines(old_list), ListLines(gx_list));
  fuzz::Check(records.size() == expected.size(),
              "records are not one per line, less one per update");
  for (std::size_t r = 0; r < records.size(); ++r) {
    const std::string& record = records[r];
    const std::string_view body = Cut(expected[r].entry, 60);
    fuzz::Check(record.size() <= 74, "record longer than 74 characters");
    fuzz::Check(record.size() == body.size() + 14 &&
                    record.compare(0, body.size(), body) == 0,
                "record is not its entry line");
    const std::string_view rest = std::string_view(record).substr(body.size());
    fuzz::Check(rest.substr(0, 2) == " #" && IsHexDigits(rest.substr(2, 5)) &&
                    rest.substr(7, 2) == "h ",
                "record has no distance");
    fuzz::Check(rest.substr(9) == expected[r].tag || rest.substr(9) == kErrorTag,
                "record carries the wrong tag");
  }
  return 0;
}
