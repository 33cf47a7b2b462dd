// record_test.cc: the records of MEMO.NEW and their row-8 screen lines.
#include "memomerge/record.h"

#include <string>

#include <gtest/gtest.h>

#include "memomerge/fakes.h"

namespace {

class CollectedBytes : public ByteSink {
 public:
  void Write(const char* data, std::size_t n, Site) override {
    bytes.append(data, n);
  }
  std::string bytes;
};

class EmitRecordTest : public ::testing::Test {
 protected:
  // The record written since the last call, line end included.
  std::string Written() {
    writer_.Flush();
    std::string written = file_.bytes;
    file_.bytes.clear();
    return written;
  }
  std::string Row8() const { return screen_.Row(8); }

  Screen screen_;
  ScriptedConsole console_{screen_};
  ProgressScreen progress_{screen_, console_, console_.break_flag()};
  CollectedBytes file_;
  TextWriter writer_{file_, kWriteNewList};
  Records records_{progress_, writer_};
};

std::string Padded(std::string text) {
  text.resize(Screen::kColumns, ' ');
  return text;
}

TEST_F(EmitRecordTest, MeasuresEachRecordFromThePreviousOne) {
  struct Case {
    const char* prev_addr;
    const char* line;
    std::string_view tag;
    const char* record;  // without its line end
  };
  const Case kCases[] = {
      {"00200", "$ 00300h three", kTagOld, "$ 00300h three #00100h Old  "},
      {"00300", "$ 25000h six ADDED RPL ", kTagAdded,
       "$ 25000h six ADDED RPL  #24D00h ERROR"},
      {"25000", "$ 25000h seven", kTagOld, "$ 25000h seven #00000h Old  "},
      {"25000", "$ 24FFFh eight", kTagOld, "$ 24FFFh eight #FFFFFh ERROR"},
      {"00000", "$ 20000h nine", kTagOld, "$ 20000h nine #20000h Old  "},
      {"20000", "$ 40001h ten", kTagOld, "$ 40001h ten #20001h ERROR"},
      {"00100", "$ 00200h twoRPL ", kTagUpdated,
       "$ 00200h twoRPL  #00100h Updt "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    records_.prev_addr = c.prev_addr;
    const std::string line = c.line;
    EmitRecord(records_, line, c.tag, line.substr(2, 5));
    EXPECT_EQ(std::string(c.record) + "\r\n", Written());
    // The screen always shows the tag, also for a record in error.
    const std::string record = c.record;
    const std::string body = record.substr(0, record.size() - 5);
    EXPECT_EQ(Padded(std::string(c.tag) + " : " + body), Row8());
    EXPECT_EQ(line.substr(2, 5), records_.prev_addr);
    EXPECT_EQ(1, screen_.column());
    EXPECT_EQ(9, screen_.row());
    screen_.Clear();
  }
}

TEST_F(EmitRecordTest, KeepsTheFirstSixtyColumnsOfALongLine) {
  std::string line = "$ 00400h ";
  for (char c = 'a'; line.size() < 80; c = c == 'z' ? 'a' : char(c + 1)) {
    line += c;
  }
  EmitRecord(records_, line, kTagOld, "00400");
  const std::string record = Written();
  ASSERT_EQ(74u + 2u, record.size());
  EXPECT_EQ(line.substr(0, 60) + " #00400h Old  \r\n", record);
  EXPECT_EQ("Old   : " + line.substr(0, 60) + " #00400h    ", Row8());
}

TEST_F(EmitRecordTest, LeavesTheTailOfALongerRow8Visible) {
  EmitRecord(records_, "$ 00100h a rather longer first entry", kTagOld,
             "00100");
  EmitRecord(records_, "$ 00200h b", kTagAdded, "00200");
  EXPECT_EQ(Padded("Added : $ 00200h b #00100h onger first entry #00100h "),
            Row8());
}

// An address that is not five digits makes the record an error; it is
// still the one the record is measured by and the next one measured from.
TEST_F(EmitRecordTest, MarksMalformedAddressesAndMeasuresByTheListsAddress) {
  struct Case {
    const char* line;
    const char* address;  // the list's own address of the entry
    std::string_view tag;
    const char* record;
  };
  const Case kCases[] = {
      {"$ 1", "1", kTagOld, "$ 1 #10000h ERROR"},
      {"$ 10100h x", "10100", kTagOld, "$ 10100h x #00100h Old  "},
      // A short GX line: the address is not taken from " ADDED RPL ".
      {"$ 1 ADDED RPL ", "1", kTagAdded, "$ 1 ADDED RPL  #FFF00h ERROR"},
      {"$ 10a00h y", "10a00", kTagOld, "$ 10a00h y #00A00h ERROR"},
      {"$ 10B00h z", "10B00", kTagOld, "$ 10B00h z #00100h Old  "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EmitRecord(records_, c.line, c.tag, c.address);
    EXPECT_EQ(std::string(c.record) + "\r\n", Written());
    EXPECT_EQ(c.address, records_.prev_addr);
  }
}

}  // namespace
