/*
 * Checks the table definition listing. Each table is written as its name with its closing zero,
 * its size as a big-endian word, the byte 14 and a time base of four words. Each field follows as
 * a type byte (plus 0x80 when read-only), the name, a zero byte, processing, units, processing
 * again, first index, count, the dimensions and a zero word, and the table ends with a zero byte.
 * The fixture empties the table list, registers tables built from FieldSpec rows, and ListAll
 * sends WriteAllTableDefinitions into a temporary file whose bytes are compared with hand-built
 * ones. The listing also stores a signature on each table, and the message form goes through a
 * TableDefWriter whose sink may refuse an item and get it again on the next call.
 */
#include "comms/table_definitions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/checksums.h"
#include "table_test_support.h"

using namespace table_test;

namespace {

using Bytes = std::vector<uint8_t>;

// One field row: a count of 0 makes an empty slot, d1 to d3 are the dimensions, access 1 marks the
// field read-only, and processing goes into the field's description.
struct FieldSpec {
  const char* name;
  DataType type;
  uint32_t count;
  uint32_t d1, d2, d3;
  uint32_t firstIndex = 1;
  uint32_t access = 0;
  const char* processing = "";
  const char* units = "";
};

void Append(Bytes& b, std::initializer_list<uint8_t> more) { b.insert(b.end(), more); }
// The text is appended with its terminating zero byte.
void AppendText(Bytes& b, const char* text) { b.insert(b.end(), text, text + std::strlen(text) + 1); }
// The most significant byte comes first, so 100 becomes 00 00 00 64.
void AppendWord(Bytes& b, uint32_t v) {
  Append(b, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

class TableDefinitionsTest : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    // Starting from an empty table list keeps each listing to the tables the test adds.
    gTableCount = 0;
  }
  void TearDown() override {
    // The dump file is detached before it is closed, so no later write reaches a closed stream.
    SetRecordDumpFile(nullptr);
    if (file_ != nullptr) std::fclose(file_);
    TablesTest::TearDown();
  }

  // Registers a table at the next position; an empty spec name makes an empty slot.
  TableRecord* AddTable(const char* name, int32_t size, const std::vector<FieldSpec>& specs) {
    auto* t = static_cast<TableRecord*>(MemAlloc(sizeof(TableRecord)));
    std::strcpy(t->name, name);
    t->ring.size = size;
    // The field array holds one record more than there are specs.
    auto bytes = static_cast<int32_t>(sizeof(FieldRecord) * (specs.size() + 1));
    auto* fields = static_cast<FieldRecord*>(MemAlloc(bytes));
    for (size_t i = 0; i < specs.size(); ++i) {
      const FieldSpec& s = specs[i];
      FieldRecord& f = fields[i];
      f.word13 = 0xDEAD;  // the writer must overwrite it
      // An empty slot keeps only the sentinel; its other members stay as allocated.
      if (s.count == 0) continue;
      f.count = s.count;
      f.d1 = s.d1;
      f.d2 = s.d2;
      f.d3 = s.d3;
      f.firstIndex = s.firstIndex;
      f.type = s.type;
      f.access = s.access;
      f.name = StaticText(s.name);
      f.units = StaticText(s.units);
      f.description = StaticText(s.processing);
    }
    t->fields = AddrOf(fields);
    t->fieldCount = static_cast<int32_t>(specs.size());
    // The table slots grow before the store, and the new table takes the next position.
    GrowTableSlots(gTableCount + 1);
    gTables[gTableCount++] = AddrOf(t);
    return t;
  }

  // Runs the compiler's listing into a temporary -z stream and answers what it wrote.
  Bytes ListAll() {
    file_ = std::tmpfile();
    SetRecordDumpFile(file_);
    WriteAllTableDefinitions();
    std::fflush(file_);
    // After the flush, the position equals the number of bytes written; rewinding lets the whole
    // listing be read back.
    Bytes out(static_cast<size_t>(std::ftell(file_)));
    std::rewind(file_);
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), file_), out.size());
    return out;
  }

  std::FILE* file_ = nullptr;
};

// The start of a table listing without a time base.
Bytes TableHead(const char* name, uint32_t size) {
  Bytes b;
  AppendText(b, name);
  AppendWord(b, size);
  // 14 follows the size; the 16 zero bytes are the four time-base words of a table without a time
  // base.
  Append(b, {14});
  b.insert(b.end(), 16, 0);
  return b;
}

// Table T of 100 records without a time base, one read-only scalar LONG field N processed as P:
// 54 00 | 00 00 00 64 | 0E | sixteen 00 | 86 | 4E 00 | 00 | 50 00 | 00 | 50 00 | 1 | 1 | 0 | 00
const FieldSpec kExampleField{"N", kTypeLong, 1, 1, 1, 1, 1, 1, "P", ""};
Bytes ExampleListing() {
  Bytes b = TableHead("T", 100);
  // 0x86 is LONG (06) plus 0x80 for read-only, then N, a zero byte, processing P, empty units, P
  // again, first index 1, count 1, and no dimension words before the closing zero word.
  Append(b, {0x86, 'N', 0, 0, 'P', 0, 0, 'P', 0});
  AppendWord(b, 1);
  AppendWord(b, 1);
  AppendWord(b, 0);
  Append(b, {0});
  return b;
}

TEST_F(TableDefinitionsTest, OneTableAsTheByteListingShows) {
  TableRecord* t = AddTable("T", 100, {kExampleField});
  Bytes expected = ExampleListing();
  EXPECT_EQ(ListAll(), expected);
  // The stored signature is CalcSignature over exactly the listed bytes, seeded with
  // kSignatureSeed.
  EXPECT_EQ(t->definitionSignature,
            CalcSignature(kSignatureSeed, expected.data(), expected.data() + expected.size()));
}

TEST_F(TableDefinitionsTest, TimeBaseOnlyForIntervalDrivenAndStructureTables) {
  TableRecord* timed = AddTable("A", 10, {});
  // With lapses and an interval the time base is 0, 0, 900, 0; B has the same interval but no
  // lapses, so it writes zeros.
  timed->lapses = 10;
  timed->intervalSec = 900;
  TableRecord* noLapses = AddTable("B", 10, {});
  noLapses->intervalSec = 900;
  TableRecord* structure = AddTable("C", 10, {});
  // The structure flag writes a time base without lapses, turning microseconds into nanoseconds:
  // 250000 becomes 250000000 and 1 becomes 1000.
  structure->flags = kTableStructure;
  structure->timeIntoSec = 2;
  structure->timeIntoUsec = 250000;
  structure->intervalSec = 5;
  structure->intervalUsec = 1;

  Bytes expected;
  AppendText(expected, "A");
  AppendWord(expected, 10);
  Append(expected, {14});
  for (uint32_t v : {0u, 0u, 900u, 0u}) AppendWord(expected, v);
  Append(expected, {0});
  Bytes b = TableHead("B", 10);
  expected.insert(expected.end(), b.begin(), b.end());
  Append(expected, {0});
  AppendText(expected, "C");
  AppendWord(expected, 10);
  Append(expected, {14});
  for (uint32_t v : {2u, 250000000u, 5u, 1000u}) AppendWord(expected, v);
  Append(expected, {0});
  EXPECT_EQ(ListAll(), expected);
}

TEST_F(TableDefinitionsTest, FieldTypesIndexesAndDimensions) {
  // Type codes are FLOAT 09, LONG 06 and STRING 0B. Dimensions are written up to the last one
  // above 1: A gives {5}, M {2, 3}, L {1, 1, 4}, and scalars none.
  AddTable("F", 5,
           {{"S", kTypeFloat, 1, 1, 1, 1, 1, 0},
            {"R", kTypeFloat, 1, 1, 1, 1, 1, 1, "Smp", "V"},
            {"A", kTypeLong, 5, 5, 1, 1},
            {"M", kTypeLong, 6, 2, 3, 1},
            {"L", kTypeLong, 4, 1, 1, 4},
            {"Txt", kTypeString, 72, 3, 24, 1, 3},
            {"X", kTypeFloat, 1, 1, 1, 1, 1, 2}});
  Bytes expected = TableHead("F", 5);
  // Appends one field's bytes in the order the listing uses.
  auto field = [&](uint8_t type, const char* name, const char* processing, const char* units, uint32_t first,
                   uint32_t count, std::initializer_list<uint32_t> dims) {
    Append(expected, {type});
    AppendText(expected, name);
    Append(expected, {0});
    AppendText(expected, processing);
    AppendText(expected, units);
    AppendText(expected, processing);
    AppendWord(expected, first);
    AppendWord(expected, count);
    for (uint32_t d : dims) AppendWord(expected, d);
    AppendWord(expected, 0);
  };
  field(0x09, "S", "", "", 1, 1, {});
  field(0x89, "R", "Smp", "V", 1, 1, {});  // read-only: the type plus 0x80
  field(0x06, "A", "", "", 1, 5, {5});
  field(0x06, "M", "", "", 1, 6, {2, 3});
  field(0x06, "L", "", "", 1, 4, {1, 1, 4});
  field(0x0B, "Txt", "", "", 49, 72, {3, 24});  // from the third string of 24: (3 - 1) x 24 + 1
  field(0x09, "X", "", "", 1, 1, {});           // access 2 is not read-only
  Append(expected, {0});
  EXPECT_EQ(ListAll(), expected);
}

TEST_F(TableDefinitionsTest, EmptySlotsWriteNothingAndAreCounted) {
  // A count of 0 is an empty slot: it writes no bytes but is counted in word13.
  FieldSpec none{"", kTypeLong, 0, 0, 0, 0};
  TableRecord* t = AddTable("E", 1,
                            {{"A", kTypeLong, 1, 1, 1, 1},
                             none,
                             none,
                             {"B", kTypeLong, 1, 1, 1, 1},
                             none,
                             {"C", kTypeLong, 1, 1, 1, 1},
                             none});
  Bytes listing = ListAll();
  Bytes expected = TableHead("E", 1);
  for (const char* name : {"A", "B", "C"}) {
    Append(expected, {0x06});
    AppendText(expected, name);
    Append(expected, {0, 0, 0, 0});
    AppendWord(expected, 1);
    AppendWord(expected, 1);
    AppendWord(expected, 0);
  }
  Append(expected, {0});
  EXPECT_EQ(listing, expected);
  auto* f = HostPtr<FieldRecord>(t->fields);
  std::vector<uint32_t> counts;
  for (int i = 0; i < 7; ++i) counts.push_back(f[i].word13);
  // A run of empty slots all carry the count at its end; a field carries the count before it.
  EXPECT_EQ(counts, (std::vector<uint32_t>{0, 2, 2, 2, 3, 3, 4}));
}

TEST_F(TableDefinitionsTest, AllTablesInOrderHiddenIncludedNullSlotsSkipped) {
  TableRecord* s = AddTable("Status", 1, {});
  TableRecord* a = AddTable("A", 2, {});
  TableRecord* h = AddTable("H", 3, {});
  h->flags = kTableHidden;
  // A null slot between H and B is skipped in the listing, while the hidden H is listed like any
  // other table.
  GrowTableSlots(gTableCount + 1);
  gTables[gTableCount++] = 0;
  TableRecord* b = AddTable("B", 4, {});
  Bytes expected;
  for (auto [name, size] : {std::pair{"Status", 1u}, {"A", 2u}, {"H", 3u}, {"B", 4u}}) {
    Bytes one = TableHead(name, size);
    expected.insert(expected.end(), one.begin(), one.end());
    Append(expected, {0});
  }
  EXPECT_EQ(ListAll(), expected);
  // The position field of the table whose index is the count of visible tables before each position.
  EXPECT_EQ(TablePosition(*s), 0);
  EXPECT_EQ(TablePosition(*a), 1);
  EXPECT_EQ(TablePosition(*h), 4);
  EXPECT_EQ(TablePosition(*b), 5);  // after the loop: the table count, from the counter + 1 on
}

TEST_F(TableDefinitionsTest, SizeRules) {
  struct Case {
    uint32_t flags;
    int32_t declared, card, expected;
  };
  // As these cases show: no flags give the declared size, and stopped adds the card, 10 + 50 = 60.
  // CardOut takes the larger of declared and card unless FillStop or 0x800 is also set. 0x4000000
  // takes the card size with or without 0x800.
  const Case cases[] = {
      {0, 10, 50, 10},
      {kTableStopped, 10, 50, 60},
      {kTableCardOut, 10, 50, 50},
      {kTableCardOut, 60, 50, 60},
      {kTableCardOut | kTableFillStop, 10, 50, 10},
      {kTableCardOut | 0x800, 10, 50, 10},
      {0x4000000, 10, 50, 50},
      {0x4000000 | 0x800, 10, 50, 50},
  };
  for (const Case& c : cases) {
    TableRecord t{};
    t.flags = c.flags;
    t.ring.size = c.declared;
    t.cardRing.size = c.card;
    EXPECT_EQ(TableSizeForDefinitions(&t), c.expected) << std::hex << c.flags;
  }
}

// A message sink that refuses every item once, keeping it as pending, and takes it when handed again.
struct RefusingSink {
  static inline Bytes taken;
  static inline Bytes held;
  static inline int refusals = 0;
  static int32_t Take(TableDefWriter* w, const uint8_t* data, int32_t length) {
    // The same pending pointer and length, with something held, means the refused item is being
    // handed again: it is taken, and 0 lets the writer go on.
    if (data == w->pendingData && length == w->pendingLength && !held.empty()) {
      taken.insert(taken.end(), held.begin(), held.end());
      held.clear();
      return 0;
    }
    // A new item is copied, made pending and refused with 1, so the writer must hand the same item
    // again on its next call.
    held.assign(data, data + length);
    w->pendingData = held.data();
    w->pendingLength = length;
    ++refusals;
    return 1;
  }
};

TEST_F(TableDefinitionsTest, ResumesAfterEveryRefusedItem) {
  // Status has a 24-byte read-only string field and an empty slot; T has lapses, so its time base
  // carries values.
  AddTable("Status", 1, {{"A", kTypeString, 24, 24, 1, 1, 1, 1, "x", "y"}, {"", kTypeLong, 0, 0, 0, 0}});
  TableRecord* t = AddTable("T", 7, {{"B", kTypeLong, 6, 2, 3, 1}});
  t->lapses = 1;
  t->intervalSec = 60;
  Bytes file = ListAll();

  // The 99 shows that InitTableDefWriter clears the message's first word.
  auto* message = static_cast<uint32_t*>(MemAlloc(64));
  message[0] = 99;
  TableDefWriter w;
  InitTableDefWriter(&w, AddrOf(message));
  EXPECT_EQ(message[0], 0u);
  w.sink = &RefusingSink::Take;
  RefusingSink::taken.clear();
  RefusingSink::refusals = 0;
  int calls = 0;
  while (WriteTableDefinitions(0, &w, 1) != 0 && calls < 1000) ++calls;
  // The message form starts with the version byte that the file form leaves to the entry function.
  Bytes expected{1};
  // Apart from the leading version byte 1, the message form carries the same bytes as the file
  // listing, each item refused once and taken on its retry.
  expected.insert(expected.end(), file.begin(), file.end());
  EXPECT_EQ(RefusingSink::taken, expected);
  // Each call that answered nonzero matches one refusal, so no item was refused twice or lost.
  EXPECT_EQ(calls, RefusingSink::refusals);
  // The version byte; Status: name, size, 14, the zero times, nine items of A, the closing 0; T: name,
  // size, 14, four time values, nine items of B, the closing 0.
  EXPECT_EQ(calls, 1 + (4 + 9 + 1) + (7 + 9 + 1));
}

TEST_F(TableDefinitionsTest, SignatureOnlyFormCarriesTheStoredSignatures) {
  TableRecord* s = AddTable("Status", 1, {{"A", kTypeLong, 1, 1, 1, 1}});
  AddTable("H", 2, {})->flags = kTableHidden;
  // The file listing runs first so that the tables hold signatures to send.
  ListAll();
  auto* message = static_cast<uint32_t*>(MemAlloc(64));
  TableDefWriter w;
  InitTableDefWriter(&w, AddrOf(message));
  w.mode = kTableDefSignatureOnly;
  // got is static because the sink must be a captureless lambda to convert to a function pointer.
  static Bytes got;
  got.clear();
  w.sink = [](TableDefWriter*, const uint8_t* data, int32_t length) -> int32_t {
    got.insert(got.end(), data, data + length);
    return 0;
  };
  EXPECT_EQ(WriteTableDefinitions(0, &w, 0), 0);
  // 0x11 starts the signature-only form; each listed table gives its name, its size word and the
  // low two bytes of its signature, most significant first.
  Bytes expected{0x11};
  AppendText(expected, "Status");
  AppendWord(expected, 1);
  Append(expected, {uint8_t(s->definitionSignature >> 8), uint8_t(s->definitionSignature)});
  EXPECT_EQ(got, expected);  // the hidden table is left out of a message listing without hidden tables
  EXPECT_NE(s->definitionSignature, 0u);
}

TEST_F(TableDefinitionsTest, SignaturesWithoutAFile) {
  TableRecord* t = AddTable("T", 100, {kExampleField});
  // Without a dump file the listing still computes and stores each table's signature.
  SetRecordDumpFile(nullptr);
  WriteAllTableDefinitions();
  Bytes b = ExampleListing();
  EXPECT_EQ(t->definitionSignature, CalcSignature(kSignatureSeed, b.data(), b.data() + b.size()));
}

}  // namespace
