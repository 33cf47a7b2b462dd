// listing.cc: the whole listing of one directory, names kept end to end in
// one buffer so that a walk does not allocate per file.
#include "platform/file_system.h"

void Listing::Add(std::string_view name, std::uint8_t attributes,
                  std::uint64_t identity) {
  entries_.push_back({names_.size(), name.size(), attributes, identity});
  names_.append(name);
  names_.push_back(0);
}

ListedEntry Listing::operator[](std::size_t i) const {
  const Entry& e = entries_[i];
  return {std::string_view(names_).substr(e.offset, e.length), e.attributes,
          e.identity};
}
