// The background measurements of every program report into the Status table: the battery, the panel
// temperature and each range's calibration, which a program reads as Status fields. The program is
// compiled whole; its background records run on the raw results the hardware would leave, then its main
// scan reads the fields.
#include <string>
#include <vector>

#include "measure/analog_measurement.h"
#include "measure/background_sequence.h"
#include "measure/status_fields.h"
#include "program/scan_timing.h"
#include "program_run_fixture.h"

namespace {

class BackgroundStatusTest : public ProgramRunTest {
 protected:
  // The background record with `executor`.
  static LoggerAddr BackgroundRecord(uint32_t executor) {
    for (LoggerAddr r = gSequenceFirstRecord[1]; r != 0; r = HostPtr<RecordHead>(r)->next)
      if (HostPtr<RecordHead>(r)->executor == executor) return r;
    ADD_FAILURE() << "no background record " << executor;
    return 0;
  }
  // Writes readings (averages in counts; 0 is outside the converter's span) at `raw`, each summed over
  // `ticks` (two words above 65 ticks); returns the word after them.
  static uint32_t* PutReadings(uint32_t* raw, int32_t ticks, const std::vector<uint32_t>& averages) {
    for (uint32_t average : averages) {
      uint64_t sum = uint64_t{average} * static_cast<uint32_t>(ticks);
      *raw++ = static_cast<uint32_t>(sum & 0x3FFFFFFFu);
      if (WordsPerReading(ticks) == 2) *raw++ = static_cast<uint32_t>(sum >> 30);
    }
    return raw;
  }
  template <typename Record>
  static uint32_t* RawOf(LoggerAddr record) {
    const auto& r = *HostPtr<Record>(record);
    return HostPtr<uint32_t>(LoadAt<LoggerAddr>(HostPtr(r.resultPointer)) + r.resultOffset * 4u);
  }
};

// The Status fields after the slow-sequence fields (which shrink to the program's sequences) keep their
// places: a program reads them where the logger writes them.
TEST_F(BackgroundStatusTest, FieldsAfterTheSlowSequenceFieldsRead) {
  ASSERT_EQ(Compile("Public Gain(3), Amps(2), Off As Long, i As Long\r\n"
                    "BeginProg\r\n  Scan (1,Sec,0,1)\r\n"
                    "    For i = 1 To 3\r\n      Gain(i) = Status.CalGain(i)\r\n    Next i\r\n"
                    "    Amps(2) = Status.CalCurrent(2)\r\n    Off = Status.CalOffset(3)\r\n"
                    "  NextScan\r\nEndProg\r\n"),
            "");
  const float gains[3] = {0.5f, 0.25f, 0.125f};
  for (int i = 0; i < 3; ++i) SetStatusValue("CalGain", i, gains[i]);
  SetStatusValue("CalCurrent", 1, 1.5f);
  SetStatusValue("CalOffset", 2, int32_t{-7});
  RunCompiledProgram(gBeginProgRecord);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Get<float>("Gain", i), gains[i]) << i;
  EXPECT_EQ(Get<float>("Amps", 1), 1.5f);
  EXPECT_EQ(Get<int32_t>("Off"), -7);
}

}  // namespace
