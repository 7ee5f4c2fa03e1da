// Sonic anemometers and gas analysers on the serial-device bus: SONX7, SONX7B/SONX7BMonitor (serial
// form; the module-bus form is in bus_analysers), GX640/LI7200/LI7700, GXA, GX520 and GX520Configure.
// Each reading is a fixed frame that ends with a 16-bit signature of its data, least significant byte
// first; the executors check it and turn the frame into FLOAT values, NaN where a reading is missing and
// -99999 in the first value where the check failed. A check of 0 over all-zero data is a bus on which
// no device answered.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "measure/qrb_chain.h"

struct Sonx7Record {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  QrbChainEntry chain;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  LoggerAddr basePointer;
  uint32_t areaOffset;
  uint32_t budget;
  uint32_t values;       // reps x 5
  LoggerAddr reconfigure;  // reps bytes: set when the device must be sent its option again
  uint8_t reps;
  uint8_t address;
  uint8_t command;
  uint8_t option;
  uint8_t optionCode;      // what the device reports while it runs with this option
  uint8_t alternate;       // 1 for the commands "a", "b" and "c"
  uint8_t sequence;
  uint8_t highPriority;
  uint8_t warned;  // the once-only bounds warning was given
  uint8_t pad[3];
};
static_assert(sizeof(Sonx7Record) == 64);
static_assert(offsetof(Sonx7Record, chain) == 12);

struct Gx640Record {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  QrbChainEntry chain;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  LoggerAddr basePointer;
  uint32_t areaOffset;
  uint32_t budget;
  uint8_t device;  // 0 GX640, 1 LI7200, 2 LI7700
  uint8_t valuesPerRep;
  uint8_t bytesPerRep;
  uint8_t reps;
  uint8_t mode;
  uint8_t address;
  uint8_t unitsPerRep;
  uint8_t sequence;
  uint8_t highPriority;
  uint8_t warned;  // the once-only bounds warning was given
  uint8_t pad[2];
};
static_assert(sizeof(Gx640Record) == 56);
static_assert(offsetof(Gx640Record, chain) == 12);

// GXA and GX520: one frame of values x 4 + 2 bytes.
struct QrbFrameRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  QrbChainEntry chain;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  LoggerAddr basePointer;
  uint32_t areaOffset;
  uint32_t budget;
  uint32_t values;
  uint8_t frameBytes;
  uint8_t dataList;  // GXA: data list - 1; GX520: the option
  uint8_t scanMode;  // GXA: scan mode - 1
  uint8_t address;
  uint8_t units;
  uint8_t sequence;
  uint8_t highPriority;
  uint8_t warned;  // the once-only bounds warning was given
};
static_assert(sizeof(QrbFrameRecord) == 56);
static_assert(offsetof(QrbFrameRecord, chain) == 12);

struct Gx520ConfigRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  QrbChainEntry chain;
  LoggerAddr result;
  LoggerAddr resultCode;
  uint32_t resultClass;
  LoggerAddr addressAt;
  LoggerAddr addressCode;
  uint32_t addressClass;  // the type class the address and the command are read as at run time
  LoggerAddr commandAt;
  LoggerAddr commandCode;
  uint32_t commandClass;
  LoggerAddr valueAt;
  LoggerAddr valueCode;
  LoggerAddr basePointer;
  uint32_t areaOffset;
  uint32_t budget;     // run time
  LoggerAddr value;    // run time: the value variable
  uint32_t localStatus;  // the area of a transfer that is not chained
  uint8_t address;     // run time
  uint8_t command;     // run time
  uint8_t valueConstant;
  uint8_t direct;
  uint8_t chained;
  uint8_t sequence;
  uint8_t highPriority;
  uint8_t warned;    // the once-only bounds warning was given
  uint8_t valueElement;  // the value's code names its element, with constant indices (a LONG, DOUBLE or
                         // two-byte member): a chained set's first send finds it there
  uint8_t pad[3];
};
static_assert(sizeof(Gx520ConfigRecord) == 100);
static_assert(offsetof(Gx520ConfigRecord, chain) == 12);

// What a GX520 option parameter of this value selects: option 4, all 36 values.
constexpr int32_t kGx520AllValuesCode = 1004;

// The option code that the SONX7 reports while it runs with output option `option`; 0 when the option has
// none.
uint8_t Sonx7OptionCode(int32_t option);
// True when the frame's last two bytes (least significant first) hold the signature of the `dataBytes`
// bytes before them.
bool QrbFrameCheckMatches(const uint8_t* frame, uint32_t dataBytes);
// True when the frame's data and check are all zero: no device answered.
bool QrbFrameEmpty(const uint8_t* frame, uint32_t frameBytes);
// The five result words of one SONX7 reading (13 bytes): four values and the diagnostic, 0x80000000 for
// none; sets `*reconfigure` when the device must be sent its option again.
void Sonx7Results(const uint8_t frame[13], uint8_t optionCode, uint8_t* reconfigure, uint32_t out[5]);
// The five FLOAT results of one SONX7 rep from its five result words under `command`.
void ConvertSonx7(const uint32_t words[5], uint8_t command, float out[5]);
// The serial SONX7B frame at `frame` into `values` floats at `out`.
void ConvertSonx7bFrame(const uint8_t* frame, uint32_t values, bool monitor, uint8_t* out);
// One GX640/LI7200/LI7700 reading at `frame` into `out` (values per rep floats).
void ConvertGx640Frame(const Gx640Record* r, const uint8_t* frame, uint8_t* out);
// A GXA frame into `values` floats.
void ConvertGxaFrame(const uint8_t* frame, uint32_t values, uint8_t* out);
// A GX520 frame into `values` floats.
void ConvertGx520Frame(const uint8_t* frame, uint32_t values, uint8_t* out);
// The six bytes that set a GX520 value: the float most significant byte first, then its signature.
void Gx520SetFrame(float value, uint8_t out[6]);
// The status of a GX520 set command from its reply byte: 1, 0, or 0xFFFF for none.
uint16_t Gx520SetStatus(uint8_t reply);

LoggerAddr ExecSonx7(LoggerAddr record);
LoggerAddr Sonx7Transfer(LoggerAddr record);
LoggerAddr ExecSonx7bQrb(LoggerAddr record);
LoggerAddr Sonx7bQrbTransfer(LoggerAddr record);
LoggerAddr ExecGx640(LoggerAddr record);
LoggerAddr Gx640Transfer(LoggerAddr record);
LoggerAddr ExecGxa(LoggerAddr record);
LoggerAddr GxaTransfer(LoggerAddr record);
LoggerAddr ExecGx520(LoggerAddr record);
LoggerAddr Gx520Transfer(LoggerAddr record);
LoggerAddr ExecGx520Config(LoggerAddr record);
LoggerAddr Gx520ConfigTransfer(LoggerAddr record);
