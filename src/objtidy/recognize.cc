// recognize.cc: recognising HP48 object files and naming the type inside.
#include "objtidy/recognize.h"

#include "common/counted_text.h"
#include "objtidy/library.h"
#include "objtidy/rename.h"

namespace {

constexpr Site kSiteReadHead{0x0003, 0x0001};

constexpr std::string_view kObjectMark = "HPHP48-";

// Prolog keys (the prolog's three low digits in stored order) and the
// type code each one gives.
struct PrologType {
  std::string_view key;
  std::string_view code;
};

constexpr std::string_view kStringKey = "C2A";

const PrologType kPrologTypes[] = {
    {"04B", "LIB"}, {"D9D", "PRG"}, {"CCD", "COD"}, {"E1B", "GRB"},
    {"69A", "DIR"}, {kStringKey, "STR"}, {"47A", "LST"}, {"E4A", "BIN"},
    {"26B", "BKP"}, {"8E9", "ARY"}, {"84E", "GNM"}, {"D6E", "LNM"},
    {"119", "SBY"}, {"339", "REA"}, {"779", "CPL"}, {"88B", "LDT"},
    {"ADA", "UNT"}, {"CCB", "MDG"},
};

// A string whose text begins with "RF" or "BZ" takes the pair as its code;
// these are the nibbles of the two letters.
std::string_view StringTypeCode(std::string_view nibbles) {
  const std::string_view first_letters = Substr(nibbles, 11, 4);
  if (first_letters == "2564") return "RF";
  if (first_letters == "24A5") return "BZ";
  return "STR";
}

}  // namespace

bool IsHp48Object(const Header& header) {
  return header.text().substr(0, kObjectMark.size()) == kObjectMark;
}

std::string_view ClassifyObject(std::string_view nibbles) {
  if (Substr(nibbles, 4, 2) != "20") return "ASC";
  const std::string_view key = Substr(nibbles, 1, 3);
  for (const PrologType& type : kPrologTypes) {
    if (key != type.key) continue;
    return key == kStringKey ? StringTypeCode(nibbles) : type.code;
  }
  return "OBJ";
}

void ProcessFile(TidyRun& run, Directory& dir, const ListedEntry& entry) {
  Header& header = run.header;
  const HeadRead head = run.fs.ReadHead(dir, entry, header.bytes,
                                        kHeadReadLength, kSiteReadHead);
  if (head.kind == HeadRead::Kind::kNotPlain) return;
  header.read = head.size;
  if (!IsHp48Object(header)) return;

  ShowInReport(run, run.path);
  ShowInReport(run, entry.name);
  run.report.Write(" [");
  const char version = static_cast<char>(header.At(8));
  ShowInReport(run, std::string_view(&version, 1));
  run.report.Write("] : (");
  const NibbleText nibbles = HexNibbles(header, 9, 15);
  run.report.Write(nibbles.view().substr(0, 5));
  run.report.Write(") : ");

  const std::string_view type_code = ClassifyObject(nibbles.view());
  const std::string_view new_name =
      MoveToTypeName(run, dir, entry.name, type_code);
  if (type_code == "LIB") CatalogueLibrary(run, new_name, header);
}
