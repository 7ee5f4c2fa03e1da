// The messaging instructions: MQTTPublishTable's record, description, table reader and callback, its
// first run and its callback; MQTTPublishConstTable's settings; MQTTConnect; SMSSend's operands and
// checks; the CRC-16 step.
#include "comms/mqtt_messaging.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "comms/comms_services.h"
#include "comms_fixture.h"
#include "statements/executors.h"
#include "output_test_support.h"
#include "tables/data_file_json.h"
#include "tables/tables_services.h"

namespace {

// Each test compiles a program around table declarations. TearDown resets the GeoJSON position to
// NaN, which the header writes as null, so a following test starts with no position.
class MqttTableTest : public output_test::ProgramTest {
 protected:
  void TearDown() override {
    SetGeoJsonPosition(std::nan(""), std::nan(""), std::nan(""));
    output_test::ProgramTest::TearDown();
  }
  std::string Compile(const std::string& tables) {
    return CompileProgram("Public X, LonD As Double, LatD As Double, AltD As Double, AltL As Long\r\n" + tables +
                          "BeginProg\r\nScan(1, Sec, 0, 0)\r\nCallTable T\r\nNextScan\r\nEndProg\r\n");
  }
  // Each link word holds the address of the next record's link field. Subtracting that field's
  // offset gives the record's start, and a link of 0 ends the list.
  static std::vector<MqttTableRecord*> Published() {
    std::vector<MqttTableRecord*> out;
    for (LoggerAddr link = MqttPublishedTables(); link != 0;) {
      auto* r = HostPtr<MqttTableRecord>(link - offsetof(MqttTableRecord, link));
      out.push_back(r);
      link = r->link;
    }
    return out;
  }
  static bool InTableChain(int32_t table, const void* record) {
    // The walk starts at the table's head and follows the second 32-bit word of each record, the
    // one after its executor word.
    for (LoggerAddr r = TableAt(table)->head; r != 0; r = HostPtr<uint32_t>(r)[1])
      if (r == AddrOf(record)) return true;
    return false;
  }
  // Gives the address of the named variable's value, which is what operands store.
  static LoggerAddr Address(const char* name) {
    return VariableValueAddress(*VariableRecordOf(FindVariable(name, nullptr, nullptr)));
  }
  // The coordinates that a GeoJSON header writes now.
  static std::string Coordinates(TableRecord* table) {
    // The header goes to a temporary file, and up to 512 bytes are read back. The text between the
    // first '[' and the first ']' is returned.
    std::FILE* f = std::tmpfile();
    WriteGeoJsonHeader(nullptr, nullptr, f, table);
    std::string text(512, '\0');
    std::rewind(f);
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    size_t from = text.find('[') + 1;
    return text.substr(from, text.find(']') - from);
  }
};

TEST_F(MqttTableTest, RecordsDescriptionsAndCallbacks) {
  ASSERT_EQ(Compile("DataTable(T, True, -1)\r\nMQTTPublishTable(1, X, X, X, 2, LonD, LatD, AltD)\r\n"
                    "Sample(1, X, IEEE4)\r\nEndTable\r\n"
                    "DataTable(U, True, -1)\r\nSample(1, X, IEEE4)\r\nMQTTPublishTable(7, X, X, X, 1, LonD)\r\n"
                    "EndTable\r\n"),
            "");
  // Published lists T's record first, then U's.
  std::vector<MqttTableRecord*> tables = Published();
  ASSERT_EQ(tables.size(), 2u);
  struct Expected {
    int32_t table;
    uint8_t flag;
    uint32_t format;
    const char* name;
    bool located;
  } expected[] = {{1, 1, kMqttFormatGeoJson, "T", true}, {2, 0, kMqttFormatJson, "U", false}};
  for (size_t i = 0; i < tables.size(); ++i) {
    SCOPED_TRACE(i);
    const MqttTableRecord& r = *tables[i];
    const Expected& e = expected[i];
    EXPECT_EQ(r.executor, kExecutorMqttPublishTable);
    EXPECT_EQ(r.tableNumber, e.table);
    EXPECT_EQ(r.flag, e.flag);
    for (const Operand& o : r.references) EXPECT_EQ(o.value, Address("X"));
    const auto* d = HostPtr<const MqttTableDescription>(r.description);
    EXPECT_EQ(d->outputFormat, e.format);
    EXPECT_STREQ(d->tableName, e.name);
    EXPECT_EQ(d->reader.tableNumber, e.table);
    // Only GeoJSON takes the location values.
    EXPECT_EQ(r.longitude.value, e.located ? Address("LonD") : 0u);
    EXPECT_EQ(r.latitude.value, e.located ? Address("LatD") : 0u);
    EXPECT_EQ(r.altitude.value, e.located ? Address("AltD") : 0u);
    // The table's callbacks name the record; its chain holds it until the first run.
    const auto* node = HostPtr<const TableCallback>(TableAt(e.table)->callbacks);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->routine, kCallbackMqttRecordAdded);
    EXPECT_EQ(node->argument, AddrOf(&r));
    EXPECT_EQ(node->next, 0u);
    EXPECT_TRUE(InTableChain(e.table, &r));
  }
  // Both descriptions read their tables through the table readers, newest first.
  LoggerAddr reader = gTableReaders;
  EXPECT_EQ(reader, tables[1]->description);
  EXPECT_EQ(HostPtr<TableReaderNode>(reader)->next, tables[0]->description);
  EXPECT_NE(MqttBuffer(), 0u);
  // The MQTT buffer is a heap block of exactly kMqttBufferBytes.
  EXPECT_EQ(MemBlockSize(HostPtr<void>(MqttBuffer())), kMqttBufferBytes);
}

TEST_F(MqttTableTest, FirstRunLeavesTheChainAndTheCallbackCarriesThePosition) {
  ASSERT_EQ(Compile("DataTable(T, True, -1)\r\nSample(1, X, IEEE4)\r\n"
                    "MQTTPublishTable(1, X, X, X, 2, LonD, LatD + 1, AltL)\r\nSample(1, X, IEEE4)\r\n"
                    "EndTable\r\n"),
            "");
  MqttTableRecord* r = Published().at(0);
  ASSERT_TRUE(InTableChain(1, r));
  LoggerAddr after = r->next;
  // The first run returns the record's next address and takes the record out of the table chain.
  EXPECT_EQ(RunExecutor(AddrOf(r)), after);
  EXPECT_FALSE(InTableChain(1, r));
  // The chain still runs from the record before it to the one after it.
  EXPECT_TRUE(InTableChain(1, HostPtr<void>(after)));

  StoreAt<double>(HostPtr(Address("LonD")), -120.5);
  StoreAt<double>(HostPtr(Address("LatD")), 40.25);
  StoreAt<int32_t>(HostPtr(Address("AltL")), 1500);
  // Storing the variables alone does not change the header: it still writes null until the
  // callbacks run.
  EXPECT_EQ(Coordinates(TableAt(1)), "null,null,null");
  // The callback reads the location operands. LatD + 1 gives 41.25, and the LONG altitude 1500 is
  // written as a floating value.
  RunTableCallbacks(TableAt(1));
  // Latitude first; the latitude's expression is evaluated at each record.
  EXPECT_EQ(Coordinates(TableAt(1)), "41.250000,-120.500000,1500.000000");
}

TEST_F(MqttTableTest, Checks) {
  struct Case {
    std::string tables;
    const char* messages;
  } cases[] = {
      {"DataTable(T, True, -1)\r\nSample(1, X, IEEE4)\r\nMQTTPublishTable(1, X, X, X, 2)\r\nEndTable\r\n",
       "line 4: MQTTPublishTable must contain longitude parameter in table T.\r\n"
       "line 4: MQTTPublishTable must contain latitude parameter in table T.\r\n"},
      {"DataTable(T, True, -1)\r\nSample(1, X, IEEE4)\r\nMQTTPublishTable(1, X, X, X, 2, LonD)\r\nEndTable\r\n",
       "line 4: MQTTPublishTable must contain latitude parameter in table T.\r\n"},
      {"DataTable(T, True, -1)\r\nSample(1, X, IEEE4)\r\nMQTTPublishTable(1, X, X, X, 0)\r\n"
       "MQTTPublishTable(1, X, X, X, 0)\r\nEndTable\r\n",
       "line 5: MQTTPublishTable already used in table T.\r\n"},
      {"MQTTPublishTable(1, X, X, X, 0)\r\nDataTable(T, True, -1)\r\nSample(1, X, IEEE4)\r\nEndTable\r\n",
       "line 2: MQTTPublishTable must be used inside a table declaration.\r\n"},
  };
  // Each case compiles its own program. Other messages may come with the expected text, so only
  // containment is checked.
  for (const Case& c : cases) {
    std::string messages = Compile(c.tables);
    EXPECT_NE(messages.find(c.messages), std::string::npos) << messages;
  }
  // Outside a table nothing is published.
  EXPECT_TRUE(Published().empty());
}

TEST_F(MqttTableTest, PublishedConstTable) {
  struct Case {
    int level;
    int32_t stored;
    const char* message;
  } cases[] = {{0, 0, ""}, {1, 1, ""}, {2, 0, "line 4: Only MQTT Quality of Servive levels 0 or 1 supported\r\n"}};
  for (const Case& c : cases) {
    std::string messages = Compile("ConstTable\r\nConst K = 3\r\nMQTTPublishConstTable(" + std::to_string(c.level) +
                                   ")\r\nEndConstTable\r\nDataTable(T, True, -1)\r\nSample(1, X, IEEE4)\r\nEndTable\r\n");
    EXPECT_EQ(messages, c.message);
    const MqttConstTableSettings* s = MqttConstTableSettingsBlock();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->qualityOfService, c.stored);
    EXPECT_EQ(s->enabled, 1);
    EXPECT_EQ(gMqttPublishConstTable, 1);
    EXPECT_NE(MqttBuffer(), 0u);
  }
  // A program without a constant table leaves no settings block, a cleared flag and no buffer, so
  // each compile rebuilds this state.
  Compile("DataTable(T, True, -1)\r\nSample(1, X, IEEE4)\r\nEndTable\r\n");
  EXPECT_EQ(MqttConstTableSettingsBlock(), nullptr);
  EXPECT_EQ(gMqttPublishConstTable, 0);
  EXPECT_EQ(MqttBuffer(), 0u);
}

using MessagingTest = CommsTest;

TEST_F(MessagingTest, SmsSendOperands) {
  // The constant count 2 is placed in a word of its own. SA(2)'s address lies 8 bytes past SA's
  // start, and its end 8 bytes further on, where the third element begins.
  auto* r = One<SmsSendRecord>("SMSSend(L, 2, S, SA(2))");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(r->executor, kExecutorNextRecord);
  EXPECT_EQ(r->result.value, AddressOf("L"));
  EXPECT_EQ(r->resultClass, kParamLong);
  ASSERT_NE(r->count.value, 0u);
  EXPECT_EQ(LoadAt<int32_t>(HostPtr(r->count.value)), 2);
  EXPECT_EQ(r->phoneNumber.value, AddressOf("S"));
  EXPECT_EQ(r->phoneNumberEnd, AddressOf("S") + 20);
  EXPECT_EQ(r->message.value, AddressOf("SA") + 8);
  EXPECT_EQ(r->messageEnd, AddressOf("SA") + 16);
  EXPECT_EQ(r->sequence, 0);

  // A text constant is a place of its own; a variable count takes the texts once.
  r = One<SmsSendRecord>("SMSSend(L, N, \"+15550100\", SA(3))");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(r->count.value, AddressOf("N"));
  ASSERT_NE(r->phoneNumber.value, 0u);
  EXPECT_STREQ(HostPtr<const char>(r->phoneNumber.value), "+15550100");
  EXPECT_EQ(r->phoneNumberEnd, 0u);
  // With SA(3), the end lies one element further than with SA(2).
  EXPECT_EQ(r->messageEnd, AddressOf("SA") + 24);
  // The record only passes on: no message leaves the logger here.
  EXPECT_EQ(RunExecutor(AddrOf(r)), r->next);
}

TEST_F(MessagingTest, SmsSendTypeChecks) {
  struct Case {
    const char* statement;
    const char* messages;
  } cases[] = {
      {"SMSSend(L, 1, S, X)", "line 1: Message must be of type String.\r\n"},
      {"SMSSend(L, 1, X, S)", "line 1: PhoneNumber must be of type String.\r\n"},
      {"SMSSend(L, 1, L, D)",
       "line 1: PhoneNumber must be of type String.\r\nline 1: Message must be of type String.\r\n"},
      // A text whose place is known only at run time has no address to send from.
      {"SMSSend(L, 1, SA(I), S)", "line 1: PhoneNumber must be of type String.\r\n"},
      {"SMSSend(L, 1, S, SA(I))", ""},
  };
  for (const Case& c : cases) {
    // SetUp clears the previous case's record and messages. A record is still made when the type
    // checks fail.
    SetUp();
    EXPECT_NE(One<SmsSendRecord>(c.statement), nullptr) << c.statement;
    EXPECT_EQ(Messages(), c.messages) << c.statement;
  }
}

TEST_F(MessagingTest, MqttConnectKeepsItsVariable) {
  auto* r = One<MqttConnectRecord>("MQTTConnect(L)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(r->variable.value, AddressOf("L"));
  // MQTTConnect's executor also only passes on to the next record.
  EXPECT_EQ(RunExecutor(AddrOf(r)), r->next);
}

// Crc16Step gives the table entry for one byte value: the lowest entries, the top-bit entry 0x80
// and the last.
TEST(Crc16StepTest, TableValues) {
  // The first entries of the CCITT (X.25) table, and its last.
  EXPECT_EQ(Crc16Step(0), 0x0000);
  EXPECT_EQ(Crc16Step(1), 0x1189);
  EXPECT_EQ(Crc16Step(2), 0x2312);
  EXPECT_EQ(Crc16Step(0x80), 0x8408);
  EXPECT_EQ(Crc16Step(0xFF), 0x0F78);
}

}  // namespace
