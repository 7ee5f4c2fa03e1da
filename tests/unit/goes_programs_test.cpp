// GOES messages of programs compiled and run through the logger's loop: the table's stored record calls
// its GoesTable back, which builds the message from the record in the format the program chose.
#include <string>

#include "comms/goes_tables.h"
#include "program_run_fixture.h"
#include "tables/data_table.h"

namespace {

class GoesProgramsTest : public ProgramRunTest {
 protected:
  // Compiles a program whose table G holds `goes` and the fields after it, sets X = 12.34 and Y(i) = 10000 + i,
  // calls G once and returns the message its GoesTable built.
  std::string Message(const std::string& goes) {
    return Run("Public X, Y(16), Msg As String * 40, I As Long\r\n"
               "DataTable (G,True,-1)\r\n" +
               goes +
               "EndTable\r\n"
               "BeginProg\r\n"
               "  Scan (1,Sec,0,1)\r\n"
               "    X = 12.34\r\n"
               "    For I = 1 To 16 : Y(I) = 10000 + I : Next I\r\n"
               "    CallTable G\r\n"
               "  NextScan\r\n"
               "EndProg\r\n");
  }
  // Compiles and runs a program whose table G holds a GoesTable; the message its last record built.
  std::string Run(const std::string& program) {
    std::string messages = Compile(program);
    EXPECT_EQ(messages, "") << program;
    RunCompiledProgram(gBeginProgRecord);
    int32_t n = FindTableByName("G");
    if (n <= 0) return "<no table>";
    for (LoggerAddr r = TableAt(n)->head; r != 0; r = HostPtr<RecordHead>(r)->next) {
      if (HostPtr<RecordHead>(r)->executor != kExecutorGoesTable) continue;
      const auto* goesTable = HostPtr<GoesTableRecord>(r);
      if (goesTable->messageStart == 0) return "<none>";
      return std::string(HostPtr<char>(goesTable->messageStart), goesTable->messageEnd - goesTable->messageStart);
    }
    return "<no GoesTable>";
  }
};

// Every format once, on 12.34 with two decimal places and a width of 5. Formats 0 and 1 send FP2 (1234
// with exponent 2: the word 0x44D2), whatever width and decimal places the field gives: 0 as three
// characters of 6 bits (4, 19, 18, each with bit 6 set), 1 as its decimal text. Formats 4 and 5 send
// 1234 as a pseudo-binary integer of four characters; 5 and 6 head the field's run with the age of its
// record (0 minutes: "B", block 1, age sent as 1; " :L 0 #0 ", the table having no interval).
TEST_F(GoesProgramsTest, EveryFormatRendersTheStoredValue) {
  const struct {
    int format;
    std::string message;
  } cases[] = {
      {0, "L\r\nDSR"},
      {1, "L\r\n\r\n+12.34,"},
      {2, "\r\nL\r\n12.34\r\n"},
      {3, "\r\nL,\r\n12.34,\r\n"},
      {4, "@@SR"},
      {5, std::string("B\x01\x01") + "@@SR"},
      {6, "\r\n :L 0 #0 12.34\r\n"},
  };
  for (const auto& c : cases) {
    SetUp();
    EXPECT_EQ(Message("  GoesTable (Msg,0,0,0,65,0," + std::to_string(c.format) +
                      ")\r\n  GoesField (1,1,2,5,\"L\")\r\n  Sample (1,X,IEEE4)\r\n"),
              c.message)
        << c.format;
    TearDown();
  }
}

// A message limited to one transmit frame of the random block (79 bytes) is cut 2 bytes short of its end
// where the field without a record count overruns it, so that it still ends in its line end. Y's values
// take 6 bytes each with their blank; 77 bytes hold, after X's row (9 bytes: line end, 12.34, line end),
// 11 values (66 bytes) and 2 bytes of 10012; after X's value and its blank (8 bytes), 11 values and 3.
TEST_F(GoesProgramsTest, AMessageCutAtItsEndKeepsItsLineEnd) {
  std::string values;
  for (int i = 1; i <= 11; ++i) values += std::to_string(10000 + i) + " ";
  const struct {
    int grouping;
    std::string message;
  } cases[] = {
      {0, "\r\n12.34\r\n" + values + "10\r\n"},
      {1, "\r\n12.34 " + values + "100\r\n"},
  };
  for (const auto& c : cases) {
    SetUp();
    std::string m = Message("  GoesTable (Msg," + std::to_string(c.grouping) +
                            ",3,1,65,0,2)\r\n  GoesField (1,1,2,5,\"\")\r\n  Sample (1,X,IEEE4)\r\n"
                            "  GoesField (0,1,0,5,\"\")\r\n  Sample (16,Y(1),IEEE4)\r\n");
    EXPECT_EQ(m.size(), 79u) << c.grouping;
    EXPECT_EQ(m, c.message) << c.grouping;
    TearDown();
  }
}

// Each field fetches the record its own values are in: X (2 records, step 1) and Z (1 record, step 2) are
// both due in a row while their record numbers differ. After three scans the current record number is 3,
// and a field's record is 3 - 1 - counter + step. Oldest first the counters start at step x count: X 2, Z
// 2. Row 2: X record 3-1-2+1 = 1 (20.5), Z record 3-1-2+2 = 2 (-15); row 1: X record 2 (30.5), Z not due
// ("///" of width 3). Newest first the counters start at the step and rows count from 1: row 1: X record
// 3-1-1+1 = 2 (30.5), Z (counter 2) not due; row 2: X record 1 (20.5), Z record 2 (-15).
// A field that wants the record fetched just before takes it as found or missing: after one scan, with
// Z (2 records, step 1) beside X, row 2 wants record 1-1-2+1 = -1 for both (missing: "////" and "///"),
// row 1 record 0 (10.5 and -5).
TEST_F(GoesProgramsTest, AFieldFetchesTheRecordItsValueIsIn) {
  const struct {
    int order;
    std::string zField;
    int scans;
    std::string message;
  } cases[] = {
      {0, "1,2", 3, "\r\nA C\r\n20.5 -15\r\n30.5 ///\r\n"},
      {1, "1,2", 3, "\r\nA C\r\n30.5 ///\r\n20.5 -15\r\n"},
      {0, "2,1", 1, "\r\nA C\r\n//// ///\r\n10.5  -5\r\n"},
  };
  for (const auto& c : cases) {
    SetUp();
    EXPECT_EQ(Run("Public X, Z, Msg As String * 40, N As Long\r\n"
                  "DataTable (G,True,10)\r\n"
                  "  GoesTable (Msg,0,0,0,65," + std::to_string(c.order) + ",2)\r\n"
                  "  GoesField (2,1,1,4,\"A\")\r\n"
                  "  Sample (1,X,IEEE4)\r\n"
                  "  GoesField (" + c.zField + ",0,3,\"C\")\r\n"
                  "  Sample (1,Z,IEEE4)\r\n"
                  "EndTable\r\n"
                  "BeginProg\r\n"
                  "  Scan (1,Sec,0," + std::to_string(c.scans) + ")\r\n"
                  "    N = N + 1\r\n"
                  "    X = N * 10 + 0.5\r\n"
                  "    Z = -5 * N\r\n"
                  "    CallTable G\r\n"
                  "  NextScan\r\n"
                  "EndProg\r\n"),
              c.message)
        << c.order << " " << c.zField;
    TearDown();
  }
}

// The values of one field are parted by the format's separator, and the last keeps the separator or row
// end it had: X (12.34) and Y(1..3) (10001..10003), each one record, in a row; then Y(1..3) as a field
// without a record count. Format 6 runs each counted field under its heading " :?? 0 #0 " (no label, age
// 0, no interval). Formats 0, 1, 4 and 5 send fixed-width values together as before: format 4 sends
// 10001 as four characters of six bits 0, 2, 28, 17 with bit 6 set ("@B\Q").
TEST_F(GoesProgramsTest, TheValuesOfOneFieldAreSeparated) {
  const struct {
    int format;
    std::string fields;
    std::string message;
  } cases[] = {
      {2, "GoesField (1,1,2,5,\"\")\r\n  Sample (1,X,IEEE4)\r\n  GoesField (1,1,0,5,\"\")\r\n  Sample (3,Y(1),IEEE4)\r\n",
       "\r\n12.34 10001 10002 10003\r\n"},
      {3, "GoesField (1,1,2,5,\"\")\r\n  Sample (1,X,IEEE4)\r\n  GoesField (1,1,0,5,\"\")\r\n  Sample (3,Y(1),IEEE4)\r\n",
       "\r\n12.34,10001,10002,10003,\r\n"},
      {6, "GoesField (1,1,2,5,\"\")\r\n  Sample (1,X,IEEE4)\r\n  GoesField (1,1,0,5,\"\")\r\n  Sample (3,Y(1),IEEE4)\r\n",
       "\r\n :?? 0 #0 12.34  :?? 0 #0 10001 10002 10003\r\n"},
      {2, "GoesField (0,1,0,5,\"\")\r\n  Sample (3,Y(1),IEEE4)\r\n", "\r\n10001 10002 10003\r\n"},
      // Without width and decimal places format 2 sends each value as three 18-bit characters:
      // 10001 = 2 x 4096 + 28 x 64 + 17.
      {2, "GoesField (0,1,0,0,\"\")\r\n  Sample (3,Y(1),IEEE4)\r\n", "\r\nB\\Q B\\R B\\S\r\n"},
      {4, "GoesField (0,1,0,5,\"\")\r\n  Sample (3,Y(1),IEEE4)\r\n", "@B\\Q@B\\R@B\\S"},
  };
  for (const auto& c : cases) {
    SetUp();
    EXPECT_EQ(Message("  GoesTable (Msg,0,0,0,65,0," + std::to_string(c.format) + ")\r\n  " + c.fields), c.message)
        << c.format << " " << c.fields;
    TearDown();
  }
}

}  // namespace
