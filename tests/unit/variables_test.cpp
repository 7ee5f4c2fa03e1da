/*
 * Tests the variable table: CreateVariable builds a descriptor (FieldRecord) with its
 * VariableRecord and hands out word offsets in one of two data areas, and FindVariable looks
 * records up by name and can copy a six-word head. Records made with kKindDim land in area 0 and
 * kKindPublic in area 1. AllocateDataAreas then gives each area its own zeroed block and reports
 * an area that is too large. Aliases take no storage and are chained by word offset from their
 * target. The fixture starts each test from an empty table and makes ending the run throw
 * ProcessExit, so a fatal error can be caught.
 */
#include "values/variables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/diagnostics.h"
#include "base/process_exit.h"
#include "base/text_util.h"


namespace {

class VariablesTest : public ::testing::Test {
 protected:
  // CreateVariable reads these globals: gCurrentLine becomes the declaration line, a nonzero
  // gCurrentStructureType clears it, and gCurrentSub limits which locals FindVariable sees.
  void SetUp() override {
    // Without this, the out-of-memory exit in TheAreaAsAWholeMustFitOneAllocation would end the
    // test binary instead of throwing ProcessExit.
    SetEndProcessThrows(true);
    ResetDiagnostics();
    ResetVariables();
    gCurrentSub = nullptr;
    gCurrentStructureType = 0;
    gCurrentLine = 0;
  }
  // One test points gCurrentSub at a SubRecord on its own stack, so it must be cleared before that
  // record goes away.
  void TearDown() override {
    ResetVariables();
    gCurrentSub = nullptr;
  }

  // The dimension count is packed into the top byte of the kind word, so kind must stay below bit
  // 24. The defaults give a scalar 4-byte FLOAT that is no alias, has no out pointer and has
  // option 0.
  static FieldRecord* Make(const char* name, uint8_t kind, uint32_t d1 = 1, uint32_t d2 = 1, uint32_t d3 = 1,
                           uint32_t dimCount = 0, uint32_t size = 4, DataType type = kTypeFloat,
                           int32_t aliasOf = -1, uint32_t wordOffset = 0, uint32_t* out = nullptr,
                           uint32_t option = 0) {
    uint32_t dims[3] = {d1, d2, d3};
    return CreateVariable(dims, name, out, kind | dimCount << 24, size, wordOffset, type, aliasOf, option);
  }
  // Holds all diagnostic text since the last ResetDiagnostics.
  static std::string Messages() { return gMessageBuffer; }
};

// A STRING's text length becomes one more dimension after the written ones. For example, STRING(3)
// of 12 becomes (3,12,1) with 36 characters in 9 words. Other types keep their own element width
// whatever size is passed: DOUBLE with size 4 still takes 8 bytes each, and FP2 takes 2 bytes
// each, so 3 elements are 6 bytes and 2 words. Bytes round up to whole words: 5 bytes take 2
// words.
TEST_F(VariablesTest, SizesAndStringDimensionRewrite) {
  struct Case {
    const char* what;
    DataType type;
    uint32_t size, d1, d2, d3, dimCount;
    uint32_t count, bytes, words, e1, e2, e3;
  } cases[] = {
      {"scalar STRING of 24", kTypeString, 24, 1, 1, 1, 0, 24, 24, 6, 24, 1, 1},
      {"STRING array of 3, length 12", kTypeString, 12, 3, 1, 1, 1, 36, 36, 9, 3, 12, 1},
      {"STRING S(1) keeps its dimension", kTypeString, 24, 1, 1, 1, 1, 24, 24, 6, 1, 24, 1},
      {"STRING S(2,3)", kTypeString, 12, 2, 3, 1, 2, 72, 72, 18, 2, 3, 12},
      {"STRING S(2,1) written with two dimensions", kTypeString, 12, 2, 1, 1, 2, 24, 24, 6, 2, 1, 12},
      {"STRING of 5 bytes still covers its last byte", kTypeString, 5, 1, 1, 1, 0, 5, 5, 2, 5, 1, 1},
      {"UINT1 array of 5", kTypeUint1, 1, 5, 1, 1, 1, 5, 8, 2, 5, 1, 1},
      {"DOUBLE array of 3", kTypeDouble, 4, 3, 1, 1, 1, 3, 24, 6, 3, 1, 1},
      {"DOUBLE made with size 8", kTypeDouble, 8, 1, 1, 1, 0, 1, 8, 2, 1, 1, 1},
      {"FP2 array of 3", kTypeFp2, 4, 3, 1, 1, 1, 3, 6, 2, 3, 1, 1},
      {"UINT2 made with size 2", kTypeUint2, 2, 4, 1, 1, 1, 4, 8, 2, 4, 1, 1},
      {"FLOAT (2,3)", kTypeFloat, 4, 2, 3, 1, 2, 6, 24, 6, 2, 3, 1},
      {"LONG (2,3,4)", kTypeLong, 4, 2, 3, 4, 3, 24, 96, 24, 2, 3, 4},
      {"NSEC of 8 bytes takes two words", kTypeNsec, 8, 2, 1, 1, 1, 2, 16, 4, 2, 1, 1},
      {"BOOLEAN", kTypeBoolean, 4, 1, 1, 1, 0, 1, 4, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty area, so the counter holds only this variable's words.
    ResetVariables();
    ResetDiagnostics();
    FieldRecord* d = Make("v", kKindDim, c.d1, c.d2, c.d3, c.dimCount, c.size, c.type);
    ASSERT_NE(d, nullptr) << c.what;
    const VariableRecord* v = VariableRecordOf(d);
    EXPECT_EQ(d->count, c.count) << c.what;
    EXPECT_EQ(v->count, c.count) << c.what;
    EXPECT_EQ(d->bytes, c.bytes) << c.what;
    // After a reset the area counter starts at 4, so subtracting 4 leaves the words this variable
    // took.
    EXPECT_EQ(gDataAreaNext[0] - 4, c.words) << c.what;
    EXPECT_EQ(d->d1, c.e1) << c.what;
    EXPECT_EQ(d->d2, c.e2) << c.what;
    EXPECT_EQ(d->d3, c.e3) << c.what;
    EXPECT_EQ(v->d1, c.e1) << c.what;
    EXPECT_EQ(v->d2, c.e2) << c.what;
    EXPECT_EQ(v->d3, c.e3) << c.what;
    EXPECT_EQ(gErrorCount, 0u) << c.what;
  }
}

TEST_F(VariablesTest, RecordsAndTheTwoDataAreas) {
  gCurrentLine = 7;
  // Names are trimmed at the front and cut at "(" or at the blank before "As".
  FieldRecord* a = Make("  a", kKindPublic);
  FieldRecord* b = Make("b(3)", kKindPublic, 3, 1, 1, 1);
  FieldRecord* c = Make("c", kKindDim, 2, 1, 1, 1);
  FieldRecord* e = Make("e\tAs Long", kKindPublic, 1, 1, 1, 0, 4, kTypeLong);
  ASSERT_TRUE(a && b && c && e);
  EXPECT_EQ(gVariableCount, 4);
  EXPECT_STREQ(FieldName(a), "a");
  EXPECT_STREQ(FieldName(b), "b");
  EXPECT_STREQ(FieldName(e), "e");

  struct Expect {
    FieldRecord* d;
    uint16_t area;
    uint32_t wordOffset;
    uint8_t kind, dimCount;
  } expects[] = {{a, 1, 0, kKindPublic, 0}, {b, 1, 1, kKindPublic, 1}, {c, 0, 0, kKindDim, 1},
                 {e, 1, 4, kKindPublic, 0}};
  for (const Expect& x : expects) {
    const VariableRecord* v = VariableRecordOf(x.d);
    EXPECT_EQ(v->area, x.area) << FieldName(x.d);
    EXPECT_EQ(x.d->word15 & 0xFF, x.area);
    EXPECT_EQ(v->wordOffset, x.wordOffset);
    EXPECT_EQ(x.d->offset, x.wordOffset * 4);
    EXPECT_EQ(v->kind, x.kind);
    EXPECT_EQ(v->dimCount, x.dimCount);
    EXPECT_EQ(v->declarationLine, 7u);
    EXPECT_EQ(v->aliasOf, -1);
    EXPECT_EQ(v->pointerState[0], 0);
    EXPECT_EQ(v->pointerState[1], -1);
    EXPECT_EQ(v->initialValues, 0u);
    EXPECT_EQ(x.d->firstIndex, 1u);
    EXPECT_STREQ(HostPtr<char>(x.d->units), "");
    EXPECT_STREQ(HostPtr<char>(x.d->description), "");
    EXPECT_EQ(x.d->aliasLink, 0);
  }
  // Area 1 holds a (1 word), b (3 words) and e (1 word), so 5 words follow the 4 starting words.
  // Area 0 holds only c's 2 words.
  EXPECT_EQ(gDataAreaNext[1], 4u + 5);
  EXPECT_EQ(gDataAreaNext[0], 4u + 2);

  // Bounds messages name the variable whose storage starts at an offset of an area.
  EXPECT_STREQ(VariableNameAt(0, 1), "a");
  // VariableNameAt(wordOffset, area) matches only the first word of a variable. Any other word
  // gives " ".
  EXPECT_STREQ(VariableNameAt(1, 1), "b");
  EXPECT_STREQ(VariableNameAt(0, 0), "c");
  EXPECT_STREQ(VariableNameAt(4, 1), "e");
  EXPECT_STREQ(VariableNameAt(2, 1), " ");  // inside b, not its start
  EXPECT_STREQ(VariableNameAt(1, 0), " ");

  // Declared inside a StructureType: no declaration line.
  gCurrentStructureType = 0x20000;
  EXPECT_EQ(VariableRecordOf(Make("m", kKindDim))->declarationLine, 0u);
}

// During pass one both areas share one nonzero base and area 0 reaches 0x7FFFFFFF, so no offset is
// bounded yet.
TEST_F(VariablesTest, DataAreasDuringAndAfterPassOne) {
  EXPECT_EQ(gDataAreaBase[0], gDataAreaBase[1]);
  EXPECT_NE(gDataAreaBase[0], 0u);
  EXPECT_EQ(gDataAreaEnd[0], 0x7FFFFFFFu);
  Make("a", kKindPublic);
  Make("b", kKindPublic, 3, 1, 1, 1);
  AllocateDataAreas();
  // Public: 4 value words behind a 12-byte header, a 4-byte footer after them.
  EXPECT_EQ((gDataAreaBase[1] - kDataAreaHeaderBytes) % 8, 0u);
  EXPECT_EQ(gDataAreaEnd[1] - gDataAreaBase[1], 16u);
  EXPECT_EQ(gDataAreaEnd[0], gDataAreaBase[0]);
  // With null head and index pointers FindVariable still returns the descriptor. b is at word 1,
  // so its value is at base + 4.
  const VariableRecord* b = VariableRecordOf(FindVariable("b", nullptr, nullptr));
  EXPECT_EQ(VariableValueAddress(*b), gDataAreaBase[1] + 4);
  // The whole block, header and footer included, is usable and zeroed.
  auto* block = HostPtr<uint8_t>(gDataAreaBase[1] - kDataAreaHeaderBytes);
  // The 32 bytes are the 12-byte header, 4 value words (16 bytes) and the 4-byte footer.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(block[i], 0) << i;
}

// Only the over-long name is refused. A name starting with a digit, a STRING with three written
// dimensions and a predefined CONST name are reported but still created. 39 characters pass and 40
// fail, and the message gives the name without its "(2)".
TEST_F(VariablesTest, MessagesOfCreation) {
  struct Case {
    const char* name;
    DataType type;
    uint32_t d1, d2, d3, size;
    bool created;
    const char* message;
  } cases[] = {
      {"1abc", kTypeFloat, 1, 1, 1, 4, true, "Variable name 1abc illegal, starts with a number.\r\n"},
      {"ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHI", kTypeFloat, 1, 1, 1, 4, true, ""},
      {"ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ(2)", kTypeFloat, 2, 1, 1, 4, false,
       "Name ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ is too large, limit is 39 characters.\r\n"},
      {"S", kTypeString, 2, 3, 4, 24, true, "Variable S(2,3,4) of type String illegally dimensioned.\r\n"},
      {"true", kTypeFloat, 1, 1, 1, 4, true, "true is a predefined CONST.\r\n"},
  };
  for (const Case& c : cases) {
    ResetVariables();
    ResetDiagnostics();
    FieldRecord* d = Make(c.name, kKindPublic, c.d1, c.d2, c.d3, 0, c.size, c.type);
    EXPECT_EQ(d != nullptr, c.created) << c.name;
    EXPECT_EQ(Messages(), c.message) << c.name;
    EXPECT_EQ(gVariableCount, c.created ? 1 : 0) << c.name;
    if (!c.created) {
      // A refused variable takes no words, so the counter keeps its reset value 4.
      EXPECT_EQ(gDataAreaNext[1], 4u) << c.name;
    }
  }
}

// Only the start and end of the message are checked.
TEST_F(VariablesTest, AVeryLongNameIsMeasuredAndReportedSafely) {
  std::string name(100000, 'N');
  EXPECT_EQ(Make(name.c_str(), kKindPublic), nullptr);
  EXPECT_EQ(Messages().rfind("Name NNNN", 0), 0u);
  EXPECT_NE(Messages().find(" is too large, limit is 39 characters.\r\n"), std::string::npos);
  EXPECT_EQ(gVariableCount, 0);
}

TEST_F(VariablesTest, SizesPastOneAllocationAreVariablesUntilTheAreasAreAllocated) {
  // Declaring is no fault however large: the counter stops one word past the largest allocation, and
  // sizes past 32 bits are kept as INT32_MAX, never wrapped to a small size.
  struct Case {
    const char* name;
    DataType type;
    uint32_t d1, d2, d3, size;
    uint32_t count, bytes;
  } cases[] = {
      {"s", kTypeString, 1, 1, 1, 0xFFFFFFFCu, INT32_MAX, INT32_MAX},
      {"big", kTypeFloat, 100000, 100000, 1, 4, INT32_MAX, INT32_MAX},
      {"huge", kTypeLong, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 4, INT32_MAX, INT32_MAX},
      {"d", kTypeDouble, 0x10000000u, 1, 1, 4, 0x10000000u, INT32_MAX},
      // 2^40 elements of 2^24 bytes are 2^64 bytes: no product may wrap to 0.
      {"wrap", kTypeString, 1u << 20, 1u << 20, 1, 1u << 24, INT32_MAX, INT32_MAX},
  };
  for (const Case& c : cases) {
    ResetVariables();
    ResetDiagnostics();
    FieldRecord* d = Make(c.name, kKindPublic, c.d1, c.d2, c.d3, 0, c.size, c.type);
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(Messages(), "") << c.name;
    EXPECT_EQ(d->count, c.count) << c.name;
    EXPECT_EQ(d->bytes, c.bytes) << c.name;
    // However far past the limit a size is, the counter stops at the same value.
    EXPECT_EQ(gDataAreaNext[1], kDataAreaWordsRefused) << c.name;
    // A later variable starts inside the refused stretch, its offset far from wrapping.
    EXPECT_EQ(Make("after", kKindPublic)->offset, (kDataAreaWordsRefused - 4) * 4) << c.name;
  }
}

TEST_F(VariablesTest, TheAreaAsAWholeMustFitOneAllocation) {
  // 4 + 33554428 words are 134217728 bytes, the largest allocation: the Dim area is allocated whole.
  EXPECT_NE(Make("a", kKindDim, 20000000), nullptr);
  EXPECT_NE(Make("b", kKindDim, 13554428), nullptr);
  EXPECT_EQ(gDataAreaNext[0], 4u + 33554428);
  AllocateDataAreas();
  // The 4 starting words are not part of the allocation, so end minus base covers exactly the
  // value words. 4 words are 16 bytes, the 12-byte header plus the 4-byte footer.
  EXPECT_EQ(gDataAreaEnd[0] - gDataAreaBase[0], 33554428u * 4);

  // One word more, in either area, is "Out of memory." at the line that ends pass 1, which ends the run;
  // each area counts its own words.
  for (uint8_t kind : {kKindDim, kKindPublic}) {
    ResetVariables();
    ResetDiagnostics();
    EXPECT_NE(Make("a", kKindDim, 20000000), nullptr);
    EXPECT_NE(Make("p", kKindPublic, 20000000), nullptr);
    // With kind Dim, area 0 gets 20000000 + 13554429 words, one more than fits. With kind Public,
    // area 1 gets that sum and area 0 stays within the limit.
    EXPECT_NE(Make("b", kind, 13554429), nullptr);
    // Declaring reports nothing. The fault shows only when the areas are allocated.
    EXPECT_EQ(Messages(), "");
    gCurrentLine = 9;
    // int{kind} makes a failure print the kind as a number rather than a character.
    EXPECT_THROW(AllocateDataAreas(), ProcessExit) << int{kind};
    EXPECT_EQ(Messages(), "line 9: Out of memory.\r\n");
  }
}

// 1050 records make the table grow, and the first descriptor keeps its address, so pointers
// returned earlier stay valid.
TEST_F(VariablesTest, TheTableGrowsInPlace) {
  FieldRecord* first = Make("v0", kKindDim);
  char name[16];
  for (int i = 1; i < 1050; ++i) {
    std::snprintf(name, sizeof name, "v%d", i);
    ASSERT_NE(Make(name, kKindDim), nullptr);
  }
  EXPECT_EQ(gVariableCount, 1050);
  EXPECT_EQ(&gVariables[0].descriptor, first);
  EXPECT_STREQ(FieldName(first), "v0");
  int32_t index = -1;
  uint32_t head[6];
  // The lookup ignores case. The index and word 1 of the head both give the table position.
  EXPECT_EQ(FindVariable("V1049", head, &index), &gVariables[1049].descriptor);
  EXPECT_EQ(index, 1049);
  EXPECT_EQ(head[1], 1049u);
}

// Head words 1 to 5 are the table index, the element count and the three dimensions.
// gFoundCharFlag copies the record's oneCharFlag, which is set by hand here.
TEST_F(VariablesTest, FindVariableMatchesNamesWithoutCaseAndCopiesTheHead) {
  FieldRecord* x = Make("X", kKindPublic, 2, 3, 1, 2);
  FieldRecord* s = Make("s", kKindDim, 3, 1, 1, 1, 12, kTypeString);
  VariableRecordOf(s)->oneCharFlag = 1;
  uint32_t head[6] = {};
  int32_t index = -1;
  EXPECT_EQ(FindVariable("x", head, &index), x);
  EXPECT_EQ(index, 0);
  const uint32_t expectX[6] = {1u << 16, 0, 6, 2, 3, 1};
  EXPECT_EQ(std::memcmp(head, expectX, sizeof head), 0);
  EXPECT_EQ(gFoundDimCount, 2);
  EXPECT_EQ(gFoundCharFlag, 0);

  // Trailing blanks in the searched name are ignored, and STRING s(3) of 12 counts 3 × 12 = 36
  // characters.
  EXPECT_EQ(FindVariable("S  ", head, &index), s);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(head[2], 36u);
  EXPECT_EQ(gFoundDimCount, 2);  // one written dimension plus the text length
  EXPECT_EQ(gFoundCharFlag, 1);

  // A miss changes nothing.
  index = 77;
  // A search matches whole names only, so "xx" misses x.
  EXPECT_EQ(FindVariable("y", head, &index), nullptr);
  EXPECT_EQ(FindVariable("", head, &index), nullptr);
  EXPECT_EQ(FindVariable("xx", head, &index), nullptr);
  EXPECT_EQ(index, 77);
  EXPECT_EQ(gFoundCharFlag, 1);
}

// The Sub's records begin where the table stood before p was made, with parameters first and then
// locals.
TEST_F(VariablesTest, SubLocalsAreFoundFirstAndOnlyInsideTheirSub) {
  FieldRecord* pub = Make("v", kKindPublic);
  SubRecord sub{};
  sub.firstVariable = gVariableCount;
  FieldRecord* p = Make("p", kKindLocal);
  FieldRecord* local = Make("V", kKindLocal);
  sub.paramCount = 1;
  sub.localCount = 1;

  gCurrentSub = &sub;
  // The local V hides the public v while the Sub is current.
  EXPECT_EQ(FindVariable("v", nullptr, nullptr), local);
  EXPECT_EQ(FindVariable("p", nullptr, nullptr), p);
  EXPECT_EQ(FindVariable("v ", nullptr, nullptr), local);
  // Only as many kind-12 records as the Sub has parameters and locals are looked at.
  sub.localCount = 0;
  EXPECT_EQ(FindVariable("v", nullptr, nullptr), pub);

  gCurrentSub = nullptr;
  EXPECT_EQ(FindVariable("v", nullptr, nullptr), pub);
  // Outside a Sub its parameters and locals are never searched.
  EXPECT_EQ(FindVariable("p", nullptr, nullptr), nullptr);
}

// The target's aliasLink is minus the index of the alias with the lowest word offset. Each alias
// then links to the index of the next one, and 0 ends the chain. For example, t → −2 (a2) → 1 (a5)
// → 3 (a8) → 0.
TEST_F(VariablesTest, AliasesFormAChainSortedByWordOffset) {
  FieldRecord* t = Make("t", kKindDim, 10, 1, 1, 1);
  VariableRecordOf(t)->oneCharFlag = 1;
  uint32_t next = gDataAreaNext[0];
  FieldRecord* a5 = Make("a5", kKindDim, 1, 1, 1, 0, 4, kTypeFloat, 0, 5);
  FieldRecord* a2 = Make("a2", kKindDim, 1, 1, 1, 0, 4, kTypeFloat, 0, 2);
  FieldRecord* a8 = Make("a8", kKindDim, 1, 1, 1, 0, 4, kTypeFloat, 0, 8);
  EXPECT_EQ(gErrorCount, 0u);
  // dup uses word 2 like a2, so it is reported but still created.
  FieldRecord* dup = Make("dup", kKindDim, 1, 1, 1, 0, 4, kTypeFloat, 0, 2);
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(Messages(), "Duplicate Alias\r\n");

  EXPECT_EQ(gDataAreaNext[0], next);  // aliases take no storage of their own
  EXPECT_EQ(t->aliasLink, -2);        // a2 is record 2
  EXPECT_EQ(a2->aliasLink, 1);        // then a5
  EXPECT_EQ(a5->aliasLink, 3);        // then a8
  EXPECT_EQ(a8->aliasLink, 0);
  EXPECT_EQ(dup->aliasLink, 0);  // left out of the chain
  for (FieldRecord* a : {a5, a2, a8, dup}) {
    EXPECT_EQ(VariableRecordOf(a)->aliasOf, 0);
    // Aliases copy the target's oneCharFlag and record no declaration line.
    EXPECT_EQ(VariableRecordOf(a)->oneCharFlag, 1);
    EXPECT_EQ(VariableRecordOf(a)->declarationLine, 0u);
  }
  EXPECT_EQ(VariableRecordOf(a5)->wordOffset, 5u);
  EXPECT_EQ(a5->offset, 20u);

  // An alias lives in its target's area.
  FieldRecord* pub = Make("pub", kKindPublic, 4, 1, 1, 1);
  // onPub aliases record 5 (pub), takes area 1 from it and starts pub's chain, so pub's link
  // becomes −6.
  FieldRecord* onPub = Make("onPub", kKindPublic, 1, 1, 1, 0, 4, kTypeFloat, 5, 1);
  EXPECT_EQ(VariableRecordOf(onPub)->area, 1);
  EXPECT_EQ(pub->aliasLink, -6);
}

TEST_F(VariablesTest, TheNotYetReferencedMark) {
  uint32_t where = 0;
  // With option 1 the out pointer receives the address of the new VariableRecord, and the record
  // is marked not yet referenced.
  FieldRecord* t = Make("t", kKindDim, 4, 1, 1, 1, 4, kTypeFloat, -1, 0, &where, 1);
  EXPECT_EQ(where, AddrOf(VariableRecordOf(t)));
  EXPECT_EQ(VariableRecordOf(t)->option, 0u);  // option 1 is a request, not a value
  uint32_t aliasWhere = 0;
  // An alias made with option 1 is marked as well.
  FieldRecord* a = Make("a", kKindDim, 1, 1, 1, 0, 4, kTypeFloat, 0, 2, &aliasWhere, 1);
  // where is reused here, so its earlier value is overwritten.
  FieldRecord* u = Make("u", kKindDim, 1, 1, 1, 0, 4, kTypeFloat, -1, 0, &where, 1);
  for (FieldRecord* d : {t, a, u}) EXPECT_NE(VariableRecordOf(d)->flags & kVariableNotReferenced, 0);

  // Found through the alias: both lose the mark and the head carries what the target holds from the
  // alias on, so that no repetition reaches past the target: word 2 of 4 words leaves 2.
  uint32_t head[6];
  EXPECT_EQ(FindVariable("A", head, nullptr), a);
  EXPECT_EQ(head[2], 2u);
  EXPECT_EQ(head[0] & kVariableNotReferenced, 0u);
  EXPECT_EQ(VariableRecordOf(t)->flags & kVariableNotReferenced, 0);
  EXPECT_EQ(VariableRecordOf(a)->flags & kVariableNotReferenced, 0);
  // Found without a head buffer: the mark goes as well.
  EXPECT_EQ(FindVariable("u", nullptr, nullptr), u);
  EXPECT_EQ(VariableRecordOf(u)->flags & kVariableNotReferenced, 0);
}

// Any option other than 1 is stored as given and sets no flag. The out buffer then receives the
// head: word 1 holds index 0, word 2 the count 3, and words 3 to 5 the dimensions (3,1,1).
TEST_F(VariablesTest, OutputOptions) {
  uint32_t head[6] = {};
  FieldRecord* v = Make("v", kKindPublic, 3, 1, 1, 1, 4, kTypeLong, -1, 0, head, 0x1234);
  EXPECT_EQ(VariableRecordOf(v)->option, 0x1234u);
  EXPECT_EQ(VariableRecordOf(v)->flags, 0);
  const uint32_t expect[6] = {1u << 16, 0, 3, 3, 1, 1};
  EXPECT_EQ(std::memcmp(head, expect, sizeof head), 0);

  // A record made outside the table: never in gVariables, never found, but it takes its words.
  FieldRecord* own = Make("own", kKindPublic, 2, 1, 1, 1, 4, kTypeFloat, -1, 0, OutsideTable());
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(gVariableCount, 1);
  EXPECT_EQ(FindVariable("own", nullptr, nullptr), nullptr);
  // own takes words 3 and 4 after v's words 0 to 2, so area 1 ends at 4 + 5.
  EXPECT_EQ(VariableRecordOf(own)->wordOffset, 3u);
  EXPECT_EQ(VariableRecordOf(own)->oneCharFlag, 0);
  EXPECT_EQ(gDataAreaNext[1], 4u + 5);
}

}  // namespace
