/*
 * Checks the record writers: time stamps, the text of each field in each output format, and
 * FormatTableRecords' walk over stored records. The fixture adds MixedTable, which lays out one
 * record with several field kinds, and Values, which writes a record's fields with
 * WriteRecordValues into a cleared stream. Tests that read record runs replace gRecordRunLocator
 * with ThreeRecords, and TearDown puts LocateStoredRecords back so the replacement lasts only one
 * test.
 */
#include "tables/data_file_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/numeric.h"
#include "data_file_test_support.h"

using namespace data_file_test;

namespace {

class DataFileRecordsTest : public DataFileTest {
 protected:
  void TearDown() override {
    gRecordRunLocator = &LocateStoredRecords;
    DataFileTest::TearDown();
  }
  // B: BOOL8 0x05; S: STRING*8 holding a"b<LF>c; X: FLOAT; L: LONG -5.
  TableRecord* MixedTable(float x) {
    TableRecord* t = MakeTable(
        "T", {{"B", kTypeBool8, 1}, {"S", kTypeString, 8, 8}, {"X", kTypeFloat, 1}, {"L", kTypeLong, 1}});
    // Offsets follow MakeTable's packing: B is 1 byte at 0, S 8 bytes at 1, X 4 bytes at 9 and L 4
    // bytes at 13.
    uint8_t* r = Record(t);
    r[0] = 0x05;
    std::memcpy(r + 1, "a\"b\nc", 5);
    StoreAt<float>(r + 9, x);
    StoreAt<int32_t>(r + 13, -5);
    return t;
  }
  std::string Values(TableRecord* t, uint32_t options, int32_t selector = 0, FieldRecord* field = nullptr) {
    Clear();
    // The option bits given by a test are passed complemented. Selector and field pick a single
    // element when set, as SpecialValuesAndSelectedElement does.
    EXPECT_GE(WriteRecordValues(selector, field, stream_, t, Record(t), ~options), 0);
    return Written();
  }
};

TEST_F(DataFileRecordsTest, TimeStampFractions) {
  struct Case {
    LoggerSeconds time;
    const char* text;
  };
  // The second member is microseconds: 250000 prints as .25 with trailing zeros dropped, 0 prints
  // no fraction, and 1 keeps all six digits. 86400 + 3661 seconds is one day, one hour, one minute
  // and one second after 1990-01-01.
  const Case cases[] = {{{0, 250000}, "<1990-01-01 00:00:00.25>"},
                        {{86400 + 3661, 0}, "<1990-01-02 01:01:01>"},
                        {{59, 1}, "<1990-01-01 00:00:59.000001>"}};
  for (const Case& c : cases) {
    Clear();
    // The return value counts every character written, prefix and suffix included.
    EXPECT_EQ(WriteTimeStamp(stream_, c.time, "<", ' ', ">"), static_cast<int32_t>(std::strlen(c.text)));
    EXPECT_EQ(Written(), c.text);
  }
}

TEST_F(DataFileRecordsTest, ValueFormsOfEachFormat) {
  TableRecord* t = MixedTable(std::nanf(""));
  // Format 8 splits BOOL8 0x05 into eight booleans, low bit first, written as -1 or 0. The
  // string's quote becomes ' and its newline a space, and NaN is the quoted text NAN.
  EXPECT_EQ(Values(t, 8), "-1,0,-1,0,0,0,0,0,\"a'b c\",\"NAN\",-5\r\n");
  // Format 32 writes JSON true/false, escapes the quote and newline, and closes the vals array and
  // its object.
  EXPECT_EQ(Values(t, 32),
            "\"vals\":[true,false,true,false,false,false,false,false,\"a\\\"b\\nc\",\"NAN\",-5]}");
  // Format 0x400 writes NaN as null rather than a quoted NAN, and writes neither the vals name nor
  // a closing brace.
  EXPECT_EQ(Values(t, 0x400), ":[true,false,true,false,false,false,false,false,\"a\\\"b\\nc\",null,-5]");
  StoreAt<float>(Record(t) + 9, 2.5f);
  // Format 16 tags the elements v1 to v11 in order, writes booleans as 1/0 and the string
  // unescaped, and ends with the record's closing tag.
  EXPECT_EQ(Values(t, 16),
            "<v1>1</v1><v2>0</v2><v3>1</v3><v4>0</v4><v5>0</v5><v6>0</v6><v7>0</v7><v8>0</v8>"
            "<v9>a\"b\nc</v9><v10>2.5</v10><v11>-5</v11></r>");
  // Format 0x200 is the CSV of format 8 but escapes the string as JSON does.
  EXPECT_EQ(Values(t, 0x200), "-1,0,-1,0,0,0,0,0,\"a\\\"b\\nc\",2.5,-5\r\n");
}

TEST_F(DataFileRecordsTest, SpecialValuesAndSelectedElement) {
  TableRecord* t = MakeTable(
      "T", {{"U", kTypeUint4, 4, 4}, {"N", kTypeLong, 1}, {"D", kTypeDouble, 1}, {"G", kTypeBoolean, 1}});
  uint8_t* r = Record(t);
  for (uint32_t i = 0; i < 4; ++i) StoreAt<uint32_t>(r + 4 * i, 4000000000u + i);
  StoreAt<int32_t>(r + 16, INT32_MIN);
  StoreAt<double>(r + 20, -HUGE_VAL);
  StoreAt<int32_t>(r + 28, -1);
  // Selector 3 with the first field writes only U's third element, 4000000002, so the selector
  // counts from 1.
  EXPECT_EQ(Values(t, 8, 3, HostPtr<FieldRecord>(t->fields)), "4000000002\r\n");
  // INT32_MIN in a LONG reads as NAN and -HUGE_VAL as -INF, while values above INT32_MAX print
  // unsigned.
  EXPECT_EQ(Values(t, 32), "\"vals\":[4000000000,4000000001,4000000002,4000000003,\"NAN\",\"-INF\",true]}");
  EXPECT_EQ(Values(t, 0x400), ":[4000000000,4000000001,4000000002,4000000003,null,null,true]");
  // Format 8 prints the LONG minimum as a plain number, still quotes -INF, and writes the boolean
  // as -1.
  EXPECT_EQ(Values(t, 8), "4000000000,4000000001,4000000002,4000000003,-2147483648,\"-INF\",-1\r\n");
}

// Three stored records, one second apart, from record 10 on.
bool ThreeRecords(TableRecord* table, uint32_t wanted, int32_t, LoggerAddr, bool, RecordRun* run) {
  // Records outside 10..12 are not found. Otherwise the run starts at the wanted record and
  // reaches through record 12, so a request for 11 gets count 2 with stamp second 101.
  if (wanted < 10 || wanted >= 13) return false;
  run->data = table->ring.start + (wanted - 10) * table->recordBytes;
  run->firstStamp = {100 + (wanted - 10), 0};
  run->firstRecord = wanted;
  run->count = static_cast<int32_t>(13 - wanted);
  return true;
}

TEST_F(DataFileRecordsTest, Lyn2PacksFieldsAndStopsWhenRecordsRunOut) {
  // Three records of 5 bytes each: a 4-byte boolean G, then a one-byte C.
  TableRecord* t = MakeTable("T", {{"G", kTypeBoolean, 1}, {"C", kTypeUint1, 1}}, 3);
  t->intervalSec = 1;
  for (int k = 0; k < 3; ++k) {
    // G holds 0 in record 1 and 0x00010000 in records 0 and 2, which the output shows as the bytes
    // 0, 1 and 1.
    StoreAt<int32_t>(Record(t, k), k == 1 ? 0 : 0x00010000);
    Record(t, k)[4] = static_cast<uint8_t>(7 + k);
  }
  gRecordRunLocator = &ThreeRecords;
  uint32_t number = 0;
  uint32_t last = 0;
  // No record-number column, no time-stamp column, no header: the packed field bytes only.
  EXPECT_EQ(FormatTableRecords(&last, kStartWithHeader, 0, 0, nullptr, &number,
                               static_cast<uint32_t>(gTableCount - 1), stream_, ~7u, 10, 5, {}),
            0);
  // Each record packs to two bytes: the boolean as one byte, then C as 7, 8 and 9.
  EXPECT_EQ(Written(), std::string("\x01\x07\x00\x08\x01\x09", 6));
  // number ends one past the last record written; last equals that record's stamp second, 100 + 2.
  EXPECT_EQ(number, 13u);
  EXPECT_EQ(last, 102u);
}

TEST_F(DataFileRecordsTest, Lym7StartsWithTheMetaDataRangesOfItsRecords) {
  TableRecord* t = MakeTable("T", {{"C", kTypeUint1, 1}}, 3);
  t->intervalSec = 1;
  for (int k = 0; k < 3; ++k) Record(t, k)[0] = static_cast<uint8_t>(k);
  // Kind-4 runs [2,11), [11,40) and [40,41), and one kind-5 run [12,13).
  AddMetaData(t, 4, "", {{2, 11, "a"}, {11, 40, "b"}, {40, 41, "c"}});
  AddMetaData(t, 5, "", {{12, 13, "v"}});
  gRecordRunLocator = &ThreeRecords;
  const std::string records =
      "\"1990-01-01 00:01:40\",10,0\r\n\"1990-01-01 00:01:41\",11,1\r\n\"1990-01-01 00:01:42\",12,2\r\n";
  // Records 10..12 (no header): the runs cut to them, then the records.
  EXPECT_EQ(FormatTableRecords(nullptr, kStartWithHeader, 0, 0, nullptr, nullptr,
                               static_cast<uint32_t>(gTableCount - 1), stream_, ~(0x200u | 4u), 10, 5, {}),
            0);
  // Each range is cut to records 10..12. [2,11) gives start 10 and length 1, [11,40) gives start
  // 11 and length 2, and [40,41) lies past 12 and is dropped. The kind-5 run is written as #V
  // rather than #R.
  EXPECT_EQ(Written(), "#R,10,1,\"a\"\r\n#R,11,2,\"b\"\r\n#V,12,1,\"v\"\r\n" + records);
  // An output that goes on writes no ranges.
  Clear();
  EXPECT_EQ(FormatTableRecords(nullptr, 0, 0, 0, nullptr, nullptr, static_cast<uint32_t>(gTableCount - 1),
                               stream_, ~(0x200u | 4u), 10, 5, {}),
            0);
  EXPECT_EQ(Written(), records);
}

TEST_F(DataFileRecordsTest, JsonRecordsUpToATimeLimit) {
  TableRecord* t = MakeTable("T", {{"C", kTypeUint1, 1}}, 3);
  t->intervalSec = 1;
  t->definitionSignature = 7;
  for (int k = 0; k < 3; ++k) Record(t, k)[0] = static_cast<uint8_t>(k);
  gRecordRunLocator = &ThreeRecords;
  // kRecordsUntilTime with the limit {101, 0} stops after record 11, whose stamp is 101, so record
  // 12 at 102 is not written. Signature 7 matches the table's, so the header part is only the
  // signature.
  EXPECT_EQ(FormatTableRecords(nullptr, kStartWithHeader, 7, 0, nullptr, nullptr,
                               static_cast<uint32_t>(gTableCount - 1), stream_, ~32u, 10, kRecordsUntilTime,
                               {101, 0}),
            0);
  EXPECT_EQ(Written(),
            "\"signature\": 7},\"data\": [{\"time\":  \"1990-01-01T00:01:40\",\"no\":  10,\"vals\":[0]},"
            "{\"time\":  \"1990-01-01T00:01:41\",\"no\":  11,\"vals\":[1]}]}");
}

TEST_F(DataFileRecordsTest, SystemTableIsReadDirectly) {
  TableRecord* t = MakeTable("Sys", {{"C", kTypeUint1, 1}});
  t->flags = kTableSystem;
  t->ring.recordNumber = 1;
  // The value is placed 12 bytes past ring.start, the same offset SetStatusText uses for Status
  // fields; the system table is read there with no run locator installed.
  HostPtr<uint8_t>(t->ring.start)[12] = 42;
  EXPECT_EQ(FormatTableRecords(nullptr, kStartWithoutHeader, 0, 0, nullptr, nullptr,
                               static_cast<uint32_t>(gTableCount - 1), stream_, ~(8u | 4u), 0, 3, {}),
            0);
  // The record comes out with number 0, the 1990-01-01 epoch time stamp, and C's value 42.
  EXPECT_EQ(Written(), "\"1990-01-01 00:00:00\",0,42\r\n");
}

}  // namespace
