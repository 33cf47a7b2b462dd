// record.cc: one annotated record of MEMO.NEW and its screen line.
#include "memomerge/record.h"

#include "common/counted_text.h"
#include "common/hex_digits.h"

namespace {

// The entry line's share of a record.
constexpr std::size_t kBodyColumns = 60;
// The longest distance that is not an error.
constexpr std::string_view kLongestJump = "20000";
constexpr unsigned long kLongestJumpValue = 0x20000;

}  // namespace

void EmitRecord(Records& records, std::string_view line, std::string_view tag,
                std::string_view address) {
  const long value = AddressValue(address);
  const long prev_value = AddressValue(records.prev_addr);
  HexAddr& distance = records.distance;
  bool runs_backwards;
  bool jumps_too_far;
  if (value >= 0 && prev_value >= 0) {
    // Both addresses well formed, as nearly always: the two subtractions
    // on their numbers, Borrow left as the second one leaves it.
    unsigned long d = static_cast<unsigned long>(value - prev_value) & 0xFFFFFul;
    runs_backwards = value < prev_value;
    jumps_too_far = d > kLongestJumpValue;
    records.borrow = jumps_too_far;
    distance.assign(kHexAddrLength, '0');
    for (std::size_t i = kHexAddrLength; i-- > 0; d >>= 4) {
      distance[i] = HexDigit(static_cast<unsigned>(d));
    }
  } else {
    distance = HexSub(address, records.prev_addr, records.borrow);
    runs_backwards = records.borrow;
    HexSub(kLongestJump, distance, records.borrow);
    jumps_too_far = records.borrow;
  }
  const bool in_error = runs_backwards || jumps_too_far || value < 0;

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
