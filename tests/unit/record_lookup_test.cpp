// Finding stored records by number and listing records as text.
#include "tables/record_lookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "storage_test_support.h"
#include "tables/data_file_records.h"
#include "values/data_types.h"
#include "tables/settings.h"
#include "tables/table_references.h"

namespace table_test {
namespace {

using LookupTest = StorageFixture;

struct Located {
  uint32_t seconds, subSecond, number;
  int32_t count;
};

Located Locate(int32_t table, int32_t number, int32_t bytes, std::vector<uint8_t>* buffer,
               uint32_t flags = 0) {
  int32_t r[4];
  buffer->assign(static_cast<size_t>(std::max(bytes, 4)), 0);
  LocateTableRecord(r, buffer->data(), static_cast<uint32_t>(number), static_cast<uint32_t>(table) | flags, 0,
                    bytes, 0);
  return {static_cast<uint32_t>(r[0]), static_cast<uint32_t>(r[1]), static_cast<uint32_t>(r[2]), r[3]};
}

TEST_F(LookupTest, TheNewestRecordOfAnEmptyTableIsNone) {
  StoredTable s = Declare("Empty", 10, 4);
  EXPECT_EQ(FindNewestRecord(Number(s), nullptr), 0u);
  std::vector<uint8_t> b;
  EXPECT_EQ(Locate(Number(s), 0, 4, &b).count, 0);
  SetClock(77, 5);
  LoggerAddr place = Store(s, 42);
  LoggerSeconds time{};
  EXPECT_EQ(FindNewestRecord(Number(s), &time), place);
  EXPECT_EQ(time.seconds, 77u);
  EXPECT_EQ(time.subSecond, 5u);
}

// A ring is filled past its capacity: record i holds the value i and was stored at clock i
// seconds, so a record's number, value and seconds all agree.
TEST_F(LookupTest, AWrappedRingGivesTheOldestHeldForNumbersOutsideIt) {
  StoredTable s = Declare("Wrapped", 10, 4);
  // The number of frames the ring can hold; storing 12 more records than that makes sure the ring
  // has wrapped.
  const int32_t frames = (s.table->ring.end - s.table->ring.start) / s.table->frameBytes;
  const int32_t c = frames + 12;
  for (int32_t i = 0; i < c; ++i) {
    SetClock(static_cast<uint32_t>(i), 0);
    Store(s, i);
  }
  ASSERT_NE(s.table->ring.wrapped, 0);
  std::vector<uint8_t> b;
  for (int32_t asked : {c + 5, 3}) {
    Located l = Locate(Number(s), asked, 4, &b);
    // A number past the newest (c + 5) and one already overwritten (3) both give the oldest record
    // still held, c - 10.
    EXPECT_EQ(l.number, static_cast<uint32_t>(c - 10)) << asked;
    EXPECT_EQ(LoadAt<int32_t>(b.data()), c - 10);
    EXPECT_EQ(l.seconds, static_cast<uint32_t>(c - 10));
  }
  // c is the number the next record will get, which is not held yet, so nothing is copied and the
  // count is 0.
  EXPECT_EQ(Locate(Number(s), c, 4, &b).count, 0);
  // With kLocateOldest, the number asked for is ignored.
  Located oldest = Locate(Number(s), 0, 4, &b, kLocateOldest);
  EXPECT_EQ(oldest.number, static_cast<uint32_t>(c - 10));
  // The newest record lies in the frame just written behind the wrap.
  Located newest = Locate(Number(s), c - 1, 4, &b);
  EXPECT_EQ(newest.count, 1);
  EXPECT_EQ(LoadAt<int32_t>(b.data()), c - 1);
}

// One record per second with no gaps, so a single call can copy several records in a row,
// including the framing bytes stored between them.
TEST_F(LookupTest, RecordsWithoutLapsesAreGivenWithTheFramesBetweenThem) {
  StoredTable s = Declare("Run", 20, 8);
  const int32_t fb = s.table->frameBytes;
  // 24 bytes per frame: the 8 value bytes plus 16 bytes of footer and header.
  ASSERT_EQ(fb, 24);
  for (int32_t i = 0; i < 12; ++i) {
    SetClock(static_cast<uint32_t>(100 + i), 0);
    Store(s, i);
  }
  std::vector<uint8_t> b;
  // 3 * 24 - 16 = 56 bytes: three 8-byte values and the two 16-byte gaps between them. No trailing
  // gap is needed after the last record, so exactly records 7, 8 and 9 fit.
  Located l = Locate(Number(s), 7, 3 * fb - 16, &b);
  EXPECT_EQ(l.count, 3);
  EXPECT_EQ(l.number, 7u);
  EXPECT_EQ(l.seconds, 107u);
  // Record 7 + i starts fb * i bytes into the buffer.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LoadAt<int32_t>(b.data() + fb * i), 7 + i);
  // The footer and the next header between two records.
  EXPECT_EQ(LoadAt<uint32_t>(b.data() + 8), kStamp);
  // 108 is the clock of record 8, read from the header that follows record 7's footer.
  EXPECT_EQ(LoadAt<uint32_t>(b.data() + 12), 108u);
  // A byte count of one record gives one record.
  EXPECT_EQ(Locate(Number(s), 7, 8, &b).count, 1);
}

TEST_F(LookupTest, ARecordInsideAFullFrameGivesTheRestOfItsFrame) {
  // Record 120 is at position 20 of the frame holding records 100 to 149 (50 per frame). Only the
  // rest of that frame is given, 120 to 149, which is 30 records.
  StoredTable s = Declare("Frames", 500, 20, 10);
  ASSERT_EQ(s.table->recordsPerFrame, 50);
  for (int32_t i = 0; i < 160; ++i) {
    SetClock(static_cast<uint32_t>(1000 + 10 * i), 0);
    Store(s, i);
  }
  std::vector<uint8_t> b;
  Located l = Locate(Number(s), 120, 4000, &b);
  EXPECT_EQ(l.number, 120u);
  EXPECT_EQ(l.count, 30);
  // 1000 + 10 * 100 is the frame's time. Adding 20 intervals of 10 seconds gives 2200.
  EXPECT_EQ(l.seconds, 1000u + 10 * 100 + 20 * 10);  // the frame's time + 20 intervals
  EXPECT_EQ(LoadAt<int32_t>(b.data()), 120);
  // Inside a frame the 20-byte values are packed, so the 30th record, 149, starts at byte 580.
  EXPECT_EQ(LoadAt<int32_t>(b.data() + 20 * 29), 149);
  // The newest records are in the frame being written.
  Located newest = Locate(Number(s), 155, 4000, &b);
  // Records 150 to 159 are in the open frame, so asking for 155 gives 155 to 159.
  EXPECT_EQ(newest.count, 5);
  EXPECT_EQ(LoadAt<int32_t>(b.data()), 155);
}

// Each stored value is 7 * i at clock 100 + i. The written time stamps show those seconds counted
// from the start of 1990.
TEST_F(LookupTest, StoredRecordsAreWrittenToADataFile) {
  StoredTable s = Declare("Out", 10, 4);
  *HostPtr<FieldRecord>(s.table->fields) =
      FieldRecord{1, 1, 1, 1, 1, 4, 0, kTypeLong, 0, StaticText("V"), StaticText(""), 0, 0, 0, 0, 0};
  for (int32_t i = 0; i < 4; ++i) {
    SetClock(static_cast<uint32_t>(100 + i), 0);
    Store(s, 7 * i);
  }
  // Five records asked from record 1 of the four held: records 1 to 3, as comma-separated lines.
  auto lines = [&](uint32_t table, uint32_t first, int32_t count, uint32_t* next) {
    // The lines are written to a temporary file, then read back from the start, up to 256 bytes.
    std::FILE* file = std::tmpfile();
    EXPECT_EQ(FormatTableRecords(nullptr, kStartWithoutHeader, 0, 0, nullptr, next, table, file, ~0x100u, first,
                                 count, {}),
              0);
    std::string text(256, '\0');
    std::rewind(file);
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
  };
  const auto table = static_cast<uint32_t>(Number(s));
  uint32_t next = 0;
  EXPECT_EQ(lines(table, 1, 5, &next),
            "\"1990-01-01 00:01:41\",1,7\r\n\"1990-01-01 00:01:42\",2,14\r\n\"1990-01-01 00:01:43\",3,21\r\n");
  // next becomes the number after the last record written.
  EXPECT_EQ(next, 4u);
  // From the work buffer's position the record wanted comes first while it is held (the oldest held is
  // only asked for when the first search finds nothing).
  EXPECT_EQ(lines(table | kLocateFromWorkBuffer, 2, 1, &next), "\"1990-01-01 00:01:42\",2,14\r\n");
}

// A small field array: N (LONG), T(2) (FLOAT, units degC), S (STRING of 8), F(3) (BOOL8 of one byte).
struct Fields {
  // N, a LONG at offset 0; T, two FLOATs at offset 4; and S, a string of 8 at offset 12. Together
  // they fill the 20 value bytes.
  FieldRecord f[3];
  uint8_t values[20] = {};
  Fields() {
    f[0] = FieldRecord{1, 1, 1, 1, 1, 4, 0, kTypeLong, 0, StaticText("N"), StaticText(""), 0, 0, 0, 0, 0};
    f[1] =
        FieldRecord{2, 2, 1, 1, 1, 8, 4, kTypeFloat, 0, StaticText("T"), StaticText("degC"), 0, 0, 0, 0, 0};
    f[2] = FieldRecord{8, 8, 1, 1, 1, 8, 12, kTypeString, 1, StaticText("S"), StaticText(""), 0, 0, 0, 0, 0};
    StoreAt<int32_t>(values, -5);
    StoreAt<float>(values + 4, 1.5f);
    StoreAt<float>(values + 8, 2.25f);
    // Three bytes, so the terminator is copied with "ab".
    std::memcpy(values + 12, "ab", 3);
  }
};

TEST_F(LookupTest, RecordToTextListsValuesWithNamesAndUnits) {
  Fields x;
  char out[256];
  // In the plain form each value comes after the separator and text is quoted. The form after it
  // puts each element's name, and its unit in parentheses, in front of the value.
  RecordToText(nullptr, 999, x.f, x.f + 3, x.values, out, out + sizeof out, ",", 0, nullptr, 0, 0);
  EXPECT_STREQ(out, ",-5,1.5,2.25,\"ab\"\r\n");
  RecordToText(nullptr, 999, x.f, x.f + 3, x.values, out, out + sizeof out, " ", 1, "", 1, 0);
  EXPECT_STREQ(out, " N-5 T(1) (degC)1.5 T(2) (degC)2.25 S\"ab\"\r\n");
  // A short buffer is filled and terminated, never overrun.
  char small[8];
  // Of the 8 bytes, 7 hold text and the last holds the terminator.
  RecordToText(nullptr, 999, x.f, x.f + 3, x.values, small, small + sizeof small, ",", 0, nullptr, 0, 0);
  EXPECT_EQ(std::strlen(small), 7u);
}

TEST_F(LookupTest, SecretSettingsAreMaskedInTheSettingsListing) {
  IndexSettingsTable();
  SettingRecord* secret = FindSetting("FTPPassword");
  ASSERT_NE(secret, nullptr);
  ASSERT_TRUE(IsSecretSetting(secret));
  ASSERT_NE(secret->offset, 0u);
  char* storage = HostPtr<char>(secret->offset);
  char out[128];
  std::memset(storage, 0, secret->bytes);
  // An empty secret lists as empty quotes. The listing with names shows asterisks in place of the
  // stored text.
  RecordToText(nullptr, -1, secret, secret + 1, nullptr, out, out + sizeof out, ",", 0, nullptr, 0, 0);
  EXPECT_STREQ(out, ",\"\"\r\n");
  std::memcpy(storage, "hunter2", 8);
  RecordToText(nullptr, -1, secret, secret + 1, nullptr, out, out + sizeof out, ",", 1, "", 0, 0);
  EXPECT_EQ(std::string(out).find("hunter2"), std::string::npos);
  EXPECT_NE(std::string(out).find("FTPPassword\"********\""), std::string::npos) << out;
  std::memset(storage, 0, secret->bytes);
}

// Subscripts are 1-based and worked out from the flat index, last dimension fastest. For example,
// d1 = 2, d2 = 3 and index 4 give 4 / 3 = 1 and 4 % 3 = 1, which is X(2,2). For STRING fields the
// last dimension is the string length, so it gets no subscript. A single FLOAT takes no subscript,
// but a single BOOL8 is written X(1).
TEST_F(LookupTest, ElementNamesCarryTheSubscriptsOfTheirElement) {
  auto field = [](uint32_t d1, uint32_t d2, uint32_t d3, DataType type) {
    FieldRecord f{};
    f.d1 = d1;
    f.d2 = d2;
    f.d3 = d3;
    f.type = type;
    f.name = StaticText("X");
    return f;
  };
  struct Case {
    FieldRecord f;
    int32_t i;
    const char* name;
  } cases[] = {
      {field(1, 1, 1, kTypeFloat), 0, "X"},        {field(5, 1, 1, kTypeFloat), 3, "X(4)"},
      {field(2, 3, 1, kTypeFloat), 4, "X(2,2)"},   {field(2, 3, 4, kTypeLong), 23, "X(2,3,4)"},
      {field(16, 1, 1, kTypeString), 0, "X"},     // one string of 16
      {field(3, 16, 1, kTypeString), 2, "X(3)"},  // three strings
      {field(2, 3, 16, kTypeString), 5, "X(2,3)"}, {field(1, 1, 1, kTypeBool8), 0, "X(1)"},
  };
  for (const Case& c : cases) {
    char name[32];
    FieldElementName(name, sizeof name, &c.f, c.i);
    EXPECT_STREQ(name, c.name);
  }
}

TEST_F(LookupTest, TheMonitorListsNewRecordsOnce) {
  StoredTable s = Declare("Watch", 10, 4);
  auto* fields = HostPtr<FieldRecord>(s.table->fields);
  fields[0] =
      FieldRecord{1, 1, 1, 1, 1, 4, 0, kTypeLong, 0, StaticText("V"), StaticText("mV"), 0, 0, 0, 0, 0};
  Store(s, 21);
  Store(s, 22);
  char* text = nullptr;
  size_t size = 0;
  // open_memstream collects both calls' output in a growing buffer, which is freed at the end.
  std::FILE* stream = open_memstream(&text, &size);
  int32_t last = 0;
  MonitorNewRecords(stream, &last);
  // The second call adds nothing, since both records were listed by the first.
  MonitorNewRecords(stream, &last);
  std::fclose(stream);
  EXPECT_EQ(std::string(text),
            "Watch     V.mV\r\n"
            "90/01/01 00:00:00.000000 record 0   21\r\n"
            "90/01/01 00:00:00.000000 record 1   22\r\n");
  // last ends at this table's number.
  EXPECT_EQ(last, Number(s));
  std::free(text);
}

// Records 0 to 9 are stored at 100, 110, … 190 seconds.
TEST_F(LookupTest, RecordsFoundByTheirTime) {
  StoredTable s = Declare("Timed", 10, 4);
  for (int32_t i = 0; i < 10; ++i) {
    SetClock(static_cast<uint32_t>(100 + 10 * i), 0);
    Store(s, i);
  }
  auto buffer = AddrOf(MemAlloc(64));
  struct Case {
    uint32_t start;
    uint32_t number;
  } cases[] = {{135, 4}, {150, 5}, {100, 0}, {50, 0}, {181, 9}};
  for (const Case& c : cases) {
    RecordReference reference{Number(s), buffer, 0};
    uint32_t times[4] = {c.start, 0, 0, 0};
    uint32_t found = 7;
    // The record at or after the time (the oldest held for an earlier time).
    EXPECT_EQ(FindRecordsByTime(0, times, &reference, nullptr, &found), c.number) << c.start;
    EXPECT_EQ(found, 1u) << c.start;
  }
  // A span of time that ends before the newest record finds nothing: the newest number.
  RecordReference reference{Number(s), buffer, 0};
  // The start is in word 0 and the end in word 2.
  uint32_t times[4] = {125, 0, 165, 0};
  uint32_t first = 0;
  uint32_t found = 7;
  // The span 125 to 165 ends before the newest record, at 190. found is 0 and the newest number,
  // 9, is returned.
  EXPECT_EQ(FindRecordsByTime(0, times, &reference, &first, &found), 9u);
  EXPECT_EQ(found, 0u);
  // One that ends after it: the record at or after its start, and the one searched for its end (the
  // newest, none being later).
  uint32_t late[4] = {125, 0, 200, 0};
  // With the end at 200, record 3 (130 seconds) is returned for the start. first is set to 9, the
  // newest, since no record is later.
  EXPECT_EQ(FindRecordsByTime(0, late, &reference, &first, &found), 3u);
  EXPECT_EQ(first, 9u);
  EXPECT_EQ(found, 1u);
}

TEST_F(LookupTest, PrintTableRecordListsTheNewestRecordByItsTypes) {
  StoredTable s = Declare("Print", 10, 24);
  auto* fields = static_cast<FieldRecord*>(MemAlloc(4 * sizeof(FieldRecord)));
  fields[0] = FieldRecord{1, 1, 1, 1, 1, 4, 0, kTypeLong, 0, StaticText("L"), StaticText(""), 0, 0, 0, 0, 0};
  fields[1] = FieldRecord{2, 2, 1, 1, 1, 8, 4, kTypeFloat, 0, StaticText("F"), StaticText(""), 0, 0, 0, 0, 0};
  fields[2] = FieldRecord{1, 1, 1, 1, 1, 4, 12, kTypeBoolean, 0, StaticText("B"), StaticText(""), 0, 0, 0, 0, 0};
  fields[3] = FieldRecord{8, 8, 1, 1, 1, 8, 16, kTypeString, 0, StaticText("S"), StaticText(""), 0, 0, 0, 0, 0};
  s.table->fields = AddrOf(fields);
  s.table->fieldCount = 4;
  Store(s, 1);
  // Store returns the address of the record's values. They are overwritten in place so that each
  // field has content of its own type.
  LoggerAddr place = Store(s, -7);
  ASSERT_NE(place, kNoRecord);
  auto* values = HostPtr<uint8_t>(place);
  StoreAt<float>(values + 4, 1.25f);
  StoreAt<float>(values + 8, 2e-8f);
  StoreAt<int32_t>(values + 12, -1);
  std::memcpy(values + 16, "abc", 4);
  char* text = nullptr;
  size_t size = 0;
  std::FILE* stream = open_memstream(&text, &size);
  PrintTableRecord(s.table, stream);
  std::fclose(stream);
  // Names are right-aligned in a 20-column block. 2e-8 prints as 2E-08, the BOOLEAN -1 as True,
  // and the string up to its terminator.
  EXPECT_EQ(std::string(text),
            "                   L: -7\r\n"
            "                F(1): 1.25\r\n"
            "                F(2): 2E-08\r\n"
            "                   B: True\r\n"
            "                   S: abc\r\n");
  std::free(text);
}

}  // namespace
}  // namespace table_test
