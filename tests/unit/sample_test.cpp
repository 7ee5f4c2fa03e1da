/*
 * Tests the Sample statement at compile time and at run time. The compile tests build statement
 * records by hand, with a line word, a header, then words and padded texts. They check which
 * executor and message each pairing of source type and output type gets, and how FieldCal
 * variables become fields of a table. The run tests hand-build a table in slot 1 and a
 * SampleRecord whose head.next is the marker 0x12340, then call each executor directly. They check
 * what it returns, the bytes it writes into a 0xEE-filled output buffer and how far it moves the
 * table's outputPosition.
 */
#include "tables/sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "statements/executors.h"
#include "statements/handlers/sample.h"
#include "statements/instruction_table.h"
#include "values/statement_record.h"
#include "output_test_support.h"
#include "tables/field_naming.h"
#include "tables/tables_services.h"
#include "statements/instruction_index.h"

using namespace output_test;

namespace {

// A statement record in the region: line word, header, then the words and texts in order.
uint32_t* StatementOf(int index, std::initializer_list<std::string> texts, std::vector<uint32_t> before,
                      std::vector<uint32_t> after) {
  // The record starts as the line word 1 and a placeholder header. Each text is padded with zeros
  // to TextParamWords words, so the words after it start word-aligned.
  std::vector<uint32_t> w = {1, 0};
  w.insert(w.end(), before.begin(), before.end());
  for (const std::string& t : texts) {
    size_t at = w.size();
    w.resize(at + static_cast<size_t>(TextParamWords(static_cast<int32_t>(t.size()))), 0);
    std::memcpy(&w[at], t.data(), t.size());
  }
  w.insert(w.end(), after.begin(), after.end());
  // The header's size counts every word, the line word included, so a source text of one word with
  // one word before and two after gives a size of 6.
  w[1] = MakeHeader(index, static_cast<int>(w.size()));
  auto* copy = static_cast<uint32_t*>(MemAlloc(static_cast<int32_t>(w.size() * 4)));
  std::memcpy(copy, w.data(), w.size() * 4);
  // The returned pointer skips the line word, so the handler sees the header first.
  return copy + 1;
}

class SampleCompileTest : public ProgramTest {
 protected:
  // Declares the variables, then opens a table for the statements compiled one by one.
  void Declare(const std::string& declarations) {
    ASSERT_EQ(CompileProgram(declarations + "\r\nBeginProg\r\nEndProg\r\n"), "");
    // Any result other than kStopPass2 means the table opened, so the later Sample statements have
    // a table to compile into.
    ASSERT_NE(InstructionTable[191].handler(StatementOf(191, {"Test"}, {}, {0, 10})), kStopPass2);
  }
  // Gives a declared variable a type that no declaration makes.
  static void Retype(const char* name, DataType type) { FindVariable(name, nullptr, nullptr)->type = type; }
  // Reps goes before the source text, and the output type and an omitted parameter go after it, in
  // the order the handler reads them.
  static LoggerAddr Sample(int32_t reps, const std::string& source, uint32_t type) {
    return CompileSample(
        StatementOf(instr::kSample, {source}, {static_cast<uint32_t>(reps)}, {type, kOmittedParam}));
  }
};

// Retype gives W, K, N and P types that no Dim makes. A record and an executor still come back
// when a message is written: G has 6 elements against the 7 that Float to NSEC needs, yet still
// gets kExecutorSampleFloatToNsec. Only the UINT1 case runs with 2 reps, so its one message is
// about the source's type.
TEST_F(SampleCompileTest, ExecutorBySourceAndOutputType) {
  Declare("Dim L As Long, F(7), G(6), S As String, B As Boolean, W As Long, K As Long, N As Long, P As Long");
  Retype("W", kTypeUint2);
  Retype("K", kTypeBool8);
  Retype("N", kTypeNsec);
  Retype("P", kTypeFp2);
  struct Case {
    const char* source;
    DataType type;
    uint32_t executor;
    const char* message;
    int32_t reps = 1;
  } cases[] = {
      {"L", kTypeFp2, kExecutorSampleConvert, ""},
      {"L", kTypeLong, kExecutorSampleCopy, ""},
      {"L", kTypeNsec, kExecutorSampleLongToNsec, ""},
      {"F", kTypeNsec, kExecutorSampleFloatToNsec, ""},
      {"G", kTypeNsec, kExecutorSampleFloatToNsec, "Float to NSEC expects source array size >= 7\r\n"},
      {"N", kTypeNsec, kExecutorSampleEvaluate, ""},
      {"S", kTypeNsec, kExecutorSampleCopy,
       "Source type must be either LONG or FLOAT or NSEC for data type NSEC\r\n"},
      {"K", kTypeBool8, kExecutorSampleConvert,
       "Reps 1 illegal; with BOOL8 and UINT1 data types, reps must be evenly divisible by 2\r\n"
       "Cannot Sample Bool8 type into Bool8 type directly\r\n"},
      {"W", kTypeFp2, kExecutorSampleUint2, ""},
      {"W", kTypeUint2, kExecutorSampleUint2, ""},
      {"F", kTypeUint1, kExecutorSampleCopy,
       "Sample type UINT1 can only sample a variable of type UINT1.\r\n", 2},
      {"F", kTypeUint2, kExecutorSampleConvert, ""},
      {"P", kTypeFp2, kExecutorSampleCopy, ""},
      {"B", kTypeFloat, kExecutorSampleConvert, ""},
      {"S", kTypeString, kExecutorSampleCopy, ""},
  };
  for (const Case& c : cases) {
    // The buffer is cleared for each case, so the expected message is that case's own and not an
    // earlier one's.
    gMessageBuffer[0] = 0;
    LoggerAddr r = Sample(c.reps, c.source, c.type);
    ASSERT_NE(r, 0u);
    ASSERT_NE(r, kStopPass2);
    EXPECT_EQ(HostPtr<SampleRecord>(r)->head.executor, c.executor) << c.source << " " << c.type;
    EXPECT_STREQ(gMessageBuffer, c.message) << c.source << " " << c.type;
  }
}

TEST_F(SampleCompileTest, FieldCalVariablesBecomeFieldsAfterTheTime) {
  // Mult is needed from function 2 on, except 4; the offset except for 3; each variable once.
  // FieldCal wants public measured, mode and known variables, a mode variable per function, and takes
  // function 13 (a strain family) only in FieldCalStrain.
  ASSERT_EQ(CompileProgram("Public X, Y, M1, M2, M3, M4, Known\r\nDim Off, Off2, Mult(2), Mult2\r\nBeginProg\r\n"
                           "FieldCal (2,X,1,Mult(1),Off,M1,Known,1,10)\r\n"
                           "FieldCal (0,Y,1,Mult2,Off,M2,Known,1,10)\r\n"
                           "FieldCal (13,Y,1,Mult2,5,M3,Known,1,10)\r\n"
                           "FieldCal (4,Y,1,7,Off2,M4,Known,1,10)\r\n"
                           "EndProg\r\n"),
            "line 6: Invalid function option.\r\n");
  gMessageBuffer[0] = 0;
  // The earlier compile's error is cleared from the count and the buffer before the table is
  // compiled by hand, so the empty-message check sees only SampleFieldCal's own.
  gErrorCount = 0;
  InstructionTable[191].handler(StatementOf(191, {"Cal"}, {}, {0, 10}));
  LoggerAddr r = CompileSampleFieldCal(nullptr);
  ASSERT_NE(r, 0u);
  EXPECT_STREQ(gMessageBuffer, "");
  EXPECT_EQ(HostPtr<SampleFieldCalRecord>(r)->count, 5);
  InstructionTable[206].handler(StatementOf(206, {}, {}, {}));
  ExpectFields({
      {"CalTime", kTypeNsec, 1, 1, 1, 1, 1, 8, 0, "", ""},
      {"Off", kTypeFloat, 1, 1, 1, 1, 1, 4, 8},
      {"Mult", kTypeFloat, 2, 2, 1, 1, 1, 8, 12},
      {"Mult2", kTypeFloat, 1, 1, 1, 1, 1, 4, 20},
      {"Off2", kTypeFloat, 1, 1, 1, 1, 1, 4, 24},
  });

  // At run time: the time, then each variable's current values.
  float* off = HostPtr<float>(VariableValueAddress(*VariableRecordOf(FindVariable("Off", nullptr, nullptr))));
  float* mult =
      HostPtr<float>(VariableValueAddress(*VariableRecordOf(FindVariable("Mult", nullptr, nullptr))));
  off[0] = 1.5f;
  mult[0] = 2.0f;
  mult[1] = 3.0f;
  // The 28-byte buffer is exactly one record. The executor returns head.next and moves
  // outputPosition by those 28 bytes.
  auto* out = static_cast<uint8_t*>(MemAlloc(28));
  Table()->outputPosition = AddrOf(out);
  EXPECT_EQ(RunExecutor(r), HostPtr<SampleFieldCalRecord>(r)->head.next);
  EXPECT_EQ(Table()->outputPosition, AddrOf(out) + 28);
  EXPECT_EQ(LoadAt<uint32_t>(out), 0u);  // the host clock reads 1990-01-01 00:00:00
  EXPECT_EQ(LoadAt<float>(out + 8), 1.5f);
  EXPECT_EQ(LoadAt<float>(out + 12), 2.0f);
  EXPECT_EQ(LoadAt<float>(out + 16), 3.0f);
}

// A literal offset cannot be resolved to a variable, so the table gets no fields and a second
// message. The second program shows that SampleFieldCal fails without any FieldCal, even when
// another Sample gives the table fields.
TEST_F(SampleCompileTest, FieldCalVariablesMustBeVariables) {
  ASSERT_EQ(CompileProgram("Dim X, Mode, Known\r\nDataTable (Cal,1,10)\r\nSampleFieldCal\r\nEndTable\r\n"
                           "BeginProg\r\nFieldCal (0,X,1,0,5,Mode,Known,1,10)\r\nEndProg\r\n"),
            "line 6: FieldCal Offset must be a declared variable that can be resolved during compilation.\r\n"
            "line 4: Table Cal declared with no output fields.\r\n");
  EXPECT_EQ(
      CompileProgram("Dim X\r\nDataTable (Cal,1,10)\r\nSampleFieldCal\r\nSample (1,X,FP2)\r\nEndTable\r\n"
                     "BeginProg\r\nEndProg\r\n"),
      "line 3: SampleFieldCal with no FieldCal in program.\r\n");
}

// The executors on a record made by hand: table 1 outputs into `out`.
class SampleRunTest : public ProgramTest {
 protected:
  // Slot 1 is registered with gTableCount 2, so tableIndex 1 names this table. The 0xEE fill shows
  // any byte that an executor did not write.
  void SetUp() override {
    ProgramTest::SetUp();
    InitDataTables();
    table = static_cast<TableRecord*>(MemAlloc(sizeof(TableRecord)));
    GrowTableSlots(2);
    gTables[1] = AddrOf(table);
    gTableCount = 2;
    out = static_cast<uint8_t*>(MemAlloc(64));
    std::memset(out, 0xEE, 64);
    table->outputPosition = AddrOf(out);
    record = static_cast<SampleRecord*>(MemAlloc(sizeof(SampleRecord)));
    record->head.next = 0x12340;
    record->tableIndex = 1;
    field = static_cast<FieldRecord*>(MemAlloc(sizeof(FieldRecord)));
    record->common.sourceField = AddrOf(field);
  }
  // The source values and their field; the output's count, type and bytes.
  template <typename T>
  void Source(DataType type, std::initializer_list<T> values) {
    auto* s = static_cast<T*>(MemAlloc(static_cast<int32_t>(values.size() * sizeof(T))));
    std::copy(values.begin(), values.end(), s);
    record->common.source = AddrOf(s);
    field->type = type;
    field->count = static_cast<uint32_t>(values.size());
  }
  void Output(int32_t reps, DataType type, int32_t bytes) {
    record->common.reps = reps;
    record->common.dataType = static_cast<int32_t>(type);
    record->common.outputBytes = bytes;
  }
  LoggerAddr Run(uint32_t executor) {
    record->head.executor = executor;
    return RunExecutor(AddrOf(record));
  }
  std::vector<uint8_t> Written(int n) const { return std::vector<uint8_t>(out, out + n); }

  TableRecord* table = nullptr;
  uint8_t* out = nullptr;
  SampleRecord* record = nullptr;
  FieldRecord* field = nullptr;
};

// With outputPosition at 0xFFFFFFFF, every executor from kExecutorSampleCopy through
// kExecutorSampleRecord returns head.next, leaves the position alone and writes nothing.
TEST_F(SampleRunTest, NothingHappensWhenTheTableDoesNotOutput) {
  Source<int32_t>(kTypeLong, {1, 2});
  Output(2, kTypeLong, 8);
  record->common.recordSource = AddrOf(table);
  table->outputPosition = 0xFFFFFFFFu;
  for (uint32_t e = kExecutorSampleCopy; e <= kExecutorSampleRecord; ++e) {
    EXPECT_EQ(Run(e), 0x12340u) << e;
    EXPECT_EQ(table->outputPosition, 0xFFFFFFFFu) << e;
  }
  EXPECT_EQ(Written(64), std::vector<uint8_t>(64, 0xEE));
}

// Runs append, each one moving outputPosition by its output bytes, so later checks read at offsets
// 8, 12, 28, 44 and 52 in turn.
TEST_F(SampleRunTest, CopyAndConvertEachSourceType) {
  Source<int32_t>(kTypeLong, {1234, -5});
  Output(2, kTypeLong, 8);
  EXPECT_EQ(Run(kExecutorSampleCopy), 0x12340u);
  EXPECT_EQ(LoadAt<int32_t>(out), 1234);
  EXPECT_EQ(LoadAt<int32_t>(out + 4), -5);
  EXPECT_EQ(table->outputPosition, AddrOf(out) + 8);

  // FP2 high byte first: 1234 with no decimals; -5 as -5.000.
  Output(2, kTypeFp2, 4);
  Run(kExecutorSampleConvert);
  EXPECT_EQ(std::vector<uint8_t>(out + 8, out + 12), (std::vector<uint8_t>{0x04, 0xD2, 0xF3, 0x88}));
  EXPECT_EQ(table->outputPosition, AddrOf(out) + 12);

  // A UINT1 source stores its bytes' values, zero-extended: 200 stays 200.
  Source<uint8_t>(kTypeUint1, {7, 200, 9, 10});
  Output(4, kTypeFloat, 16);
  Run(kExecutorSampleConvert);
  EXPECT_EQ(LoadAt<float>(out + 12), 7.0f);
  EXPECT_EQ(LoadAt<float>(out + 16), 200.0f);
  EXPECT_EQ(LoadAt<float>(out + 20), 9.0f);
  EXPECT_EQ(LoadAt<float>(out + 24), 10.0f);
  EXPECT_EQ(table->outputPosition, AddrOf(out) + 28);

  // A BOOL8 source stores its bytes' values as a UINT1's: 255 stays 255.
  Source<uint8_t>(kTypeBool8, {1, 255, 3, 4});
  Output(4, kTypeFloat, 16);
  Run(kExecutorSampleConvert);
  EXPECT_EQ(LoadAt<float>(out + 28), 1.0f);
  EXPECT_EQ(LoadAt<float>(out + 32), 255.0f);
  EXPECT_EQ(LoadAt<float>(out + 40), 4.0f);
  EXPECT_EQ(table->outputPosition, AddrOf(out) + 44);

  // A UINT4 source stores the unsigned number, its no-value word a NaN.
  Source<uint32_t>(kTypeUint4, {4000000000u, 0x80000000u});
  Output(2, kTypeFloat, 8);
  Run(kExecutorSampleConvert);
  EXPECT_EQ(LoadAt<float>(out + 44), 4000000000.0f);
  EXPECT_TRUE(std::isnan(LoadAt<float>(out + 48)));
  Source<uint32_t>(kTypeUint4, {7u});
  Output(1, kTypeLong, 4);
  Run(kExecutorSampleConvert);
  EXPECT_EQ(LoadAt<int32_t>(out + 52), 7);
  EXPECT_EQ(table->outputPosition, AddrOf(out) + 56);
}

// A pair of LONGs holds seconds and microseconds: 250 microseconds becomes 250000 nanoseconds.
TEST_F(SampleRunTest, TimeArraysBecomeNsecValues) {
  // Seconds and microseconds, two LONGs a value.
  Source<int32_t>(kTypeLong, {100, 250});
  Output(1, kTypeNsec, 8);
  Run(kExecutorSampleLongToNsec);
  EXPECT_EQ(LoadAt<uint32_t>(out), 100u);
  EXPECT_EQ(LoadAt<uint32_t>(out + 4), 250000u);

  // Nine LONGs a value: 1990-01-02 00:00:01 and 7 microseconds.
  Source<int32_t>(kTypeLong, {1990, 1, 2, 0, 0, 1, 7, 99, 99});
  Run(kExecutorSampleLongToNsec);
  // One day and one second is 86400 + 1 = 86401 seconds, and 7 microseconds is 7000 nanoseconds.
  // The last two LONGs do not enter the value.
  EXPECT_EQ(LoadAt<uint32_t>(out + 8), 86401u);
  EXPECT_EQ(LoadAt<uint32_t>(out + 12), 7000u);

  // Nine FLOATs a value: 2020-01-01 is 10957 days after 1990-01-01.
  Source<float>(kTypeFloat, {2020, 1, 1, 0, 0, 0, 0, 5, 5});
  Run(kExecutorSampleFloatToNsec);
  // 10957 days × 86400 = 946684800 seconds. The three single-value runs leave the position 24
  // bytes on.
  EXPECT_EQ(LoadAt<uint32_t>(out + 16), 946684800u);
  EXPECT_EQ(LoadAt<uint32_t>(out + 20), 0u);
  EXPECT_EQ(table->outputPosition, AddrOf(out) + 24);
}

// Each 28-byte frame is 7 words: 3 header words, then 4 values equal to frame × 10 + i. Eight reps
// of 4 bytes cover two records: the record at the second frame (10..13), then the frame before it
// (0..3).
TEST_F(SampleRunTest, WholeRecordSourceCopiesTheRecordThenTheOneBefore) {
  // The source table: fields of 1 and 3 LONGs, frames of a 12-byte header and 16 bytes of values.
  auto* source = static_cast<TableRecord*>(MemAlloc(sizeof(TableRecord)));
  auto* fields = static_cast<FieldRecord*>(MemAlloc(2 * sizeof(FieldRecord)));
  fields[0] = FieldRecord{1, 1, 1, 1, 1, 4, 0, kTypeLong, 0, 0, 0, 0, 0, 0, 0, 0};
  fields[1] = FieldRecord{3, 3, 1, 1, 1, 12, 4, kTypeLong, 0, 0, 0, 0, 0, 0, 0, 0};
  source->fields = AddrOf(fields);
  source->fieldCount = 2;
  source->recordBytes = 16;
  source->frameBytes = 28;
  auto* ring = static_cast<int32_t*>(MemAlloc(3 * 28));
  for (int frame = 0; frame < 3; ++frame)
    for (int i = 0; i < 4; ++i) ring[frame * 7 + 3 + i] = frame * 10 + i;
  source->ring.start = AddrOf(ring);
  record->common.recordSource = AddrOf(source);
  record->common.source = AddrOf(ring + 7 + 3);  // the values of the second frame
  Output(8, kTypeLong, 32);
  Run(kExecutorSampleRecord);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(LoadAt<int32_t>(out + 4 * i), 10 + i);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(LoadAt<int32_t>(out + 16 + 4 * i), i);
  EXPECT_EQ(table->outputPosition, AddrOf(out) + 32);
}

}  // namespace
