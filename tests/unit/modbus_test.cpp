// The Modbus instructions: the record that the shared check builds for a master and a slave, the ports
// that take no check, network ports, and the master's refresh of its request fields.
#include "comms/modbus.h"

#include <gtest/gtest.h>

#include "comms/com_ports.h"
#include "comms_fixture.h"
#include "statements/executors.h"
#include "measure/terminal_usage.h"

namespace {

using ModbusTest = CommsTest;

TEST_F(ModbusTest, SlaveRecord) {
  auto* r = One<ModbusRecord>("ModBusSlave(ComC1, 19200, 1001, R, Coil)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(r->executor, kExecutorNextRecord);
  EXPECT_EQ(r->addressThousands, 1);
  EXPECT_EQ(r->addressProper, 1);
  EXPECT_EQ(r->baud, 19200u);
  EXPECT_EQ(r->valueKind, kModbusLongLowFirst);
  EXPECT_EQ(r->functionCode, 0);
  EXPECT_EQ(r->flags, 0);
  EXPECT_EQ(r->variable.value, AddressOf("R"));
  EXPECT_EQ(r->coils.value, AddressOf("Coil"));
  // Without an option the record names a zero word.
  ASSERT_NE(r->option, 0u);
  EXPECT_EQ(LoadAt<int32_t>(HostPtr(r->option)), 0);
  EXPECT_EQ(PortUsageTable[0].use, kPortUseCom);

  r = One<ModbusRecord>("ModBusSlave(ComRS232, 9600, 2, X, Coil, L)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->valueKind, kModbusFloat);
  EXPECT_EQ(r->option, AddressOf("L"));
  r = One<ModbusRecord>("ModBusSlave(ComRS232, 9600, 2, SA(2), Coil)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->valueKind, kModbusString);
  EXPECT_EQ(Messages(), "");
}

TEST_F(ModbusTest, PortsWithoutACheck) {
  // Slaves: 0, -1, -2 and 502 on need no port and no address check; a variable port is left to run time.
  for (const char* port : {"0", "-1", "-2", "502", "503", "L"}) {
    std::string statement = std::string("ModBusSlave(") + port + ", 9600, 256, X, Coil)";
    EXPECT_NE(One<ModbusRecord>(statement), nullptr) << port;
  }
  EXPECT_EQ(Messages(), "");
  EXPECT_NE(SerialScratch, 0u);
  EXPECT_NE(One<ModbusRecord>("ModBusMaster(L, 0, 9600, 300, 3, R, 1, 2, 3, 100)"), nullptr);
  EXPECT_EQ(One<ModbusRecord>("ModBusMaster(L, -1, 9600, 1, 3, R, 1, 2, 3, 100)"), nullptr);
  EXPECT_EQ(Messages(), "line 1: ComPort -1 illegal.\r\n");
}

TEST_F(ModbusTest, NetworkPortsGetARecordAndBookTheDeviceGroup) {
  auto* r = One<ModbusRecord>("ModBusMaster(L, 33, 9600, 1, 3, R, 1, 2, 3, 100)");
  ASSERT_NE(r, nullptr);
  auto* port = HostPtr<ComPortRecord>(NetworkPortRecords[33]);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->networkWord, kModbusNetworkPortWord);
  EXPECT_EQ(port->bufferSize, 0);
  EXPECT_EQ(PortUsageTable[1].use, kPortUseQrb);
  One<ModbusRecord>("ModBusSlave(ComC3, 9600, 1, R, Coil)");
  EXPECT_EQ(Messages(), "line 1: ModBusSlave: channel C3 already in use or unavailable.\r\n");
  EXPECT_TRUE(records.empty());
}

TEST_F(ModbusTest, MasterRecordAndItsRefresh) {
  auto* r = One<ModbusRecord>("ModBusMaster(L, ComRS232, 9600, 7, 3, R, 5, 4, 3, 100)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(r->executor, kExecutorModBusMaster);
  EXPECT_EQ(r->addressProper, 7);
  EXPECT_EQ(r->tries[0], 3);
  EXPECT_EQ(r->tries[1], 3);
  EXPECT_EQ(r->timeout, 1000);
  EXPECT_EQ(r->valueKind, kModbusLong);
  EXPECT_EQ(r->result.value, AddressOf("L"));
  EXPECT_EQ(r->resultType & kParamTypeClassMask, kParamLong);

  const LoggerAddr next = 0x12340;
  r->next = next;
  EXPECT_EQ(RunExecutor(AddrOf(r)), next);
  EXPECT_EQ(r->functionCode, 3);
  EXPECT_EQ(r->registerCount, 4);
  EXPECT_EQ(r->startIndex, 4);
  EXPECT_EQ(r->valueKind, kModbusLong);

  // Values read at run time: a negative start register asks for the other word order.
  r = One<ModbusRecord>("ModBusMaster(L, ComRS232, 9600, 7, N, R, I, N, 3, 100)");
  ASSERT_NE(r, nullptr);
  SetLong("N", 16);
  SetLong("I", -9);
  RunExecutor(AddrOf(r));
  EXPECT_EQ(r->functionCode, 16);
  EXPECT_EQ(r->registerCount, 16);
  EXPECT_EQ(r->startIndex, 8);
  EXPECT_EQ(r->valueKind, kModbusLongLowFirst);

  // A text's registers are two per count; a FLOAT variable keeps its kind.
  r = One<ModbusRecord>("ModBusMaster(L, ComRS232, 9600, 7, 16, S, 1, 3, 3, 100)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->valueKind, kModbusString);
  RunExecutor(AddrOf(r));
  EXPECT_EQ(r->registerCount, 6);
  EXPECT_EQ(r->valueKind, kModbusString);
  r = One<ModbusRecord>("ModBusMaster(L, ComRS232, 9600, 7, 16, X, -1, 1, 3, 100)");
  ASSERT_NE(r, nullptr);
  RunExecutor(AddrOf(r));
  EXPECT_EQ(r->valueKind, kModbusFloat);
  EXPECT_EQ(r->startIndex, 0);
  EXPECT_EQ(Messages(), "");
}

TEST_F(ModbusTest, ConstantRegisterVariables) {
  One<ModbusRecord>("ModBusMaster(L, ComRS232, 9600, 1, 4, 5, 1, 1, 3, 100)");
  One<ModbusRecord>("ModBusMaster(L, ComRS232, 9600, 1, 5, 5, 1, 1, 3, 100)");
  One<ModbusRecord>("ModBusMaster(L, ComRS232, 9600, 1, N, 5, 1, 1, 3, 100)");
  EXPECT_EQ(Messages(),
            "line 1: If function is variable or is 1..4 then ModBus variable cannot be constant.\r\n"
            "line 1: If function is variable or is 1..4 then ModBus variable cannot be constant.\r\n");
}

}  // namespace
