// Record capture from a port's receive ring: the word searches, newest and oldest records, the read
// positions, records across the ring's end, and what the executor stores for a record that does not fit.
#include "comms/serial_record_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "comms/com_ports.h"
#include "statements/param_access.h"
#include "measure_fixture.h"

namespace {

constexpr uint32_t kRing = 16;

class SerialRecordCaptureTest : public MeasureTest {
 protected:
  void SetUp() override {
    MeasureTest::SetUp();
    ring_ = static_cast<uint8_t*>(MemAlloc(kRing));
    port_ = GetComPortRecord(0);
    port_->bufferSize = kRing;
    port_->bufferStart = AddrOf(ring_);
    port_->bufferEnd = port_->bufferStart + kRing;
    port_->deviceWord = 1;
    record_ = static_cast<SerialInRecordRecord*>(MemAlloc(sizeof(SerialInRecordRecord)));
    record_->maxBytes = kRing;
    out_ = static_cast<uint8_t*>(MemAlloc(kRing));
  }
  void TearDown() override {
    *port_ = {};
    MeasureTest::TearDown();
  }
  // The ring holds `bytes` from `first` on (wrapping); the reader is at `first`, the writer after them.
  void Fill(const std::vector<uint8_t>& bytes, uint32_t first = 0) {
    for (size_t i = 0; i < bytes.size(); ++i) ring_[(first + i) % kRing] = bytes[i];
    port_->readPosition = port_->bufferStart + first;
    port_->writePosition = port_->bufferStart + (first + bytes.size()) % kRing;
  }
  void Words(uint32_t start, uint32_t count, uint32_t end, uint8_t order) {
    record_->startWord = start;
    record_->numberBytes = count;
    record_->endWord = end;
    record_->order = order;
  }
  // The record taken now, as text ("" when none).
  std::string Take() {
    std::memset(out_, 0, kRing);
    int32_t n = CaptureSerialRecord(record_, AddrOf(out_));
    return std::string(reinterpret_cast<char*>(out_), n > 0 ? static_cast<size_t>(n) : 0);
  }
  uint32_t ReadIndex() const { return port_->readPosition - port_->bufferStart; }

  uint8_t* ring_ = nullptr;
  uint8_t* out_ = nullptr;
  ComPortRecord* port_ = nullptr;
  SerialInRecordRecord* record_ = nullptr;
};

constexpr uint32_t kNone = kNoRecordWord;

TEST_F(SerialRecordCaptureTest, OldestFramedRecordThenNothingComplete) {
  Words(2, 0, 3, 10);
  Fill({'x', 'x', 2, 'a', 'b', 'c', 3, 2, 'd', 'e'});
  EXPECT_EQ(Take(), "abc");
  EXPECT_EQ(ReadIndex(), 7u);  // past the end word
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(ReadIndex(), 7u);
}

TEST_F(SerialRecordCaptureTest, NewestFramedRecord) {
  Words(2, 0, 3, 0);
  Fill({2, 'a', 'b', 3, 2, 'c', 'd', 3});
  EXPECT_EQ(Take(), "cd");
  EXPECT_EQ(ReadIndex(), 8u);
}

TEST_F(SerialRecordCaptureTest, CountsAfterAStartWordOrBeforeAnEndWord) {
  struct Case {
    uint32_t start, count, end;
    uint8_t order;
    std::vector<uint8_t> bytes;
    std::string record;
  } cases[] = {
      // A two-byte start word (CR LF) and four bytes after it, the oldest record.
      {0x0D0A, 4, kNone, 10, {46, 46, 13, 10, 65, 66, 67, 68, 46}, "ABCD"},
      // The five bytes before the last CR, the newest record.
      {kNone, 5, 13, 0, {'a', 13, 'b', 'c', 'd', 'e', 'f', 'g', 13, 'x'}, "cdefg"},
      // More bytes asked for than the ring holds: nothing.
      {kNone, 10, kNone, 0, {1, 2, 3, 4, 5, 6}, ""},
      // A start word with no count and no end word: never for the newest record, the rest for the oldest.
      {'$', 0, kNone, 0, {'x', '$', 'G', 'P'}, ""},
      {'$', 0, kNone, 10, {'x', '$', 'G', 'P'}, "GP"},
      // Neither word: the newest count bytes before the writer, or the oldest after the reader.
      {kNone, 3, kNone, 0, {1, 2, 3, 4, 5}, std::string{3, 4, 5}},
      {kNone, 3, kNone, 10, {1, 2, 3, 4, 5}, std::string{1, 2, 3}},
      // An end word alone with a count, the oldest record: the count bytes before it.
      {kNone, 2, ';', 10, {'a', 'b', 'c', ';', 'd'}, "bc"},
  };
  for (const Case& c : cases) {
    Words(c.start, c.count, c.end, c.order);
    Fill(c.bytes);
    EXPECT_EQ(Take(), c.record) << c.start << " " << c.count << " " << c.end;
  }
}

TEST_F(SerialRecordCaptureTest, RecordAcrossTheRingEnd) {
  Words(2, 0, 3, 10);
  Fill({2, 'w', 'x', 'y', 'z', 3}, kRing - 3);  // the start word and two bytes before the end
  EXPECT_EQ(Take(), "wxyz");
  EXPECT_EQ(ReadIndex(), 3u);
  // A record longer than the most the instruction takes is dropped, the read position past it.
  record_->maxBytes = 3;
  Fill({2, 'w', 'x', 'y', 'z', 3}, 4);
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(ReadIndex(), 10u);
}

TEST_F(SerialRecordCaptureTest, SearchesMatchTwoByteWordsInReadingOrder) {
  Fill({'a', 13, 10, 'b', 13, 10});
  PortRing ring{port_->bufferStart, port_->bufferEnd};
  LoggerAddr at = port_->bufferStart;
  EXPECT_EQ(FindForward(ring, 0x0D0A, 6, at), at + 3);
  EXPECT_EQ(FindForward(ring, 0x0A0D, 3, at), kNone);  // LF CR does not occur in the first three bytes
  EXPECT_EQ(FindBackward(ring, 0x0D0A, 6, at + 6), at + 4);
  EXPECT_EQ(FindBackward(ring, 'a', 5, at + 6), kNone);  // out of reach
  LoggerAddr endFirst = 0;
  EXPECT_EQ(FindStartEndBackward(ring, 'a', 0x0D0A, 6, at + 6, &endFirst), at);
  EXPECT_EQ(endFirst, at + 1);  // the end word nearest to the start word
  LoggerAddr afterStart = 0;
  EXPECT_EQ(FindStartEndForward(ring, 'b', 0x0D0A, 6, at, &afterStart), at + 6);
  EXPECT_EQ(afterStart, at + 4);
}

TEST_F(SerialRecordCaptureTest, OwnReadPositionLeavesThePortsAlone) {
  Words(kNone, 2, kNone, 10);
  record_->ownMode = 1;
  Fill({1, 2, 3, 4, 5}, 0);
  port_->readPosition = port_->bufferStart + 4;
  EXPECT_EQ(Take(), std::string({1, 2}));  // a writer that never wrapped: from the ring's start
  EXPECT_EQ(Take(), std::string({3, 4}));
  EXPECT_EQ(ReadIndex(), 4u);
  // Two laps of the writer since the last run: the oldest byte is the one after the writer.
  port_->wrapCount = 2;
  EXPECT_EQ(Take(), std::string({0, 0}));
  EXPECT_EQ(record_->ownRead, port_->bufferStart + 8);
}

TEST(SerialRecordOptionTest, Digits) {
  struct Case {
    int32_t option;
    uint8_t fill, oldest, own;
  } cases[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {10, 0, 1, 0}, {11, 1, 1, 0}, {101, 1, 0, 1}, {110, 0, 1, 1}};
  for (const Case& c : cases) {
    SerialInRecordRecord r{};
    SetSerialRecordOption(&r, c.option);
    EXPECT_EQ(r.fill, c.fill) << c.option;
    EXPECT_EQ(r.order != 0, c.oldest != 0) << c.option;
    EXPECT_EQ(r.ownMode, c.own) << c.option;
  }
}

TEST_F(SerialRecordCaptureTest, ClosedOrReservedPortsGiveNothing) {
  Words(kNone, 2, kNone, 10);
  Fill({1, 2, 3});
  port_->deviceWord = 0;
  EXPECT_EQ(Take(), "");
  port_->deviceWord = 1;
  gReservedCapturePort = 0;
  EXPECT_EQ(Take(), "");
  gReservedCapturePort = kNoReservedPort;
  record_->portIndex = 14;  // no ring beyond the serial ports
  EXPECT_EQ(Take(), "");
}

TEST_F(SerialRecordCaptureTest, VariablePortRecordLongerThanTheDestination) {
  Words(kNone, 7, kNone, 10);
  Fill({'a', 'b', 'c', 'd', 'e', 'f', 'g'});
  auto* text = static_cast<char*>(MemAlloc(4));
  std::strcpy(text, "xy");
  auto* count = static_cast<int32_t*>(MemAlloc(4));
  auto* port = static_cast<int32_t*>(MemAlloc(4));
  *port = 1;  // ComRS232
  record_->executor = 0;
  record_->variablePort = 1;
  record_->portValue = AddrOf(port);
  record_->portClass = kParamLong;
  record_->destination = AddrOf(text);
  record_->destinationEnd = AddrOf(text) + 4;  // room 3 after the terminator
  record_->destinationClass = kParamString;
  record_->count = AddrOf(count);
  record_->countClass = kParamLong;
  ExecSerialInRecord(AddrOf(record_));
  EXPECT_EQ(*count, -7);
  EXPECT_STREQ(text, "xy");
  // With the fill flag the text reads "NAN".
  Fill({'a', 'b', 'c', 'd', 'e', 'f', 'g'});
  record_->fill = 1;
  ExecSerialInRecord(AddrOf(record_));
  EXPECT_EQ(*count, -7);
  EXPECT_STREQ(text, "NAN");
  // A record that fits is copied and terminated.
  Words(kNone, 3, kNone, 10);
  Fill({'a', 'b', 'c'});
  ExecSerialInRecord(AddrOf(record_));
  EXPECT_EQ(*count, 3);
  EXPECT_STREQ(text, "abc");
}

}  // namespace
