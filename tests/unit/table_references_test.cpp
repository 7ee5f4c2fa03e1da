// GetRecord at run time against a structure variable's table: the values converted to the destination's
// type, a destination too small, no record (NaN values, the empty text) and the record as one line.
#include "tables/table_references.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/compile_state.h"
#include "driver/compile_driver.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/pass1.h"
#include "statements/pass1_handoff.h"
#include "base/process_exit.h"
#include "driver/entry.h"
#include "values/address_lookup.h"
#include "tables/structure_types.h"

namespace {

namespace fs = std::filesystem;

class TableReferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    ResetCompileState();
    gPass1Services = DefaultPass1Services();
    dir_ = fs::temp_directory_path() /
           ("orlc_references_" + std::to_string(getpid()) + "_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir_);
    fs::path p = dir_ / "PROG.ORL";
    std::ofstream(p, std::ios::binary)
        << "StructureType Pt\n x\n Dim y(2) As LONG\n s As String * 7\nEndStructureType\nDim S(2) As Pt\n"
           "Dim F(4), L(3) As LONG, Small(2), T As String * 100\nBeginProg\nEndProg\n";
    std::snprintf(gProgramPath, sizeof gProgramPath, "%s", p.string().c_str());
    CompilePass1();
    ASSERT_EQ(gErrorCount, 0) << gMessageBuffer;
    ResetBetweenPasses();
    table_ = FindStructureVariable("S");
    ASSERT_GT(table_, 0);
    // The newest record (the last one): x 2.5, y {7, -8}, s "abc".
    TableRecord& t = *TableAt(table_);
    uint8_t* newest = HostPtr<uint8_t>(t.ring.end) - t.frameBytes + 12;
    StoreAt<float>(newest, 2.5f);
    StoreAt<int32_t>(newest + 4, 7);
    StoreAt<int32_t>(newest + 8, -8);
    std::memcpy(newest + 12, "abc", 4);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    ResetCompileState();
  }
  // A GetRecord of the table into the variable `name`, records back `back`.
  GetRecordCall* Call(const char* name, int32_t back) {
    auto* call = static_cast<GetRecordCall*>(MemAlloc(sizeof(GetRecordCall)));
    call->executor = kExecutorGetRecord;
    call->nameOffset = -1;
    uint32_t head[6];
    FindVariable(name, head, nullptr);
    call->destination = gDataAreaBase[head[0] >> 16 & 1] + head[1] * 4;
    back_ = static_cast<int32_t*>(MemAlloc(4));
    *back_ = back;
    call->recsBack = AddrOf(back_);
    call->recsBackClass = 0x8000000;
    EXPECT_NE(CheckGetRecordTable(call, "s"), nullptr);
    return call;
  }
  template <typename T>
  static T Value(const char* name, int i) {
    uint32_t head[6];
    FindVariable(name, head, nullptr);
    return LoadAt<T>(HostPtr<uint8_t>(gDataAreaBase[head[0] >> 16 & 1] + head[1] * 4) + i * sizeof(T));
  }

  fs::path dir_;
  int32_t table_ = 0;
  int32_t* back_ = nullptr;  // the RecsBack value, in the logger's memory
};

TEST_F(TableReferencesTest, ValuesIntoEachDestinationType) {
  GetRecordCall* call = Call("F", 1);
  EXPECT_EQ(call->valuesPerRecord, 4);
  EXPECT_EQ(call->bytes, 20);
  RunGetRecord(AddrOf(call));
  EXPECT_EQ(Value<float>("F", 0), 2.5f);
  EXPECT_EQ(Value<float>("F", 1), 7.0f);
  EXPECT_EQ(Value<float>("F", 2), -8.0f);
  EXPECT_EQ(Value<uint32_t>("F", 3), 0xFFFFFFFFu);  // "abc" is no number: the NaN with all bits set
  EXPECT_EQ(gWarningCount, 0);

  ResetDiagnostics();
  *back_ = 0;  // no record: every value the NaN with all bits set
  RunGetRecord(AddrOf(call));
  EXPECT_EQ(Value<uint32_t>("F", 0), 0xFFFFFFFFu);
  EXPECT_EQ(Value<uint32_t>("F", 3), 0xFFFFFFFFu);
}

TEST_F(TableReferencesTest, TooSmallDestinationWarnsOnce) {
  // The check at compile time refuses an array of 2; at run time the copy stops at the destination's end.
  GetRecordCall call{};
  call.nameOffset = -1;
  uint32_t head[6];
  FindVariable("Small", head, nullptr);
  call.destination = gDataAreaBase[0] + head[1] * 4;
  ResetDiagnostics();
  EXPECT_EQ(CheckGetRecordTable(&call, "S"), nullptr);
  EXPECT_STREQ(gMessageBuffer, "Destination array not large enough for the 4 fields in a record\r\n");
  TableRecord& t = *TableAt(table_);
  const uint8_t* values = HostPtr<uint8_t>(t.ring.end) - t.frameBytes + 12;
  EXPECT_EQ(RecordToValues(t, values, call.destination, *HostPtr<FieldRecord>(FindVariableByAddress(call.destination))),
            1);
  EXPECT_EQ(Value<float>("Small", 1), 7.0f);
}

TEST_F(TableReferencesTest, RecordAsOneLine) {
  GetRecordCall* call = Call("T", 1);
  EXPECT_EQ(call->singleString, 1);
  RunGetRecord(AddrOf(call));
  // The stamps are the host clock's: 1990-01-01 00:00:00; the text value is quoted, the line ends in CR LF.
  EXPECT_STREQ(HostPtr<char>(call->destination), "\"1990-01-01 00:00:00\",2.5,7,-8,\"abc\"\r\n");
  *back_ = 0;
  RunGetRecord(AddrOf(call));
  EXPECT_STREQ(HostPtr<char>(call->destination), "");
}

}  // namespace
