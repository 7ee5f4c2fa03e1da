// Argos messages of programs compiled and run through the logger's loop: the table's last records packed
// by the widths of the data format, as the transmitter's port work packs them.
#include <string>
#include <vector>

#include "comms/satellite_transmitters.h"
#include "program_run_fixture.h"

namespace {

class ArgosProgramsTest : public ProgramRunTest {
 protected:
  // Compiles a program that stores Level = 16 + n, Gate = 65535 and Count = n in scan n of three and
  // packs its last two records in `format`; returns the ArgosData record after the run.
  ArgosDataRecord* Run(const std::string& format) {
    std::string messages = Compile("Public Level As Long, Gate As Long, Count As Long, Res As Long\r\n"
                                   "DataTable (Hourly,True,100)\r\n"
                                   "  Sample (1,Level,Long)\r\n"
                                   "  Sample (1,Gate,Long)\r\n"
                                   "  Sample (1,Count,Long)\r\n"
                                   "EndTable\r\n"
                                   "BeginProg\r\n"
                                   "  Scan (1,Sec,0,3)\r\n"
                                   "    Count = Count + 1\r\n"
                                   "    Level = 16 + Count\r\n"
                                   "    Gate = 65535\r\n"
                                   "    CallTable Hourly\r\n"
                                   "    ArgosData (Res,3,Hourly,2,\"" +
                                   format +
                                   "\")\r\n"
                                   "  NextScan\r\n"
                                   "EndProg\r\n");
    EXPECT_EQ(messages, "") << format;
    RunCompiledProgram(gBeginProgRecord);
    std::vector<LoggerAddr> records = Records(kExecutorArgosData);
    return records.size() == 1 ? HostPtr<ArgosDataRecord>(records[0]) : nullptr;
  }
};

// The message is a stream of 32-bit words, most significant bit first: 8 bits of 2, 8 of the selector
// (3), 8 of the byte count, then the values of the records of Count 2 and 3, each by the next width of
// the format (16 once the format is used up); the last word is shifted left over its unused bits. A
// width of 0 leaves the value out: Gate's 65535 would show as ones in any bit it took.
TEST_F(ArgosProgramsTest, AWidthOfNoBitsLeavesTheValueOut) {
  const struct {
    const char* format;
    int32_t byteCount;  // the bytes of one record, rounded up, times 2
    int32_t packed;     // the value bits of both records, rounded up to bytes
    std::vector<uint32_t> words;
  } cases[] = {
      // 8 + 0 + 4 = 12 bits: 2 bytes a record, 4 in all. Level 18 (0x12) fills the first word; then
      // Count 2, Level 19 (0x13), Count 3: 0x2133 in 16 bits, shifted 16 left. 24 value bits: 3 bytes.
      {"8,0,4", 4, 3, {0x02030412u, 0x21330000u}},
      // 0 + 16 + 16 = 32 bits: 4 bytes a record, 8 in all. Level is left out; Gate 0xFFFF is split
      // 8 + 8 over the word end, then Count 2 (0x0002); again for the second record, Count 3 (0x0003)
      // ending 24 bits into the third word, shifted 8 left. 64 value bits: 8 bytes.
      {"0,16", 8, 8, {0x020308FFu, 0xFF0002FFu, 0xFF000300u}},
      // Nothing but the header: 0 bytes; its 24 bits shifted 8 left.
      {"0,0,0", 0, 0, {0x02030000u}},
  };
  for (const auto& c : cases) {
    SetUp();
    ArgosDataRecord* r = Run(c.format);
    ASSERT_NE(r, nullptr) << c.format;
    EXPECT_EQ(r->byteCount, c.byteCount) << c.format;
    EXPECT_EQ(ArgosFormatRecords(r, false), c.packed) << c.format;
    const auto* message = HostPtr<const uint32_t>(r->messageBuffer);
    for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(message[i], c.words[i]) << c.format << " word " << i;
    TearDown();
  }
}

}  // namespace
