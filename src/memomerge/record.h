// record.h: the annotated records of MEMO.NEW: each entry with its distance
// from the record before it, shown on row 8 of the progress screen.
#ifndef MEMOMERGE_RECORD_H_
#define MEMOMERGE_RECORD_H_

#include <string>
#include <string_view>

#include "common/dos_text.h"
#include "common/fatal.h"
#include "memomerge/hex.h"
#include "memomerge/progress_screen.h"

// The tags of the three kinds of record; a record in error carries
// kErrorTag in MEMO.NEW instead.
inline constexpr std::string_view kTagOld = "Old  ";      // only in MEMO.LST
inline constexpr std::string_view kTagAdded = "Added";    // only in NEWMEMO.GX
inline constexpr std::string_view kTagUpdated = "Updt ";  // in both lists
inline constexpr std::string_view kErrorTag = "ERROR";

// Where the writes to MEMO.NEW fail.
inline constexpr Site kWriteNewList{0x0023, 0x0001};

// The records of one run: where they go, and what the next one is measured
// against.
struct Records {
  Records(ProgressScreen& screen_in, TextWriter& new_list_in)
      : screen(screen_in), new_list(new_list_in) {}

  ProgressScreen& screen;
  TextWriter& new_list;       // MEMO.NEW
  HexAddr prev_addr{"00000"}; // PrevAddr: the address of the last record
  bool borrow = false;        // Borrow: left by the last HexSub
  std::string body;           // reused from record to record
  HexAddr distance;           // likewise
};

// Writes one record for the entry `line` (at most 255 characters) with
// `tag`, measured by `address`, the address of the list the entry comes
// from. The record is in error, and carries "ERROR" in MEMO.NEW in place of
// the tag, when the address is not five hexadecimal digits, lies below the
// previous record's or is more than 20000h above it. Row 8 shows the tag,
// " : " and the body (the first 60 characters of the line, " #", the
// distance, "h "), then a line end; MEMO.NEW receives the body and the
// ending. The address then becomes the previous one, also for a record in
// error. Throws FatalError when MEMO.NEW cannot be written and BreakStop on
// a break.
void EmitRecord(Records& records, std::string_view line, std::string_view tag,
                std::string_view address);

#endif  // MEMOMERGE_RECORD_H_
