// The GOES table message builder on fields whose values cannot be found: "/" fills, the label line, the
// separators of the formats and the end of the message.
#include "comms/goes_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "comms/satellite_transmitters.h"
#include "comms_fixture.h"
#include "base/clock.h"
#include "statements/executors.h"
#include "tables/card_files.h"
#include "tables/data_table.h"

namespace {

class GoesMessageTest : public CommsTest {
 protected:
  GoesFieldRecord* Field(const char* label, int32_t width, int32_t count) {
    auto* f = static_cast<GoesFieldRecord*>(MemAlloc(sizeof(GoesFieldRecord)));
    f->label.value = StaticText(label);
    f->widthNow = width;
    f->countNow = count;
    f->stepNow = 1;
    f->tableIndex = 9999;
    return f;
  }
  // The GoesTable record of format `format` over the fields given; table 9999 has no records.
  GoesTableRecord* Record(int32_t format, std::initializer_list<GoesFieldRecord*> list, int32_t table = 9999,
                          int32_t order = 0, int32_t port = 65) {
    AllocTransmitBuffers();
    auto* r = static_cast<GoesTableRecord*>(MemAlloc(sizeof(GoesTableRecord)));
    r->tableIndex = table;
    r->recordBuffer = AddrOf(MemAlloc(64));
    r->result.value = AddressOf("S");
    r->resultLength = 20;
    r->port.value = Constant(port);
    r->format.value = Constant(format);
    r->grouping.value = Constant(0);
    r->order.value = Constant(order);
    r->kind.value = Constant(0);
    r->selector.value = Constant(0);
    r->fieldCount = r->placed = static_cast<int32_t>(list.size());
    auto* array = static_cast<LoggerAddr*>(MemAlloc(static_cast<uint32_t>(list.size()) * 4));
    int i = 0;
    for (GoesFieldRecord* f : list) array[i++] = AddrOf(f);
    r->fieldArray = AddrOf(array);
    return r;
  }
  static std::string Message(const GoesTableRecord* r) {
    if (r->messageStart == 0) return "<none>";
    return std::string(HostPtr<char>(r->messageStart), r->messageEnd - r->messageStart);
  }
  std::string Build(int32_t format, std::initializer_list<GoesFieldRecord*> list) {
    GoesTableRecord* r = Record(format, list);
    BuildGoesMessage(r);
    return Message(r);
  }
  // A data table of one FLOAT field that has stored three records, 1.5, 2.5 and 3.5, one a minute from
  // 6000 s, one record to a 20-byte frame; its table index.
  static int32_t StoredTable() {
    auto* t = static_cast<TableRecord*>(MemAlloc(sizeof(TableRecord)));
    std::strcpy(t->name, "Goes");
    auto* field = static_cast<FieldRecord*>(MemAlloc(sizeof(FieldRecord)));
    field->count = field->d1 = field->d2 = field->d3 = field->firstIndex = 1;
    field->bytes = 4;
    field->type = kTypeFloat;
    t->fields = AddrOf(field);
    t->fieldCount = 1;
    t->recordBytes = 4;
    t->frameBytes = 20;
    t->recordsPerFrame = 1;
    t->intervalSec = 60;
    t->ring.start = AddrOf(MemAlloc(10 * 20));
    t->ring.end = t->ring.start + 200;
    t->ring.bytes = 200;
    t->ring.size = 10;
    const float values[3] = {1.5f, 2.5f, 3.5f};
    for (uint32_t k = 0; k < 3; ++k) {
      auto* frame = HostPtr<uint32_t>(t->ring.start + 20 * k);
      frame[0] = 6000 + 60 * k;
      frame[2] = k;
      StoreAt<float>(frame + 3, values[k]);
      frame[4] = 0x00010000;
    }
    t->ring.write = t->ring.frameStart = t->ring.frameEnd = t->ring.start + 60;
    t->ring.recordNumber = 3;
    t->work = t->ring;
    GrowTableSlots(gTableCount + 1);
    gTables[gTableCount++] = AddrOf(t);
    return gTableCount - 1;
  }
  GoesFieldRecord* ValueField(int32_t table, int32_t width, int32_t decimals, int32_t count) {
    GoesFieldRecord* f = Field("", width, count);
    f->decimalsNow = decimals;
    f->tableIndex = table;
    f->dataField = 0;
    return f;
  }
  static LoggerAddr Constant(int32_t v) {
    auto* at = static_cast<int32_t*>(MemAlloc(4));
    *at = v;
    return AddrOf(at);
  }
};

TEST_F(GoesMessageTest, MissingValuesAndLabels) {
  EXPECT_EQ(Build(2, {Field("A", 5, 0), Field("B", 3, 0)}), "\r\nA B\r\n///// ///\r\n");
  // Format 3 keeps its separators; one label present makes the others "??".
  EXPECT_EQ(Build(3, {Field("A", 2, 0), Field("", 1, 0)}), "\r\nA,??,\r\n//,/,\r\n");
  // Formats 0 and 1 write nothing for a value that cannot be found.
  EXPECT_EQ(Build(0, {Field("", 4, 0)}), "");
  // Three rows of one field with a record count, then a field without one.
  EXPECT_EQ(Build(2, {Field("", 2, 3)}), "\r\n//\r\n//\r\n//\r\n");
  EXPECT_EQ(Build(3, {Field("", 2, 2), Field("", 1, 0)}), "\r\n//,\r\n//,\r\n/,\r\n");
}

TEST_F(GoesMessageTest, StoredValuesOldestOrNewestFirst) {
  int32_t table = StoredTable();
  GoesTableRecord* r = Record(2, {ValueField(table, 4, 1, 3)}, table);
  BuildGoesMessage(r);
  EXPECT_EQ(Message(r), "\r\n 1.5\r\n 2.5\r\n 3.5\r\n");
  r = Record(3, {ValueField(table, 4, 1, 2), ValueField(table, 3, 0, 0)}, table, 1);
  BuildGoesMessage(r);
  // Newest first, two rows, then the current value of the field without a record count.
  EXPECT_EQ(Message(r), "\r\n 3.5,\r\n 2.5,\r\n  4,\r\n");
}

TEST_F(GoesMessageTest, FormatFiveRunsStartWithTheBlockAndTheAge) {
  int32_t table = StoredTable();
  struct Case {
    uint32_t now;
    char age;
  } cases[] = {{6120 + 600, 10}, {6120, 1}, {6120 + 60 * 400, static_cast<char>(255)}};
  for (const Case& c : cases) {
    gScanClocks[0].second = {c.now, 0};
    GoesTableRecord* r = Record(5, {ValueField(table, 3, 0, 2)}, table);
    BuildGoesMessage(r);
    std::string m = Message(r);
    ASSERT_GE(m.size(), 3u) << c.now;
    EXPECT_EQ(m.substr(0, 3), std::string({'B', 1, c.age})) << c.now;
  }
}

TEST_F(GoesMessageTest, PortValues) {
  // 15..64 and 66 on name no port task: the message is built at once. 0 names no port at all.
  for (int32_t port : {20, 66, 65, 1}) {
    GoesTableRecord* r = Record(2, {Field("A", 1, 0)}, 9999, 0, port);
    BuildGoesMessage(r);
    EXPECT_EQ(Message(r), "\r\nA\r\n/\r\n") << port;
  }
  EXPECT_EQ(Messages(), "");
  GoesTableRecord* r = Record(2, {Field("A", 1, 0)}, 9999, 0, 0);
  BuildGoesMessage(r);
  EXPECT_EQ(Message(r), "<none>");
  EXPECT_EQ(Messages(), "Warning: GoesTable: 0 is illegal Comport\r\n");
}

TEST_F(GoesMessageTest, TheMessageIsBuiltWhenTheTableCallsBack) {
  int32_t table = StoredTable();
  TableRecord* t = TableAt(table);
  auto* other = static_cast<TableCallback*>(MemAlloc(sizeof(TableCallback)));
  t->callbacks = AddrOf(other);
  GoesTableRecord* r = Record(2, {ValueField(table, 4, 1, 1)}, table);
  r->executor = kExecutorGoesTable;
  r->next = 0x12340;
  // The first run joins the callbacks at their head and builds nothing.
  EXPECT_EQ(RunGoesTable(AddrOf(r)), 0x12340u);
  ASSERT_NE(t->callbacks, AddrOf(other));
  const auto* node = HostPtr<TableCallback>(t->callbacks);
  EXPECT_EQ(node->routine, kCallbackGoesTableRecordAdded);
  EXPECT_EQ(node->argument, AddrOf(r));
  EXPECT_EQ(node->next, AddrOf(other));
  EXPECT_EQ(RunGoesTable(AddrOf(r)), 0x12340u);
  EXPECT_EQ(Message(r), "<none>");
  EXPECT_EQ(t->callbacks, AddrOf(node));  // joined once
  // A stored record calls it back: the message holds the newest value.
  RunTableCallbacks(t);
  EXPECT_EQ(Message(r), "\r\n 3.5\r\n");
}

}  // namespace
