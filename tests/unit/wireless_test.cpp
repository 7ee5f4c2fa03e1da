// The wireless network instructions: terminal slots, the configuration string and its check value,
// the destination checks, the name lists of ArrayIndex and NewFieldNames.
#include "comms/wireless.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "comms/comms_services.h"
#include "comms_fixture.h"
#include "base/checksums.h"
#include "statements/executors.h"
#include "measure/terminal_usage.h"
#include "tables/data_table.h"
#include "values/address_lookup.h"

namespace {

class WirelessTest : public CommsTest {
 protected:
  void SetUp() override {
    CommsTest::SetUp();
    // Wx is declared with dimensions 10 x 1 x 1 before the data areas are allocated, so every test
    // can name it as a destination; those ten elements are the sensor count that the WBX20 record
    // reports.
    DeclareArray("Wx", kTypeFloat, 4, {10, 1, 1}, 1);
    AllocateDataAreas();
  }
  // The configuration is read with its stored length, not up to a terminator, so the comparison
  // covers every byte, the closing '!' included.
  std::string Configuration(const WirelessNetworkRecord* r) {
    return std::string(HostPtr<char>(r->configuration), r->configurationLength);
  }
};

TEST_F(WirelessTest, ConfigurationStringAndCheckValue) {
  auto* r = One<WirelessNetworkRecord>("WBX20(C3, Wx, \"1 Temp,2 RH\")");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(r->executor, kExecutorWBX20);
  EXPECT_EQ(r->slot, 1);
  EXPECT_EQ(WirelessInstance(1), AddrOf(r));
  EXPECT_EQ(r->sensorCount, 10);
  // The expected text carries the seed as five zero-padded digits, then the names between two '!'
  // marks.
  char seed[8];
  std::snprintf(seed, sizeof seed, "%05d", static_cast<int>(kSignatureSeed));
  const std::string names = "1 Temp,2 RH";
  EXPECT_EQ(Configuration(r), std::string("&X0000000 0010 ") + seed + "!" + names + "!");
  // The check value is a signature over the names alone, not over the whole configuration text;
  // the record keeps it twice and also keeps its bitwise complement.
  uint16_t check = CalcSignature(kSignatureSeed, names.data(), names.data() + names.size());
  EXPECT_EQ(r->check, check);
  EXPECT_EQ(r->check2, check);
  EXPECT_EQ(r->checkComplement, static_cast<uint16_t>(~check));
  EXPECT_EQ(r->seed, kSignatureSeed);
  EXPECT_EQ(r->responseSize, 496);
  EXPECT_EQ(r->destination, AddressOf("Wx"));
  EXPECT_NE(r->destinationName2, 0u);
  // Port C3 is entry 2 of the usage table, and compiling marks that entry for SDI-12.
  EXPECT_EQ(PortUsageTable[2].use & kPortUseSdi12, kPortUseSdi12);
  // The list of names is what ArrayIndex searches, items compared whole.
  BuildWirelessNameLists();
  // Items are matched whole and without regard to case, and the result counts from 1 with 0 for no
  // match: "rh" alone finds nothing, while "2 rh" is the second item.
  EXPECT_EQ(WirelessArrayIndex("rh"), 0);
  EXPECT_EQ(WirelessArrayIndex("2 rh"), 2);
  EXPECT_EQ(WirelessArrayIndex("1 TEMP"), 1);
}

// C2 is refused with the port message, and the record still gets slot 0; the other tests map C1,
// C3 and C5 to slots 0, 1 and 2.
TEST_F(WirelessTest, PortsAndInstances) {
  auto* r = One<WirelessNetworkRecord>("WBX20(C2, Wx)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->slot, 0);
  EXPECT_EQ(Messages(), "line 1: Invalid SDI-12 port, must be C1, C3, C5, or C7\r\n");
  // The buffer is emptied so that only the message from the second C5 statement is checked.
  gMessageBuffer[0] = '\0';
  One<WirelessNetworkRecord>("WBX20(C5, Wx)");
  One<WirelessNetworkRecord>("WBX20(C5, Wx)");
  EXPECT_EQ(Messages(), "line 1: Illegal multiple instances of WSX20() instruction.\r\n");
}

TEST_F(WirelessTest, NamesConfigurationChecks) {
  const std::string syntax =
      "Configuration syntax error, must be a comma separated list of space separated sensor items, e.g., "
      "SensorId SensorName";
  // An item needs both an id and a name separated by a space, and a variable in place of a
  // constant text is refused; a drive path passes without a message.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\"1 Temp,2 RH\"", ""},
      {"\"1 Temp,2\"", syntax},
      {"\"1,2 RH\"", syntax},
      {"S", "Configuration of names must be a constant of type STRING"},
      {"\"CPU:names.txt\"", ""},
  };
  for (const auto& [names, message] : cases) {
    // The compile state and the fixture are reset for each case, so the one-instance rule and the
    // slots start over every time.
    ResetCompileState();
    SetUp();
    auto* r = One<WirelessNetworkRecord>("WBX20(C1, Wx, " + names + ")");
    ASSERT_NE(r, nullptr) << names;
    std::string expected;
    if (!message.empty()) expected.append("line 1: ").append(message).append("\r\n");
    EXPECT_EQ(Messages(), expected) << names;
  }
  // A drive path and a refused text leave the names empty.
  EXPECT_EQ(Configuration(HostPtr<WirelessNetworkRecord>(WirelessInstance(0))).back(), '!');
}

TEST_F(WirelessTest, DestinationChecks) {
  // A plain variable and an expression are both refused as destinations, and the refused record
  // gets no configuration at all.
  for (const char* destination : {"R", "Wx(1) + 1"}) {
    auto* r = One<WirelessNetworkRecord>(std::string("WBX20(C7, ") + destination + ")");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->configuration, 0u);
    ResetCompileState();
    SetUp();
  }
  auto* routes = One<WirelessRoutesRecord>("WBX20Routes(C1, SA)");
  ASSERT_NE(routes, nullptr);
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(routes->destinationEnd, AddressOf("SA") + 24);
  EXPECT_NE(routes->work, 0u);
  auto* diagnostics = One<WirelessDiagnosticsRecord>("WBX20Diagnostics(C3, R)");
  ASSERT_NE(diagnostics, nullptr);
  EXPECT_EQ(diagnostics->result.value, AddressOf("R"));
  // C3 gives slot 1 and C5 gives slot 2, the same as for WBX20 itself.
  EXPECT_EQ(diagnostics->slot, 1);
  EXPECT_EQ(One<WirelessSlotRecord>("WBX20RSSI(C5)")->slot, 2);
  EXPECT_EQ(Messages(), "");
}

TEST_F(WirelessTest, NewFieldNames) {
  auto* r = One<NewFieldNamesRecord>("NewFieldNames(R, \"a,b+c\")");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(r->executor, kExecutorNewFieldNames);
  // R has ten elements in this fixture, and the record keeps that count.
  EXPECT_EQ(r->elementCount, 10);
  EXPECT_NE(r->arrayName, 0u);
  One<NewFieldNamesRecord>("NewFieldNames(R, \"x\")");
  EXPECT_EQ(Messages(), "line 1: Multiple instances of NewFieldNames is illegal.\r\n");
  // The names become the last name list.
  EXPECT_EQ(ExecNewFieldNames(AddrOf(r)), r->next);
  EXPECT_EQ(WirelessArrayIndex("B_C"), 2);
  EXPECT_EQ(WirelessArrayIndex("z"), 0);
}

// A data table of Average(3, R(2), ...), a Sample of another value and a Sample of R(5).
TableRecord* TableOfR() {
  // Three fields are built by hand: R(2..4) averaged, another float, and R(5) sampled as a long.
  // Their offsets add up to 0, 12 and 16, and the record is 20 bytes.
  struct Spec {
    const char* name;
    DataType type;
    uint32_t count, firstIndex;
    const char* processing;
  } specs[] = {{"R_Avg", kTypeFloat, 3, 2, "Avg"}, {"Other", kTypeFloat, 1, 1, "Smp"}, {"R", kTypeLong, 1, 5, "Smp"}};
  auto* t = static_cast<TableRecord*>(MemAlloc(sizeof(TableRecord)));
  std::strcpy(t->name, "Names");
  auto* fields = static_cast<FieldRecord*>(MemAlloc(3 * sizeof(FieldRecord)));
  uint32_t offset = 0;
  for (int i = 0; i < 3; ++i) {
    FieldRecord& f = fields[i];
    f.count = f.d1 = specs[i].count;
    f.d2 = f.d3 = 1;
    f.firstIndex = specs[i].firstIndex;
    f.type = specs[i].type;
    f.bytes = 4 * specs[i].count;
    f.offset = offset;
    offset += f.bytes;
    f.name = StaticText(specs[i].name);
    f.description = StaticText(specs[i].processing);
  }
  t->fields = AddrOf(fields);
  t->fieldCount = 3;
  t->recordBytes = static_cast<int32_t>(offset);
  // When no table exists yet, a blank record fills slot 0, so the built table never lands in the
  // Status table's slot.
  if (gTableCount == 0) {  // slot 0 is the Status table's
    GrowTableSlots(1);
    gTables[gTableCount++] = AddrOf(MemAlloc(sizeof(TableRecord)));
  }
  GrowTableSlots(gTableCount + 1);
  gTables[gTableCount++] = AddrOf(t);
  return t;
}

TEST_F(WirelessTest, NewFieldNamesRenamesTheFieldsOfTheArray) {
  auto* r = One<NewFieldNamesRecord>("NewFieldNames(R, S)");
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(Messages(), "");
  ASSERT_STREQ(HostPtr<char>(r->arrayName), "R");
  TableRecord* t = TableOfR();
  auto names = [&] {
    std::vector<std::string> out;
    const auto* f = HostPtr<const FieldRecord>(t->fields);
    for (int32_t i = 0; i < t->fieldCount; ++i)
      out.push_back(std::string(HostPtr<char>(f[i].name)) + "@" + std::to_string(f[i].offset));
    return out;
  };
  // R(2..4) averaged become three fields of their own; every name comes from the element's position.
  std::strcpy(HostPtr<char>(AddressOf("S")), "a,b+c,d,e,f");
  ExecNewFieldNames(AddrOf(r));
  EXPECT_EQ(names(), (std::vector<std::string>{"b_c_Avg@0", "d_Avg@4", "e_Avg@8", "Other@12", "f@16"}));
  EXPECT_EQ(r->fieldCount, 4);
  // Later runs rename the same fields; an element without a name keeps the one it has.
  std::strcpy(HostPtr<char>(AddressOf("S")), "q,r,s");
  ExecNewFieldNames(AddrOf(r));
  EXPECT_EQ(names(), (std::vector<std::string>{"r_Avg@0", "s_Avg@4", "e_Avg@8", "Other@12", "f@16"}));
}

// A data table's field of texts named for the generic array (a program gets one from a text array
// sampled with FieldNames, since the generic array itself names numbers): three texts of 12 bytes, as a
// table keeps String * 8, then a number.
TEST_F(WirelessTest, NewFieldNamesRenamesEveryTextOfAFieldOfTexts) {
  auto* r = One<NewFieldNamesRecord>("NewFieldNames(R, S)");
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(Messages(), "");
  TableRecord* t = TableOfR();
  // This table replaces the one TableOfR built: a field of texts taking 36 bytes, then a float at
  // offset 36.
  auto* fields = static_cast<FieldRecord*>(MemAlloc(2 * sizeof(FieldRecord)));
  fields[0] = FieldRecord{36, 3, 12, 1, 1, 36, 0, kTypeString, 0, 0, 0, 0, 0, 0, 0, 0};
  fields[0].name = StaticText("R");
  fields[0].description = StaticText("Smp");
  fields[1] = FieldRecord{1, 1, 1, 1, 1, 4, 36, kTypeFloat, 0, 0, 0, 0, 0, 0, 0, 0};
  fields[1].name = StaticText("Other");
  fields[1].description = StaticText("Smp");
  t->fields = AddrOf(fields);
  t->fieldCount = 2;
  t->recordBytes = 40;
  std::strcpy(HostPtr<char>(AddressOf("S")), "north,south,east");
  ExecNewFieldNames(AddrOf(r));
  // The one field of texts becomes three, one per element, each named from the list, and the float
  // stays last at offset 36, which equals 12 x 3.
  ASSERT_EQ(t->fieldCount, 4);
  EXPECT_EQ(r->fieldCount, 3);
  const auto* f = HostPtr<const FieldRecord>(t->fields);
  const char* names[4] = {"north", "south", "east", "Other"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(HostPtr<char>(f[i].name), names[i]) << i;
    EXPECT_EQ(f[i].offset, 12u * static_cast<uint32_t>(i)) << i;
  }
  // Each text keeps its own length: 12 bytes, one text of 12 characters.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(f[i].bytes, 12u) << i;
    EXPECT_EQ(f[i].count, 12u) << i;
    EXPECT_EQ(ElementSize(&f[i]), 12) << i;
    EXPECT_EQ(f[i].firstIndex, 1u + static_cast<uint32_t>(i)) << i;
  }
}

}  // namespace
