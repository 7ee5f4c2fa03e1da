/*
 * Checks how table fields take names, units, dimensions and byte offsets: from Sample sources and
 * aliases, from FieldNames entries, and from CreateProcessFields called directly. The
 * compiled-program tests read the fields back through the shared fixture; the direct tests build a
 * request over a declared variable and call CreateProcessFields with null to count fields and with
 * slots to fill them, then compare each slot and any message left in the shared buffer.
 */
#include "tables/field_naming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statements/pass1_declarations.h"
#include "output_test_support.h"

using namespace output_test;

namespace {

using FieldNamingTest = ProgramTest;

TEST_F(FieldNamingTest, NamesUnitsDimensionsAndOffsetsFromTheSource) {
  std::string messages = CompileProgram(
      "Dim T, A(4), S As String * 10\r\n"
      "Units T = degC\r\nUnits A = V\r\nAlias A(3) = Third\r\nUnits Third = mV\r\n"
      "DataTable (Test,1,10)\r\n"
      "Sample (1,T,FP2)\r\n"
      "Sample (4,A(1),IEEE4)\r\n"
      "Sample (1,S,String)\r\n"
      "Sample (1,T,String)\r\n"
      "Sample (1,T,IEEE4,1)\r\n"
      "EndTable\r\nBeginProg\r\nEndProg\r\n");
  EXPECT_EQ(messages, "");
  // The alias Third cuts A's range; the field after it goes on from A(4). A STRING of 10 characters is
  // stored in 12 bytes; a FLOAT as text takes 24 characters.
  ExpectFields({
      {"T", kTypeFp2, 1, 1, 1, 1, 1, 2, 0, "degC"},
      {"A", kTypeFloat, 2, 4, 1, 1, 1, 8, 2, "V"},
      {"Third", kTypeFloat, 1, 1, 1, 1, 1, 4, 10, "mV"},
      {"A", kTypeFloat, 1, 4, 1, 1, 4, 4, 14, "V"},
      {"S", kTypeString, 12, 12, 1, 1, 1, 12, 18},
      {"T", kTypeString, 24, 24, 1, 1, 1, 24, 30, "degC"},
      {"T", kTypeFloat, 1, 1, 1, 1, 1, 4, 54, "degC", "Smp", 0},
  });
  // Offsets run 0 (FP2, 2 bytes), 2 (two floats), 10, 14, 18 (12-byte string), 30 (24-character
  // text) and 54, so the record ends at 54 + 4 = 58 bytes.
  EXPECT_EQ(Table()->recordBytes, 58);
  // A field named by its source shares the variable's name.
  EXPECT_EQ(Fields()[0].name, FindVariable("T", nullptr, nullptr)->name);
  // Each declared unit is marked taken once a field is named from its variable.
  for (int32_t i = 0; i < gUnitsCount; ++i) EXPECT_EQ(gUnitsList[i].assigned, 1) << gUnitsList[i].name;
}

TEST_F(FieldNamingTest, FieldNamesEntriesCountsAndDescriptions) {
  std::string messages = CompileProgram(
      "Dim A(4)\r\nUnits b = m\r\n"
      "DataTable (Test,1,10)\r\nSample (4,A(1),IEEE4)\r\nFieldNames \"a, b(1+1):two values\"\r\n"
      "EndTable\r\nBeginProg\r\nEndProg\r\n");
  // b(1+1) takes two values, and the text after the colon is appended to its description.
  EXPECT_EQ(messages, "");
  // Entries name the first values; what is left is named by the source from where the entries ended.
  ExpectFields({
      {"a", kTypeFloat, 1, 1, 1, 1, 1, 4, 0},
      {"b", kTypeFloat, 2, 4, 1, 1, 1, 8, 4, "m", "Smp:two values"},
      {"A", kTypeFloat, 1, 4, 1, 1, 4, 4, 12},
  });
}

TEST_F(FieldNamingTest, FieldNamesAndNameMessages) {
  struct Case {
    const char* lines;
    const char* message;
  } cases[] = {
      {"Sample (3,A(1),FP2)\r\nFieldNames \"a,b(5)\"", "line 3: FieldNames array sizes out of bounds.\r\n"},
      {"Sample (3,A(1),FP2)\r\nFieldNames \"a,b(0)\"", "line 3: FieldNames array sizes out of bounds.\r\n"},
      {"Sample (3,A(1),FP2)\r\nFieldNames \"a, ,\"", "line 3: FieldNames array sizes out of bounds.\r\n"},
      {"Sample (1,T,FP2)\r\nFieldNames \"record\"", "line 5: record is a predefined field name.\r\n"},
      {"Sample (1,T,FP2)\r\nFieldNames \"abcdefghijabcdefghijabcdefghijabcdefghijk\"",
       "line 5: Field Name abcdefghijabcdefghijabcdefghijabcdefghi... is too long, limit is 39 "
       "characters.\r\n"},
      {"Sample (1,T,FP2)\r\nFieldNames N", "line 3: FieldNames cannot be a variable.\r\n"},
      {"Sample (1,T,FP2)\r\nFieldNames \"\"", "line 3: FieldNames canot be NULL\r\n"},
  };
  for (const Case& c : cases) {
    std::string program = std::string("Dim T, A(4), N As String\r\nDataTable (Test,1,10)\r\n") + c.lines +
                          "\r\nEndTable\r\nBeginProg\r\nEndProg\r\n";
    EXPECT_EQ(CompileProgram(program), c.message) << c.lines;
  }
}

// Field naming called directly, as the families with several values per element and the Public table
// call it.
class CreateProcessFieldsTest : public ProgramTest {
 protected:
  void Declare(const std::string& program) { ASSERT_EQ(CompileProgram(program), ""); }
  // Spans the first values elements of the source: sourceEnd is sourceStart plus values times the
  // element size, and firstIndex starts at 1.
  static ProcessFieldRequest Request(const char* source, int32_t values, int32_t type, int32_t kind,
                                     int32_t v) {
    FieldRecord* f = FindVariable(source, nullptr, nullptr);
    VariableRecord* r = VariableRecordOf(f);
    ProcessFieldRequest q{};
    q.sourceField = AddrOf(f);
    q.sourceStart = VariableValueAddress(*r);
    q.sourceEnd = q.sourceStart + static_cast<LoggerAddr>(values * ElementSize(f));
    q.outputType = type;
    q.firstIndex = 1;
    q.kindWord = static_cast<uint32_t>(kind);
    q.valuesPerElement = v;
    return q;
  }
  // Four slots cover every request here; a null slot pointer only counts.
  std::vector<FieldRecord> slots = std::vector<FieldRecord>(4);
};

TEST_F(CreateProcessFieldsTest, TimesOfOccurrenceFollowAllValues) {
  Declare("Dim T(3)\r\nBeginProg\r\nEndProg\r\n");
  ProcessFieldRequest q = Request("T", 3, kTypeFloat, 2, -1);
  // Counting with null and filling give the same two fields: the maximum and its time of
  // occurrence.
  EXPECT_EQ(CreateProcessFields(nullptr, q), 2);
  EXPECT_EQ(CreateProcessFields(slots.data(), q), 2);
  ExpectField(slots[0], {"T_Max", kTypeFloat, 3, 3, 1, 1, 1, 12, 0, "", "Max"});
  // The time field holds 8 bytes per value, 24 for 3, after the 12 bytes of maxima.
  ExpectField(slots[1], {"T_TMx", kTypeNsec, 3, 3, 1, 1, 1, 24, 12, "", "TMx"});
}

TEST_F(CreateProcessFieldsTest, SeveralValuesPerElementKeepTheFirstIndexInTheName) {
  Declare("Dim X(5)\r\nBeginProg\r\nEndProg\r\n");
  ProcessFieldRequest q = Request("X", 10, kTypeFloat, 8, 10);
  // Moving the span by one 4-byte float starts it at X(2), which the name keeps as X2.
  q.sourceStart += 4;
  q.sourceEnd += 4;
  q.firstIndex = 2;
  // The field builder presets the dimensions of the bins.
  slots[0].d1 = 10;
  slots[0].d2 = slots[0].d3 = 1;
  EXPECT_EQ(CreateProcessFields(slots.data(), q), 1);
  ExpectField(slots[0], {"X2_Hst", kTypeFloat, 10, 10, 1, 1, 1, 40, 0, "", "Hst"});
}

TEST_F(CreateProcessFieldsTest, NameWithSuffixAtFortyCharactersIsTooLarge) {
  std::string ok(35, 'a');
  std::string over(36, 'b');
  Declare("Dim " + ok + ", " + over + "\r\nBeginProg\r\nEndProg\r\n");
  // 35 characters plus _Avg is 39, the limit; 36 plus _Avg is 40, reported and cut to 39.
  EXPECT_EQ(CreateProcessFields(slots.data(), Request(ok.c_str(), 1, kTypeFloat, 1, 1)), 1);
  EXPECT_EQ(Text(slots[0].name), ok + "_Avg");
  EXPECT_STREQ(gMessageBuffer, "");
  EXPECT_EQ(CreateProcessFields(slots.data(), Request(over.c_str(), 1, kTypeFloat, 1, 1)), 1);
  EXPECT_EQ(std::string(gMessageBuffer),
            "Field name " + over + "_Avg is too large; max is 39 characters\r\n");
  EXPECT_EQ(Text(slots[0].name).size(), 39u);
}

TEST_F(CreateProcessFieldsTest, UnitsAreTakenOnlyWhenNamingFields) {
  Declare("Dim T\r\nUnits T = m\r\nBeginProg\r\nEndProg\r\n");
  ASSERT_EQ(gUnitsCount, 1);
  ProcessFieldRequest q = Request("T", 1, 0, kKindSampleFieldCal, 0);
  // A nonnegative output type counts without marking the unit taken.
  EXPECT_EQ(CreateProcessFields(nullptr, q), 1);
  EXPECT_EQ(gUnitsList[0].assigned, 0);
  // A negative output type names the fields while counting (the Public table's first pass).
  q.outputType = -1;
  EXPECT_EQ(CreateProcessFields(nullptr, q), 1);
  EXPECT_EQ(gUnitsList[0].assigned, 1);
}

TEST_F(CreateProcessFieldsTest, StringOfANumberAddsTheTextAsInnermostDimension) {
  Declare("Dim M(2,3), C(2,2,2)\r\nBeginProg\r\nEndProg\r\n");
  EXPECT_EQ(CreateProcessFields(slots.data(), Request("M", 6, kTypeString, 7, 1)), 1);
  // M(2,3) as text becomes 2 x 3 x 24 characters, 144 bytes; a source of 3 dimensions is refused.
  ExpectField(slots[0], {"M", kTypeString, 144, 2, 3, 24, 1, 144, 0});
  EXPECT_EQ(CreateProcessFields(slots.data(), Request("C", 8, kTypeString, 7, 1)), 1);
  EXPECT_STREQ(gMessageBuffer, "Cannot convert 3 dim variable to string in Sample()\r\n");
}

}  // namespace
