// The vibrating-wire interface modules (XMD-VX520 with 2 channels, XMD-VX525 and VXWIRE525 with 8). Unlike
// the analog family they are not scheduled command by command: XMD_VX520Config builds the module's whole
// configuration image at compile time from initialised arrays (one block of 16 values per channel) and
// registers the module with it, so the bus schedule check leaves the module alone. XMD_VX520Dynamic and
// XMD_VX520Static read the module's dynamic and static data streams, XMD_VX520RainFlow its rainflow
// histograms, and the output instruction RainFlowSample stores one histogram in a data table, described
// by the rainflow parameters of the channel it comes from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "measure/bus_modules.h"
#include "tables/output_setup.h"

constexpr int32_t kVx520Values = 16;       // values per channel block
constexpr int32_t kVx520BlockBytes = 64;   // one channel block
constexpr int32_t kVx520ImageHead = 8;     // configuration word, signature, two zero bytes
constexpr int32_t kVx520MaxChannels = 8;
constexpr int32_t kVx520RainFlowLimit = 65536;  // cells of one channel's histogram

// Hangs on the module record of a module declared by XMD_VX520Config.
struct Vx520ConfigRecord {
  uint32_t unused[3];
  LoggerAddr module;  // BusModuleRecord
  LoggerAddr image;
  uint32_t arrayTypes[kVx520Values];  // type class of each array parameter
  int32_t address;
  int32_t channels;  // 2 or 8
};
static_assert(sizeof(Vx520ConfigRecord) == 92);
static_assert(offsetof(Vx520ConfigRecord, arrayTypes) == 20);

// A destination as the statement gave it: its address when known now, else the code that finds it.
struct Vx520Destination {
  LoggerAddr address;
  LoggerAddr code;
};

// XMD_VX520Dynamic (two destinations) and XMD_VX520Static (three).
struct Vx520ReadRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  Vx520Destination destination[3];
  LoggerAddr receive;
  uint32_t timeout;  // ticks
  uint8_t dynamic;
  uint8_t valueBytes;  // per set: channels x 4
  uint8_t warned;      // the once-only bounds warning was given
  uint8_t pad;
};
static_assert(sizeof(Vx520ReadRecord) == 48);

struct Vx520RainFlowRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination[kVx520MaxChannels];
  LoggerAddr destinationCode[kVx520MaxChannels];
  uint32_t valueCount[kVx520MaxChannels];
  LoggerAddr receive;
  uint32_t timeout;  // ticks
  int32_t channels;
  uint32_t streamId;  // address x 16 + 7
  uint8_t warned;     // the once-only bounds warning was given
  uint8_t pad[3];
};
static_assert(sizeof(Vx520RainFlowRecord) == 128);

struct RainFlowSampleRecord {
  ProcessHead head;
  OutputCommon common;
  int32_t tableIndex;
  int32_t sizes[2];  // the channel's two rainflow sizes
  char description[64];
};
static_assert(sizeof(RainFlowSampleRecord) == 31 * 4 + 64);

// The value block of channel `channel` in a module's configuration image; null when the module has no
// vibrating-wire configuration or no such channel.
const uint8_t* Vx520ChannelBlock(const BusModuleRecord* module, int32_t channel);
// Value i of a channel block, as the image holds it (the integers converted to float).
float Vx520BlockValue(const uint8_t* block, int32_t i);

// ---- run time ----
LoggerAddr ExecXmdVx520Read(LoggerAddr record);
LoggerAddr ExecXmdVx520RainFlow(LoggerAddr record);
LoggerAddr ExecRainFlowSample(LoggerAddr record);
// EndTable's field builder of RainFlowSample.
LoggerAddr BuildRainFlowSampleFields(LoggerAddr record);
