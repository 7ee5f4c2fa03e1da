// The built-in background sequence of every program (a 60-second slow scan that measures the battery
// voltage and the panel temperature and recalibrates the analog ranges unless the program calibrates
// itself) and the instructions it consists of: Battery, PanelTemp and Calibrate. Their handlers are
// called for a statement of the program, with no statement inside the background sequence, and with no
// statement at the end of pass 1 (the start-up form, in the main sequence).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "measure/measure_services.h"

// Internal input channels (0-based indexes of the task words).
constexpr int32_t kCalOffsetChannel = 20;
constexpr int32_t kCalReferenceChannel = 22;
constexpr int32_t kBatteryChannel = 24;
constexpr int32_t kPanelBridgeChannelP = 34;
constexpr int32_t kPanelBridgeChannelQ = 36;

struct BatteryRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destinationCode;
  LoggerAddr destination;
  LoggerAddr resultPointer;
  LoggerAddr firstTaskWord;
  float scale;
  uint32_t resultOffset;
  int32_t integration;
  uint8_t sequence;
  uint8_t hasStatement;
  uint8_t pad[2];
};
static_assert(sizeof(BatteryRecord) == 44);

struct PanelTempRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr resultPointer;
  LoggerAddr firstTaskWord;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  uint32_t resultOffset;
  int32_t integration;
  uint8_t sequence;
  uint8_t hasStatement;
  uint8_t pad[2];
};
static_assert(sizeof(PanelTempRecord) == 40);

struct CalibrateRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr firstTaskWord;
  LoggerAddr resultPointer;  // the sequence's result pointer, or the address of `ownBuffer`
  LoggerAddr destinationCode;
  LoggerAddr destination;
  LoggerAddr ownBuffer;      // start-up form: its own raw results
  uint32_t resultOffset;
  float newWeight;
  float oldWeight;
  int32_t valueCount;
  uint8_t reversed;
  uint8_t hasStatement;
  uint8_t sequence;
  uint8_t background;
  uint8_t warned;  // the destination's bounds warning was given
  uint8_t pad[3];
};
static_assert(sizeof(CalibrateRecord) == 56);
static_assert(offsetof(CalibrateRecord, ownBuffer) == 28);

// Run time.
LoggerAddr ExecBattery(LoggerAddr record);
LoggerAddr ExecPanelTemp(LoggerAddr record);
LoggerAddr ExecCalibrate(LoggerAddr record);
// The panel temperature in degrees Celsius of the two bridge readings p and q (NaN when either is).
float PanelTemperature(float p, float q);
