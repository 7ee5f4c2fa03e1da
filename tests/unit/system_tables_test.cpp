// The system tables: the ConstTable, the bus status table and the DataTableInfo values and texts.
#include "tables/system_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "statements/pass1_declarations.h"
#include "field_test_support.h"
#include "tables/table_sizing.h"

using namespace table_test;
using namespace field_test;

namespace {

using SystemTablesTest = TablesTest;

// A ConstTable descriptor of the given constants, as pass 1 leaves it.
void DeclareConstTable(const char* name, const std::vector<std::pair<ConstRecord, int32_t>>& constants) {
  // The name is copied to one byte past the start of flagAndName, bounded by the size that
  // remains, and the descriptor's address goes into the global that BuildConstTable reads.
  auto* d = static_cast<ConstTableDescriptor*>(MemAlloc(sizeof(ConstTableDescriptor)));
  StrCopyBounded(d->flagAndName + 1, name, sizeof d->flagAndName - 1);
  gConstTableDescriptor = AddrOf(d);
  // link always points at the slot that takes the next entry's address: first the descriptor's
  // firstEntry, then each entry's next. The chain therefore keeps the order of the list.
  LoggerAddr* link = &d->firstEntry;
  for (const auto& [constant, type] : constants) {
    auto* e = static_cast<ConstTableEntry*>(MemAlloc(sizeof(ConstTableEntry)));
    e->constant = constant;
    e->type = type;
    *link = AddrOf(e);
    link = &e->next;
  }
}

// The float value mirrors the integer; the text is set only when one is given, so numeric
// constants keep the zeroed text of c{}.
ConstRecord Constant(const char* name, int32_t value, const char* text = nullptr) {
  ConstRecord c{};
  StrCopyBounded(c.name, name, sizeof c.name);
  c.intValue = value;
  c.floatValue = static_cast<float>(value);
  if (text != nullptr) c.text = StaticText(text);
  return c;
}

TEST_F(SystemTablesTest, ConstTableFieldsRecordAndTexts) {
  DeclareConstTable("Cfg", {{Constant("A", 5), kTypeLong},
                            {Constant("S", 0, "text"), kTypeString},
                            {Constant("On", 1), kTypeBoolean}});
  // With 0 the fields are laid out but the table is not registered; the call with 1 below
  // registers it as the last table.
  BuildConstTable(0);
  ASSERT_EQ(ConstTableFieldCount(), 4);
  const FieldRecord* f = ConstTableFields();
  EXPECT_STREQ(FieldName(&f[0]), "A");
  // The fields follow the constants in order, then ApplyAndRestart: A takes 4 bytes at 0, the
  // string S takes 80 bytes at 4, On starts at 4 + 80 = 84 and ApplyAndRestart at 88.
  EXPECT_EQ(f[1].bytes, 80u);
  EXPECT_EQ(f[1].offset, 4u);
  EXPECT_EQ(f[2].offset, 84u);
  EXPECT_STREQ(FieldName(&f[3]), "ApplyAndRestart");
  EXPECT_EQ(f[3].type, kTypeBoolean);
  EXPECT_EQ(gConstTableIndex, -1);  // registered at the end of the compile
  BuildConstTable(1);
  ASSERT_EQ(gConstTableIndex, gTableCount - 1);
  TableRecord* t = ConstTableRecord();
  // The four fields take 4 + 80 + 4 + 4 = 92 bytes, so recordBytes is 92.
  EXPECT_EQ(t->recordBytes + 16, 4 + 80 + 4 + 4 + 16);
  EXPECT_NE(t->flags & kTableSystem, 0u);
  // The constants' values start 12 bytes into the ring; the Boolean On, declared as 1, is stored
  // as -1.
  const uint8_t* values = HostPtr<uint8_t>(t->ring.start) + 12;
  EXPECT_EQ(LoadAt<int32_t>(values), 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(values + 4), "text");
  EXPECT_EQ(LoadAt<int32_t>(values + 84), -1);
  // Writing 42 over A's stored value and refreshing gives the text "42" and marks entry 0 as
  // changed, while the other entries keep their texts.
  StoreAt<int32_t>(HostPtr<uint8_t>(t->ring.start) + 12, 42);
  RefreshConstTableText();
  EXPECT_STREQ(ConstTableEntryText(0), "42");
  EXPECT_STREQ(ConstTableEntryText(1), "text");
  EXPECT_STREQ(ConstTableEntryText(2), "True");
  EXPECT_EQ(ConstTableEntryChanged(0), 1);
}

TEST_F(SystemTablesTest, ConstTableRefusals) {
  std::string longText(80, 'x');
  // A text of 80 characters is refused with a message that names the field and the limit.
  DeclareConstTable("Cfg", {{Constant("S", 0, longText.c_str()), kTypeString}});
  BuildConstTable(0);
  EXPECT_NE(Messages().find("ConstTable field S too large to edit, max length is 80."), std::string::npos);
  ResetDiagnostics();
  // A ConstTable named Status clashes with the table already present, so it is refused and the
  // index stays -1.
  DeclareConstTable("Status", {{Constant("A", 1), kTypeLong}});
  BuildConstTable(1);
  EXPECT_NE(Messages().find("Duplicate table name Status."), std::string::npos);
  EXPECT_EQ(gConstTableIndex, -1);
}

TEST_F(SystemTablesTest, BusStatusTableLayout) {
  CreateBusStatusTable(1, "KXBStatus");
  ASSERT_EQ(gBusStatusIndex, gTableCount - 1);
  TableRecord* t = TableAt(gBusStatusIndex);
  // The table record lives inside bus 1's status block, so the block and the table list share it.
  EXPECT_EQ(t, &BusStatusBlockOf(1)->table);
  ASSERT_EQ(t->fieldCount, kBusStatusFieldCount);
  const FieldRecord* f = HostPtr<const FieldRecord>(t->fields);
  EXPECT_STREQ(FieldName(&f[7]), "ModuleInfo");
  // ModuleInfo is the eighth field and the last one: 6400 bytes from offset 28, so the record is
  // 28 + 6400 bytes.
  EXPECT_EQ(f[7].offset, 28u);
  EXPECT_EQ(f[7].bytes, 6400u);
  EXPECT_EQ(f[7].d2, 128u);
  EXPECT_EQ(t->recordBytes, 28 + 6400);
  EXPECT_EQ(BusStatusBlockOf(1)->values, t->ring.start + 12);
  EXPECT_NE(t->flags & kTableSystem, 0u);
}

TEST_F(SystemTablesTest, FilledTextsAndTableInfoValues) {
  // Half's write position sits 512 bytes into a 1024-byte ring, Rung has wrapped, and Stop is
  // stopped with FillStop, holding 50 records with a 1000-record card.
  TableRecord* half = MakeTable("Half", {{"V", kTypeLong, 1}});
  TableRecord* rung = MakeTable("Rung", {{"V", kTypeLong, 1}});
  TableRecord* stop = MakeTable("Stop", {{"V", kTypeLong, 1}}, 50);
  half->ring.bytes = 1024;
  half->ring.write = half->ring.start + 512;
  rung->ring.wrapped = 1;
  stop->flags |= kTableStopped | kTableFillStop;
  stop->ring.recordNumber = 50;
  stop->cardRing.size = 1000;
  stop->secsPerRecord = FloatBits(8640.0f);
  LayOutTableInfoFields(CountUserTables());
  const FieldRecord* info = TableInfoFields();
  // The area must reach past the filled texts of field 5; the data pointer goes 12 bytes in, as
  // with the other tables' values.
  auto* buffer = static_cast<uint8_t*>(MemAlloc(static_cast<int32_t>(info[5].offset + info[5].bytes) + 16));
  gTableInfoData = AddrOf(buffer) + 12;
  FormatFilledTexts();
  const char* filled = HostPtr<const char>(gTableInfoData) + info[5].offset;
  // 512 of 1024 bytes gives 50.0 percent; each table's text takes 64 bytes, so Rung's and Stop's
  // texts follow at 64 and 128.
  EXPECT_STREQ(filled, "50.0 percent filled");
  EXPECT_STREQ(filled + 64, "filled, rung");
  EXPECT_STREQ(filled + 128, "filled, stopped");
  // A FillStop table of 50 records with a card of 1000 holds 50 on the card too.
  EXPECT_EQ(UpdateTableInfoEntry(3), 1);
  // A second update of the same entry, with nothing changed, answers 0.
  EXPECT_EQ(UpdateTableInfoEntry(3), 0);
  const uint8_t* values = HostPtr<uint8_t>(gTableInfoData);
  EXPECT_EQ(LoadAt<int32_t>(values + info[2].offset + 4 * 4), 50);
  EXPECT_EQ(LoadAt<int32_t>(values + info[2].offset + 4 * 5), 50);
  // 50 records of 8640 seconds are 432000 seconds, 5 × 86400, so the stored value is 5.0.
  EXPECT_EQ(LoadAt<float>(values + info[4].offset + 4 * 4), 5.0f);
  EXPECT_EQ(UpdateTableInfoEntry(0), 0);  // Status is a system table
}

}  // namespace
