// The peer exchange: what the exchange records carry, the swath in bytes, and a peer's reads and sets of
// field values with their conversions.
#include "comms/peer_exchange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "comms_fixture.h"
#include "base/text_util.h"
#include "statements/executors.h"
#include "tables/data_table.h"
#include "tables/tables_services.h"
#include "measure/terminal_usage.h"
#include "values/fp2.h"

namespace {

using PeerExchangeTest = CommsTest;

TEST_F(PeerExchangeTest, GetVariablesRecord) {
  auto* r = One<PeerExchangeRecord>("GetVariables(L, ComC3, 0, 5, 0, 12, \"Public\", \"R\", R(), 10)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(r->executor, kExecutorNextRecord);
  EXPECT_EQ(r->kind, kPeerGetVariables);
  EXPECT_EQ(r->flags, kPeerExchangeFlags);
  EXPECT_EQ(r->timeout, 120);
  EXPECT_EQ(r->tries, kPeerDefaultTries);
  EXPECT_EQ(r->valueType, kTypeLong);
  EXPECT_EQ(r->send.value, PeerStaticZero());
  EXPECT_NE(r->receive.value, PeerStaticZero());
  // ComC3 (port index 9) books its terminal pair.
  EXPECT_EQ(PortUsageTable[2].use, kPortUseCom);
  EXPECT_EQ(One<PeerExchangeRecord>("SendVariables(L, 1, 0, 5, 0, 1, \"Public\", \"S\", S, 1)")->valueType,
            kTypeString);
  EXPECT_EQ(One<PeerExchangeRecord>("SendVariables(L, 1, 0, 5, 0, 1, \"Public\", \"En\", En, 1)")->valueType,
            kTypeBoolean);
  EXPECT_EQ(One<PeerExchangeRecord>("SendVariables(L, 1, 0, 5, 0, 1, \"Public\", \"X\", X, 1)")->valueType,
            kTypeFloat);
}

TEST_F(PeerExchangeTest, PortsAndKinds) {
  // A refused port makes no record; a variable port or a negative neighbour is left to run time.
  EXPECT_EQ(One<PeerExchangeRecord>("ClockReport(20, 0, 5)"), nullptr);
  EXPECT_EQ(Messages(), "line 1: ComPort 20 illegal.\r\n");
  ResetDiagnostics();
  EXPECT_NE(One<PeerExchangeRecord>("ClockReport(L, 0, 5)"), nullptr);
  EXPECT_NE(One<PeerExchangeRecord>("ClockReport(20, -1, 5)"), nullptr);
  EXPECT_EQ(One<PeerExchangeRecord>("ClockReport(1, 0, 5)")->kind, kPeerClockReport);
  EXPECT_EQ(One<PeerExchangeRecord>("BroadCast(1, 13)")->kind, 13);
  EXPECT_EQ(One<PeerExchangeRecord>("BroadCast(1, 3)"), nullptr);
  EXPECT_EQ(Messages(), "line 1: Illegal message type 3\r\n");
  ResetDiagnostics();
  auto* file = One<PeerExchangeRecord>("SendFile(L, 1, 0, 5, 0, 10, \"CPU:a\", \"CPU:b\")");
  ASSERT_NE(file, nullptr);
  EXPECT_NE(file->fileBuffer, 0u);
  EXPECT_EQ(One<PeerExchangeRecord>("GetFile(L, 1, 0, 5, 0, 10, \"CPU:a\", \"CPU:b\")")->fileBuffer, 0u);
}

TEST_F(PeerExchangeTest, SwathsInBytes) {
  auto* r = One<PeerExchangeRecord>("SendGetVariables(L, 1, 0, 5, 0, 10, R(), 3, SA(), 2)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, kPeerSendGetVariables);
  EXPECT_EQ(r->receiveBytes, 12);  // 3 LONG values
  // A text variable's place is known only at run time: its swath stays a count.
  EXPECT_EQ(r->sendBytes, 2);
  EXPECT_EQ(AdjustSwathBytes(AddressOf("SA"), kParamString, 2), 16);  // 2 strings of 8
  EXPECT_EQ(AdjustSwathBytes(0, kParamString, 7), 7);
  EXPECT_EQ(AdjustSwathBytes(AddressOf("X"), 0, 7), 28);
}

// ---- values read and set by a peer ----

class PeerValuesTest : public CommsTest {
 protected:
  static FieldRecord Field(DataType type, uint32_t count, uint32_t elementBytes) {
    FieldRecord f{};
    f.type = type;
    f.count = type == kTypeString ? count * elementBytes : count;
    f.d1 = type == kTypeString ? elementBytes : count;
    f.d2 = f.d3 = 1;
    f.bytes = count * elementBytes;
    return f;
  }
  // table 5 is no registered table: the destination is given and the field starts at its offset 0.
  int32_t Set(const FieldRecord& f, void* values, int32_t wire, const void* source, int32_t bytes, int32_t count,
              int32_t element = 0) {
    return StoreTableFieldValues(AddrOf(values), &reply, 5, &f, element, wire, kPeerSet,
                                 static_cast<const uint8_t*>(source), bytes, count, 0, 0);
  }
  int32_t Get(const FieldRecord& f, void* values, int32_t wire, int32_t count, int32_t element = 0,
              int32_t partial = 0) {
    reply.length = 0;
    return StoreTableFieldValues(AddrOf(values), &reply, 5, &f, element, wire, kPeerGet, nullptr, 0, count, 0,
                                 partial);
  }
  std::vector<uint8_t> Reply() const { return {buffer, buffer + reply.length}; }

  uint8_t buffer[64] = {};
  PeerReply reply{buffer, sizeof buffer, 0};
};

TEST_F(PeerValuesTest, TextsIntoFloatsAndBooleans) {
  FieldRecord floats = Field(kTypeFloat, 2, 4);
  auto* values = static_cast<float*>(MemAlloc(8));
  EXPECT_EQ(Set(floats, values, kTypeAsciiz, "+INF", 5, 1), 0);
  EXPECT_TRUE(std::isinf(values[0]) && values[0] > 0);
  // Characters after the number stop the handling: nothing stored, one value not handled.
  values[0] = 2.0f;
  EXPECT_EQ(Set(floats, values, kTypeAsciiz, "1.5x", 5, 1), 1);
  EXPECT_EQ(values[0], 2.0f);

  FieldRecord booleans = Field(kTypeBoolean, 1, 4);
  auto* flag = static_cast<int32_t*>(MemAlloc(4));
  int32_t five = 5;
  EXPECT_EQ(Set(booleans, flag, kTypeLong, &five, 4, 1), 0);
  EXPECT_EQ(*flag, -1);
  EXPECT_EQ(Set(booleans, flag, kTypeAsciiz, "0", 2, 1), 0);
  EXPECT_EQ(*flag, 0);
  EXPECT_EQ(Set(booleans, flag, kTypeAsciiz, "true", 5, 1), 0);
  EXPECT_EQ(*flag, -1);
  // The same type: any non-zero BOOLEAN is stored as true.
  EXPECT_EQ(Set(booleans, flag, kTypeBoolean, &five, 4, 1), 0);
  EXPECT_EQ(*flag, -1);
}

TEST_F(PeerValuesTest, NumbersIntoIntegersTruncateAsEveryIntegerStore) {
  // A value no LONG holds (NaN, beyond 32 bits) gives the LONG's "no value" 0x80000000; +INF the largest.
  FieldRecord longs = Field(kTypeLong, 1, 4);
  auto* value = static_cast<int32_t*>(MemAlloc(4));
  const struct {
    float given;
    int32_t stored;
  } cases[] = {{-7.9f, -7},
               {std::numeric_limits<float>::quiet_NaN(), INT32_MIN},
               {3e9f, INT32_MIN},
               {std::numeric_limits<float>::infinity(), INT32_MAX}};
  for (const auto& c : cases) {
    EXPECT_EQ(Set(longs, value, kTypeFloat, &c.given, 4, 1), 0);
    EXPECT_EQ(*value, c.stored) << c.given;
  }
  // A UINT4 field takes the value as an unsigned integer (it would otherwise keep its old value).
  FieldRecord unsigned4 = Field(kTypeUint4, 1, 4);
  auto* u = static_cast<uint32_t*>(MemAlloc(4));
  const float big = 3e9f;
  EXPECT_EQ(Set(unsigned4, u, kTypeFloat, &big, 4, 1), 0);
  EXPECT_EQ(*u, 3000000000u);
  // FP2 from a FLOAT of a message: its four bytes most significant first, 2.5 = 40 20 00 00.
  FieldRecord fp2 = Field(kTypeFp2, 1, 2);
  auto* encoded = static_cast<uint8_t*>(MemAlloc(2));
  const uint8_t wire[4] = {0x40, 0x20, 0x00, 0x00};
  EXPECT_EQ(Set(fp2, encoded, kTypeFloat, wire, 4, 1), 0);
  EXPECT_EQ(FP2ToFloat(encoded), 2.5f);
}

TEST_F(PeerValuesTest, GetsInTheWireType) {
  FieldRecord longs = Field(kTypeLong, 3, 4);
  auto* values = static_cast<int32_t*>(MemAlloc(12));
  values[0] = 7;
  values[1] = 0;
  values[2] = 9;
  // A LONG as BOOLEAN: the result byte, then -1 for any value that is not 0.
  EXPECT_EQ(Get(longs, values, kTypeBoolean, 2), 0);
  EXPECT_EQ(Reply(), (std::vector<uint8_t>{0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
  // The same type with partial: every element from the index to the end, and no result byte.
  EXPECT_EQ(Get(longs, values, kTypeLong, 1, 1, 1), 0);
  EXPECT_EQ(Reply(), (std::vector<uint8_t>{0, 0, 0, 0, 9, 0, 0, 0}));

  FieldRecord text = Field(kTypeString, 1, 8);
  auto* chars = static_cast<char*>(MemAlloc(8));
  std::strcpy(chars, "abc");
  EXPECT_EQ(Get(text, chars, kTypeAsciiz, 1), 0);
  EXPECT_EQ(Reply(), (std::vector<uint8_t>{0, 'a', 'b', 'c', 0}));
}

TEST_F(PeerValuesTest, DoublesAsTextKeepTheirPrecision) {
  // A DOUBLE of a message into a STRING field, and a DOUBLE field read as text, is "%Lf": the DOUBLE's
  // own digits, where "%f" would give the FLOAT's seven (123456800.000000, 1234.568000, -INF).
  FieldRecord text = Field(kTypeString, 1, 44);
  auto* chars = static_cast<char*>(MemAlloc(44));
  const struct {
    double given;
    const char* stored;
  } cases[] = {{123456789.125, "123456789.125000"},
               {1234.5678, "1234.567800"},
               // -2.5E50 has 51 digits before the point, "25" and 49 zeros; 43 characters fit.
               {-2.5e50, "-250000000000000000000000000000000000000000"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Set(text, chars, kTypeDouble, &c.given, 8, 1), 0);
    EXPECT_STREQ(chars, c.stored) << c.given;
  }
  FieldRecord doubles = Field(kTypeDouble, 1, 8);
  auto* value = static_cast<double*>(MemAlloc(8));
  *value = 123456789.125;
  EXPECT_EQ(Get(doubles, value, kTypeAsciiz, 1), 0);
  const std::string expected = "123456789.125000";
  std::vector<uint8_t> answer{0};
  answer.insert(answer.end(), expected.begin(), expected.end());
  answer.push_back(0);
  EXPECT_EQ(Reply(), answer);
}

TEST_F(PeerValuesTest, TextsSetIntoStatusMessagesAreLogged) {
  // Status's Messages takes no text from a peer: the text, cut to 39 characters, goes to the log.
  InitDataTables();
  const FieldRecord* messages = nullptr;
  for (int32_t i = 0; i < kStatusFieldCount; ++i)
    if (FieldName(&StatusFields()[i]) != nullptr && std::strcmp(FieldName(&StatusFields()[i]), "Messages") == 0)
      messages = &StatusFields()[i];
  ASSERT_NE(messages, nullptr);
  ResetLogRing();
  const char text[] = "This text runs on well past thirty-nine characters";  // 50 characters
  StoreTableFieldValues(0, &reply, 0, messages, 0, kTypeString, kPeerSet, reinterpret_cast<const uint8_t*>(text),
                        50, 50, 1, 0);
  EXPECT_EQ(Reply(), (std::vector<uint8_t>{0}));
  const std::string ring = LogRingData();
  EXPECT_NE(ring.find("  This text runs on well past thirty-nine\n"), std::string::npos) << ring;
  EXPECT_EQ(*HostPtr<uint8_t>(StatusTable()->ring.start + 12 + messages->offset), 0);
}

TEST_F(PeerValuesTest, ElementsBeyondTheFieldAreRefused) {
  FieldRecord longs = Field(kTypeLong, 2, 4);
  auto* values = static_cast<int32_t*>(MemAlloc(8));
  int32_t v[4] = {1, 2, 3, 4};
  EXPECT_EQ(Set(longs, values, kTypeLong, v, 16, 1, 2), 0);
  EXPECT_EQ(Reply(), (std::vector<uint8_t>{1}));
  // A set never runs past the field, nor past the bytes received.
  reply.length = 0;
  EXPECT_EQ(Set(longs, values, kTypeLong, v, 16, 4, 1), 3);
  EXPECT_EQ(values[1], 1);
  EXPECT_EQ(Set(longs, values, kTypeLong, v, 4, 2, 0), 1);
}

}  // namespace
