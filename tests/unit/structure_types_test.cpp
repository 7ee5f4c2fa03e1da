// Structure types through pass 1 and the start of pass 2: type ids and codes, member layout and names,
// nested members, structure variables and their tables, duplicates, record stamps, change flags and
// reading structure records.
#include "tables/structure_types.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/compile_state.h"
#include "driver/compile_driver.h"
#include "base/diagnostics.h"
#include "statements/pass1.h"
#include "statements/pass1_handoff.h"
#include "base/process_exit.h"
#include "driver/entry.h"
#include "values/address_lookup.h"
#include "tables/data_table.h"
#include "values/variables.h"

namespace {

namespace fs = std::filesystem;

// Fixture for compiling short programs through pass 1: each test writes its program into a fresh
// temporary directory and reads the compiler's globals back through the helpers below.
class StructureTypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    // The compile state is reset and the pass-1 services reinstalled before every test, so nothing
    // a previous test compiled can be found by name here.
    ResetCompileState();
    gPass1Services = DefaultPass1Services();
    // The directory name joins the process id and the test name, so parallel test processes and
    // different tests in one run never share a program file.
    dir_ = fs::temp_directory_path() /
           ("orlc_structures_" + std::to_string(getpid()) + "_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The state is reset again after the directory goes, so the next fixture starts from a clean
    // state even if it skips its own reset.
    fs::remove_all(dir_);
    ResetCompileState();
  }
  // Runs pass 1 over `text` (and with `tables` the start of pass 2); returns the messages.
  std::string Compile(const std::string& text, bool tables = false) {
    fs::path p = dir_ / "PROG.ORL";
    // Every call rewrites the same PROG.ORL, so a test that compiles twice sees only the second
    // program; binary mode keeps the line endings exactly as the test wrote them.
    std::ofstream(p, std::ios::binary) << text;
    std::snprintf(gProgramPath, sizeof gProgramPath, "%s", p.string().c_str());
    CompilePass1();
    // The step toward pass 2 runs only when pass 1 reported no error, so a failing program returns
    // its messages without building any tables.
    if (tables && gErrorCount == 0) ResetBetweenPasses();
    return gMessageBuffer;
  }
  static StructureTypeRecord* Type(const char* name) {
    // Walks the linked list of types from gStructureTypes and returns the first record whose name
    // matches exactly, case included; nullptr when none does.
    for (LoggerAddr a = gStructureTypes; a != 0; a = HostPtr<StructureTypeNode>(a)->next) {
      auto* r = HostPtr<StructureTypeRecord>(HostPtr<StructureTypeNode>(a)->record);
      if (std::strcmp(r->name, name) == 0) return r;
    }
    return nullptr;
  }
  static const StructureTypeNode* Node(const char* name) {
    for (LoggerAddr a = gStructureTypes; a != 0; a = HostPtr<StructureTypeNode>(a)->next) {
      const auto* node = HostPtr<StructureTypeNode>(a);
      // Nodes without a record are skipped before their name is compared.
      if (node->record == 0) continue;
      if (std::strcmp(HostPtr<StructureTypeRecord>(node->record)->name, name) == 0) return node;
    }
    return nullptr;
  }
  static std::string FieldNames(const TableRecord& t) {
    // Joins the flattened field names with single spaces, for example "z m(1).x m(1).y".
    std::string names;
    for (int32_t i = 0; i < t.fieldCount; ++i)
      names += std::string(i ? " " : "") + FieldName(&HostPtr<FieldRecord>(t.fields)[i]);
    return names;
  }
  static StructureInstance* Instance(const char* name) {
    // Case-sensitive match on the instance record's name, first found wins; nullptr when no
    // instance has that name.
    for (LoggerAddr a = gStructureInstances; a != 0; a = HostPtr<StructureInstance>(a)->next)
      if (std::strcmp(HostPtr<StructureInstance>(a)->record.name, name) == 0) return HostPtr<StructureInstance>(a);
    return nullptr;
  }

  fs::path dir_;
};

TEST_F(StructureTypesTest, TypeIdsLayoutAndInitialValues) {
  EXPECT_EQ(Compile("StructureType First\n a As FLOAT = 2.5\n Dim b(3) As LONG = {7,8,9}\nEndStructureType\n"
                    "StructureType Second\n c\nEndStructureType\n"),
            "");
  StructureTypeRecord* first = Type("First");
  ASSERT_NE(first, nullptr);
  // Lookups ignore case; ids count from 1 in declaration order, and 0 means no such type.
  EXPECT_EQ(FindStructureType("first", 0), 1u);
  EXPECT_EQ(FindStructureType("SECOND", 0), 2u);
  EXPECT_EQ(FindStructureType("Third", 0), 0u);
  EXPECT_EQ(StructureTypeCode(1), 383u);
  EXPECT_EQ(StructureTypeCode(2), 639u);
  EXPECT_EQ(first->timeIntoSec, 1);
  // a at 0, b(3) at 4: 16 bytes of values, a buffer of 32 with the initial values 12 bytes in.
  EXPECT_EQ(first->recordBytes, 16);
  ASSERT_EQ(first->fieldCount, 2);
  auto* fields = HostPtr<FieldRecord>(first->fields);
  EXPECT_EQ(fields[0].offset, 0u);
  EXPECT_EQ(fields[1].offset, 4u);
  EXPECT_EQ(fields[1].type, kTypeLong);
  const uint8_t* values = HostPtr<uint8_t>(first->ring.start) + 12;
  EXPECT_EQ(LoadAt<float>(values), 2.5f);
  EXPECT_EQ(LoadAt<int32_t>(values + 4), 7);
  // b(3) sits at 4 + 2 × 4 = 12 bytes into the values.
  EXPECT_EQ(LoadAt<int32_t>(values + 12), 9);
  // Once EndStructureType is seen, no type is left open.
  EXPECT_EQ(gCurrentStructureType, 0u);
}

TEST_F(StructureTypesTest, NestedMembersAreFlattened) {
  EXPECT_EQ(Compile("StructureType Pt\n x\n y As FP2\nEndStructureType\n"
                    "StructureType Box\n z As LONG\n Dim m(2) As Pt\n n As Pt\nEndStructureType\n"),
            "");
  StructureTypeRecord* box = Type("Box");
  ASSERT_NE(box, nullptr);
  // Array members of a structure type expand per element and nested members get dotted names, in
  // declaration order.
  EXPECT_EQ(FieldNames(*box), "z m(1).x m(1).y m(2).x m(2).y n.x n.y");
  auto* f = HostPtr<FieldRecord>(box->fields);
  // FP2 members take 2 bytes: z 0, m(1).x 4, m(1).y 8, m(2).x 10, m(2).y 14, n.x 16, n.y 20.
  EXPECT_EQ(f[3].offset, 10u);
  EXPECT_EQ(f[6].offset, 20u);
  // n.y starts at 20 and, being FP2, ends at 22.
  EXPECT_EQ(box->recordBytes, 22);
  const StructureTypeNode* node = Node("Box");
  ASSERT_NE(node->members, 0u);
  // The nested-member list starts with the member declared last: n comes before m.
  const NestedMember& n = *HostPtr<NestedMember>(node->members);
  EXPECT_STREQ(n.name, "n");
  // Counting from 0 in the flattened list, z is 0, m(1).x to m(2).y are 1 to 4, so n.x is 5.
  EXPECT_EQ(n.firstField, 5);
  const NestedMember& m = *HostPtr<NestedMember>(n.next);
  EXPECT_STREQ(m.name, "m");
  EXPECT_EQ(m.firstField, 1);
  // fieldCount is the fields per element and count the element count: 2 × 2 covers fields 1 to 4.
  EXPECT_EQ(m.fieldCount, 2);
  EXPECT_EQ(m.count, 2);
}

TEST_F(StructureTypesTest, VariablesBecomeTables) {
  EXPECT_EQ(Compile("StructureType Pt\n x\n Dim y(2) As LONG\nEndStructureType\n"
                    "StructureType Box\n Dim m(2) As Pt\nEndStructureType\n"
                    "Public P As Pt\nDim Q(3) As Pt\nDim B As Box\nBeginProg\nEndProg\n",
                    true),
            "");
  ASSERT_NE(Instance("P"), nullptr);
  // Lookup ignores case; the array Q answers -1 and a type name answers 0.
  EXPECT_EQ(IsStructureVariable("q"), -1);
  EXPECT_EQ(IsStructureVariable("Pt"), 0);
  int32_t p = FindStructureVariable("P");
  int32_t q = FindStructureVariable("Q");
  int32_t b = FindStructureVariable("B");
  int32_t bm = FindStructureVariable("B.m");
  ASSERT_GT(p, 0);
  ASSERT_GT(q, 0);
  // The table for the nested member B.m is numbered after its parent B.
  ASSERT_GT(bm, b);
  TableRecord& pt = *TableAt(p);
  TableRecord& qt = *TableAt(q);
  // Only the Public declaration makes a visible table; the Dim'd array Q is hidden.
  EXPECT_EQ(pt.flags & kTableHidden, 0u);
  EXPECT_NE(qt.flags & kTableHidden, 0u);
  EXPECT_NE(qt.flags & kTableStructure, 0u);
  EXPECT_EQ(qt.ring.size, 3);
  EXPECT_EQ(qt.frameBytes, 12 + 16);
  // The ring holds one frame per element: 3 × 28 = 84 bytes.
  EXPECT_EQ(qt.ring.bytes, 3 * 28);
  EXPECT_EQ(StructureTypeOf(static_cast<uint32_t>(q) | 0x80000000u), 1u);
  // P and Q are both Pt, so 1; B is a Box, so 0.
  EXPECT_EQ(SameStructureType(static_cast<uint32_t>(p), static_cast<uint32_t>(q)), 1);
  EXPECT_EQ(SameStructureType(static_cast<uint32_t>(p), static_cast<uint32_t>(b)), 0);
  EXPECT_NE(FindStructureField("Y", 1), nullptr);
  // Pt has no member m, so the flattened nested name is not found under type 1.
  EXPECT_EQ(FindStructureField("m(1).x", 1), nullptr);
  // The member table shares the parent's memory and never reaches past it.
  TableRecord& member = *TableAt(bm);
  TableRecord& parent = *TableAt(b);
  EXPECT_NE(member.flags & kTableStructureMember, 0u);
  EXPECT_EQ(member.head, AddrOf(&parent));
  EXPECT_EQ(member.ring.start, parent.ring.start);
  EXPECT_LE(member.ring.end, parent.ring.end);
  EXPECT_EQ(FieldNames(member), "m(1).x m(1).y");
  // An address inside a record resolves to the structure's field.
  LoggerAddr yOfSecond = qt.ring.start + 28 + 12 + 4 + 4;
  const auto* field = HostPtr<FieldRecord>(FindVariableByAddress(yOfSecond));
  ASSERT_NE(field, nullptr);
  EXPECT_STREQ(FieldName(field), "y");
}

TEST_F(StructureTypesTest, DuplicatesAndNames) {
  struct Case {
    const char* program;
    const char* messages;
  } cases[] = {
      {"StructureType T\n a\nEndStructureType\nDim S As T\nPublic S As T\n",
       "line 5: Duplicate variable name S\r\n"},
      // The instance being declared still carries the type's name.
      {"StructureType T\n a\nEndStructureType\nDim T As T\n", "line 4: Duplicate variable name T\r\n"},
      {"StructureType T\n a\nEndStructureType\nSub One\n Dim S As T\nEndSub\nSub Two\n Dim S As T\nEndSub\n",
       ""},
      {"StructureType T\n a\nEndStructureType\nSub One\n Dim S As T\n Dim S As T\nEndSub\n",
       "line 6: Duplicate variable name S\r\n"},
      {"StructureType T\n a\nEndStructureType\nDim ABCDEFGHIJKLMNOPQRSTU As T\n",
       "line 4: Name ABCDEFGHIJKLMNOPQRSTU is too large, limit is 20 characters.\r\n"},
      {"StructureType T\n a\n StructureType U\n b\nEndStructureType\n", "line 3: Structure inside Structure\r\n"},
      {"EndStructureType\n", "line 1: EndStructure without Structure\r\n"},
      {"Dim S As Unknown\n", "line 1: Variable Type Unknown not supported\r\n"},
      {"StructureType T\n a\n ReadOnly b\nEndStructureType\n", "line 3: b not yet declared.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ResetCompileState();
    // Locals of the same name in different Subs are accepted; a repeat inside one Sub is not.
    EXPECT_EQ(Compile(c.program), c.messages);
  }
  // A refused declaration leaves no instance behind.
  ResetCompileState();
  Compile("StructureType T\n a\nEndStructureType\nDim S As T\nDim S As T\nBeginProg\nEndProg\n");
  int32_t instances = 0;
  for (LoggerAddr a = gStructureInstances; a != 0; a = HostPtr<StructureInstance>(a)->next) ++instances;
  // The second Dim S is refused, so only the first instance is left in the list.
  EXPECT_EQ(instances, 1);
}

TEST_F(StructureTypesTest, UnitsAndReadOnlyOnMembers) {
  EXPECT_EQ(Compile("StructureType T\n a\n b As LONG\n Units b = mm\n ReadOnly a\nEndStructureType\n"), "");
  auto* f = HostPtr<FieldRecord>(Type("T")->fields);
  // Units names b, the second field, while ReadOnly marks a, the first, with access 1.
  EXPECT_STREQ(HostPtr<const char>(f[1].units), "mm");
  EXPECT_EQ(f[0].access, 1u);
  EXPECT_EQ(f[1].access, 0u);
}

TEST_F(StructureTypesTest, StampsChangeFlagsAndReads) {
  ASSERT_EQ(Compile("StructureType T\n a\n b As LONG\nEndStructureType\nDim S(3) As T\nBeginProg\nEndProg\n", true),
            "");
  int32_t number = FindStructureVariable("S");
  ASSERT_GT(number, 0);
  TableRecord& t = *TableAt(number);
  ASSERT_EQ(t.frameBytes, 24);
  uint8_t* ring = HostPtr<uint8_t>(t.ring.start);
  // Give each record a distinct value and a stale stamp.
  for (int k = 0; k < 3; ++k) {
    // The stamp is the first 4 bytes of each 24-byte frame; b is 12 + 4 bytes in, so the frames
    // hold b = 100, 101, 102.
    StoreAt<uint32_t>(ring + 24 * k, 77);
    StoreAt<int32_t>(ring + 24 * k + 12 + 4, 100 + k);
  }
  // The newest record is the last one; its element index counts from the end of the ring.
  StampTableRecord(AddrOf(&t), t.ring.start + 24);
  // Only the stamped frame's stamp is cleared; the one before it keeps 77.
  EXPECT_EQ(LoadAt<uint32_t>(ring + 24), 0u);
  EXPECT_EQ(LoadAt<uint32_t>(ring), 77u);
  EXPECT_NE(t.flags & 0x8000000u, 0u);
  SnapshotChangeFlags();
  int32_t run = 0;
  LoggerAddr next = 0;
  // The second of three frames is element 2 counted from the end of the ring: one changed run of
  // length 1, and next 0 means no run follows.
  EXPECT_EQ(NextChangedRun(&t, &run, &next), 2);
  EXPECT_EQ(run, 1);
  EXPECT_EQ(next, 0u);
  // All records at once: every element changed, one run.
  StampTableRecord(AddrOf(&t), 0);
  SnapshotChangeFlags();
  EXPECT_EQ(NextChangedRun(&t, &run, &next), 1);
  EXPECT_EQ(run, 3);
  SnapshotChangeFlags();
  // A further snapshot with no new stamp finds no changed run.
  EXPECT_EQ(NextChangedRun(&t, &run, &next), 0);

  // One value of the record two back, then more than a frame: the rest of that record and the whole
  // frames before it.
  uint32_t out[4];
  int32_t value = 0;
  ReadStructureRecords(out, &t, reinterpret_cast<uint8_t*>(&value), 2, 0, 4, 4);
  // Two back from the newest, third frame is the second frame, whose b is 101.
  EXPECT_EQ(value, 101);
  EXPECT_EQ(out[2], 2u);
  EXPECT_EQ(out[3], 1u);
  uint8_t many[64] = {};
  ReadStructureRecords(out, &t, many, 2, 0, 4, 40);
  EXPECT_EQ(LoadAt<int32_t>(many), 101);
  // After the 8 bytes left in the second frame (b and the 4 after it), reading goes on into the
  // older first frame: its header 12 and a 4 put its b, 100, at 8 + 12 + 4.
  EXPECT_EQ(LoadAt<int32_t>(many + 8 + 12 + 4), 100);
  EXPECT_EQ(out[3], 2u);
  // Records back beyond the ring wraps; below 1 reads the newest.
  ReadStructureRecords(out, &t, reinterpret_cast<uint8_t*>(&value), 5, 0, 4, 4);
  EXPECT_EQ(out[2], 2u);
  ReadStructureRecords(out, &t, reinterpret_cast<uint8_t*>(&value), 0, 0, 4, 4);
  // Zero records back reads the newest frame, the third, with b = 102.
  EXPECT_EQ(value, 102);
}

TEST_F(StructureTypesTest, RoutineParametersAreInstancesAtTheirPositions) {
  // A routine parameter of a structure type is an instance at its position, not a variable.
  EXPECT_EQ(Compile("StructureType T\n a\nEndStructureType\nSub Work(P As T, k)\nEndSub\n"), "");
  StructureInstance* p = Instance("P");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kind, kKindLocal);
  // Positions count parameters from 1: P is 1 and k is 2.
  EXPECT_EQ(p->position, 1);
  EXPECT_NE(p->owner, 0u);
  EXPECT_EQ(StructureInstanceId(p->owner, 1, 0), 1u);  // table number 0 until registered
  // Position 2 is k, no structure parameter, so no instance id is found.
  EXPECT_EQ(StructureInstanceId(p->owner, 2, 0), 0u);
}

}  // namespace
