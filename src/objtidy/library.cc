// library.cc: the catalogue line of an HP48 library.
#include "objtidy/library.h"

#include "common/counted_text.h"

void CatalogueLibrary(TidyRun& run, std::string_view new_name,
                      const Header& header) {
  run.library_list->Write(new_name);
  run.library_list->Write(" : ");
  DescribeLibrary(*run.library_list, header);
  ++run.library_count;
}

void DescribeLibrary(TextWriter& list, const Header& header) {
  const NibbleText nibbles = HexNibbles(header, 9, 136);
  const std::int32_t title_length = NibbleValue(Substr(nibbles.view(), 11, 2));
  list.Write('L');
  // The number's three nibbles follow the title and two unread nibbles:
  // header position 16 + L and the low half of 17 + L. They are read from
  // the file whatever the title's length.
  const auto number_at = static_cast<std::size_t>(16 + title_length);
  const NibbleText number = HexNibbles(header, number_at, number_at + 1);
  list.WriteNumber(NibbleValue(number.view().substr(0, 3)));
  list.Write(" (");
  list.WriteNumber(NibbleValue(Substr(nibbles.view(), 6, 5)) / 2);
  list.Write("b) : ");
  if (title_length == 0) {
    list.Write("(no name) ");
  } else {
    list.Write(Substr(header.all(), 15, title_length));
  }
  list.EndLine();
}
