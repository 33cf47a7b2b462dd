// object_fuzz.cc: one file of any bytes, under one of a few names, tidied
// by the whole objtidy run in memory: recognition, type code, report line,
// rename and catalogue line. The type code is always one of the table's,
// the file is renamed once and keeps its bytes, and every line is whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/dos_text.h"
#include "fuzz/memory_files.h"
#include "objtidy/run.h"
#include "objtidy/tidy_run.h"

namespace {

constexpr std::string_view kTypeCodes[] = {
    "LIB", "PRG", "COD", "GRB", "DIR", "STR", "RF",  "BZ",
    "LST", "BIN", "BKP", "ARY", "GNM", "LNM", "SBY", "REA",
    "CPL", "LDT", "UNT", "MDG", "OBJ", "ASC"};

// Names with a short, a long, no and an empty base name, several dots, and
// one already under its intermediate name.
constexpr std::string_view kNames[] = {"F.DAT",  "LONGNAME.X", "README",
                                       ".HPRC",  "A.B.C",      "X.$$$",
                                       "NINECHARS.DAT"};

bool IsTypeCode(std::string_view code) {
  for (std::string_view c : kTypeCodes) {
    if (c == code) return true;
  }
  return false;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool AllHexDigits(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// "L" number " (" size "b) : " title, where the title is "(no name) " or
// bytes of the file from its 15th on (none when the file is shorter).
void CheckCatalogueEntry(std::string_view entry, std::string_view bytes) {
  fuzz::Check(entry.substr(0, 1) == "L", "catalogue entry without L");
  const std::size_t open = entry.find(" (");
  fuzz::Check(open != std::string_view::npos && AllDigits(entry.substr(1, open - 1)),
              "library number is no number");
  const std::size_t close = entry.find("b) : ", open);
  fuzz::Check(close != std::string_view::npos &&
                  AllDigits(entry.substr(open + 2, close - open - 2)),
              "library size is no number");
  const std::string_view title = entry.substr(close + 5);
  fuzz::Check(title == "(no name) " ||
                  (title.size() <= 255 && bytes.size() >= 14 &&
                   bytes.compare(14, title.size(), title) == 0) ||
                  (title.empty() && bytes.size() <= 14),
              "title is not the file's bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view name = kNames[data[0] % std::size(kNames)];
  const ReportBytes shown =
      (data[0] & 0x80) ? ReportBytes::kControlsHidden : ReportBytes::kAsTheyAre;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  fuzz::MemoryFiles fs;
  fs.tree[std::string(name)] = bytes;
  fuzz::StringSink out;
  TextWriter report(out, kSiteReport);
  try {
    fuzz::Check(RunTidy(fs, report, shown, "T") == 0, "run did not end with 0");
    report.Flush();
  } catch (const FatalError&) {
    fuzz::Check(false, "a run over one file failed");
  }

  fuzz::Check(fs.files["HP-DBL.LST"] == "No duplicate file found.\r\n",
              "a single file made a duplicate");
  fuzz::Check(fs.tree.size() == 1, "the tree gained or lost a file");
  const auto& [now_name, now_bytes] = *fs.tree.begin();
  fuzz::Check(now_bytes == bytes, "the file's bytes changed");

  if (bytes.compare(0, 7, "HPHP48-") != 0 || bytes.size() < 7) {
    fuzz::Check(out.bytes.empty(), "a file that is no object was reported");
    fuzz::Check(now_name == name, "a file that is no object was renamed");
    fuzz::Check(fs.files["HP-LIBS.LST"] == "No HP48-library file found.\r\n",
                "a file that is no object was catalogued");
    return 0;
  }

  // The new name: the base name, a dot and a type code of the table.
  const std::string_view base = name.substr(0, name.find('.'));
  fuzz::Check(now_name.compare(0, base.size(), base) == 0 &&
                  now_name.size() > base.size() && now_name[base.size()] == '.',
              "new name is not base name and type");
  const std::string_view code = std::string_view(now_name).substr(base.size() + 1);
  fuzz::Check(IsTypeCode(code), "type code outside the table");

  // The report line: path, version letter, prolog, blanks, new name.
  std::string version(1, bytes.size() > 7 ? bytes[7] : '\0');
  if (shown == ReportBytes::kControlsHidden &&
      (static_cast<unsigned char>(version[0]) < 32 || version[0] == 127)) {
    version = "?";
  }
  std::string line = "T/";
  if (shown == ReportBytes::kAsTheyAre) {
    line += name;
  } else {
    for (char c : name) line += static_cast<unsigned char>(c) < 32 ? '?' : c;
  }
  line += " [" + version + "] : (";
  fuzz::Check(out.bytes.compare(0, line.size(), line) == 0, "report line begins wrong");
  const std::string_view prolog = std::string_view(out.bytes).substr(line.size(), 5);
  fuzz::Check(prolog.size() == 5 && AllHexDigits(prolog), "prolog is no five digits");
  line += std::string(prolog) + ") : ";
  if (!base.empty() && base.size() < 8) line += std::string(8 - base.size(), ' ');
  line += now_name == name ? std::string(" (OK)") : now_name;
  line += "\r\n";
  fuzz::Check(out.bytes == line, "report line is not as laid out");

  std::vector<std::string> lines;
  const std::string& catalogue = fs.files["HP-LIBS.LST"];
  if (code != "LIB") {
    fuzz::Check(catalogue == "No HP48-library file found.\r\n",
                "an object that is no library was catalogued");
    return 0;
  }
  constexpr std::string_view kOne = "\r\nOne library file found.\r\n";
  fuzz::Check(catalogue.size() > kOne.size() &&
                  catalogue.compare(catalogue.size() - kOne.size(), kOne.size(),
                                    kOne) == 0,
              "catalogue does not end with its summary");
  const std::string entry_prefix = now_name + " : ";
  fuzz::Check(catalogue.compare(0, entry_prefix.size(), entry_prefix) == 0,
              "catalogue line does not begin with the new name");
  CheckCatalogueEntry(std::string_view(catalogue).substr(
                          entry_prefix.size(),
                          catalogue.size() - kOne.size() - entry_prefix.size()),
                      bytes);
  return 0;
}
