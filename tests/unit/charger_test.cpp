/*
 * Tests for PQ900 charger support. A charger record is valid only when bytes 60 and 61 hold the
 * signature of its first 60 bytes. With no board present, reading a record leaves a cleared buffer
 * that fails that check. The tests also cover the compiled layout of the PQ900Status structure and
 * the compile-time rules for its interval and placement. They check that PQ900SendOS needs a
 * constant name of at most 39 characters and stores "not sent" when no board is present.
 * FactoryDefaultSettings compiles to a record that just passes control on.
 */
#include "measure/charger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/checksums.h"
#include "statements/executors.h"
#include "measure/measure_services.h"
#include "output_test_support.h"
#include "program/program_services.h"
#include "tables/structure_types.h"

using namespace output_test;

namespace {

class ChargerTest : public ProgramTest {};

TEST_F(ChargerTest, RecordIsValidOnlyWithTheSignatureOfItsFirstSixtyBytes) {
  uint8_t record[kChargerRecordBytes];
  // A varied, mostly nonzero pattern, so that a changed byte actually changes the signature.
  for (int i = 0; i < kChargerRecordBytes; ++i) record[i] = static_cast<uint8_t>(7 * i + 3);
  uint16_t s = CalcSignature(kSignatureSeed, record, record + 60);
  // The signature is stored low byte first: byte 60 holds s & 0xFF, byte 61 holds s >> 8.
  record[60] = static_cast<uint8_t>(s & 0xFF);
  record[61] = static_cast<uint8_t>(s >> 8);
  EXPECT_EQ(ChargerRecordValid(record), 1);
  // A flipped bit at the first, a middle and the last covered byte must each fail.
  for (int i : {0, 31, 59}) {
    uint8_t changed[kChargerRecordBytes];
    std::memcpy(changed, record, sizeof changed);
    changed[i] ^= 0x40;
    EXPECT_EQ(ChargerRecordValid(changed), 0) << i;
  }
  // Bytes 62-63 are outside the check; the signature's bytes swapped are not it.
  record[63] ^= 0xFF;
  EXPECT_EQ(ChargerRecordValid(record), 1);
  std::swap(record[60], record[61]);
  // Swapping two equal bytes leaves the record unchanged, so the check is made only when they
  // differ.
  if (record[60] != record[61]) {
    EXPECT_EQ(ChargerRecordValid(record), 0);
  }
}

TEST_F(ChargerTest, NoBoardGivesNoValidRecord) {
  // The host has no board: the cleared buffer must not pass, which needs sixty zero bytes not to sign to 0.
  uint8_t zeros[60] = {};
  // If sixty zeros signed to 0, a cleared buffer would pass as valid.
  EXPECT_NE(CalcSignature(kSignatureSeed, zeros, zeros + 60), 0);
  uint8_t buffer[kChargerRecordBytes];
  // Filling with 0xA5 shows that the read clears every byte, not just the first 60.
  std::memset(buffer, 0xA5, sizeof buffer);
  EXPECT_EQ(ReadChargerRecord(buffer), 0);
  for (uint8_t b : buffer) EXPECT_EQ(b, 0);
}

TEST_F(ChargerTest, StatusStructureHasItsThirtyTwoFields) {
  ASSERT_EQ(CompileProgram("Public X, S As String * 28\r\nPQ900Status (10,Sec)\r\nBeginProg\r\nScan (1,Sec,3,0)\r\n"
                           "X = PQ900Status.BattBProbeTemp\r\nS = PQ900Status.InputChargeStatus\r\n"
                           "NextScan\r\nEndProg\r\n"),
            "");
  uint32_t type = FindStructureType("PQ900Status", 0);
  ASSERT_NE(type, 0u);
  struct Expected {
    int index;
    DataType type;
    uint32_t bytes;
    uint32_t offset;
    const char* units;
  };
  // Floats of 4 bytes and texts of 28 (fields 5, 9, 15 and 27), laid out one after another.
  for (const Expected& e : {Expected{0, kTypeFloat, 4, 0, "Volts"}, Expected{1, kTypeFloat, 4, 4, "Amps"},
                            Expected{4, kTypeString, 28, 16, ""}, Expected{5, kTypeFloat, 4, 44, "Amps"},
                            Expected{8, kTypeString, 28, 56, ""}, Expected{11, kTypeFloat, 4, 92, "%"},
                            Expected{14, kTypeString, 28, 104, ""}, Expected{26, kTypeString, 28, 176, ""},
                            Expected{27, kTypeFloat, 4, 204, "\xB0" "C"},
                            Expected{31, kTypeFloat, 4, 220, "\xB0" "C"}}) {
    const FieldRecord* f = FindStructureField(kPq900StatusFieldNames[e.index], type);
    ASSERT_NE(f, nullptr) << e.index;
    EXPECT_EQ(f->type, e.type) << e.index;
    EXPECT_EQ(f->bytes, e.bytes) << e.index;
    // Text fields count 28 characters, floats count 1, d1 repeats the count, and indexing starts
    // at 1.
    EXPECT_EQ(f->count, e.type == kTypeString ? 28u : 1u) << e.index;
    EXPECT_EQ(f->d1, f->count) << e.index;
    EXPECT_EQ(f->firstIndex, 1u) << e.index;
    // Offsets follow the sizes: floats 0 to 3 end at 16, the 28-byte text at 16 ends at 44, where
    // field 5 starts.
    EXPECT_EQ(f->offset, e.offset) << e.index;
    EXPECT_STREQ(HostPtr<const char>(f->units), e.units) << e.index;
    EXPECT_STREQ(HostPtr<const char>(f->description), "") << e.index;
  }
  // Index 31 is the last of the 32 names.
  EXPECT_EQ(std::string(kPq900StatusFieldNames[31]), "BattBProbeTemp");
}

TEST_F(ChargerTest, StatusIntervalAndPlacement) {
  struct Case {
    const char* statements;
    const char* messages;
  } cases[] = {
      {"PQ900Status (1,Sec)\r\n", ""},
      {"PQ900Status (86400,Sec)\r\n", ""},
      {"PQ900Status (1500,mSec)\r\n", "line 2: PQ900Status update interval must be an integer multiple of 1 second.\r\n"},
      {"PQ900Status (2,Day)\r\n", "line 2: PQ900Status update interval must be 1 day or less.\r\n"},
      // The second statement is refused by its handler; its structure is not built twice.
      {"PQ900Status (1,Sec)\r\nPQ900Status (1,Min)\r\n",
       "line 3: PQ900Status can only be declared once in a program.\r\n"},
  };
  for (const Case& c : cases) {
    // Each case adds a scan that reads PanelTemp, so the structure must exist for the compile to
    // succeed.
    EXPECT_EQ(CompileProgram(std::string("Public X\r\n") + c.statements +
                             "BeginProg\r\nScan (1,Sec,3,0)\r\nX = PQ900Status.PanelTemp\r\nNextScan\r\nEndProg\r\n"),
              c.messages)
        << c.statements;
  }
  // Declaring it inside a scan is refused even when the interval is valid.
  EXPECT_EQ(CompileProgram("BeginProg\r\nScan (1,Sec,3,0)\r\nPQ900Status (1,Sec)\r\nNextScan\r\nEndProg\r\n"),
            "line 3: PQ900Status cannot be declared inside a scan.\r\n");
}

TEST_F(ChargerTest, SendOSNeedsAConstantShortName) {
  // "CPU:" plus 35 characters makes exactly 39, the longest accepted name; one more is refused
  // below.
  const std::string name39 = "CPU:" + std::string(35, 'a');
  EXPECT_EQ(CompileProgram("Public R\r\nBeginProg\r\nPQ900SendOS (R, \"" + name39 + "\")\r\nEndProg\r\n"), "");
  // Word 1 of the BeginProg record is taken as the program's first statement record.
  LoggerAddr record = gBeginProgRecord != 0 ? HostPtr<uint32_t>(gBeginProgRecord)[1] : 0;
  ASSERT_NE(record, 0u);
  auto* r = HostPtr<PQ900SendOSRecord>(record);
  ASSERT_EQ(r->executor, kExecutorPQ900SendOS);
  EXPECT_EQ(std::string(r->fileName), name39);
  // No board on the host: the outcome stored is "not sent".
  ASSERT_NE(r->result, 0u);
  // Setting 5 first shows that the executor writes 0 itself, then hands back its next record.
  StoreAt<float>(HostPtr(r->result), 5.0f);
  EXPECT_EQ(RunExecutor(record), r->next);
  EXPECT_EQ(LoadAt<float>(HostPtr(r->result)), 0.0f);

  EXPECT_EQ(CompileProgram("Public R\r\nBeginProg\r\nPQ900SendOS (R, \"" + name39 + "b\")\r\nEndProg\r\n"),
            "line 3: Filename is too long, (max is 39)\r\n");
  // A string variable is refused even though it could hold the name.
  EXPECT_EQ(CompileProgram("Public R, S As String * 50\r\nBeginProg\r\nPQ900SendOS (R, S)\r\nEndProg\r\n"),
            "line 3: Filename must be a constant\r\n");
}

TEST_F(ChargerTest, FactoryDefaultSettingsPassesOn) {
  EXPECT_EQ(CompileProgram("BeginProg\r\nFactoryDefaultSettings\r\nEndProg\r\n"), "");
  LoggerAddr record = HostPtr<uint32_t>(gBeginProgRecord)[1];
  ASSERT_NE(record, 0u);
  // The statement compiles to a plain next-record step, and running it just returns the record's
  // word 1.
  EXPECT_EQ(HostPtr<uint32_t>(record)[0], kExecutorNextRecord);
  EXPECT_EQ(RunExecutor(record), HostPtr<uint32_t>(record)[1]);
}

}  // namespace
