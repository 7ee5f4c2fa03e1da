#include "tables/lyn6_card.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "card_directory_test_support.h"
#include "comms/table_definitions.h"
#include "data_file_test_support.h"
#include "statements/executors.h"
#include "tables/data_file_headers.h"
#include "tables/record_lookup.h"
#include "tables/table_file_task.h"
#include "tables/table_storage.h"

namespace {

using card_test::gCardDirectory;
using card_test::HostPathOf;
using card_test::OpenInDirectory;

class Lyn6CardTest : public data_file_test::DataFileTest {
 protected:
  void SetUp() override {
    DataFileTest::SetUp();
    gCardDirectory = data_file_test::MakeTestDirectory("lyn6_card_test");
    ASSERT_FALSE(gCardDirectory.empty());
    SetCardStreamOpener(&OpenInDirectory);
  }
  void TearDown() override {
    SetCardStreamOpener(nullptr);
    DataFileTest::TearDown();
    data_file_test::RemoveTestDirectory(gCardDirectory);
  }

  // A card table whose records are `longs` LONG values, `perFrame` to a frame, with a memory ring of
  // `frames` frames.
  TableRecord* CardTable(const char* name, int32_t longs, int32_t perFrame, int32_t frames) {
    TableRecord* t = MakeTable(name, {{"Value", kTypeLong, static_cast<uint32_t>(longs)}});
    t->recordsPerFrame = perFrame;
    t->frameBytes = perFrame * t->recordBytes + 16;
    t->flags |= kTableCardOut;
    t->cardFlag = kDriveCard;
    t->stamp = 5u << 16;
    int32_t bytes = frames * t->frameBytes;
    t->ring.start = AddrOf(MemAlloc(bytes));
    t->ring.end = t->ring.start + static_cast<uint32_t>(bytes);
    t->ring.bytes = bytes;
    t->ring.write = t->ring.frameStart = t->ring.frameEnd = t->ring.start;
    t->cardRing.copyPosition = t->ring.start;
    t->work = t->ring;
    return t;
  }
  // Creates the card file of the table as the card start-up does.
  int32_t Create(TableRecord* t, int32_t cardSize) {
    t->cardRing.size = cardSize;
    char path[kCardPathSize];
    CardFilePath(path, t->name);
    t->cardState[kCardWriteStream] = AdoptCardStream(OpenCardStream(path, "w+b"));
    return CreateCardFile(t, path, nullptr, kCardClusterBytes, 0, 1);
  }
  static std::string Contents(const TableRecord* t) {
    char path[kCardPathSize];
    CardFilePath(path, t->name);
    std::FILE* f = std::fopen(HostPathOf(path).c_str(), "rb");
    std::string out;
    if (f == nullptr) return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
    return out;
  }
  static std::FILE* Reader(TableRecord* t) { return CardStream(t->cardState[kCardReadStream]); }
  // Writes frame k (1-based) of the data area: its header and its footer.
  static void PutFrame(TableRecord* t, int32_t k, uint32_t firstRecord, uint32_t footer) {
    std::FILE* w = CardStream(t->cardState[kCardWriteStream]);
    long start = static_cast<long>(t->cardState[kCardDataStart]) + (k - 1) * t->frameBytes;
    uint32_t header[3] = {1000u + static_cast<uint32_t>(k), 0, firstRecord};
    ASSERT_EQ(std::fseek(w, start, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(header, 4, 3, w), 3u);
    ASSERT_EQ(std::fseek(w, start + t->frameBytes - 4, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(&footer, 4, 1, w), 1u);
    std::fflush(w);
  }
};

TEST_F(Lyn6CardTest, FrameStampsAndOverhead) {
  struct Case {
    uint32_t stamp, next;
  } cases[] = {{0, 1},           {1, 2},           {0x7FFE, 0x7FFF}, {0x7FFF, 1},
               {0x8000, 0xFFFE}, {0xFFFF, 0xFFFE}, {0x9000, 0x8FFF}};
  for (const Case& c : cases) EXPECT_EQ(NextFrameStamp(c.stamp), c.next) << c.stamp;
  EXPECT_EQ(CardOverheadFrames(1024), 2 + 3);
  EXPECT_EQ(CardOverheadFrames(4096), 2 + 3);
  EXPECT_EQ(CardOverheadFrames(100), 20 + 1);
  EXPECT_EQ(CardOverheadFrames(2000), 1 + 3);
}

TEST_F(Lyn6CardTest, NewCardFileLayout) {
  // 4 records of 252 bytes to a 1024-byte frame, 100 records: 25 + 2 x 1024 / 1024 + 3 = 30 frames.
  TableRecord* t = CardTable("Card", 63, 4, 3);
  ASSERT_EQ(Create(t, 100), 0);
  EXPECT_EQ(t->stamp >> 16, 6u);
  EXPECT_EQ(t->cardRing.bytes, 30 * 1024);
  EXPECT_EQ(t->cardRing.size, 100);
  uint32_t dataStart = t->cardState[kCardDataStart];
  std::string file = Contents(t);
  ASSERT_EQ(file.size(), dataStart + 30u * 1024u);
  EXPECT_EQ(LoadAt<uint32_t>(file.data() + file.size() - 4), kCardEndMarker);
  EXPECT_EQ(file.substr(dataStart - 2, 2), "\r\n");
  // The header is six lines; the type line ends where the data area begins.
  EXPECT_EQ(std::count(file.begin(), file.begin() + dataStart, '\n'), 6);
  EXPECT_EQ(file[dataStart - 3], '"');
  // The header's offsets are what a reader finds again.
  CardFileInfo info{};
  ASSERT_EQ(ReadCardFileInfo(Reader(t), &info), 0);
  EXPECT_EQ(info.fileSize, static_cast<int32_t>(file.size()));
  EXPECT_EQ(info.dataStart, static_cast<int32_t>(dataStart));
  EXPECT_EQ(info.frameBytes, 1024);
  EXPECT_EQ(info.stamp, 6);
  EXPECT_EQ(info.stampOffset, static_cast<int32_t>(t->cardState[kCardStampFieldOffset]));
  EXPECT_EQ(info.recordFieldOffset, static_cast<int32_t>(t->cardState[kCardRecordFieldOffset]));
  EXPECT_EQ(file.substr(info.stampOffset, 5), "    6");
  // The memory ring's frames carry the new stamp.
  for (int32_t k = 1; k <= 3; ++k)
    EXPECT_EQ(LoadAt<uint16_t>(HostPtr<uint8_t>(t->ring.start) + k * 1024 - 2), 6) << k;
}

TEST_F(Lyn6CardTest, ReadingAHeaderThatEndsEarly) {
  std::FILE* f = std::tmpfile();
  std::fputs("\"LYN6\",\"x\"\r\n\"T\",\"0 Sec\",\"64\",\"10\",\"    3\"", f);
  CardFileInfo info{};
  EXPECT_EQ(ReadCardFileInfo(f, &info), 1);
  std::fclose(f);
}

TEST_F(Lyn6CardTest, ScanFindsTheWritePositionOfAPassAndAWrappedFile) {
  TableRecord* t = CardTable("Scan", 63, 4, 3);
  ASSERT_EQ(Create(t, 100), 0);  // stamp 6, 30 frames
  CardFileInfo info{};
  int32_t closed = -1;
  // Nothing written yet: the frames hold no stamp of the file.
  ASSERT_EQ(ReadCardFileInfo(Reader(t), &info), 0);
  ASSERT_EQ(ScanCardFile(Reader(t), info, t, &closed), 0);
  EXPECT_EQ(t->cardRing.write, 0u);
  EXPECT_EQ(t->cardRing.recordNumber, 0u);
  EXPECT_EQ(t->cardRing.size, (30 - 5) * 4);

  // Three full frames of the first pass, records 0 to 11.
  for (int32_t k = 1; k <= 3; ++k) PutFrame(t, k, 4u * (k - 1), 6u << 16);
  ASSERT_EQ(ScanCardFile(Reader(t), info, t, &closed), 0);
  EXPECT_EQ(t->cardRing.write, 3u * 1024u);
  EXPECT_EQ(t->cardRing.recordNumber, 12u);
  EXPECT_EQ(t->cardRing.wrapped, 0);
  EXPECT_EQ(closed, 0);
  // The last frame marked closed: the file was closed properly.
  PutFrame(t, 3, 8, (6u << 16) | kFooterClosed);
  ASSERT_EQ(ScanCardFile(Reader(t), info, t, &closed), 0);
  EXPECT_EQ(closed, 1);

  // The second pass (complemented stamp) has written two frames over the first pass.
  for (int32_t k = 4; k <= 29; ++k) PutFrame(t, k, 4u * (k - 1), 6u << 16);
  PutFrame(t, 1, 116, 0xFFF9u << 16);
  PutFrame(t, 2, 120, 0xFFF9u << 16);
  ASSERT_EQ(ScanCardFile(Reader(t), info, t, &closed), 0);
  EXPECT_EQ(t->cardRing.wrapped, 1);
  EXPECT_EQ(t->cardRing.write, 2u * 1024u);
  EXPECT_EQ(t->cardRing.recordNumber, 124u);
  EXPECT_EQ(t->stamp >> 16, 0xFFF9u);
}

// A table of one LONG per 20-byte frame: records 0..44 on the card (record k at frame k, time 1000 + k,
// value 10k) and the newest five, 40..44, in its memory ring of five frames.
class CardSearchTest : public Lyn6CardTest {
 protected:
  void SetUp() override {
    Lyn6CardTest::SetUp();
    t_ = CardTable("Search", 1, 1, 5);
    ASSERT_EQ(Create(t_, 100), 0);
    stamp_ = t_->stamp & 0xFFFF0000u;
    for (uint32_t k = 0; k < 45; ++k) PutCardFrame(k, k);
    t_->cardRing.write = t_->cardRing.frameStart = t_->cardRing.frameEnd = 45 * 20;
    t_->cardRing.recordNumber = 45;
    for (uint32_t k = 40; k < 45; ++k) PutMemoryFrame(k - 40, k);
    t_->ring.size = 5;
    t_->ring.wrapped = 1;
    t_->ring.recordNumber = 45;
    t_->work = t_->ring;
  }
  // Frame i of the memory ring holding record `number`.
  void PutMemoryFrame(uint32_t i, uint32_t number) {
    uint32_t words[5] = {1000 + number, 0, number, 10 * number, stamp_};
    std::memcpy(HostPtr<uint32_t>(t_->ring.start + i * 20), words, sizeof words);
  }
  // Frame k of the card's data area holding record `number`.
  void PutCardFrame(uint32_t k, uint32_t number) {
    std::FILE* w = CardStream(t_->cardState[kCardWriteStream]);
    uint32_t words[5] = {1000 + number, 0, number, 10 * number, stamp_};
    ASSERT_EQ(std::fseek(w, static_cast<long>(t_->cardState[kCardDataStart] + k * 20), SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(words, 4, 5, w), 5u);
    std::fflush(w);
  }
  struct Answer {
    uint32_t seconds, number;
    int32_t count;
    std::vector<int32_t> values;  // the LONG of each record given
  };
  Answer Locate(uint32_t number, int32_t records, uint32_t flags = 0) {
    int32_t bytes = records * 20 - 16;
    std::vector<uint8_t> buffer(static_cast<size_t>(bytes), 0);
    int32_t r[4];
    LocateTableRecord(r, buffer.data(), number, static_cast<uint32_t>(TableNumberOf(t_)) | flags, 0, bytes, 0);
    Answer a{static_cast<uint32_t>(r[0]), static_cast<uint32_t>(r[2]), r[3], {}};
    for (int32_t i = 0; i < std::max(r[3], 0); ++i) a.values.push_back(LoadAt<int32_t>(buffer.data() + 20 * i));
    return a;
  }
  TableRecord* t_ = nullptr;
  uint32_t stamp_ = 0;
};

TEST_F(CardSearchTest, RecordsOlderThanTheMemoryRingComeFromTheCard) {
  // In memory: the memory ring answers.
  Answer a = Locate(42, 2);
  EXPECT_EQ(a.count, 2);
  EXPECT_EQ(a.number, 42u);
  EXPECT_EQ(a.values, (std::vector<int32_t>{420, 430}));
  // Older than memory holds: the card, three records with the frames between them.
  a = Locate(10, 3);
  EXPECT_EQ(a.count, 3);
  EXPECT_EQ(a.number, 10u);
  EXPECT_EQ(a.seconds, 1010u);
  EXPECT_EQ(a.values, (std::vector<int32_t>{100, 110, 120}));
  // The card's position cache holds the frame found: its place, time, first record and count.
  EXPECT_EQ(std::vector<uint32_t>(t_->cardCache, t_->cardCache + 5),
            (std::vector<uint32_t>{200, 1010, 0, 10, 1}));
  // The oldest record is asked of the card first.
  a = Locate(0, 1, kLocateOldest);
  EXPECT_EQ(a.number, 0u);
  EXPECT_EQ(a.seconds, 1000u);
  EXPECT_EQ(a.values, (std::vector<int32_t>{0}));
  // A table whose card output is held reads memory only: the oldest it holds.
  t_->flags |= kTableCardSuspended;
  a = Locate(10, 1);
  EXPECT_EQ(a.number, 40u);
  EXPECT_EQ(a.values, (std::vector<int32_t>{400}));
}

TEST_F(CardSearchTest, ACardReadStopsWhereTheNumbersBreak) {
  // The frame after record 40 holds record 60 (an older pass): records 38 onwards give 38, 39, 40.
  PutCardFrame(41, 60);
  Answer a = Locate(38, 5);
  EXPECT_EQ(a.count, 3);
  EXPECT_EQ(a.number, 38u);
  EXPECT_EQ((std::vector<int32_t>(a.values.begin(), a.values.begin() + 3)), (std::vector<int32_t>{380, 390, 400}));
}

TEST_F(CardSearchTest, ANumberInAGapOfTheCardsNumberingGivesTheRecordsAfterTheGap) {
  // Frames 0..19 hold records 0..19, frames 20..44 records 30..54 (30..44 never reached the card when
  // it was away); memory holds 50..54.
  for (uint32_t k = 20; k < 45; ++k) PutCardFrame(k, k + 10);
  t_->cardRing.recordNumber = 55;
  for (uint32_t k = 50; k < 55; ++k) PutMemoryFrame(k - 50, k);
  t_->ring.recordNumber = 55;
  struct Case {
    uint32_t asked;
    int32_t records;  // asked for
    uint32_t number;
    std::vector<int32_t> values;
  } cases[] = {
      {25, 3, 30, {300, 310, 320}},  // inside the gap: from the first record after it
      {20, 2, 30, {300, 310}},       // the first number missing
      {29, 1, 30, {300}},            // the last number missing
      {19, 2, 19, {190}},            // before the gap: the records end where the numbers break
      {31, 1, 31, {310}},
  };
  for (const Case& c : cases) {
    Answer a = Locate(c.asked, c.records);
    EXPECT_EQ(a.number, c.number) << c.asked;
    EXPECT_EQ(a.count, static_cast<int32_t>(c.values.size())) << c.asked;
    EXPECT_EQ(a.seconds, 1000 + c.number) << c.asked;
    EXPECT_EQ(a.values, c.values) << c.asked;
  }
}

TEST_F(CardSearchTest, ANumberOlderThanAWrappedCardsSearchGivesItsOldestFrame) {
  // The card has wrapped: its write position is frame 50; frames 50..202 hold records 0..152 of the
  // first pass, frames 0..49 records 153..202 of the second. The 102 frames the writer overwrites next
  // (2048 / 20, frames 50..151) are not searched, so the search begins with record 102 at frame 152.
  // The card's size says 150 records, more than that (a table whose frames hold fewer records than
  // they might): asking for 60 gets past the size check. Memory holds 198..202.
  for (uint32_t k = 0; k < 203; ++k) PutCardFrame(k, k >= 50 ? k - 50 : k + 153);
  t_->cardRing.write = t_->cardRing.frameStart = t_->cardRing.frameEnd = 50 * 20;
  t_->cardRing.wrapped = 1;
  t_->cardRing.recordNumber = 203;
  t_->cardRing.size = 150;
  for (uint32_t k = 198; k < 203; ++k) PutMemoryFrame(k - 198, k);
  t_->ring.recordNumber = 203;
  // Memory does not hold 60 and leaves it to the card, the last source: its oldest searched frame.
  Answer a = Locate(60, 1);
  EXPECT_EQ(a.count, 1);
  EXPECT_EQ(a.number, 102u);
  EXPECT_EQ(a.values, (std::vector<int32_t>{1020}));
  // The oldest record is asked of the card first (203 - 150 = 53, older than the search): memory
  // begins later still (198), so the card's oldest searched frame answers.
  a = Locate(0, 2, kLocateOldest);
  EXPECT_EQ(a.count, 2);
  EXPECT_EQ(a.number, 102u);
  EXPECT_EQ(a.values, (std::vector<int32_t>{1020, 1030}));
}

TEST_F(Lyn6CardTest, WithLapsesANumberInNoMinorFrameGivesTheNextFrame) {
  // Three LONG records to a 28-byte frame, with lapses. The card holds frame 0 (records 0..2), frame 1
  // whose only minor frame holds record 3, then frames of records 10..12 and 13 alone; its numbering
  // skips 4..9. Memory holds 10..15.
  TableRecord* t = CardTable("Lapses", 1, 3, 2);
  t->lapses = 5;
  t->intervalSec = 1;
  ASSERT_EQ(t->frameBytes, 28);
  ASSERT_EQ(Create(t, 100), 0);
  const uint32_t stamp = t->stamp & 0xFFFF0000u;
  std::FILE* w = CardStream(t->cardState[kCardWriteStream]);
  auto put = [&](uint32_t frame, std::vector<uint32_t> words) {
    ASSERT_EQ(std::fseek(w, static_cast<long>(t->cardState[kCardDataStart] + frame * 28), SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(words.data(), 4, words.size(), w), words.size());
  };
  put(0, {1000, 0, 0, 0, 10, 20, stamp});
  put(1, {1003, 0, 3, 30, stamp | 0x8000u | 20u, 0, stamp | 0xC000u | 8u});
  put(2, {1010, 0, 10, 100, 110, 120, stamp});
  put(3, {1013, 0, 13, 130, stamp | 0x8000u | 20u, 0, stamp | 0xC000u | 8u});
  std::fflush(w);
  t->cardRing.write = t->cardRing.frameStart = t->cardRing.frameEnd = 4 * 28;
  t->cardRing.recordNumber = 15;
  uint32_t memory[14] = {1010, 0, 10, 100, 110, 120, stamp, 1013, 0, 13, 130, 140, 150, stamp};
  std::memcpy(HostPtr<uint8_t>(t->ring.start), memory, sizeof memory);
  t->ring.wrapped = 1;
  t->ring.recordNumber = 16;
  t->ring.size = 6;
  t->work = t->ring;
  struct Case {
    uint32_t asked;
    uint32_t number;
    int32_t count;
    std::vector<int32_t> values;
  } cases[] = {
      {5, 10, 3, {100, 110, 120}},  // in no minor frame: the next frame, from its first record
      {3, 3, 1, {30}},              // the minor frame's record, the rest of its frame holds no more
      {1, 1, 2, {10, 20}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> values(3, -1);
    int32_t r[4];
    LocateTableRecord(r, reinterpret_cast<uint8_t*>(values.data()), c.asked,
                      static_cast<uint32_t>(TableNumberOf(t)), 0, 12, 0);
    EXPECT_EQ(r[kLocateCount], c.count) << c.asked;
    EXPECT_EQ(static_cast<uint32_t>(r[kLocateFirstNumber]), c.number) << c.asked;
    EXPECT_EQ(static_cast<uint32_t>(r[kLocateSeconds]), 1000 + c.number) << c.asked;
    values.resize(static_cast<size_t>(c.count));
    EXPECT_EQ(values, c.values) << c.asked;
  }
}

TEST_F(CardSearchTest, ACardFileThatCannotBePositionedGivesMinusTwo) {
  t_->cardState[kCardReadStream] = 0;  // no stream to seek in
  EXPECT_EQ(Locate(10, 1).count, -2);
}

TEST_F(CardSearchTest, AResetRestartsTheCardFileWithTheNextStamp) {
  ASSERT_EQ(t_->stamp >> 16, 6u);
  Locate(10, 1);
  ASSERT_NE(t_->cardCache[4], 0u);
  ResetTableByNumber(TableNumberOf(t_));
  EXPECT_EQ(t_->stamp >> 16, 7u);
  EXPECT_EQ(t_->cardRing.write, 0u);
  EXPECT_EQ(t_->cardRing.recordNumber, 0u);
  EXPECT_EQ(t_->cardRing.wrapped, 0);
  EXPECT_EQ(t_->cardRing.copyPosition, t_->ring.start);
  EXPECT_EQ(std::vector<uint32_t>(t_->cardCache, t_->cardCache + 5), std::vector<uint32_t>(5, 0));
  EXPECT_EQ(t_->ring.recordNumber, 0u);
  for (int32_t k = 1; k <= 5; ++k) EXPECT_EQ(LoadAt<uint16_t>(HostPtr<uint8_t>(t_->ring.start) + k * 20 - 2), 7) << k;
  // The header names the new stamp and a pass starting at record 0; the frames of the old pass carry
  // stamp 6, so a scan of the file finds no record in it.
  std::string file = Contents(t_);
  EXPECT_EQ(file.substr(t_->cardState[kCardStampFieldOffset], 5), "    7");
  EXPECT_EQ(file.substr(t_->cardState[kCardRecordFieldOffset], 12), "           0");
  CardFileInfo info{};
  int32_t closed = -1;
  ASSERT_EQ(ReadCardFileInfo(Reader(t_), &info), 0);
  EXPECT_EQ(info.stamp, 7);
  ASSERT_EQ(ScanCardFile(Reader(t_), info, t_, &closed), 0);
  EXPECT_EQ(t_->cardRing.write, 0u);
  EXPECT_EQ(t_->cardRing.recordNumber, 0u);
}

TEST_F(Lyn6CardTest, CopyStepsEndOnWholeBlocksOfTheCard) {
  // Frames of 100 bytes (one record of 84 bytes); seven complete frames wait in memory.
  TableRecord* t = CardTable("Copy", 21, 1, 20);
  ASSERT_EQ(Create(t, 200), 0);
  auto* ring = HostPtr<uint8_t>(t->ring.start);
  for (int32_t i = 0; i < t->ring.bytes; ++i) ring[i] = static_cast<uint8_t>(i * 7);
  t->ring.frameStart = t->ring.write = t->ring.start + 700;
  t->ring.recordNumber = 7;
  FlushTablesToCard(0);
  EXPECT_EQ(t->cardRing.write, 512u);
  EXPECT_EQ(t->cardRing.copyPosition, t->ring.start + 512);
  std::string file = Contents(t);
  uint32_t dataStart = t->cardState[kCardDataStart];
  EXPECT_EQ(file.compare(dataStart, 512, reinterpret_cast<const char*>(ring), 512), 0);
  // From card position 100 the step ends on the next block as well: 412 bytes.
  t->cardRing.write = 100;
  t->cardRing.copyPosition = t->ring.start;
  FlushTablesToCard(0);
  EXPECT_EQ(t->cardRing.write, 512u);
  EXPECT_EQ(t->cardRing.copyPosition, t->ring.start + 412);
  // With force the rest goes too, up to the frame being filled.
  FlushTablesToCard(1);
  EXPECT_EQ(t->cardRing.copyPosition, t->ring.frameStart);
  EXPECT_EQ(t->cardRing.write, 512u + 288u);
  EXPECT_EQ(t->cardRing.recordNumber, 7u);
}

TEST_F(Lyn6CardTest, RecordsCopiedInBlockStepsAreReadBackFromTheCard) {
  // One LONG per 20-byte frame, 60 frames of memory holding 50 records, 300 on the card. Each record
  // stored is followed by a copy step that ends on a 512-byte block of the card.
  TableRecord* t = CardTable("Steps", 1, 1, 60);
  t->ring.size = 50;
  t->work = t->ring;
  ASSERT_EQ(Create(t, 300), 0);
  for (int32_t k = 0; k < 200; ++k) {
    int32_t value = 10 * k;
    ASSERT_NE(AppendTableRecord(t, {static_cast<uint32_t>(1000 + k), 0}, reinterpret_cast<uint8_t*>(&value)),
              0xFFFFFFFFu);
    FlushTablesToCard(0);
  }
  // 4000 bytes were due; the last step ended on 7 blocks (3584), inside frame 179 (3580..3599): the card
  // holds records 0..178 whole and the next one it takes is 179.
  EXPECT_EQ(t->cardRing.write, 3584u);
  EXPECT_EQ(t->cardRing.frameStart, 3580u);
  EXPECT_EQ(t->cardRing.recordNumber, 179u);
  // Memory answers for 140..199 (its 60 frames), the card for the older ones.
  for (uint32_t k = 0; k < 200; ++k) {
    int32_t r[4];
    int32_t value = -1;
    LocateTableRecord(r, reinterpret_cast<uint8_t*>(&value), k, static_cast<uint32_t>(TableNumberOf(t)), 0, 4,
                      0);
    EXPECT_EQ(r[kLocateFirstNumber], static_cast<int32_t>(k));
    EXPECT_EQ(r[kLocateCount], 1) << k;
    EXPECT_EQ(r[kLocateSeconds], static_cast<int32_t>(1000 + k)) << k;
    EXPECT_EQ(value, static_cast<int32_t>(10 * k)) << k;
  }
}

TEST_F(Lyn6CardTest, EachForcedFlushWritesTheFrameBeingFilled) {
  // Five records of one LONG to a 36-byte frame.
  TableRecord* t = CardTable("Partial", 1, 5, 10);
  ASSERT_EQ(Create(t, 100), 0);
  const uint32_t stamp = t->stamp & 0xFFFF0000u;
  const uint32_t dataStart = t->cardState[kCardDataStart];
  auto store = [&](int32_t value) {
    ASSERT_NE(AppendTableRecord(t, {static_cast<uint32_t>(value), 0}, reinterpret_cast<uint8_t*>(&value)),
              0xFFFFFFFFu);
  };
  auto word = [&](uint32_t at) {
    std::string file = Contents(t);
    uint32_t w = 0;
    std::memcpy(&w, file.data() + dataStart + at, 4);
    return w;
  };
  store(0);
  store(1);
  FlushTablesToCard(1);
  // The first frame so far: its header, two records, the minor footer and the footer of the empty rest.
  EXPECT_EQ(word(8), 0u);
  EXPECT_EQ(word(16), 1u);
  EXPECT_EQ(word(20), stamp | 0x8000u | 24u);
  EXPECT_EQ(word(32), stamp | 0xC000u | 12u);
  for (int32_t v = 2; v <= 5; ++v) store(v);
  FlushTablesToCard(1);
  // The first frame is whole now; the second holds record 5 alone and goes to the card as well.
  EXPECT_EQ(word(32), stamp);
  EXPECT_EQ(word(36 + 8), 5u);
  EXPECT_EQ(word(36 + 12), 5u);
  EXPECT_EQ(word(36 + 16), stamp | 0x8000u | 20u);
  EXPECT_EQ(word(36 + 32), stamp | 0xC000u | 16u);
}

TEST_F(Lyn6CardTest, AFullCardWrapsWithTheComplementedStamp) {
  TableRecord* t = CardTable("Wrap", 21, 1, 20);
  ASSERT_EQ(Create(t, 200), 0);
  uint32_t stamp = t->stamp >> 16;
  t->ring.frameStart = t->ring.write = t->ring.start + 1000;
  t->ring.recordNumber = 321;
  // The ten frames waiting in memory hold records 311 to 320: the new pass begins with 311.
  t->cardRing.recordNumber = 311;
  t->cardRing.write = static_cast<uint32_t>(t->cardRing.bytes);
  FlushTablesToCard(1);
  EXPECT_EQ(t->stamp >> 16, (~stamp) & 0xFFFF);
  EXPECT_EQ(t->cardRing.wrapped, 1);
  EXPECT_EQ(t->cardRing.write, 1000u);
  EXPECT_EQ(LoadAt<uint16_t>(HostPtr<uint8_t>(t->ring.start) + 98), (~stamp) & 0xFFFF);
  std::string file = Contents(t);
  EXPECT_EQ(file.substr(t->cardState[kCardRecordFieldOffset], 12), "         311");
  // A card ring that stops when full stops instead.
  TableRecord* s = CardTable("Stop", 21, 1, 20);
  ASSERT_EQ(Create(s, 200), 0);
  s->flags |= kTableCardStopRing;
  s->ring.frameStart = s->ring.write = s->ring.start + 1000;
  s->cardRing.write = static_cast<uint32_t>(s->cardRing.bytes);
  FlushTablesToCard(0);
  EXPECT_NE(s->flags & kTableStopped, 0u);
  EXPECT_EQ(s->cardRing.wrapped, 0);
}

TEST_F(Lyn6CardTest, AWrapRestampsTheDataEventRingToo) {
  TableRecord* t = CardTable("Event", 21, 1, 20);
  ASSERT_EQ(Create(t, 200), 0);
  // The table's DataEvent holds its pre-trigger records in a ring of three frames of its own.
  auto* event = NewRecord<DataEventRecord>(kExecutorDataEvent);
  event->ring.start = AddrOf(MemAlloc(300));
  event->ring.end = event->ring.start + 300;
  t->head = AddrOf(event);
  t->flags |= kTableHasDataEvent;
  const uint32_t stamp = t->stamp >> 16;
  t->ring.frameStart = t->ring.write = t->ring.start + 1000;
  t->cardRing.write = static_cast<uint32_t>(t->cardRing.bytes);
  FlushTablesToCard(1);
  ASSERT_EQ(t->cardRing.wrapped, 1);
  for (int32_t k = 1; k <= 3; ++k)
    EXPECT_EQ(LoadAt<uint16_t>(HostPtr<uint8_t>(event->ring.start) + k * 100 - 2), (~stamp) & 0xFFFF) << k;
}

// The bytes that the table definitions wrote to the -z stream while `run` ran.
template <typename Run>
std::vector<uint8_t> Announced(Run run) {
  std::FILE* file = std::tmpfile();
  SetRecordDumpFile(file);
  run();
  SetRecordDumpFile(nullptr);
  std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(file)));
  std::rewind(file);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  return bytes;
}
// A table's definition begins with its name and its size (most significant byte first).
bool AnnouncesSize(const std::vector<uint8_t>& bytes, const char* name, uint32_t size) {
  std::vector<uint8_t> head(name, name + std::strlen(name) + 1);
  for (int shift = 24; shift >= 0; shift -= 8) head.push_back(static_cast<uint8_t>(size >> shift));
  return std::search(bytes.begin(), bytes.end(), head.begin(), head.end()) != bytes.end();
}

TEST_F(Lyn6CardTest, AStopRingCardThatFillsIsAnnouncedWithItsNewSize) {
  // Frames of 100 bytes, one record each; the card of 200 records has 200 + 21 frames. The write reaches
  // the end of the data area: the table stops with the 221 frames' records on the card, and its size is
  // the memory's 20 and those 221.
  TableRecord* t = CardTable("Stop", 21, 1, 20);
  t->ring.size = 20;
  ASSERT_EQ(Create(t, 200), 0);
  t->flags |= kTableCardStopRing;
  t->ring.frameStart = t->ring.write = t->ring.start + 1000;
  t->cardRing.write = static_cast<uint32_t>(t->cardRing.bytes) - 300;
  std::vector<uint8_t> bytes = Announced([] { FlushTablesToCard(1); });
  EXPECT_NE(t->flags & kTableStopped, 0u);
  EXPECT_EQ(t->cardRing.size, 221);
  EXPECT_TRUE(AnnouncesSize(bytes, "Stop", 241));
}

TEST_F(Lyn6CardTest, CardFilesAreSizedFromTheCardAndCreated) {
  TableRecord* fixed = CardTable("Fixed", 63, 4, 3);
  fixed->cardRing.size = 100;
  TableRecord* mirror = CardTable("Mirror", 21, 1, 20);
  mirror->cardMode = 2;
  mirror->ring.size = 50;
  ASSERT_EQ(CreateCardFiles(0), 0);
  EXPECT_EQ(fixed->cardRing.bytes, 30 * 1024);
  // Mode 2: the memory size and one frame of records; frames of 100 bytes have 21 overhead frames.
  EXPECT_EQ(mirror->cardRing.size, 51);
  EXPECT_EQ(mirror->cardRing.bytes, (51 + 21) * 100);
  EXPECT_EQ(Contents(mirror).size(), mirror->cardState[kCardDataStart] + 7200u);
  // The card reopens as it was left.
  mirror->cardState[kCardRemovalTime] = 0;
  ASSERT_EQ(OpenCardFiles(0), 0);
  EXPECT_EQ(mirror->cardRing.end, 7200u);
  EXPECT_NE(CardStream(mirror->cardState[kCardWriteStream]), nullptr);
}

TEST_F(Lyn6CardTest, WritesAreTriedFourTimes) {
  std::FILE* f = std::tmpfile();
  uint32_t word = 0x01020304;
  EXPECT_EQ(WriteCardBytes(&word, 4, 1, f, 0), 1);
  EXPECT_EQ(WriteCardBytes(&word, 4, 1, nullptr, 0), 0);
  std::fclose(f);
  // A stream that cannot be written gives up after four attempts.
  std::FILE* r = std::fopen("/dev/null", "rb");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(WriteCardBytes(&word, 4, 1, r, 1), 0);
  std::fclose(r);
}

// One LONG per 20-byte frame, ten frames of memory and a card file of 100 records. Records 0..5 are on
// the card when it is taken out properly: its header keeps the removal time 7, the table remembers it,
// the files are closed and the table is suspended.
class CardResumeTest : public Lyn6CardTest {
 protected:
  void SetUp() override {
    Lyn6CardTest::SetUp();
    t_ = CardTable("Resume", 1, 1, 10);
    t_->ring.size = 10;
    t_->work = t_->ring;
    ASSERT_EQ(Create(t_, 100), 0);
    Store(0, 6);
    FlushTablesToCard(1);
    ASSERT_EQ(t_->cardRing.recordNumber, 6u);
    std::FILE* w = CardStream(t_->cardState[kCardWriteStream]);
    ASSERT_EQ(std::fseek(w, static_cast<long>(t_->cardState[kCardRecordFieldOffset]) + 15, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite("           7", 1, 12, w), 12u);
    t_->cardState[kCardRemovalTime] = 7;
    CloseCardStreams(*t_);
    t_->flags |= kTableCardSuspended;
  }
  // Stores records [from, to): record k holds k at time 1000 + k.
  void Store(int32_t from, int32_t to) {
    for (int32_t k = from; k < to; ++k)
      ASSERT_NE(AppendTableRecord(t_, {static_cast<uint32_t>(1000 + k), 0}, reinterpret_cast<uint8_t*>(&k)),
                0xFFFFFFFFu);
  }
  // The record numbers in the headers of the card's first frames.
  std::vector<uint32_t> CardNumbers(int32_t frames) const {
    std::string file = Contents(t_);
    std::vector<uint32_t> numbers;
    for (int32_t k = 0; k < frames; ++k)
      numbers.push_back(LoadAt<uint32_t>(file.data() + t_->cardState[kCardDataStart] + 20 * k + 8));
    return numbers;
  }
  static std::vector<uint32_t> Numbers(uint32_t from, uint32_t to) {
    std::vector<uint32_t> n;
    for (uint32_t k = from; k < to; ++k) n.push_back(k);
    return n;
  }
  TableRecord* t_ = nullptr;
};

TEST_F(CardResumeTest, TheCopyGoesOnAfterTheLastRecordOnTheCard) {
  // Records 6..14 come while the card is away; memory (5..14) still holds the card's last record, 5,
  // and the copy was wanted: the card takes 6..14 after it.
  Store(6, 15);
  t_->flags |= kTableCardBehind;
  FlushTablesToCard(1);
  EXPECT_EQ(t_->flags & (kTableCardSuspended | kTableCardBehind), 0u);
  EXPECT_EQ(t_->cardRing.recordNumber, 15u);
  EXPECT_EQ(CardNumbers(15), Numbers(0, 15));
}

TEST_F(CardResumeTest, MemoryThatLostTheNextRecordGivesTheCardAllItHolds) {
  // Records 6..16: before record 15 the memory ring reaches the copy position (the copy is wanted),
  // then overwrites 5 and 6. The card takes all that memory holds, 7..16, after its own 0..5.
  Store(6, 17);
  ASSERT_NE(t_->flags & kTableCardBehind, 0u);
  FlushTablesToCard(1);
  EXPECT_EQ(t_->cardRing.recordNumber, 17u);
  std::vector<uint32_t> expected = Numbers(0, 6);
  for (uint32_t k = 7; k < 17; ++k) expected.push_back(k);
  EXPECT_EQ(CardNumbers(16), expected);
  // Record 6 never reached the card: asked for, the card gives the record after the gap.
  int32_t r[4];
  int32_t value = -1;
  LocateTableRecord(r, reinterpret_cast<uint8_t*>(&value), 6, static_cast<uint32_t>(TableNumberOf(t_)), 0, 4, 0);
  EXPECT_EQ(r[kLocateFirstNumber], 7);
  EXPECT_EQ(r[kLocateCount], 1);
  EXPECT_EQ(value, 7);
}

TEST_F(CardResumeTest, AnEmptyMemoryRingIsRefilledFromTheCard) {
  // The memory ring holds nothing (it started afresh while the card was away) and the copy was wanted:
  // it takes the card's records 0..5 back, numbered on from them, and nothing goes to the card twice.
  TableRing& mem = t_->ring;
  mem.write = mem.frameStart = mem.frameEnd = mem.start;
  mem.recordNumber = 0;
  mem.wrapped = 0;
  t_->work = mem;
  t_->flags |= kTableCardBehind;
  FlushTablesToCard(1);
  EXPECT_EQ(mem.recordNumber, 6u);
  EXPECT_EQ(mem.write, mem.start + 6 * 20);
  EXPECT_EQ(t_->cardRing.copyPosition, mem.write);
  for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(ReadFrameHeader(mem.start + 20 * k).firstRecord, k) << k;
  EXPECT_EQ(t_->cardRing.recordNumber, 6u);
  EXPECT_EQ(CardNumbers(7), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 0}));
}

TEST_F(CardResumeTest, ACopyThatReachedTheRingsEndResumesWithNothingDue) {
  // Records 6..9 come while the card is away and fill the memory ring's last frame: the ring rests at its
  // end. The card comes back and takes 6..9; its next record number is 10.
  Store(6, 10);
  ASSERT_EQ(t_->ring.write, t_->ring.end);
  t_->flags |= kTableCardBehind;
  FlushTablesToCard(1);
  EXPECT_EQ(t_->cardRing.recordNumber, 10u);
  EXPECT_EQ(t_->cardRing.write, 10u * 20u);
  // Away and back again with no record in between: the card's last record, 9, is in the ring's last
  // frame, so the copy goes on from the ring's end and nothing is due.
  CloseCardStreams(*t_);
  t_->flags |= kTableCardSuspended | kTableCardBehind;
  FlushTablesToCard(1);
  EXPECT_EQ(t_->flags & kTableCardSuspended, 0u);
  EXPECT_EQ(t_->cardRing.recordNumber, 10u);
  EXPECT_EQ(t_->cardRing.write, 10u * 20u);
  std::vector<uint32_t> expected = Numbers(0, 10);
  expected.resize(20, 0);
  EXPECT_EQ(CardNumbers(20), expected);
  // The next record starts at the ring's start and is the only one due.
  Store(10, 11);
  FlushTablesToCard(1);
  EXPECT_EQ(t_->cardRing.recordNumber, 11u);
  std::vector<uint32_t> next = Numbers(0, 11);
  next.push_back(0);
  EXPECT_EQ(CardNumbers(12), next);
}

TEST_F(CardResumeTest, ANewCardTakesEveryRecordHeldAndTheTablesAreAnnounced) {
  // Another card comes in: no file of the table on it, so the start-up creates one, which holds no
  // record. The card takes all that memory holds (7..16), and every table is announced again with the
  // card's size (100 records).
  Store(6, 17);
  char path[kCardPathSize];
  CardFilePath(path, t_->name);
  ASSERT_EQ(std::remove(HostPathOf(path).c_str()), 0);
  std::vector<uint8_t> bytes = Announced([] { FlushTablesToCard(1); });
  EXPECT_EQ(t_->cardRing.recordNumber, 17u);
  EXPECT_EQ(CardNumbers(10), Numbers(7, 17));
  EXPECT_TRUE(AnnouncesSize(bytes, "Resume", 100));
}

}  // namespace

namespace {

// A LYN6 TableFile of ten records per file: the card start-up makes its file 0; a write commits the frames
// waiting in memory to that file and starts file 1.
TEST_F(Lyn6CardTest, ALyn6WriteCompletesTheFileAndStartsTheNext) {
  TableRecord* t = CardTable("Lyn", 21, 1, 20);
  t->flags |= kTableLyn6File;
  auto* r = static_cast<TableFileRecord*>(MemAlloc(sizeof(TableFileRecord)));
  r->tableNumber = TableNumberOf(t);
  r->drive = kDriveCard;
  r->cardLyn6 = 1;
  r->recordsPerFile = 10;
  r->freeSpace = FloatBits(kAssumedFreeSpace);
  auto* name = static_cast<char*>(MemAlloc(32));
  std::strcpy(name, "CRD:Out");
  r->fileName = AddrOf(name);
  gTableFileList = AddrOf(&r->link);
  ASSERT_EQ(PrepareTableFileCardFiles(1, kDriveCard), 0);
  EXPECT_EQ(TableFileCounter(*t), 1u);
  const uint32_t dataStart = t->cardState[kCardDataStart];

  auto* ring = HostPtr<uint8_t>(t->ring.start);
  for (int32_t i = 0; i < 700; ++i) ring[i] = static_cast<uint8_t>(i * 7);
  t->ring.frameStart = t->ring.write = t->ring.start + 700;
  t->ring.recordNumber = 7;
  r->handedRecords = 7;
  // The next file stamps the ring's frames anew: the file holds them as they were.
  const std::string frames(reinterpret_cast<const char*>(ring), 700);
  EXPECT_EQ(WriteTableFileRecords(r), 0);
  EXPECT_EQ(TableFileCounter(*t), 2u);
  std::FILE* f = std::fopen(HostPathOf("CRD:Out0.dat").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string first(dataStart + 700, '\0');
  EXPECT_EQ(std::fread(first.data(), 1, first.size(), f), first.size());
  std::fclose(f);
  EXPECT_EQ(first.substr(dataStart), frames);
  f = std::fopen(HostPathOf("CRD:Out1.dat").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char type[7] = {};
  EXPECT_EQ(std::fread(type, 1, 6, f), 6u);
  std::fclose(f);
  EXPECT_STREQ(type, "\"LYN6\"");
  // Without its card file open the output cannot write.
  CloseCardStreams(*t);
  EXPECT_NE(WriteTableFileRecords(r), 0);
  EXPECT_EQ(TableFileCounter(*t), 2u);
}

}  // namespace
