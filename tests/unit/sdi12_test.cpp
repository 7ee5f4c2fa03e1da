#include "measure/sdi12.h"

#include <gtest/gtest.h>

#include <string>

#include "measure/terminal_usage.h"
#include "output_test_support.h"

using namespace output_test;

namespace {

class Sdi12Test : public ProgramTest {
 protected:
  // D(5), DD(4) and V(999) set the room that NaN fill checks and sensor responses measure against,
  // and Cmd lets a command come from a string variable.
  std::string Compile(const std::string& statements) {
    return CompileProgram("Public D(5), V(999), Cmd As String * 50\r\nPublic DD(4) As Double\r\n"
                          "BeginProg\r\nScan (1,Sec,3,0)\r\n" + statements + "NextScan\r\nEndProg\r\n");
  }
};

// A NaN fill count must be -1 or lie between 1 and the elements left from the destination's start.
// D() leaves 5, D(3) leaves 3 and DD() leaves 4, so 10, 4 and -2 are each refused.
TEST_F(Sdi12Test, RecorderPortCommandAndNanFill) {
  struct Case {
    const char* statement;
    const char* messages;
  } cases[] = {
      {"SDI12Recorder (D(), C1, \"0\", \"M!\", 1, 0)\r\n", ""},
      {"SDI12Recorder (D(), C2, \"0\", \"M!\", 1, 0)\r\n", "line 5: Invalid SDI-12 port, must be C1, C3, C5, or C7\r\n"},
      {"SDI12Recorder (D(), C3, \"0\", Cmd, 1, 0, -1)\r\n", ""},
      {"SDI12Recorder (D(), C3, \"0\", \"M!\", 1, 0, 5)\r\n", ""},
      {"SDI12Recorder (D(), C3, \"0\", \"M!\", 1, 0, 10)\r\n",
       "line 5: Illegal NAN fill locations, legal is -1 or 1..5(room in the destination array)\r\n"},
      {"SDI12Recorder (D(3), C3, \"0\", \"M!\", 1, 0, 4)\r\n",
       "line 5: Illegal NAN fill locations, legal is -1 or 1..3(room in the destination array)\r\n"},
      {"SDI12Recorder (DD(), C3, \"0\", \"M!\", 1, 0, -2)\r\n",
       "line 5: Illegal NAN fill locations, legal is -1 or 1..4(room in the destination array)\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Compile(c.statement), c.messages) << c.statement;
  // An invalid port goes on with C1 and books nothing.
  Compile("SDI12Recorder (D(), C2, \"0\", \"M!\", 1, 0)\r\n");
  // Recorder ports appear as one bit per terminal. C1 gives 1 and C5 gives 4, and
  // PortUsageTable[0], C1's entry, stays unbooked after the refused C2.
  EXPECT_EQ(gSdi12RecorderPorts, 1u);
  EXPECT_EQ(PortUsageTable[0].use, 0u);
  Compile("SDI12Recorder (D(), C5, \"0\", \"M!\", 1, 0)\r\n");
  EXPECT_EQ(gSdi12RecorderPorts, 4u);
  // Terminal index 4 is C5, counting C1 as index 0.
  EXPECT_TRUE(IsSdi12Terminal(4));
}

TEST_F(Sdi12Test, CommandLengthLimit) {
  EXPECT_EQ(Compile("SDI12Recorder (D(), C7, \"0\", \"" + std::string(39, 'M') + "\", 1, 0, -1)\r\n"), "");
  // 40 characters exceed the limit of 39. Only the length message appears here, even though the
  // NaN fill of 10 is also out of D's room of 5.
  EXPECT_EQ(Compile("SDI12Recorder (D(), C7, \"0\", \"" + std::string(40, 'M') + "\", 1, 0, 10)\r\n"),
            "line 5: SDI12 command string too long, (max is 39)\r\n");
}

TEST_F(Sdi12Test, SensorBlocks) {
  struct Case {
    const char* statements;
    const char* messages;
  } cases[] = {
      {"SDI12SensorSetup (256, C3, 1, 10)\r\nSDI12SensorResponse (V())\r\n", ""},
      {"SDI12SensorSetup (0, C3, 1, 10)\r\nSDI12SensorResponse (V())\r\n", "line 5: Invalid Reps, must be 1..999.\r\n"},
      {"SDI12SensorSetup (1000, C3, 1, 10)\r\nSDI12SensorResponse (V())\r\n",
       "line 5: Invalid Reps, must be 1..999.\r\n"},
      {"SDI12SensorSetup (1, C3, 1, 1000)\r\nSDI12SensorResponse (V())\r\n",
       "line 5: Invalid response time, must be 1..999.\r\n"},
      {"SDI12SensorSetup (1, C3, 1, 0)\r\nSDI12SensorResponse (V())\r\n", ""},
      {"SDI12SensorSetup (1, C3, 1, 10)\r\nSDI12SensorSetup (1, C5, 1, 10)\r\nSDI12SensorResponse (V())\r\n",
       "line 6: Cannot Nest SDI12SensorSetup instructions.\r\n"},
      {"SDI12SensorResponse (V())\r\n", "line 5: SDI12SensorResponse must be preceeded by SDI12SensorSetup.\r\n"},
      // A recorder and a sensor on one terminal: reported by each SDI-12 statement while it stands.
      {"SDI12Recorder (D(), C3, \"0\", \"M!\", 1, 0)\r\nSDI12SensorSetup (1, C3, 1, 10)\r\n"
       "SDI12SensorResponse (V())\r\nSDI12Recorder (D(), C1, \"0\", \"M!\", 1, 0)\r\n",
       "line 6: SDI Recorder and Sensor cannot use the same port.\r\n"
       "line 8: SDI Recorder and Sensor cannot use the same port.\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Compile(c.statements), c.messages) << c.statements;

  // C7 sets bit 8 in the sensor mask, and a block closed by its Response leaves no open setup for
  // the end-of-program check to report.
  ASSERT_EQ(Compile("SDI12SensorSetup (3, C7, 1, 0)\r\nSDI12SensorResponse (V())\r\n"), "");
  EXPECT_EQ(gSdi12OpenSetup, 0u);
  EXPECT_EQ(gSdi12SensorPorts, 8u);
  EXPECT_EQ(CheckSdi12EndOfProgram(), 0);
}

}  // namespace
