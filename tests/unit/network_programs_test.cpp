// The clock peer of a program run through the logger's loop: the one thing NodixClock leaves behind is
// the address the clock-set requests come from, which no program variable shows.
#include "comms/network_setup.h"
#include "program_run_fixture.h"

namespace {

using NetworkProgramsTest = ProgramRunTest;

// NodixClock takes its address anew on each pass and keeps the low 16 bits: 69999 (0x1116F) on the first
// pass gives 0x116F = 4463, 70000 on the second gives 70000 - 65536 = 4464.
TEST_F(NetworkProgramsTest, NodixClockTakesThePeerAddressEachPass) {
  ASSERT_EQ(Compile("Public ClockNode As Long\r\n"
                    "BeginProg\r\n"
                    "  ClockNode = 69999\r\n"
                    "  Scan (1,Sec,0,2)\r\n"
                    "    NodixClock (ClockNode)\r\n"
                    "    ClockNode = ClockNode + 1\r\n"
                    "  NextScan\r\n"
                    "EndProg\r\n"),
            "");
  EXPECT_EQ(ClockPeerAddress(), 0);
  RunCompiledProgram(gBeginProgRecord);
  EXPECT_EQ(ClockPeerAddress(), 4464);
}

}  // namespace
