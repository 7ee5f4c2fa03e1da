// CardOut tables in programs run through the logger's loop, with a card in the logger from the start:
// every record reaches the card file once, whichever step copies it (the table's own card step, a
// CardFlush, the flush at the program's end), and the card's next record number follows the last
// record copied.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/clock.h"
#include "card_directory_test_support.h"
#include "program_run_fixture.h"
#include "tables/data_table.h"
#include "tables/lyn6_card.h"
#include "tables/record_lookup.h"
#include "tables/table_storage.h"
#include "tables/tables_services.h"
#include "support/host_bench.h"

namespace {

using card_test::gCardDirectory;
using card_test::HostPathOf;

// The card task finds the card when the program starts and makes the card files.
int32_t gStartUp = -1;
void StartCard() { gStartUp = StartCardFiles(); }

// A frame of the card's data area: the high half of its footer (the pass's frame stamp), the number of
// its first record, and that record's first value.
struct CardFrame {
  uint32_t stamp;
  uint32_t record;
  int32_t value;
  bool operator==(const CardFrame&) const = default;
};
std::ostream& operator<<(std::ostream& o, const CardFrame& f) {
  return o << "{" << f.stamp << "," << f.record << "," << f.value << "}";
}

class CardCopyTest : public ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    gCardDirectory = (dir_ / "card").string();
    SetCardStreamOpener(&card_test::OpenInDirectory);
    BenchBegin();
    BenchSetStartHook(&StartCard);
  }
  void TearDown() override {
    BenchEnd();
    SetCardStreamOpener(nullptr);
    for (ScanClock& c : gScanClocks) c = ScanClock{};
    ProgramRunTest::TearDown();
  }

  // Compiles and runs the program with a new card; returns its table Crd.
  TableRecord* Run(const std::string& program) {
    gRunState = kRunStateCompiling;
    ResetVariables();
    ResetCompileState();
    InitConstTable();
    gCurrentSub = nullptr;
    for (ScanClock& c : gScanClocks) c = ScanClock{};
    std::filesystem::remove_all(gCardDirectory);
    std::filesystem::create_directories(gCardDirectory);
    EXPECT_EQ(Compile(program), "");
    gStartUp = -1;
    RunCompiledProgram(gBeginProgRecord);
    EXPECT_EQ(gStartUp, 0);
    int32_t n = FindTableByName("Crd");
    return n > 0 ? TableAt(n) : nullptr;
  }

  // Table Crd: 252 LONGs (1008 bytes, one record to a 1024-byte frame), 8 records in memory (8 + 3 + 2 =
  // 13 frames) and 60 on the card (60 + 5 overhead frames = 65). A(1) counts the scan's passes.
  static std::string Program(bool interval, int32_t passes, const char* afterCall) {
    return std::string("Public A(252) As Long\r\n"
                       "DataTable (Crd,True,8)\r\n") +
           (interval ? "  DataInterval (0,5,Sec,0)\r\n" : "") +
           "  CardOut (0,60)\r\n"
           "  Sample (252,A(1),Long)\r\n"
           "EndTable\r\n"
           "BeginProg\r\n"
           "  Scan (1,Sec,0," +
           std::to_string(passes) +
           ")\r\n"
           "    A(1) = A(1) + 1\r\n"
           "    CallTable Crd\r\n" +
           afterCall +
           "  NextScan\r\n"
           "EndProg\r\n";
  }

  static std::string CardFile(const TableRecord* t) {
    char path[kCardPathSize];
    CardFilePath(path, t->name);
    std::ifstream in(HostPathOf(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Every frame of the data area that a pass of the card wrote (its footer carries the frame stamp or
  // its complement), in the order of the data area.
  static std::vector<CardFrame> WrittenFrames(const TableRecord* t) {
    std::string file = CardFile(t);
    const uint32_t stamp = t->stamp >> 16;
    std::vector<CardFrame> frames;
    for (size_t at = t->cardState[kCardDataStart]; at + 1024 <= file.size(); at += 1024) {
      uint32_t footer = 0;
      uint32_t record = 0;
      int32_t value = 0;
      std::memcpy(&footer, file.data() + at + 1020, 4);
      std::memcpy(&record, file.data() + at + 8, 4);
      std::memcpy(&value, file.data() + at + 12, 4);
      if (footer >> 16 == stamp || footer >> 16 == (~stamp & 0xFFFF))
        frames.push_back({footer >> 16, record, value});
    }
    return frames;
  }
  // What 65 card frames hold after `records` records, each copied once: records 65q + k (q the passes
  // the card has wrapped) in frames 0, 1, ... with the current stamp, and behind them the records of the
  // pass before with the stamp before (its complement).
  static std::vector<CardFrame> Expected(const TableRecord* t, uint32_t records, int32_t (*value)(uint32_t)) {
    const uint32_t stamp = t->stamp >> 16;
    const uint32_t q = (records - 1) / 65;
    const uint32_t last = (records - 1) % 65;
    std::vector<CardFrame> frames;
    for (uint32_t k = 0; k < 65; ++k) {
      if (k <= last)
        frames.push_back({stamp, 65 * q + k, value(65 * q + k)});
      else if (q > 0)
        frames.push_back({~stamp & 0xFFFF, 65 * (q - 1) + k, value(65 * (q - 1) + k)});
    }
    return frames;
  }
};

// A record every 5 s: with DataInterval (0,5,Sec,0) the passes at 0, 1, ..., n - 1 s store records at 0,
// 5, 10, ... s: (n - 1) / 5 + 1 records, record r from the pass at 5r s with A(1) = 5r + 1. Record 12,
// stored at 60 s, fills the memory ring's last frame (frame 12), and the ring rests at its end until
// record 13 starts at 65 s. Each pass's card step (in CallTable, before the pass's own record), a
// CardFlush after CallTable (once, or twice with no record between) and the flush at the program's end
// copy what is whole. A run of n passes ends with that flush: after each run the card holds every record
// once and its next record number is the record count.
TEST_F(CardCopyTest, EveryRecordReachesTheCardOnceAcrossTheMemoryRingsEnd) {
  for (const char* afterCall : {"", "    CardFlush\r\n", "    CardFlush\r\n    CardFlush\r\n"}) {
    for (int32_t passes = 1; passes <= 80; ++passes) {
      TableRecord* t = Run(Program(true, passes, afterCall));
      ASSERT_NE(t, nullptr);
      const uint32_t records = static_cast<uint32_t>(passes - 1) / 5 + 1;
      SCOPED_TRACE(std::string("after \"") + afterCall + "\", passes " + std::to_string(passes));
      ASSERT_EQ(Get<int32_t>("A"), passes);
      ASSERT_EQ(t->ring.recordNumber, records);
      EXPECT_EQ(t->cardRing.recordNumber, records);
      EXPECT_EQ(t->cardRing.write, records * 1024);
      EXPECT_EQ(t->cardRing.wrapped, 0);
      EXPECT_EQ(WrittenFrames(t),
                Expected(t, records, [](uint32_t r) { return static_cast<int32_t>(5 * r + 1); }));
    }
  }
}

// Without DataInterval every pass stores a record: record r at r s with A(1) = r + 1. The card's 65
// frames fill with records 0..64, wrap (the frame stamp complemented, the header's first record field
// 65), take 65..129, wrap again (130) and hold 130..194 after 195 passes: the next record number is 195,
// and the oldest record held is 195 - 60 (the card's size) = 135, read from card frame 5.
TEST_F(CardCopyTest, AWrappingCardKeepsItsNumbersWhenTheMemoryRingWraps) {
  TableRecord* t = nullptr;
  for (int32_t passes = 1; passes <= 195; ++passes) {
    t = Run(Program(false, passes, ""));
    ASSERT_NE(t, nullptr);
    const auto records = static_cast<uint32_t>(passes);
    SCOPED_TRACE("passes " + std::to_string(passes));
    ASSERT_EQ(t->ring.recordNumber, records);
    EXPECT_EQ(t->cardRing.recordNumber, records);
    EXPECT_EQ(t->cardRing.write, ((records - 1) % 65 + 1) * 1024);
    EXPECT_EQ(t->cardRing.wrapped, records > 65 ? 1 : 0);
    EXPECT_EQ(WrittenFrames(t), Expected(t, records, [](uint32_t r) { return static_cast<int32_t>(r + 1); }));
    char first[16];
    std::snprintf(first, sizeof first, "%12u", static_cast<unsigned>((records - 1) / 65 * 65));
    EXPECT_EQ(CardFile(t).substr(t->cardState[kCardRecordFieldOffset], 12), first);
  }
  int32_t found[4] = {};
  std::vector<uint8_t> values(static_cast<size_t>(t->recordBytes));
  LocateTableRecord(found, values.data(), 0, static_cast<uint32_t>(TableNumberOf(t)) | kLocateOldest, 0,
                    t->recordBytes, 0);
  EXPECT_EQ(found[kLocateCount], 1);
  EXPECT_EQ(found[kLocateFirstNumber], 135);
  EXPECT_EQ(found[kLocateSeconds], 135);
  EXPECT_EQ(LoadAt<int32_t>(values.data()), 136);
}

}  // namespace
