// The road-weather object list and the SNMP object records: order, checks and the run-time lookups.
#include "comms/road_weather.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "values/variables.h"

namespace {

// SetUp and TearDown both clear variables and compile state, so declarations and SNMP records from
// one test do not carry into the next.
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
  // Copies the record's `length` OID parts into a vector, so whole OIDs compare in one check.
  static std::vector<uint16_t> Oid(const SnmpOidRecord& r) { return {r.oid, r.oid + r.length}; }
};

// Counts the entries with a nonzero dimension (193) and those with a negative blockCode (10). The
// two names fix the list's first and last entries.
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

// The lines are parsed out of OID order: b is ...1.2, a is ...1.1 and c is ...1.3. The records
// after the 7 built-in ones come back sorted, with a's at 7, b's at 8 and c's at 9. A scalar's OID
// gains a trailing 0.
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
  // RANGES 0, 10, 20, 30 is two pairs, so checkCount is 2 with checkMode 1. VALUES 1, 5, 7 is
  // three single values with checkMode 2.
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

  // A rejected value gives 10 and an accepted one 0. 15 lies between the ranges [0,10] and
  // [20,30], while 20 opens the second range. 5 is a listed value and 6 is not.
  EXPECT_EQ(SnmpSetCheck(r[7], 15), 10);
  EXPECT_EQ(SnmpSetCheck(r[7], 20), 0);
  EXPECT_EQ(SnmpSetCheck(r[8], 5), 0);
  EXPECT_EQ(SnmpSetCheck(r[8], 6), 10);

  // An exact OID finds its record (7). Instance 4 of the 4-element Made finds record 9, and
  // instance 5 finds none (-1). With the flag set, the same OID gives 8, the record after the
  // match.
  const uint16_t get[] = {1, 3, 6, 1, 4, 1, 9999, 1, 1, 0};
  EXPECT_EQ(FindSnmpObject(get, 10, false), 7);
  const uint16_t element[] = {1, 3, 6, 1, 4, 1, 9999, 1, 3, 4};
  const uint16_t beyond[] = {1, 3, 6, 1, 4, 1, 9999, 1, 3, 5};
  EXPECT_EQ(FindSnmpObject(element, 10, false), 9);
  EXPECT_EQ(FindSnmpObject(beyond, 10, false), -1);
  EXPECT_EQ(FindSnmpObject(get, 10, true), 8);
}

TEST_F(RoadWeatherTest, TheAgentGetsAndSetsTheVariables) {
  uint32_t dims[3] = {1, 1, 1};
  ASSERT_NE(CreateVariable(dims, "Level", nullptr, kKindPublic, 4, 0, kTypeLong, -1, 0), nullptr);
  char a[] = "Level, 1.3.6.1.4.1.9999.1.1, INTEGER, RWRITE, RANGES 0, 10, 20, 30";
  char b[] = "Made, 4, 1.3.6.1.4.1.9999.1.2, GAUGE";
  char c[] = "Text, 1.3.6.1.4.1.9999.1.3, STRING, RWRITE";
  ParseSnmpVariable(a);
  ParseSnmpVariable(b);
  ParseSnmpVariable(c);
  ASSERT_EQ(gErrorCount, 0);
  // Values are stored only after AllocateDataAreas, which gives the parsed variables their
  // storage.
  AllocateDataAreas();
  auto variable = [](const char* name) {
    return HostPtr<uint8_t>(VariableValueAddress(gVariables[FindGlobalVariableByName(name)]));
  };
  StoreAt<int32_t>(variable("Level"), 5);
  for (int32_t k = 0; k < 4; ++k) StoreAt<int32_t>(variable("Made") + 4 * k, 100 + k);

  SnmpValue v{};
  const uint16_t level[] = {1, 3, 6, 1, 4, 1, 9999, 1, 1, 0};
  // Instance 0 reads a scalar. The ranges refuse 15, so Level stays 5, and accept 25, which is
  // stored.
  ASSERT_EQ(FindAndSelectSnmpObject(level, 10, false), 7);
  EXPECT_EQ(SelectedSnmpObject(), 7);
  EXPECT_EQ(SnmpGet(0, &v), 0);
  EXPECT_EQ(v.access, kSnmpAccessReadWrite);
  EXPECT_EQ(v.type, 2);
  EXPECT_EQ(v.integer, 5);
  // A set outside the ranges is a wrong value and changes nothing; inside them it is stored.
  v.integer = 15;
  EXPECT_EQ(SnmpSet(0, v), kSnmpWrongValue);
  EXPECT_EQ(LoadAt<int32_t>(variable("Level")), 5);
  v.integer = 25;
  EXPECT_EQ(SnmpSet(0, v), 0);
  EXPECT_EQ(LoadAt<int32_t>(variable("Level")), 25);

  // A table object: instances 1..4 are its elements; others are no such instance.
  const uint16_t* oid = nullptr;
  int length = 0;
  // The table object's OID ends in 255. Instance k reads element k, so instance 4 gives 100 + 3 =
  // 103, while 5 and 0 lie outside 1..4.
  ASSERT_TRUE(SelectSnmpObject(8, &oid, &length));
  EXPECT_EQ(std::vector<uint16_t>(oid, oid + length), (std::vector<uint16_t>{1, 3, 6, 1, 4, 1, 9999, 1, 2, 255}));
  EXPECT_EQ(SnmpGet(4, &v), 0);
  EXPECT_EQ(v.integer, 103);
  EXPECT_EQ(v.access, kSnmpAccessReadOnly);
  EXPECT_EQ(v.type, 0x42);
  EXPECT_EQ(SnmpGet(5, &v), kSnmpNoSuchInstance);
  EXPECT_EQ(SnmpGet(0, &v), kSnmpNoSuchInstance);

  // A text object is read and written as its text.
  ASSERT_TRUE(SelectSnmpObject(9, nullptr, nullptr));
  SnmpValue text{};
  std::strcpy(text.text, "north gate");
  EXPECT_EQ(SnmpSet(0, text), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(variable("Text")), "north gate");
  EXPECT_EQ(SnmpGet(0, &v), 0);
  EXPECT_STREQ(v.text, "north gate");
  EXPECT_EQ(v.type, 4);
}

// 631152000 + 100 is 100 s after 1990. Adding 7200 gives 7300. A third argument of 3 adds another
// 3600 (10900), and 2 adds nothing.
TEST_F(RoadWeatherTest, GlobalTimeSetsTheLoggerClock) {
  // globalTime counts from 1970; the logger from 1990 (631152000 s later), in local time.
  EXPECT_EQ(GlobalTimeToClock(631152000 + 100, 7200, 0).seconds, 7300u);
  EXPECT_EQ(GlobalTimeToClock(631152000 + 100, 7200, 3).seconds, 10900u);
  EXPECT_EQ(GlobalTimeToClock(631152000 + 100, 7200, 2).seconds, 7300u);
  EXPECT_EQ(GlobalTimeToClock(631152000 + 100, 7200, 3).subSecond, 0u);
}

// The shorter OID sorts first when it is a prefix of the other.
TEST_F(RoadWeatherTest, CompareOid) {
  const uint16_t a[] = {1, 3, 6};
  const uint16_t b[] = {1, 3, 7};
  EXPECT_EQ(CompareOid(a, 3, b, 3), -1);
  EXPECT_EQ(CompareOid(b, 3, a, 3), 1);
  EXPECT_EQ(CompareOid(a, 2, a, 3), -1);
  EXPECT_EQ(CompareOid(a, 3, a, 3), 0);
}

}  // namespace
