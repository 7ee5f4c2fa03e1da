/*
 * Tests the lookups that map a logger address to a variable, checked against variables made with
 * CreateVariable and, for structures, against records in a table's ring. SetUp resets the
 * diagnostics and variables, makes an ended process throw, and points gStampRecordService at
 * RecordStamp, so every stamp a lookup asks for lands in gStamps. TearDown puts StampTableRecord
 * back and empties the table list. The cases check the descriptor found, the ends of the variable,
 * run, element and row, and that misses return 0.
 */
#include "values/address_lookup.h"

#include <gtest/gtest.h>

#include <utility>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/diagnostics.h"
#include "base/process_exit.h"

namespace {
// Pairs of table and record in call order, emptied in SetUp.
std::vector<std::pair<LoggerAddr, LoggerAddr>> gStamps;

// Records each stamp the lookups ask for.
void RecordStamp(LoggerAddr table, LoggerAddr record) { gStamps.emplace_back(table, record); }

class AddressLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    ResetDiagnostics();
    ResetVariables();
    gStamps.clear();
    gStampRecordService = RecordStamp;
  }
  void TearDown() override {
    gStampRecordService = StampTableRecord;
    ResetVariables();
    // Structure tests install their own gTables array; clearing it keeps a later test from
    // searching the previous test's tables.
    gTables = nullptr;
    gTableCount = 0;
  }
  static FieldRecord* Make(const char* name, uint8_t kind, uint32_t d1, uint32_t d2, uint32_t d3,
                           uint32_t dimCount, uint32_t size, DataType type) {
    uint32_t dims[3] = {d1, d2, d3};
    // The dimension count rides in the top byte of the kind word. Make passes an offset of 0 and
    // no alias (-1).
    return CreateVariable(dims, name, nullptr, kind | dimCount << 24, size, 0, type, -1, 0);
  }
  // The start of the variable's value storage, which is meaningful once AllocateDataAreas has run.
  static LoggerAddr ValueOf(FieldRecord* d) { return VariableValueAddress(*VariableRecordOf(d)); }
};

// The lookup by address halves over each area; it must give exactly what a walk in table order gives:
// the first variable whose storage holds the address, aliases included, in both areas and while both
// areas still share the pass-1 dummy base.
TEST_F(AddressLookupTest, LookupAgreesWithAWalkInTableOrder) {
  // The reference result is a linear scan: the first variable in table order whose bytes [start,
  // start + bytes) hold the address, or 0. The start is held in 64 bits so the sum cannot wrap.
  auto walk = [](LoggerAddr address) -> LoggerAddr {
    for (int32_t i = 0; i < gVariableCount; ++i) {
      const VariableRecord& v = gVariables[i];
      int64_t start = VariableValueAddress(v);
      if (start <= address && address < start + v.descriptor.bytes) return AddrOf(&v.descriptor);
    }
    return 0;
  };
  uint32_t seed = 12345;
  // A fixed-seed linear congruential generator, so every run builds the same 300 variables; the
  // upper bits are taken modulo n, giving 0..n-1.
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  // Phase 0 searches before AllocateDataAreas and phase 1 after it; ResetVariables starts each
  // phase with an empty table.
  for (int phase = 0; phase < 2; ++phase) {
    ResetVariables();
    char name[16];
    for (int i = 0; i < 300; ++i) {
      std::snprintf(name, sizeof name, "v%d", i);
      uint32_t dims[3] = {1 + next(6), 1, 1};
      uint8_t kind = next(2) == 0 ? kKindPublic : kKindDim;
      // About one variable in five, never the first, aliases an earlier one picked at random,
      // starting 0..2 words past that variable's word offset so that storage overlaps.
      int32_t alias = i > 0 && next(5) == 0 ? static_cast<int32_t>(next(static_cast<uint32_t>(gVariableCount))) : -1;
      uint32_t offset = alias >= 0 ? gVariables[alias].wordOffset + next(3) : 0;
      DataType type = next(3) == 0 ? kTypeString : kTypeFloat;
      // Strings take 1..30 bytes an element, floats 4.
      uint32_t size = type == kTypeString ? 1 + next(30) : 4;
      CreateVariable(dims, name, nullptr, kind | 1u << 24, size, offset, type, alias, 0);
    }
    if (phase == 1) AllocateDataAreas();
    // The sweep starts 16 bytes below the lower base and ends 8000 bytes above the higher. A step
    // of 3 reaches every remainder modulo 4, so addresses at each byte inside a word are tried.
    LoggerAddr lo = std::min(gDataAreaBase[0], gDataAreaBase[1]) - 16;
    LoggerAddr hi = std::max(gDataAreaBase[0], gDataAreaBase[1]) + 4 * 2000;
    for (LoggerAddr a = lo; a < hi; a += 3) ASSERT_EQ(FindVariableByAddress(a), walk(a)) << phase << " " << a;
  }
}

TEST_F(AddressLookupTest, VariablesAreFoundByAnyByteOfTheirValue) {
  FieldRecord* a = Make("a", kKindPublic, 2, 1, 1, 1, 4, kTypeLong);
  FieldRecord* x = Make("x", kKindPublic, 5, 1, 1, 1, 4, kTypeFloat);
  FieldRecord* d = Make("d", kKindDim, 1, 1, 1, 0, 4, kTypeFloat);
  AllocateDataAreas();
  LoggerAddr xs = ValueOf(x), as = ValueOf(a), ds = ValueOf(d);
  // a holds two 4-byte LONGs, so x is expected to start right after a's 8 bytes; d, of kind Dim
  // with no dimensions, holds one 4-byte value.
  ASSERT_EQ(xs, as + 8);

  struct Case {
    LoggerAddr address;
    FieldRecord* found;
    LoggerAddr end;
  } cases[] = {
      {as, a, as + 8},      {as + 7, a, as + 8},  {xs, x, xs + 20},  {xs + 8, x, xs + 20},
      {xs + 19, x, xs + 20}, {xs + 20, nullptr, 0}, {as - 1, nullptr, 0}, {ds, d, ds + 4},
      {ds + 4, nullptr, 0},  {0, nullptr, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindVariableByAddress(c.address), AddrOf(c.found)) << c.address - as;
    EXPECT_EQ(VariableEndAddress(c.address), c.end) << c.address - as;
    EXPECT_EQ(ArrayEndAddress(c.address), c.end) << c.address - as;
    // Outputs are preset to 1 so the checks show each call writes them, misses included.
    LoggerAddr record = 1;
    EXPECT_EQ(FindVariableRecordByAddress(c.address, &record), c.end);
    EXPECT_EQ(record, c.found ? AddrOf(VariableRecordOf(c.found)) : 0u);
    LoggerAddr runEnd = 1, descriptor = 1;
    EXPECT_EQ(VariableBoundsByAddress(c.address, &runEnd, &descriptor), c.end);
    // For ordinary variables the run end is written as 0 in every case, hits included.
    EXPECT_EQ(runEnd, 0u);
    EXPECT_EQ(descriptor, AddrOf(c.found));
  }
  // Lookups of ordinary variables request no stamps.
  EXPECT_TRUE(gStamps.empty());
}

TEST_F(AddressLookupTest, ElementAndRowBoundsAreTakenInBytes) {
  FieldRecord* s = Make("s", kKindPublic, 3, 1, 1, 1, 12, kTypeString);     // (3,12,1)
  FieldRecord* l = Make("l", kKindPublic, 2, 3, 4, 3, 4, kTypeLong);        // 24 LONGs
  FieldRecord* f = Make("f", kKindPublic, 5, 1, 1, 1, 4, kTypeFloat);
  FieldRecord* t = Make("t", kKindPublic, 2, 3, 1, 2, 8, kTypeString);      // (2,3,8)
  AllocateDataAreas();
  struct Case {
    const char* what;
    LoggerAddr address;
    LoggerAddr rowEnd;
    int32_t innermost, bytesLeft;
  } cases[] = {
      {"second character of the second string", ValueOf(s) + 13, ValueOf(s) + 36, 12, 11},
      {"first string", ValueOf(s), ValueOf(s) + 36, 12, 12},
      // l(1,2,3) counted from 1 is element 6 of its row of 12: two LONGs are left in its innermost row,
      // and the row of the first index ends after element 12.
      {"LONG (2,3,4), element [0][1][2]", ValueOf(l) + 24, ValueOf(l) + 48, 4, 8},
      {"LONG (2,3,4), element [1][0][0]", ValueOf(l) + 48, ValueOf(l) + 96, 4, 16},
      {"FLOAT (5), third element", ValueOf(f) + 8, ValueOf(f) + 20, 5, 12},
      {"STRING (2,3) of 8, second row, first text, third character", ValueOf(t) + 26, ValueOf(t) + 48, 8, 6},
  };
  // ElementBoundsAtAddress returns the end of the block under the first index, the count of the
  // innermost dimension, and the bytes from the address to the end of the innermost row. For t at
  // +26, a row of three 8-byte texts is 24 bytes, so +26 is byte 2 of the second row's first text:
  // 6 bytes left, and the row ends at 48.
  for (const Case& c : cases) {
    int32_t innermost = -1, bytesLeft = -1;
    EXPECT_EQ(ElementBoundsAtAddress(c.address, &innermost, &bytesLeft), c.rowEnd) << c.what;
    EXPECT_EQ(innermost, c.innermost) << c.what;
    EXPECT_EQ(bytesLeft, c.bytesLeft) << c.what;
    EXPECT_EQ(ElementEndAddress(c.address), c.address + static_cast<LoggerAddr>(c.bytesLeft)) << c.what;
  }
  int32_t innermost = -1, bytesLeft = -1;
  // t+48 is just past t's 48 bytes: the call returns 0 and leaves both outputs at their -1.
  EXPECT_EQ(ElementBoundsAtAddress(ValueOf(t) + 48, &innermost, &bytesLeft), 0u);
  EXPECT_EQ(innermost, -1);
  EXPECT_EQ(bytesLeft, -1);
  EXPECT_EQ(ElementEndAddress(ValueOf(t) + 48), 0u);
}

// A structure variable of two instances whose type has P (FLOAT), Q(3) (FLOAT) and R (LONG).
class StructureLookupTest : public AddressLookupTest {
 protected:
  void SetUp() override {
    AddressLookupTest::SetUp();
    // The sizes 4, 12 and 4 and the offsets 0, 4 and 16 put P, Q(3) and R back to back in 20
    // bytes.
    fields_ = static_cast<FieldRecord*>(MemAlloc(3 * sizeof(FieldRecord)));
    fields_[0] = FieldRecord{1, 1, 1, 1, 1, 4, 0, kTypeFloat, 0, 0, 0, 0, 0, 0, 0, 0};
    fields_[1] = FieldRecord{3, 3, 1, 1, 1, 12, 4, kTypeFloat, 0, 0, 0, 0, 0, 0, 0, 0};
    fields_[2] = FieldRecord{1, 1, 1, 1, 1, 4, 16, kTypeLong, 0, 0, 0, 0, 0, 0, 0, 0};
    // Two records of kFrame bytes each, shared by both tables.
    ring_ = AddrOf(MemAlloc(2 * kFrame));
    // A table that is not a structure covers the same memory and comes first: it is not searched.
    plain_ = MakeTable(0);
    table_ = MakeTable(kTableIsStructure);
    gTables = static_cast<LoggerAddr*>(MemAlloc(3 * sizeof(LoggerAddr)));
    // A zero entry comes first, so the search has to pass an empty slot.
    gTables[0] = 0;
    gTables[1] = plain_;
    gTables[2] = table_;
    gTableCount = 3;
  }
  // Both tables describe the same ring and fields, and differ only in their flags word.
  LoggerAddr MakeTable(uint32_t flags) {
    auto* w = static_cast<uint32_t*>(MemAlloc(90 * 4));
    w[kTableFlagsWord] = flags;
    w[kTableFrameBytesWord] = kFrame;
    w[kTableFieldCountWord] = 3;
    w[kTableRingStartWord] = ring_;
    w[kTableRingEndWord] = ring_ + 2 * kFrame;
    w[kTableFieldsWord] = AddrOf(fields_);
    return AddrOf(w);
  }
  // Each record has 12 bytes ahead of the field values, then the 20 bytes of P, Q and R.
  static constexpr uint32_t kFrame = 12 + 20;
  FieldRecord* fields_ = nullptr;
  LoggerAddr ring_ = 0, plain_ = 0, table_ = 0;
};

TEST_F(StructureLookupTest, FieldsAndRunsOfTheSameType) {
  // The second record starts one frame in, and its field values start 12 bytes after that.
  LoggerAddr second = ring_ + kFrame;
  LoggerAddr values = second + 12;
  struct Case {
    const char* what;
    LoggerAddr address;
    int field;
    LoggerAddr fieldEnd, runEnd;
  } cases[] = {
      {"inside Q", values + 8, 1, values + 16, values + 16},
      {"P runs on over Q but not into R", values, 0, values + 4, values + 16},
      {"last byte of P", values + 3, 0, values + 4, values + 16},
      {"R", values + 16, 2, values + 20, values + 20},
  };
  for (const Case& c : cases) {
    gStamps.clear();
    LoggerAddr fieldEnd = 1, runEnd = 1;
    EXPECT_EQ(FindTableFieldByAddress(c.address, &fieldEnd, &runEnd), AddrOf(&fields_[c.field])) << c.what;
    EXPECT_EQ(fieldEnd, c.fieldEnd) << c.what;
    EXPECT_EQ(runEnd, c.runEnd) << c.what;
    // A hit stamps the record that holds the address.
    ASSERT_EQ(gStamps.size(), 1u) << c.what;
    // The stamp names the structure table, not the plain one that comes before it, and the start
    // of the record that holds the address.
    EXPECT_EQ(gStamps[0].first, table_);
    EXPECT_EQ(gStamps[0].second, second);
    EXPECT_EQ(FindVariableByAddress(c.address), AddrOf(&fields_[c.field])) << c.what;
    EXPECT_EQ(VariableEndAddress(c.address), c.fieldEnd) << c.what;
    EXPECT_EQ(ArrayEndAddress(c.address), c.runEnd) << c.what;
  }
  // The first record stamps itself.
  gStamps.clear();
  LoggerAddr fieldEnd, runEnd;
  // ring_ + 12 + 4 is the start of Q in the first record.
  EXPECT_EQ(FindTableFieldByAddress(ring_ + 12 + 4, &fieldEnd, &runEnd), AddrOf(&fields_[1]));
  ASSERT_EQ(gStamps.size(), 1u);
  EXPECT_EQ(gStamps[0].second, ring_);
}

TEST_F(StructureLookupTest, MissesStampNothing) {
  // The misses are the second record's lead bytes (+4 into it), the byte before the ring, the
  // first byte past it, and the last lead byte of the first record.
  for (LoggerAddr address : {ring_ + kFrame + 4, ring_ - 1, ring_ + 2 * kFrame, ring_ + 11}) {
    LoggerAddr fieldEnd = 1, runEnd = 1;
    EXPECT_EQ(FindTableFieldByAddress(address, &fieldEnd, &runEnd), 0u) << address - ring_;
    EXPECT_EQ(fieldEnd, 0u);
    EXPECT_EQ(runEnd, 0u);
    EXPECT_EQ(FindVariableByAddress(address), 0u);
    EXPECT_EQ(ArrayEndAddress(address), 0u);
  }
  EXPECT_TRUE(gStamps.empty());
}

// LastDimension gives the last dimension above 1, or 1 when none is above 1: (2,1,7) gives 7 and
// (5,1,1) gives 5. For a STRING, that count is the element size.
TEST(DimensionHelpersTest, LastInnermostAndElementSize) {
  struct Case {
    uint32_t d1, d2, d3;
    int32_t last;
  } cases[] = {{1, 1, 1, 1}, {5, 1, 1, 5}, {3, 12, 1, 12}, {2, 3, 4, 4}, {2, 1, 7, 7}, {1, 24, 1, 24}};
  for (const Case& c : cases) {
    auto d = [](uint32_t v) { return static_cast<int32_t>(v); };
    EXPECT_EQ(LastDimension(d(c.d1), d(c.d2), d(c.d3)), c.last);
    FieldRecord f{};
    f.d1 = c.d1;
    f.d2 = c.d2;
    f.d3 = c.d3;
    f.type = kTypeString;
    EXPECT_EQ(InnermostDimension(&f), c.last);
    EXPECT_EQ(ElementSize(&f), c.last);
    f.type = kTypeDouble;
    EXPECT_EQ(ElementSize(&f), 8);
  }
  FieldRecord g{};
  g.type = StructureTypeCode(2);
  // A structure type has an element size of 0.
  EXPECT_EQ(ElementSize(&g), 0);
  g.type = kTypeFp2;
  EXPECT_EQ(ElementSize(&g), 2);
}

}  // namespace
