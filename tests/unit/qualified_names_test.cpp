// Qualified names: resolution with its messages, reading stored records, the missing values, the time
// stamp forms and the store conversions.
#include "tables/qualified_names.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "field_test_support.h"
#include "tables/settings.h"

using namespace table_test;
using namespace field_test;

namespace {

class QualifiedNamesTest : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    IndexSettingsTable();
    test = MakeTable("Test", {{"Temp", kTypeFloat, 3, 1},
                              {"Temp", kTypeFloat, 1, 4},
                              {"Count", kTypeLong, 1},
                              {"Label", kTypeString, 16, 1, 16},
                              {"When", kTypeNsec, 1},
                              {"Arr", kTypeLong, 2}});
  }
  // An operand record naming `text`, with a 64-byte text buffer.
  uint32_t* Operand(const char* text, uint32_t op = kOpFieldRead) {
    auto* buffer = static_cast<char*>(MemAlloc(64));
    StrCopyBounded(buffer, text, 64);
    std::memset(record, 0, sizeof record);
    record[kFieldOp] = op;
    record[kFieldText] = AddrOf(buffer);
    record[kFieldSpare] = 64;
    return record;
  }
  // Reads the resolved operand at (index, records-back); the first destination word.
  uint32_t ReadAt(int32_t index, int32_t back) {
    dest[0] = static_cast<uint32_t>(index);
    dest[1] = static_cast<uint32_t>(back);
    ReadTableFieldOperand(record, dest);
    return dest[0];
  }
  const FieldRecord* Field(int i) { return &HostPtr<const FieldRecord>(test->fields)[i]; }

  TableRecord* test = nullptr;
  uint32_t record[kFieldRecordWords] = {};
  uint32_t dest[2] = {};
};

TEST_F(QualifiedNamesTest, ResolutionResultsAndMessages) {
  struct Case {
    const char* text;
    int32_t index;
    int32_t result;
    const char* message;  // "" for none
  } cases[] = {
      {"Public", kNoElementIndex, kBareTableName, ""},
      {"Test", kNoElementIndex, kBareTableName, ""},
      {"Test.Temp", 2, kTypeFloat, ""},
      {"test.COUNT", kNoElementIndex, kTypeLong, ""},
      // Past every Temp: the one single-element Temp answers; Arr has none.
      {"Test.Temp", 9, kTypeFloat, ""},
      {"Test.Arr", 3, -2, "Could not find Test.Arr(3)."},
      {"Test.Nope", kNoElementIndex, -2, "Could not find Test.Nope."},
      {"Nope.X", kNoElementIndex, -3, "Could not find Nope."},
      {"Test.TimeStamp", kNoElementIndex, kTypeLong, ""},
      {"Test.EventCount", kNoElementIndex, -1, "DataTable Test must have DataEvent() to request EventCount."},
      {"Status.Battery", kNoElementIndex, kTypeFloat, ""},
      {"Settings.EventCount", kNoElementIndex, -2, "Could not find Settings.EventCount."},
      {"KXBStatus.BusLoad", kNoElementIndex, kTypeLong,
       "Warning: Accessing KXBStatus before using a XMD instruction."},
  };
  for (const Case& c : cases) {
    ResetDiagnostics();
    EXPECT_EQ(FindRecordParam(Operand(c.text), c.index, kFindCompile), c.result) << c.text;
    if (*c.message == '\0')
      EXPECT_STREQ(gMessageBuffer, "") << c.text;
    else
      EXPECT_NE(std::string(gMessageBuffer).find(c.message), std::string::npos)
          << c.text << ": " << gMessageBuffer;
  }
}

TEST_F(QualifiedNamesTest, SelectorsAndFieldWords) {
  // Temp(1..3) and Temp(4) in two fields: the index picks the field.
  FindRecordParam(Operand("Test.Temp"), 4, kFindCompile);
  EXPECT_EQ(record[kFieldField], AddrOf(Field(1)));
  EXPECT_EQ(record[kFieldTable], kSelectorTableBit | 1u);
  FindRecordParam(Operand("Test.Temp"), 2, kFindCompile);
  EXPECT_EQ(record[kFieldField], AddrOf(Field(0)));
  FindRecordParam(Operand("Test.TimeStamp"), kNoElementIndex, kFindCompile);
  EXPECT_EQ(record[kFieldField], static_cast<uint32_t>(kInfoTimeStamp));
  EXPECT_EQ(TableInfoFieldWords(record[kFieldField]), 2);
  FindRecordParam(Operand("KXESTATUS.FrameErr"), kNoElementIndex, kFindCompile);
  EXPECT_EQ(static_cast<int32_t>(record[kFieldTable]), kSelectorBusStatus);
  EXPECT_EQ(record[kFieldField], kBusStatusFieldCode);
  // A Status field not among its own: the settings.
  SettingRecord* setting = FindSetting("StationName");
  ASSERT_NE(setting, nullptr);
  EXPECT_EQ(FindRecordParam(Operand("Status.StationName"), kNoElementIndex, kFindCompile), kTypeString);
  EXPECT_EQ(record[kFieldTable], kSelectorTableBit);
  EXPECT_EQ(FindRecordParam(Operand("Settings.StationName"), kNoElementIndex, kFindCompile), kTypeString);
  EXPECT_EQ(static_cast<int32_t>(record[kFieldTable]), kSelectorSettings);
  EXPECT_EQ(record[kFieldField], AddrOf(setting));
  // Settings of the DataTableInfo definitions give the DataTableInfo number (user tables + 1).
  EXPECT_EQ(FindRecordParam(Operand("Settings.DataFillDays"), kNoElementIndex, kFindCompile), kTypeFloat);
  EXPECT_EQ(record[kFieldTable], 2u);
  // Mode 3: the field name alone, for the table already selected; mode 0 answers 0 when found.
  Operand("Count");
  record[kFieldTable] = kSelectorTableBit | 1u;
  EXPECT_EQ(FindRecordParam(record, kNoElementIndex, kFindFieldOnly), kTypeLong);
  EXPECT_EQ(FindRecordParam(Operand("Test.Count"), kNoElementIndex, kFindCheck), 0);
  // Settings and bus status selectors hold no table in mode 3.
  Operand("Count");
  record[kFieldTable] = static_cast<uint32_t>(kSelectorBusStatus);
  EXPECT_EQ(FindRecordParam(record, kNoElementIndex, kFindFieldOnly), -2);
}

TEST_F(QualifiedNamesTest, TableInfoNames) {
  EXPECT_STREQ(TableInfoFieldName(kInfoTableBytes), "TABLEBYTES");
  EXPECT_EQ(TableInfoFieldName(0), nullptr);
  EXPECT_EQ(TableInfoFieldName(9), nullptr);
  EXPECT_EQ(TableInfoFieldCode("eventEnd"), kInfoEventEnd);
  EXPECT_EQ(TableInfoFieldCode("Temp"), 0u);
}

TEST_F(QualifiedNamesTest, ReadsStoredRecordsAndMissingValues) {
  gRunState = kRunStateRunning;
  // No record yet: FLOAT NaN, LONG 0x80000000 (as FLOAT -2147483648).
  FindRecordParam(Operand("Test.Temp"), kNoElementIndex, kFindCompile);
  EXPECT_TRUE(std::isnan(std::bit_cast<float>(ReadAt(1, 1))));
  FindRecordParam(Operand("Test.Count", kOpLongFieldRead), kNoElementIndex, kFindCompile);
  EXPECT_EQ(ReadAt(1, 1), 0x80000000u);
  FindRecordParam(Operand("Test.Count"), kNoElementIndex, kFindCompile);
  EXPECT_EQ(std::bit_cast<float>(ReadAt(1, 1)), -2147483648.0f);

  // Two records: records-back 1 is the newest, 2 the one before.
  uint8_t values[64] = {};
  auto put = [&](float t1, int32_t count, const char* label) {
    StoreAt<float>(values, t1);
    StoreAt<int32_t>(values + 16, count);
    std::memset(values + 20, 0, 16);
    std::memcpy(values + 20, label, std::strlen(label));
  };
  put(1.5f, 7, "first");
  AppendRecord(test, 100, values);
  put(2.5f, 8, "second");
  AppendRecord(test, 110, values);
  FindRecordParam(Operand("Test.Temp"), kNoElementIndex, kFindCompile);
  EXPECT_EQ(std::bit_cast<float>(ReadAt(1, 1)), 2.5f);
  EXPECT_EQ(std::bit_cast<float>(ReadAt(1, 2)), 1.5f);
  EXPECT_TRUE(std::isnan(std::bit_cast<float>(ReadAt(1, 3))));
  // A LONG field into a text destination, a text field as text.
  FindRecordParam(Operand("Test.Count", kOpTextFieldRead), kNoElementIndex, kFindCompile);
  EXPECT_STREQ(HostPtr<const char>(ReadAt(1, 1)), "8");
  FindRecordParam(Operand("Test.Label", kOpTextFieldRead), kNoElementIndex, kFindCompile);
  EXPECT_STREQ(HostPtr<const char>(ReadAt(1, 1)), "second");
  // TimeStamp: form 0 is seconds since 1970, form 4 seconds into the day; RECORD the record number.
  FindRecordParam(Operand("Test.TimeStamp", kOpLongFieldRead), kNoElementIndex, kFindCompile);
  EXPECT_EQ(ReadAt(0, 1), 110u + 631152000u);
  EXPECT_EQ(ReadAt(4, 2), 100u);
  FindRecordParam(Operand("Test.Record", kOpLongFieldRead), kNoElementIndex, kFindCompile);
  EXPECT_EQ(ReadAt(1, 1), 1u);
  // An element outside the field is clamped to its last element after one warning for the run.
  FindRecordParam(Operand("Test.Temp"), kNoElementIndex, kFindCompile);
  EXPECT_EQ(std::bit_cast<float>(ReadAt(3, 1)), 0.0f);
  EXPECT_EQ(std::bit_cast<float>(ReadAt(-7, 1)), 0.0f);
  EXPECT_EQ(std::bit_cast<float>(ReadAt(0, 1)), 2.5f);
  EXPECT_EQ(std::string(gMessageBuffer), "Warning: Variable Temp out of bounds.\r\n");
  gRunState = kRunStateCompiling;
}

TEST_F(QualifiedNamesTest, SecretSettingsReadAsEmptyText) {
  SettingRecord* secret = FindSetting("pppPassword");
  ASSERT_NE(secret, nullptr);
  ASSERT_TRUE(IsSecretSetting(secret));
  ASSERT_NE(secret->offset, 0u);
  std::memcpy(HostPtr<char>(secret->offset), "hunter2", 8);
  ASSERT_EQ(FindRecordParam(Operand("Settings.pppPassword", kOpTextFieldRead), kNoElementIndex, kFindCompile),
            kTypeString);
  EXPECT_STREQ(HostPtr<const char>(ReadAt(1, 1)), "");
  // Through a value buffer as well.
  auto* raw = static_cast<uint8_t*>(MemAlloc(16));
  std::memset(raw, 'x', 16);
  record[kFieldBuffer] = AddrOf(raw);
  record[kFieldBufferSize] = 16;
  ReadAt(1, 1);
  EXPECT_EQ(raw[0], 0);
  std::memset(HostPtr<char>(secret->offset), 0, 8);
  // A setting that is no secret reads as it is.
  SettingRecord* station = FindSetting("StationName");
  std::memcpy(HostPtr<char>(station->offset), "Ridge", 6);
  record[kFieldBuffer] = 0;
  FindRecordParam(Operand("Settings.StationName", kOpTextFieldRead), kNoElementIndex, kFindCompile);
  EXPECT_STREQ(HostPtr<const char>(ReadAt(1, 1)), "Ridge");
  std::memset(HostPtr<char>(station->offset), 0, 6);
}

TEST_F(QualifiedNamesTest, StoreConversionsByDestinationType) {
  Operand("x", kOpFieldRead);
  StoreIntResult(record, dest, -3);
  EXPECT_EQ(std::bit_cast<float>(dest[0]), -3.0f);
  StoreTextResult(record, dest, "2.5");
  EXPECT_EQ(std::bit_cast<float>(dest[0]), 2.5f);
  record[kFieldOp] = kOpLongFieldRead;
  StoreFloatResult(record, dest, -7.9f);
  EXPECT_EQ(static_cast<int32_t>(dest[0]), -7);
  StoreUnsignedResult(record, dest, 0xFFFFFFFFu);
  EXPECT_EQ(dest[0], 0xFFFFFFFFu);
  record[kFieldOp] = kOpFieldRead | kOpDouble;
  StoreUnsignedResult(record, dest, 0xFFFFFFFFu);
  EXPECT_EQ(LoadAt<double>(dest), 4294967295.0);
  record[kFieldOp] = kOpTextFieldRead;
  StoreUnsignedResult(record, dest, 4000000000u);
  EXPECT_STREQ(HostPtr<const char>(dest[0]), "4000000000");
  StoreFloatResult(record, dest, 0.1f);
  EXPECT_STREQ(HostPtr<const char>(dest[0]), "0.1");
  StoreDoubleResult(record, dest, 1.0 / 3.0);
  EXPECT_STREQ(HostPtr<const char>(dest[0]), "0.333333333333333");
}

}  // namespace
