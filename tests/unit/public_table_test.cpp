// The Public table: its fields named from the Public variables, their aliases and units, its record (the
// Public data area), and the end-of-compile steps around it (the Units check and -u).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "statements/pass1_declarations.h"
#include "driver/entry.h"
#include "table_test_support.h"
#include "tables/system_tables.h"
#include "tables/table_sizing.h"
#include "values/variables.h"

using namespace table_test;

namespace {

class PublicTableTest : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    gWarnUnused = 0;
  }
  void TearDown() override {
    gWarnUnused = 0;
    TablesTest::TearDown();
  }

  // A variable as its declaration at `line` makes it: not yet referenced.
  static VariableRecord& Declare(const char* name, uint8_t kind, uint32_t d1 = 1, uint32_t dimCount = 0,
                                 DataType type = kTypeFloat, uint32_t size = 4, int32_t line = 1) {
    uint32_t dims[3] = {d1, 1, 1};
    uint32_t head[6];
    gCurrentLine = line;
    FieldRecord* d = CreateVariable(dims, name, head, kind | dimCount << 24, size, 0, type, -1, 1);
    gCurrentLine = 0;
    EXPECT_NE(d, nullptr) << name;
    return *VariableRecordOf(d);
  }
  // A pass-1 declaration (Alias, Units, ReadOnly) at `line`.
  static void Pass1(void (*declare)(char*), const std::string& text, int32_t line = 1) {
    std::string copy = text;
    gCurrentLine = line;
    declare(copy.data());
    gCurrentLine = 0;
  }
  static std::string Text(LoggerAddr text) { return text != 0 ? HostPtr<const char>(text) : "(null)"; }
};

TEST_F(PublicTableTest, FieldsFollowTheVariablesTheirAliasesAndUnits) {
  Declare("A", kKindPublic, 3, 1);
  Declare("D", kKindDim);
  Declare("L", kKindPublic, 1, 0, kTypeLong);
  Declare("S", kKindPublic, 1, 0, kTypeString, 12);
  Declare("X", kKindPublic, 1, 0, kTypeDouble, 8);
  Pass1(DeclareAlias, "A(2) = Mid");
  Pass1(DeclareUnits, "A = degC");
  Pass1(DeclareUnits, "Mid = V");
  Pass1(DeclareReadOnly, "L");
  ASSERT_EQ(Messages(), "");
  AllocateDataAreas();
  gMaxTableBytes = 0;

  // A is cut by its alias into A(1), Mid and A(3); the Dim and the alias itself make no fields of their
  // own. The Public words: A 0-2, L 3, S 4-6 (12 bytes), X 7-8.
  ASSERT_EQ(BuildPublicTable(), 6);
  const auto* f = HostPtr<const FieldRecord>(gPublicFieldArray);
  struct Expected {
    const char* name;
    uint32_t first, count, d1, offset, bytes;
    DataType type;
    const char* units;
    uint32_t access;
  };
  const Expected expected[] = {
      {"A", 1, 1, 3, 0, 4, kTypeFloat, "degC", 0},   {"Mid", 1, 1, 1, 4, 4, kTypeFloat, "V", 0},
      {"A", 3, 1, 3, 8, 4, kTypeFloat, "degC", 0},   {"L", 1, 1, 1, 12, 4, kTypeLong, "", 1},
      {"S", 1, 12, 12, 16, 12, kTypeString, "", 0}, {"X", 1, 1, 1, 28, 8, kTypeDouble, "", 0},
  };
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Text(f[i].name), expected[i].name);
    EXPECT_EQ(f[i].firstIndex, expected[i].first);
    EXPECT_EQ(f[i].count, expected[i].count);
    EXPECT_EQ(f[i].d1, expected[i].d1);
    EXPECT_EQ(f[i].offset, expected[i].offset);
    EXPECT_EQ(f[i].bytes, expected[i].bytes);
    EXPECT_EQ(f[i].type, expected[i].type);
    EXPECT_EQ(Text(f[i].units), expected[i].units);
    EXPECT_EQ(f[i].access, expected[i].access);
    EXPECT_EQ(Text(f[i].description), "");
  }
  // The variables' bytes, not the area's: 12 + 4 + 12 + 8.
  EXPECT_EQ(gMaxTableBytes, 36);
  EXPECT_EQ(Messages(), "");
}

TEST_F(PublicTableTest, WithoutPublicVariablesThereIsNoTableButDimUnitsAreTaken) {
  Declare("D", kKindDim, 2, 1);
  Pass1(DeclareUnits, "D = mm");
  AllocateDataAreas();
  EXPECT_EQ(BuildPublicTable(), 0);
  EXPECT_EQ(gPublicFieldArray, 0u);
  ASSERT_EQ(gUnitsCount, 1);
  EXPECT_EQ(gUnitsList[0].assigned, 1);

  FinishDataTables();
  EXPECT_EQ(gPublicTableIndex, -1);
  EXPECT_EQ(gTableCount, 1);  // no user table: no DataTableInfo either
  EXPECT_EQ(Messages(), "");
}

TEST_F(PublicTableTest, DescriptionTextNamesTheProcessOnce) {
  VariableRecord& v = Declare("T", kKindPublic);
  auto* note = static_cast<char*>(MemAlloc(8));
  std::strcpy(note, ":Air");
  v.descriptor.description = AddrOf(note);
  AllocateDataAreas();
  ASSERT_EQ(BuildPublicTable(), 1);
  EXPECT_EQ(Text(HostPtr<const FieldRecord>(gPublicFieldArray)->description), ":Air");
  EXPECT_EQ(Text(gVariables[0].descriptor.description), "");
}

TEST_F(PublicTableTest, RegisteredOverThePublicDataArea) {
  Declare("T", kKindPublic);
  Declare("B", kKindPublic, 4, 1);
  AllocateDataAreas();
  FinishDataTables();
  ASSERT_EQ(Messages(), "");
  ASSERT_EQ(gPublicTableIndex, 1);
  TableRecord* t = TableAt(1);
  EXPECT_STREQ(t->name, "Public");
  EXPECT_NE(t->flags & kTableSystem, 0u);
  EXPECT_EQ(t->fieldCount, 2);
  // Its one record is the area: the 12-byte header, the 5 values, the footer.
  EXPECT_EQ(t->ring.start, gDataAreaBase[1] - 12);
  EXPECT_EQ(t->recordBytes, 5 * 4);
}

TEST_F(PublicTableTest, UnitsNoFieldTookAreReportedAtTheirLines) {
  Declare("T", kKindPublic, 4, 1);
  Pass1(DeclareUnits, "T(3) = V", 3);
  Pass1(DeclareUnits, "Nothing = m", 4);
  Pass1(DeclareUnits, "T = degC", 5);
  Pass1(DeclareUnits, "T = K", 6);
  AllocateDataAreas();
  FinishDataTables();
  // The element 3 of T is no field of its own; a second entry for all of T is taken with the first (the
  // Public fields take every entry of their name).
  EXPECT_EQ(Messages(),
            "line 3: Cannot assign units to T(3), a singular element of an array, unless the element is "
            "aliased and the units are assigned to the alias name.\r\n"
            "line 4: Can't assign units to Nothing, it must be declared Public or referenced as a source in "
            "a Data Table.\r\n");
  EXPECT_EQ(gCurrentLine, 0);
  EXPECT_EQ(gUnitsList, nullptr);
  EXPECT_EQ(gTableCount, 1);
}

TEST_F(PublicTableTest, UnusedDeclarationsAreWarnedWithMinusU) {
  Declare("Used", kKindPublic, 1, 0, kTypeFloat, 4, 2);
  Declare("Idle", kKindPublic, 1, 0, kTypeFloat, 4, 3);
  Declare("Spare", kKindDim, 1, 0, kTypeFloat, 4, 4);
  FindVariable("Used", nullptr, nullptr);
  AllocateDataAreas();
  // Without -u (RegisteredOverThePublicDataArea) unused variables pass in silence.
  gWarnUnused = 1;
  FinishDataTables();
  EXPECT_EQ(Messages(),
            "line 3: Warning: Idle declared but not used.\r\n"
            "line 4: Warning: Spare declared but not used.\r\n");
}

}  // namespace
