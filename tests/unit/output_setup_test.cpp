#include "tables/output_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statements/instruction_table.h"
#include "values/statement_record.h"
#include "output_test_support.h"
#include "tables/field_naming.h"
#include "statements/instruction_index.h"

using namespace output_test;

namespace {

using OutputSetupTest = ProgramTest;

std::string InTable(const std::string& lines) {
  return "Dim T, A(4), U(4) As UINT1\r\nDataTable (Test,1,10)\r\n" + lines +
         "\r\nEndTable\r\nBeginProg\r\nEndProg\r\n";
}

TEST_F(OutputSetupTest, SetupMessages) {
  struct Case {
    const char* lines;
    const char* messages;
  } cases[] = {
      {"Sample (0,T,FP2)", "line 3: Illegal Reps 0\r\n"},
      {"Sample (-2,T,FP2)", "line 3: Illegal Reps -2\r\n"},
      {"Sample (3,U(1),UINT1)",
       "line 3: Reps 3 illegal; with BOOL8 and UINT1 data types, reps must be evenly divisible by 2\r\n"},
      {"Sample (1,T,5)", "line 3: Illegal data type parameter 5 in Sample instruction.\r\n"},
      // An expression names its field after a scalar made for it, which cannot hold two values.
      {"Sample (2,T*2,FP2)",
       "line 3: Reps must be 1 when the source is an expression.\r\n"
       "line 3: Variable Anonymous1, index 1, reps 2, out of bounds.\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(CompileProgram(InTable(c.lines)), c.messages) << c.lines;
  EXPECT_EQ(CompileProgram("Dim T\r\nSample (1,T,FP2)\r\nBeginProg\r\nEndProg\r\n"),
            "line 2: Sample must be used inside a table declaration.\r\n");
}

TEST_F(OutputSetupTest, RecordBytesAndFieldsAddUp) {
  ASSERT_EQ(CompileProgram(InTable("Sample (2,A(2),FP2)\r\nSample (4,U(1),UINT1)\r\nSample (1,T*2,IEEE4)\r\n"
                                   "Sample (1,T+1,IEEE4)\r\nSample (1,A(4)+1,IEEE4)")),
            "");
  // The first index follows the source element; expressions get one scalar each, except one that
  // begins with a variable's name and "(": it is named by that variable.
  ExpectFields({
      {"A", kTypeFp2, 2, 4, 1, 1, 2, 4, 0},
      {"U", kTypeUint1, 4, 4, 1, 1, 1, 4, 4},
      {"Anonymous1", kTypeFloat, 1, 1, 1, 1, 1, 4, 8},
      {"Anonymous2", kTypeFloat, 1, 1, 1, 1, 1, 4, 12},
      {"A", kTypeFloat, 1, 4, 1, 1, 1, 4, 16},
  });
  EXPECT_EQ(Table()->recordBytes, 20);
}

TEST_F(OutputSetupTest, TextArrayElementsAreTheElementsWritten) {
  // Texts of 24 bytes (23 characters and the end): S(3) is the field's first element, and the bounds
  // count the elements from the one written.
  const std::string declarations = "Dim S(5) As String * 23\r\nDataTable (Test,1,10)\r\n";
  const std::string end = "\r\nEndTable\r\nBeginProg\r\nEndProg\r\n";
  ASSERT_EQ(CompileProgram(declarations + "Sample (2,S(3),String)\r\nSample (1,S(1),String)" + end), "");
  ExpectFields({
      {"S", kTypeString, 48, 5, 24, 1, 3, 48, 0},
      {"S", kTypeString, 24, 5, 24, 1, 1, 24, 48},
  });
  EXPECT_EQ(CompileProgram(declarations + "Sample (4,S(3),String)" + end),
            "line 3: Variable S, index 3, reps 4, out of bounds.\r\n");
}

TEST_F(OutputSetupTest, TableFieldSources) {
  const char* tables =
      "Dim T\r\nDataTable (One,1,10)\r\nSample (1,T,FP2)\r\nEndTable\r\nDataTable (Two,1,10)\r\n";
  EXPECT_EQ(CompileProgram(std::string(tables) +
                           "Sample (1,One.Record,IEEE4)\r\nEndTable\r\nBeginProg\r\nEndProg\r\n"),
            "line 6: Must use FieldNames with reserved field .Record.\r\n");
  ASSERT_EQ(
      CompileProgram(std::string(tables) +
                     "Sample (1,One.T,IEEE4)\r\nSample (1,One.TimeStamp,NSEC)\r\nFieldNames \"Stamp\"\r\n"
                     "EndTable\r\nBeginProg\r\nEndProg\r\n"),
      "");
  TableRecord* two = TableAt(2);
  ASSERT_EQ(two->fieldCount, 2);
  const auto* f = HostPtr<const FieldRecord>(two->fields);
  ExpectField(f[0], {"T", kTypeFloat, 1, 1, 1, 1, 1, 4, 0});
  ExpectField(f[1], {"Stamp", kTypeNsec, 1, 1, 1, 1, 1, 8, 4});
}

TEST_F(OutputSetupTest, WholeStructureRecordsAsSource) {
  ASSERT_EQ(
      CompileProgram("StructureType Pt\r\n  X As Float\r\n  Y As Long\r\nEndStructureType\r\n"
                     "Dim P(2) As Pt\r\nDataTable (T,1,10)\r\nSample (2,P(1),IEEE4)\r\nFieldNames \"a,b\"\r\n"
                     "Sample (1,P(2).Y,FP2)\r\nEndTable\r\nBeginProg\r\nEndProg\r\n"),
      "");
  // Each record's fields keep their types, named after the FieldNames entry of their record.
  TableRecord* t = TableAt(FindTableByName("T"));
  ASSERT_EQ(t->fieldCount, 5);
  ASSERT_EQ(t->recordBytes, 18);
  const auto* f = HostPtr<const FieldRecord>(t->fields);
  const char* names[] = {"a.X", "a.Y", "b.X", "b.Y", "Y"};
  const DataType types[] = {kTypeFloat, kTypeLong, kTypeFloat, kTypeLong, kTypeFp2};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Text(f[i].name), names[i]);
    EXPECT_EQ(f[i].type, types[i]) << names[i];
    EXPECT_EQ(f[i].offset, 4u * i) << names[i];
    EXPECT_EQ(Text(f[i].description), "Smp") << names[i];
  }
}

// The common part serves every output instruction: a Maximum with its times of occurrence adds 4 + 8
// bytes a rep and a second field.
TEST_F(OutputSetupTest, SetupServesInstructionsWithTimesOfOccurrence) {
  ASSERT_EQ(CompileProgram("Dim T(3)\r\nBeginProg\r\nEndProg\r\n"), "");
  std::string source = "T(1)";
  std::vector<uint32_t> s = {1, 0, 3};
  size_t text = s.size();
  s.resize(text + static_cast<size_t>(TextParamWords(static_cast<int32_t>(source.size()))), 0);
  std::memcpy(&s[text], source.data(), source.size());
  s.push_back(kTypeFloat);
  s.push_back(0);  // no DisableVar
  s[1] = MakeHeader(139, static_cast<int>(s.size()));

  gOpenTableDepth = 1;
  gOpenRecordBytes = 6;
  gOpenFieldCount = 1;
  OutputCommon c{};
  c.valuesPerElement = -1;
  // The statement must lie in the region like every statement record.
  auto* copy = static_cast<uint32_t*>(MemAlloc(static_cast<int32_t>(s.size() * 4)));
  std::memcpy(copy, s.data(), s.size() * 4);
  c.statement = AddrOf(copy + 1);
  EXPECT_EQ(SetupOutputInstruction(&c), 2);
  EXPECT_STREQ(gMessageBuffer, "");
  EXPECT_EQ(c.kind, 2);
  EXPECT_EQ(c.reps, 3);
  EXPECT_EQ(c.dataType, static_cast<int32_t>(kTypeFloat));
  EXPECT_EQ(c.outputBytes, 36);
  EXPECT_EQ(c.recordOffset, 6);
  EXPECT_EQ(c.firstIndex, 1);
  EXPECT_EQ(c.sourceEnd - c.sourceStart, 12u);
  EXPECT_EQ(gOpenRecordBytes, 42);
  EXPECT_EQ(gOpenFieldCount, 3);
  EXPECT_EQ(HostPtr<uint32_t>(c.statement)[2], kTypeFloat);
  gOpenTableDepth = 0;
}

// The output position is null for a table index out of range and for a table that does not output in
// this call (-1) or has no place (0); the field slot preset writes only a slot inside the fields.
TEST_F(OutputSetupTest, OutputPositionAndFieldSlotPreset) {
  ASSERT_EQ(CompileProgram(InTable("Sample (1,T,FP2)")), "");
  TableRecord* t = Table();
  ASSERT_NE(t, nullptr);
  auto* block = static_cast<uint8_t*>(MemAlloc(16));
  t->outputPosition = AddrOf(block);
  EXPECT_EQ(OutputPositionOf(1), block);
  AdvanceOutputPosition(1, 6);
  EXPECT_EQ(OutputPositionOf(1), block + 6);
  EXPECT_EQ(OutputPositionOf(-1), nullptr);
  EXPECT_EQ(OutputPositionOf(gTableCount), nullptr);
  for (LoggerAddr none : {0xFFFFFFFFu, 0u}) {
    t->outputPosition = none;
    EXPECT_EQ(OutputPositionOf(1), nullptr);
  }

  auto* field = HostPtr<FieldRecord>(t->fields);
  t->fieldCursor = t->fields + static_cast<LoggerAddr>(t->fieldCount * sizeof(FieldRecord));
  EXPECT_FALSE(PresetFieldDimensions(1, 7, 8, 9));
  t->fieldCursor = 0;
  EXPECT_FALSE(PresetFieldDimensions(1, 7, 8, 9));
  EXPECT_NE(field->d1, 7u);
  t->fieldCursor = t->fields;
  EXPECT_TRUE(PresetFieldDimensions(1, 7, 8, 9));
  EXPECT_EQ(field->d1, 7u);
  EXPECT_EQ(field->d2, 8u);
  EXPECT_EQ(field->d3, 9u);
  t->fields = 0;
  EXPECT_FALSE(PresetFieldDimensions(1, 1, 1, 1));
}

TEST_F(OutputSetupTest, SuffixTableByKind) {
  EXPECT_STREQ(ProcessSuffixTable[0], "Tot");
  EXPECT_STREQ(ProcessSuffixTable[7], "Smp");
  EXPECT_STREQ(ProcessSuffixTable[19], "");
  EXPECT_STREQ(ProcessSuffixTable[2 + kTimeKindOffset], "TMx");
  EXPECT_STREQ(ProcessSuffixTable[3 + kTimeKindOffset], "TMn");
  EXPECT_EQ(Text(ProcessSuffixText(kProcessSuffixCount)), "");
  EXPECT_STREQ(InstructionTable[kFirstOutputInstruction + kKindSample].name, "Sample");
  EXPECT_STREQ(InstructionTable[kFirstOutputInstruction + kKindSampleFieldCal].name, "SampleFieldCal");
  EXPECT_STREQ(InstructionTable[instr::kFieldNames].name, "FieldNames");
}

}  // namespace
