// The port checks, the SerialOpen steps with the port buffers they size, and the run-time slots of
// SerialOpen and ComPortIsActive.
#include "comms/com_ports.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "comms/comms_services.h"
#include "measure/terminal_usage.h"
#include "measure_fixture.h"
#include "tables/settings.h"

namespace {

using ComPortsTest = MeasureTest;

SerialOpenState* Open(int32_t port, int32_t baud, int32_t format, int32_t bufferSize) {
  if (CheckSerialOpenParameter(1, port) == 0) return nullptr;
  CheckSerialOpenParameter(2, baud);
  CheckSerialOpenParameter(3, format);
  CheckSerialOpenParameter(4, 0);
  auto* state = HostPtr<SerialOpenState>(CheckSerialOpenParameter(5, bufferSize));
  CheckSerialOpenParameter(255, 0);
  return state;
}

TEST_F(ComPortsTest, BaudRatesByPort) {
  struct Case {
    int32_t port, baud, legal;
  } cases[] = {
      {0, 0, -115200},  // automatic detection
      {0, 300, 0},      {1, 300, 0},         {8, 300, 300},       {40, 300, 300},
      {0, 230400, 230400}, {1, 230400, 0},   {0, -460800, -460800}, {12, 460800, 0},
      {3, 0, 115200},   {3, 500, 0},         {3, 600, 600},       {3, -1200, 1200},  {7, 460801, 0},
      {3, 230400, 230400},
      {0, 76800, 76800}, {40, 76800, 0},     {40, 0, -115200},    {0, 12345, 0},     {0, INT_MIN, 0},
      // A port outside the table is never a free-rate port.
      {20, 9600, 9600}, {255, 500, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckBaudRate(static_cast<uint8_t>(c.port), c.baud), c.legal) << c.port << " " << c.baud;
}

TEST_F(ComPortsTest, PortIndexes) {
  EXPECT_EQ(CheckComPort(0, nullptr), 0);
  EXPECT_EQ(CheckComPort(13, nullptr), 13);
  EXPECT_EQ(CheckComPort(14, nullptr), -1);
  EXPECT_EQ(CheckComPort(-1, nullptr), -1);
  EXPECT_EQ(TakeMessages(), "ComPort 15 illegal.\r\nComPort 0 illegal.\r\n");
  // A use name books the terminal pair of ComC1..ComC7.
  EXPECT_EQ(CheckComPort(10, "SerialIn"), 10);
  EXPECT_EQ(PortUsageTable[4].use, kPortUseCom);
  EXPECT_EQ(PortUsageTable[5].use, kPortUseCom);
  gAllowSpecialComms = 255;
  EXPECT_EQ(CheckComPort(14, nullptr), 1);
  EXPECT_EQ(TakeMessages(), "");
}

TEST_F(ComPortsTest, ResolvingAPortValue) {
  int32_t value = 50;  // an addressed device on ComME
  EXPECT_EQ(ResolveComPort(&value, 0, "X"), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(GetComPortRecord(1)->addressedDevice, 50);
  value = 40;
  EXPECT_EQ(ResolveComPort(&value, 1, "X"), -1);
  EXPECT_EQ(value, 40);
  value = 10;  // ComC3: books C3 and C4
  EXPECT_EQ(ResolveComPort(&value, 1, "GOESData"), 0);
  EXPECT_EQ(value, 9);
  EXPECT_EQ(PortUsageTable[2].use, kPortUseCom);
  value = 99;
  ResolveComPort(&value, 0, "X");
  EXPECT_EQ(value, 1);
  EXPECT_EQ(GetComPortRecord(1)->addressedDevice, 99);
  value = 16;
  EXPECT_EQ(ResolveComPort(&value, 0, "X"), 0);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(TakeMessages(), "ComPort 16 illegal.\r\n");
  EXPECT_EQ(GetComPortRecord(14), nullptr);
  EXPECT_EQ(GetComPortRecord(-1), nullptr);
}

TEST_F(ComPortsTest, APortInUseByItsTaskOrByATerminal) {
  // A running communication task is asked to give the port up; no terminal is booked.
  SetPortTaskId(8, 7);
  EXPECT_EQ(ComPortInUse(8, "SerialIn"), 1);
  EXPECT_EQ(PortUsageTable[0].use, 0u);
  SetPortTaskId(8, 0);
  EXPECT_EQ(AllocPort(0, kPortUseOutput, "PortSet", 0), 0);
  EXPECT_EQ(ComPortInUse(8, "SerialIn"), 0);
  EXPECT_EQ(TakeMessages(), "SerialIn: channel C1 already in use or unavailable.\r\n");
  EXPECT_EQ(ComPortInUse(0, "SerialIn"), 1);
  EXPECT_EQ(ComPortInUse(40, "SerialIn"), 1);
  // Ports 1..7 share one task.
  SetPortTaskId(3, 5);
  EXPECT_EQ(PortTaskId(7), 5);
  EXPECT_EQ(PortTaskId(0), 0);
}

TEST_F(ComPortsTest, SerialOpenStepsStoreWhatTheyCheck) {
  SerialOpenState* s = Open(1, 0, 0x20F, 100);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(TakeMessages(), "");
  EXPECT_EQ(s->port, 0);
  EXPECT_EQ(s->baud, 0);
  EXPECT_EQ(s->format, 0x20Fu);
  EXPECT_EQ(s->bufferSize, 256);
  EXPECT_EQ(s->commsMode, 255);
  EXPECT_EQ(s->addressedDevice, 0);

  s = HostPtr<SerialOpenState>(CheckSerialOpenParameter(1, 1));
  EXPECT_NE(CheckSerialOpenParameter(2, 300), 0u);
  EXPECT_NE(CheckSerialOpenParameter(3, 0x210), 0u);
  EXPECT_EQ(CheckSerialOpenParameter(4, 14000001), 0u);
  EXPECT_EQ(CheckSerialOpenParameter(4, -1), 0u);
  EXPECT_EQ(TakeMessages(),
            "300 is illegal baud rate.\r\n"
            "Format option only available on COM1..COM4\r\n"
            "14000001 usec delay before transmit is illegal, must be 0..14000000\r\n"
            "-1 usec delay before transmit is illegal, must be 0..14000000\r\n");
  // Refused values are stored all the same.
  EXPECT_EQ(s->baud, 300);
  EXPECT_EQ(s->format, 0x210u);
  EXPECT_EQ(s->transmitDelay, -1);

  // A refused port leaves no state: every later step answers 0 silently.
  EXPECT_EQ(CheckSerialOpenParameter(1, 15), 0u);
  EXPECT_EQ(CheckSerialOpenParameter(2, 300), 0u);
  EXPECT_EQ(CheckSerialOpenParameter(5, 100), 0u);
  EXPECT_EQ(CheckSerialOpenParameter(255, 0), 0u);
  EXPECT_EQ(TakeMessages(), "ComPort 15 illegal.\r\n");
}

TEST_F(ComPortsTest, ReceiveBuffersGrowToTheLargestRequest) {
  SerialOpenState* a = Open(3, 9600, 0, 100);
  SerialOpenState* b = Open(3, 9600, 0, 1000);
  SerialOpenState* c = Open(3, 9600, 0, 500);
  ComPortRecord* r = GetComPortRecord(2);
  EXPECT_EQ(a->bufferSize, 256);
  EXPECT_EQ(b->bufferSize, 1000);
  EXPECT_EQ(c->bufferSize, 1000);  // the port's larger buffer
  EXPECT_EQ(r->bufferSize, 1000);
  ASSERT_NE(r->bufferStart, 0u);
  EXPECT_EQ(r->bufferEnd, r->bufferStart + 1000);
  EXPECT_EQ(r->readPosition, r->bufferStart);
  EXPECT_EQ(r->writePosition, r->bufferStart);
  EXPECT_GE(MemBlockSize(HostPtr<void>(r->bufferStart)), 1000);
  // Format 4 shrinks the serial port's buffer to the request.
  SerialOpenState* d = Open(3, 9600, 4, 300);
  EXPECT_EQ(d->bufferSize, 300);
  EXPECT_EQ(r->bufferSize, 300);
  EXPECT_EQ(r->bufferEnd, r->bufferStart + 300);
  EXPECT_EQ(TakeMessages(), "");
}

TEST_F(ComPortsTest, AddressedDevicesAndNetworkPorts) {
  SerialOpenState* s = Open(50, 9600, 0, 100);
  EXPECT_EQ(s->port, 1);
  EXPECT_EQ(s->addressedDevice, 50);
  EXPECT_EQ(PortUsageTable[0].use, 0u);  // ComME books no terminal

  // A network port books the serial-device group at the remembered terminal (C1 here) and gets a
  // record of its own.
  s = HostPtr<SerialOpenState>(CheckSerialOpenParameter(1, 40));
  EXPECT_EQ(s->port, 40);
  EXPECT_EQ(PortUsageTable[0].use, kPortUseQrb);
  EXPECT_EQ(PortUsageTable[2].use, kPortUseQrb);
  CheckSerialOpenParameter(2, 76800);
  EXPECT_EQ(TakeMessages(), "76800 is illegal baud rate.\r\n");
  CheckSerialOpenParameter(5, 2000);
  auto* record = HostPtr<ComPortRecord>(NetworkPortRecords[40]);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->bufferSize, 2000);
  EXPECT_EQ(s->bufferSize, 2000);
  CheckSerialOpenParameter(6, 2);
  EXPECT_EQ(TakeMessages(), "Warning: CommsMode Option 2 not supported on 40.\r\n");
  EXPECT_EQ(s->commsMode, 255);  // only a serial port keeps the mode
}

TEST_F(ComPortsTest, CommsModes) {
  struct Case {
    int32_t port, mode;
    const char* message;
  } cases[] = {
      {1, 1, ""},
      {1, 2, "Warning: CommsMode Option 2 not supported on COM232.\r\n"},
      {9, 0, "Warning: CommsMode Option 0 not supported on ComC1.\r\n"},
      {11, 2, ""},
      {12, 7, ""},
  };
  for (const Case& c : cases) {
    auto* s = HostPtr<SerialOpenState>(CheckSerialOpenParameter(1, c.port));
    CheckSerialOpenParameter(6, c.mode);
    EXPECT_EQ(TakeMessages(), c.message) << c.port << " " << c.mode;
    EXPECT_EQ(s->commsMode, c.mode);
    EXPECT_EQ(GetComPortRecord(c.port - 1)->commsMode, c.mode);
  }
}

TEST_F(ComPortsTest, FinishingTakesThePortAndItsBaudSetting) {
  SettingRecord* setting = FindSetting("Baudrate");
  ASSERT_NE(setting, nullptr);
  int32_t* baudrates = HostPtr<int32_t>(setting->offset);
  Open(10, 38400, 0, 100);  // ComC3
  EXPECT_EQ(baudrates[9], 38400);
  EXPECT_EQ(gRunningBaudrate[9], 38400);
  EXPECT_EQ(PortUsageTable[2].use, kPortUseCom);
  EXPECT_EQ(PortUsageTable[3].use, kPortUseCom);
  // A port whose terminals another use holds is reported under SerialOpen.
  AllocPort(6, kPortUseOutput, "PortSet", 0);
  Open(12, 9600, 0, 100);
  EXPECT_EQ(TakeMessages(), "SerialOpen: channel C7 already in use or unavailable.\r\n");
}

TEST_F(ComPortsTest, RunTimeSlots) {
  SerialOpenState* s = Open(2, 9600, 0, 100);
  uint32_t stack[4] = {0, 300, AddrOf(s), 0};
  uint32_t* top = &stack[2];
  // While compiling the port is not opened; the illegal rate is a warning.
  EXPECT_EQ(RunSerialOpen(top), 0u);
  EXPECT_EQ(top, &stack[0]);
  EXPECT_EQ(s->baud, 300);
  EXPECT_EQ(TakeMessages(), "Warning: 300 is illegal baud rate.\r\n");
  uint32_t refused[3] = {0, 9600, 0};  // a call whose port was refused has no state
  top = &refused[2];
  EXPECT_EQ(RunSerialOpen(top), 0u);
  EXPECT_EQ(top, &refused[0]);

  SetPortTaskId(1, 3);  // ComME's task also runs ports 2..7
  for (int32_t port : {2, 8}) {
    uint32_t argument[2] = {0, static_cast<uint32_t>(port)};
    top = &argument[1];
    EXPECT_EQ(static_cast<int32_t>(RunComPortIsActive(top)), -1) << port;
    EXPECT_EQ(top, &argument[0]);
  }
  for (int32_t port : {1, 9, 14, 0, 40}) {
    uint32_t argument[2] = {0, static_cast<uint32_t>(port)};
    top = &argument[1];
    EXPECT_EQ(RunComPortIsActive(top), 0u) << port;
  }
}

}  // namespace
