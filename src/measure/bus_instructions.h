// Instructions that act on the peripheral bus as a whole: KXBStandby, KXBSpeed, KXBFileSend and
// KXBAddModule, and XMD_CANOutCfg, which configures a module's CAN output through its schedule only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "measure/bus_modules.h"

struct KxbStandbyRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr stateCode;
  LoggerAddr stateAddress;
  uint32_t stateClass;
};
static_assert(sizeof(KxbStandbyRecord) == 24);

struct KxbSpeedRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr rateAddress;
  LoggerAddr rateCode;
  uint8_t busPort;
  uint8_t errorCount;  // 1 after a refused rate (warned once at run time)
  uint8_t pad[2];
  uint32_t rateClass;
};
static_assert(sizeof(KxbSpeedRecord) == 28);

struct KxbFileSendRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  // Value addresses: bus address, stream byte, file name, second and first (result) parameters.
  LoggerAddr address3;
  LoggerAddr address4;
  LoggerAddr address5;
  LoggerAddr address2;
  LoggerAddr address1;
  // Their codes: fourth, third, fifth, second, first.
  LoggerAddr code4;
  LoggerAddr code3;
  LoggerAddr code5;
  LoggerAddr code2;
  LoggerAddr code1;
  uint8_t warned;
  uint8_t boundsWarned;  // the once-only bounds warning of the result's store
  uint8_t pad[2];
};
static_assert(sizeof(KxbFileSendRecord) == 56);

// The block of XMD_CANOutCfg: no run-time record, only the module command.
struct CanOutConfigBlock {
  uint32_t unused[3];
  int32_t moduleType;
  BusCommandRecord command;
  uint32_t payload[3];
};
static_assert(sizeof(CanOutConfigBlock) == 52);

LoggerAddr ExecKxbStandby(LoggerAddr record);
LoggerAddr ExecKxbSpeed(LoggerAddr record);
LoggerAddr ExecKxbFileSend(LoggerAddr record);
