// The road-weather object list and the SNMP object records: order, checks and the run-time lookups.
#include "comms/road_weather.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "values/variables.h"

namespace {

class RoadWeatherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCompileState();
    ResetDiagnostics();
    ResetVariables();
  }
  void TearDown() override {
    ResetVariables();
    ResetCompileState();
  }
  static std::vector<uint16_t> Oid(const SnmpOidRecord& r) { return {r.oid, r.oid + r.length}; }
};

TEST_F(RoadWeatherTest, ObjectListShape) {
  int declared = 0;
  for (const EssObject& o : EssObjectList) declared += o.dimension != 0 ? 1 : 0;
  EXPECT_EQ(declared, 193);
  EXPECT_STREQ(EssObjectList[0].name, "essTypeofStation");
  EXPECT_STREQ(EssObjectList[kEssObjectCount - 1].name, "auxIO_lastCommandedState");
  int blocks = 0;
  for (const EssObject& o : EssObjectList) blocks += o.blockCode < 0 ? 1 : 0;
  EXPECT_EQ(blocks, 10);
}

TEST_F(RoadWeatherTest, RecordsInOrderWithRangesAndValues) {
  uint32_t dims[3] = {1, 1, 1};
  ASSERT_NE(CreateVariable(dims, "Level", nullptr, kKindPublic, 4, 0, kTypeLong, -1, 0), nullptr);
  char b[] = "Level, 1.3.6.1.4.1.9999.1.2, VALUES 1, 5, 7";
  char a[] = "Level, 1.3.6.1.4.1.9999.1.1, INTEGER, RWRITE, RANGES 0, 10, 20, 30";
  char c[] = "Made, 4, 1.3.6.1.4.1.9999.1.3, GAUGE, RWRITE";
  ParseSnmpVariable(b);
  ParseSnmpVariable(a);
  ParseSnmpVariable(c);
  EXPECT_EQ(gErrorCount, 0);
  int32_t count = 0;
  const SnmpOidRecord* r = SnmpRecords(&count);
  ASSERT_EQ(count, 7 + 3);
  // The second built-in record has become writable.
  EXPECT_EQ(r[1].access, kSnmpReadWrite);
  EXPECT_EQ(Oid(r[7]), (std::vector<uint16_t>{1, 3, 6, 1, 4, 1, 9999, 1, 1, 0}));
  EXPECT_EQ(r[7].access, kSnmpReadWrite);
  EXPECT_EQ(r[7].checkMode, 1u);
  ASSERT_EQ(r[7].checkCount, 2u);
  EXPECT_EQ(std::vector<int32_t>(r[7].checks, r[7].checks + 4), (std::vector<int32_t>{0, 10, 20, 30}));
  EXPECT_EQ(r[8].access, kSnmpReadOnly);
  EXPECT_EQ(r[8].checkMode, 2u);
  EXPECT_EQ(r[8].checkCount, 3u);
  // A new variable of 4 LONGs; an array object ends with 255; RWRITE alone allows every integer.
  EXPECT_EQ(Oid(r[9]).back(), 255);
  EXPECT_EQ(r[9].type, 0x42);
  EXPECT_EQ(r[9].checks[0], INT32_MIN);
  EXPECT_EQ(SnmpRecordEntries()[9].dimension, 4);
  EXPECT_EQ(SnmpRecordEntries()[9].constant, 0x80000000u);

  EXPECT_EQ(SnmpSetCheck(r[7], 15), 10);
  EXPECT_EQ(SnmpSetCheck(r[7], 20), 0);
  EXPECT_EQ(SnmpSetCheck(r[8], 5), 0);
  EXPECT_EQ(SnmpSetCheck(r[8], 6), 10);

  const uint16_t get[] = {1, 3, 6, 1, 4, 1, 9999, 1, 1, 0};
  EXPECT_EQ(FindSnmpObject(get, 10, false), 7);
  const uint16_t element[] = {1, 3, 6, 1, 4, 1, 9999, 1, 3, 4};
  const uint16_t beyond[] = {1, 3, 6, 1, 4, 1, 9999, 1, 3, 5};
  EXPECT_EQ(FindSnmpObject(element, 10, false), 9);
  EXPECT_EQ(FindSnmpObject(beyond, 10, false), -1);
  EXPECT_EQ(FindSnmpObject(get, 10, true), 8);
}

TEST_F(RoadWeatherTest, CompareOid) {
  const uint16_t a[] = {1, 3, 6};
  const uint16_t b[] = {1, 3, 7};
  EXPECT_EQ(CompareOid(a, 3, b, 3), -1);
  EXPECT_EQ(CompareOid(b, 3, a, 3), 1);
  EXPECT_EQ(CompareOid(a, 2, a, 3), -1);
  EXPECT_EQ(CompareOid(a, 3, a, 3), 0);
}

}  // namespace
