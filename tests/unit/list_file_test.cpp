/*
 * Builds tables by hand in logger memory and checks the text WriteListFile writes for them. Each
 * named table gets a ruled block with its name, an interval line when its interval is non-zero,
 * and one line per field element. The fixture makes names and field arrays with MemAlloc, writes
 * the list to a per-process temporary file, reads it back and deletes it. A file that cannot be
 * created ends the compile, which is thrown as ProcessExit here.
 */
#include "driver/list_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "table_test_support.h"

using namespace table_test;

namespace {

class ListFileTest : public TablesTest {
 protected:
  // Copies the text into logger memory and returns its logger address, the form in which field
  // records hold names and units.
  LoggerAddr Text(const char* s) {
    auto* p = static_cast<char*>(MemAlloc(static_cast<int32_t>(std::strlen(s)) + 1));
    std::strcpy(p, s);
    return AddrOf(p);
  }
  // A table whose fields are given; its interval in `units`.
  TableRecord* Table(const char* name, std::initializer_list<FieldRecord> fields, int32_t interval = 0,
                     int32_t units = 0) {
    TableRecord* t = DeclareTable(name, 10);
    auto* f = static_cast<FieldRecord*>(MemAlloc(static_cast<int32_t>(fields.size() * sizeof(FieldRecord))));
    int i = 0;
    for (const FieldRecord& r : fields) f[i++] = r;
    t->fields = AddrOf(f);
    t->fieldCount = static_cast<int32_t>(fields.size());
    t->declaredInterval = interval;
    t->declaredUnits = units;
    return t;
  }
  FieldRecord Field(const char* name, DataType type, uint32_t count, uint32_t d1, uint32_t d2, uint32_t d3,
                    uint32_t first = 1, const char* units = "") {
    return FieldRecord{count, d1,         d2,          d3, first, 4 * count, 0, type,
                       0,     Text(name), Text(units), 0,  0,     0,         0, 0};
  }
  std::string Written() {
    // One file per process: ctest runs the tests of this suite side by side.
    std::string path = ::testing::TempDir() + "list_file_test_" + std::to_string(getpid()) + ".lst";
    WriteListFile(path.c_str());
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // Deleted once read, so a later test never reads an old list.
    std::remove(path.c_str());
    return s.str();
  }
};

const char kRule[] = "----------------------------------------------------\r\n";

TEST_F(ListFileTest, ElementLinesLastIndexFastest) {
  // Elements are listed with the last index changing fastest, and trailing dimensions of 1 are
  // dropped. C has dimensions 2,2,2 with first element 7, so its two elements are the 7th and 8th,
  // C(2,2,1) and C(2,2,2). One has a single element and no index at all.
  Table("Test", {Field("T", kTypeFloat, 3, 3, 1, 1), Field("M", kTypeLong, 6, 2, 3, 1, 1, "Volts"),
                 Field("C", kTypeFloat, 2, 2, 2, 2, 7), Field("One", kTypeFloat, 1, 1, 1, 1)});
  std::string expected = std::string(kRule) +
                         "Table: Test\r\nFields:\r\n"
                         " T(1)\r\n T(2)\r\n T(3)\r\n"
                         " M(1,1)\tUnits: Volts\r\n M(1,2)\tUnits: Volts\r\n M(1,3)\tUnits: Volts\r\n"
                         " M(2,1)\tUnits: Volts\r\n M(2,2)\tUnits: Volts\r\n M(2,3)\tUnits: Volts\r\n"
                         " C(2,2,1)\r\n C(2,2,2)\r\n"
                         " One\r\n\r\n";
  EXPECT_EQ(Written(), expected);
}

TEST_F(ListFileTest, StringFieldsCountStrings) {
  // Two strings of 24 characters; a single string's length moves to the front as its only dimension;
  // a zero length counts as 1 instead of dividing by zero.
  Table("Texts", {Field("S", kTypeString, 48, 2, 24, 1), Field("One", kTypeString, 24, 1, 24, 1),
                  Field("Zero", kTypeString, 2, 2, 1, 0)});
  std::string expected = std::string(kRule) + "Table: Texts\r\nFields:\r\n S(1)\r\n S(2)\r\n One(1)\r\n" +
                         " Zero\r\n Zero\r\n\r\n";
  EXPECT_EQ(Written(), expected);
}

TEST_F(ListFileTest, IntervalLinesNameTheirUnits) {
  const char* names[] = {"USEC", "MSEC", "SEC", "MIN", "HR", "DAY", "MON"};
  std::string expected;
  // Units 0 to 6 are listed as USEC, MSEC, SEC, MIN, HR, DAY and MON, in that order.
  for (int u = 0; u < 7; ++u) {
    char name[8];
    std::snprintf(name, sizeof name, "I%d", u);
    Table(name, {Field("X", kTypeFloat, 1, 1, 1, 1)}, 15, u);
    expected +=
        std::string(kRule) + "Table: " + name + "\r\nInterval: 15 " + names[u] + "\r\nFields:\r\n X\r\n\r\n";
  }
  TableAt(1)->name[0] = 0;  // a table without a name is not listed
  // Searching from position 1 finds the second rule, so this erases exactly the first table's
  // block.
  expected.erase(0, expected.find(kRule, 1));
  EXPECT_EQ(Written(), expected);
}

TEST_F(ListFileTest, UncreatableFileFailsTheCompile) {
  std::string path = ::testing::TempDir() + "no/such/dir/list.lst";
  // The directory does not exist, so the file cannot be opened.
  EXPECT_THROW(WriteListFile(path.c_str()), ProcessExit);
}

}  // namespace
