// record.cc: one annotated record of MEMO.NEW and its screen line.
#include "memomerge/record.h"

#include "common/counted_text.h"

namespace {

// The entry line's share of a record.
constexpr std::size_t kBodyColumns = 60;
// The longest distance that is not an error.
constexpr std::string_view kLongestJump = "20000";

}  // namespace

void EmitRecord(Records& records, std::string_view line, std::string_view tag,
                std::string_view address) {
  const HexAddr distance = HexSub(address, records.prev_addr, records.borrow);
  const bool runs_backwards = records.borrow;
  HexSub(kLongestJump, distance, records.borrow);
  const bool jumps_too_far = records.borrow;
  const bool in_error = runs_backwards || jumps_too_far || !IsHexAddr(address);

  std::string& body = records.body;
  body.assign(Cut(line, kBodyColumns));
  body.append(" #");
  body.append(distance);
  body.append("h ");

  records.screen.MoveTo(1, 8);
  records.screen.Write(tag);
  records.screen.Write(" : ");
  records.screen.Write(body);
  records.screen.EndLine();

  records.new_list.Write(body);
  records.new_list.Write(in_error ? kErrorTag : tag);
  records.new_list.EndLine();

  records.prev_addr.assign(address);
}
