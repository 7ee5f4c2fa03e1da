// The satellite transmitter instructions: GOES, INSAT, Telmarix and Argos. At compile time the handlers
// check their parameters and bind data tables; at run time the executors hand the work to the task of
// the transmitter's port, whose workers evaluate the parameters and send nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "values/data_types.h"
#include "tables/table_instructions.h"

// One transmission block: self-timed or random.
struct TransmitterConfig {
  int32_t platformId;
  int32_t messageWindow;  // seconds
  int32_t baudRate;
  int32_t intervalTime;   // seconds of the day, -1 invalid
  int32_t offset;         // -1 invalid
  int32_t randomCount;
  LoggerAddr transmitBuffer;
  int16_t dataSize;
  int16_t channel;
  uint8_t rateCode;
  uint8_t state;          // 2 once set up
  uint8_t pad[2];
};
static_assert(sizeof(TransmitterConfig) == 36);
static_assert(offsetof(TransmitterConfig, dataSize) == 28);

constexpr int32_t kTransmitBufferBytes = 17914;
constexpr int32_t kLongTransmitBufferBytes = 35764;
constexpr uint8_t kTransmitterReady = 2;

extern TransmitterConfig gSelfTimedConfig;
extern TransmitterConfig gRandomConfig;
extern LoggerAddr gLongTransmitBuffer;
// The transmit mode of the program: TelmarixData clears it, GoesTable sets it.
extern uint8_t gTransmitMode;

// The three transmit buffers, once per program.
void AllocTransmitBuffers();

// A request to the task that serves a port: the worker runs the record given as its argument.
struct ServiceRequest {
  uint32_t worker;  // index among the transmitter workers; 0 once the work is done
  uint32_t busy;
  LoggerAddr argument;
};
static_assert(sizeof(ServiceRequest) == 12);

enum TransmitterWorker : uint32_t {
  kWorkerNone = 0,
  kWorkerGoesStatus,
  kWorkerGoesSetup,
  kWorkerGoesGps,
  kWorkerInsatData,
  kWorkerStatusArray,
  kWorkerInsatSetup,
  kWorkerArgosData,
  kWorkerQueryPort,
  kWorkerGoesTable,
  kWorkerGoesCommand,
  kWorkerCount
};
using TransmitterWorkerRoutine = void (*)(LoggerAddr argument);
// The GOES table instructions register their workers here.
void SetTransmitterWorker(TransmitterWorker index, TransmitterWorkerRoutine routine);

// The message queue of the task that serves serial port 0..13.
constexpr int32_t kQxPortQueue = 14;
constexpr int32_t kRs232PortQueue = 13;
int32_t PortTaskQueue(int32_t port);

// "Illegal parameter %d, range is %d..%d" when outside; the value is kept.
int32_t CheckParamRange(int32_t value, int32_t low, int32_t high);
// "With this data format, all data types must be of type %s" when the types differ.
void CheckDataFormatType(DataType type, DataType required, const char* typeName);
// Posts the request to the queue and waits until the port task has done it.
void RunOnPortTask(int32_t queue, LoggerAddr argument, TransmitterWorker worker);
// Runs the worker at once when the current task serves `port`, else through the port's queue.
void RunForPort(int32_t port, LoggerAddr argument, TransmitterWorker worker);
// The integer as LONG when the type class is not 0, else as FLOAT.
void StoreResultValue(LoggerAddr address, uint32_t typeClass, int32_t value);
// 0, or the negative status code of the first setting that is wrong; sets the block's rate code.
int32_t ValidateRandomSetup(TransmitterConfig* block);
// The largest message of the block in bytes.
int32_t TransmitFrameLimit(const TransmitterConfig* block);
// Run before the run-time accessor of the GOES device settings.
void QueryTransmitterPort(ServiceRequest* request);

// ---- records ----

struct GoesStatusRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  Operand result;
  LoggerAddr statusBuffer;  // only when the buffer size is not 0
  int32_t valueCount;
  uint8_t bufferSize;
  uint8_t replyTime;        // (buffer size + 7) x 10
  uint8_t option;
  uint8_t sequence;
};
static_assert(sizeof(GoesStatusRecord) == 32);

// GOESSetup and TelmarixSTSetup.
struct SatelliteSetupRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr firstCode;
  LoggerAddr secondCode;
  LoggerAddr first;
  LoggerAddr second;
  uint32_t work[4];          // run time: the on-line and off-line command bytes
  LoggerAddr numeric[4];
  LoggerAddr text[2];
  LoggerAddr numericCode[4];
  LoggerAddr textCode[2];
  LoggerAddr further[3];     // GOESSetup only: its sixth, seventh and tenth parameter
  LoggerAddr furtherCode[3];
  uint32_t firstClass;
  uint32_t secondClass;
};
static_assert(sizeof(SatelliteSetupRecord) == 31 * 4);
static_assert(offsetof(SatelliteSetupRecord, numeric) == 11 * 4);

struct GoesGpsRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr codes[2];
  LoggerAddr values[2];      // 6 and 7 values
  uint8_t sequence;
  uint8_t pad[3];
};
static_assert(sizeof(GoesGpsRecord) == 32);

constexpr uint32_t kTableIndexMark = 0x80000000u;

struct InsatDataRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  Operand result;
  uint32_t resultClass;
  uint8_t area[92];          // 89 bytes of run-time storage, cleared here
  Operand operands[2];       // parameters 3 and 4
  LoggerAddr recordBuffer;
  uint32_t tableIndex;       // with bit 31 set
};
static_assert(sizeof(InsatDataRecord) == 35 * 4);

// INSATStatus and TelmarixStatus.
struct StatusArrayRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  Operand result;
  int32_t valueCount;
};
static_assert(sizeof(StatusArrayRecord) == 24);

struct InsatSetupRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  Operand result;
  uint32_t resultClass;
  Operand operands[2];
  uint8_t area[36];          // 35 bytes of run-time storage, cleared here
};
static_assert(sizeof(InsatSetupRecord) == 19 * 4);

struct TelmarixRandomSetupRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr result;
  LoggerAddr values[5];      // parameters 2-6
  LoggerAddr codes[6];       // parameters 1-6
  uint32_t resultClass;
};
static_assert(sizeof(TelmarixRandomSetupRecord) == 16 * 4);

struct ArgosDataRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  Operand result;
  uint32_t resultClass;
  LoggerAddr messageBuffer;  // byte count + 8 bytes
  int32_t byteCount;
  int32_t recordCount;
  uint32_t tableIndex;       // with bit 31 set
  LoggerAddr recordBuffer;
  Operand format;            // cleared for "FP2"
  uint8_t selector;
  uint8_t pad[3];
};
static_assert(sizeof(ArgosDataRecord) == 14 * 4);

// ArgosSetup, ArgosTransmit and ArgosDataRepeat: the command image, most significant byte first.
struct ArgosCommandRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  Operand result;
  uint32_t resultClass;
  uint8_t image[16];
  Operand array;             // ArgosDataRepeat: 8 values
};
static_assert(sizeof(ArgosCommandRecord) == 12 * 4);

struct ArgosErrorRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  Operand result;
};
static_assert(sizeof(ArgosErrorRecord) == 20);

// Room the TelmarixData reader keeps after its table reader for the run.
constexpr uint32_t kTelmarixWorkBytes = 64;

// The bytes of packed data of the record's (record count) newest records; with a message buffer the
// message is packed too. At compile time (no table memory yet) one record is sized from the field layout.
int32_t ArgosFormatRecords(ArgosDataRecord* record, bool sizeOnly);

// ---- executors ----
LoggerAddr RunGoesStatus(LoggerAddr record);
LoggerAddr RunGoesSetup(LoggerAddr record);
LoggerAddr RunGoesGps(LoggerAddr record);
LoggerAddr RunInsatData(LoggerAddr record);
LoggerAddr RunStatusArray(LoggerAddr record);
LoggerAddr RunInsatSetup(LoggerAddr record);
LoggerAddr RunTelmarixRandomSetup(LoggerAddr record);
LoggerAddr RunTelmarixData(LoggerAddr record);
LoggerAddr RunArgosData(LoggerAddr record);
