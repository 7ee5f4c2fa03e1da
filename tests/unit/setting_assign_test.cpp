// SetStatus and SetSetting: name resolution, index and read-only checks, compile-time application and the
// executors' stores into Status fields.
#include "program/setting_assign.h"

#include <gtest/gtest.h>

#include "general_program_fixture.h"
#include "tables/data_table.h"
#include "tables/tables_services.h"

namespace {

class SettingAssignTest : public GeneralProgramTest {
 protected:
  void SetUp() override {
    GeneralProgramTest::SetUp();
    InitDataTables();
  }
  static uint8_t* StatusField(const char* name) {
    FieldRecord* fields = StatusFields();
    for (int i = 0; i < kStatusFieldCount; ++i) {
      if (fields[i].name != 0 && std::strcmp(HostPtr<const char>(fields[i].name), name) == 0)
        return HostPtr<uint8_t>(StatusTable()->ring.start + 12 + fields[i].offset);
    }
    return nullptr;
  }
};

TEST_F(SettingAssignTest, NamesIndexesAndReadOnlyFields) {
  struct Case {
    const char* statement;
    const char* message;
  } cases[] = {
      {"SetSetting (\"utcoffset\", L)", ""},
      {"SetSetting (\"PanelTemp\", 1)", "line 1: PanelTemp is not a Settings Field Name.\r\n"},
      {"SetStatus (\"NoSuch\", 1)", "line 1: NoSuch is not a Status or Settings Field Name.\r\n"},
      {"SetStatus (\"PanelTemp\", X)", "line 1: PanelTemp is read only.\r\n"},
      {"SetStatus (\"WatchdogErrors(0)\", L)", "line 1: Illegal dimension 0\r\n"},
      {"SetStatus (\"WatchdogErrors(2)\", L)", "line 1: Illegal dimension 2\r\n"},
      {"SetStatus (S, 1)", "line 1: Status Field name must be constant.\r\n"},
      {"SetSetting (\"Nope.Field\", 1)", "line 1: Cannot find Nope\r\n"},
      // A field sized by the slow sequences holds one element per slot of its bytes, no more.
      {"SetStatus (\"SkippedSlowScan(1000000)\", L)", "line 1: Illegal dimension 1000000\r\n"},
  };
  for (const Case& c : cases) {
    records.clear();
    ResetDiagnostics();
    Compile({c.statement});
    EXPECT_EQ(Messages(), c.message) << c.statement;
  }
}

TEST_F(SettingAssignTest, ConstantAssignmentInTheDeclarationAreaAppliesAtOnce) {
  uint8_t* watchdog = StatusField("WatchdogErrors");
  ASSERT_NE(watchdog, nullptr);
  StoreAt<int32_t>(watchdog, 5);
  Compile({"SetStatus (\"watchdogerrors\", 0)"});
  EXPECT_EQ(Messages(), "");
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(LoadAt<int32_t>(watchdog), 0);

  // A variable value makes a record whose executor converts by the field's type.
  LoggerAddr head = Compile({"SetStatus (\"WatchdogErrors\", X)"});
  ASSERT_EQ(records.size(), 1u);
  SetFloat("X", 7.9f);
  ASSERT_GT(Run(head), 0);
  EXPECT_EQ(LoadAt<int32_t>(watchdog), 7);
}

}  // namespace
