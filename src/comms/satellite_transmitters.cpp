/*
 * Compiles the GOES, INSAT, Telmarix and Argos instructions into records in logger memory, and
 * runs those records. The compile handlers read statement parameters into value/code pairs and
 * allocate the buffers a record needs. The executors hand each record to a worker routine picked
 * by number from gWorkers. A worker runs at once when the caller is the port's own task; otherwise
 * it is posted as a ServiceRequest to the port's queue, and the caller polls until the request's
 * worker reads kWorkerNone. Shared globals hold the two transmitter configurations, the long
 * transmit buffer, the transmit mode and the per-queue request slots, and ResetTransmitterState
 * clears them all.
 */
#include "comms/satellite_transmitters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "comms/com_ports.h"
#include "comms/record_transfer.h"
#include "comms/satellite_encodings.h"
#include "measure/param_values.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/satellite_transmitters.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "base/text_util.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "base/numeric.h"
#include "program/general_operands.h"
#include "program/program_services.h"
#include "tables/data_table.h"
#include "tables/settings.h"
#include "tables/tables_services.h"

// Self-timed and random transmitter settings. AllocTransmitBuffers allocates their transmit
// buffers once; RunTelmarixRandomSetup fills gRandomConfig and ValidateRandomSetup checks it.
TransmitterConfig gSelfTimedConfig = {};
TransmitterConfig gRandomConfig = {};
LoggerAddr gLongTransmitBuffer = 0;
// Set to 0 when a Telmarix data instruction compiles.
uint8_t gTransmitMode = 0;

namespace {

// The QX I/O port is port 1 of the port order; the RS-232 port is port 0.
constexpr int32_t kQxPort = 1;
constexpr int32_t kRs232Port = 0;
// Message type posted with each ServiceRequest address.
constexpr int32_t kServiceMessage = 18;
// Total number of LONG values an INSAT data table must hold.
constexpr int32_t kInsatValues = 24;
constexpr int32_t kInsatStatusValues = 39;
constexpr int32_t kTelmarixStatusValues = 37;
// An Argos message holds at most 255 data bytes. Values take 16 bits unless a format gives their
// width, which is at most 32, and each header byte is 8 bits.
constexpr int32_t kArgosMessageLimit = 255;
constexpr int32_t kArgosDefaultBits = 16;
constexpr int32_t kArgosMaxBits = 32;
constexpr int32_t kArgosHeaderBits = 8;
// Legal Argos frequencies are the steps of kFrequencyStep from kFrequencyLow to kFrequencyHigh, or
// one of the three fixed values.
constexpr int32_t kFrequencyStep = 2000;
constexpr int32_t kFrequencyLow = 401630000;
constexpr int32_t kFrequencyHigh = 401656000;
constexpr int32_t kFrequencyFixed[3] = {401676000, 401678000, 401680000};

// For each GOES status option: how many result values it fills and how many status buffer bytes it
// needs.
struct StatusOption {
  uint8_t values;
  uint8_t bytes;
};
// Indexed by option 0..7; option 7 has neither values nor buffer.
constexpr StatusOption kGoesStatusOptions[8] = {{4, 3},  {13, 17}, {14, 18}, {1, 1},
                                                {10, 12}, {1, 1},   {1, 1},   {0, 0}};

// Worker routines by TransmitterWorker number, filled by gWorkerRegistration and
// SetTransmitterWorker. An empty slot makes RunWorker only complete the request.
TransmitterWorkerRoutine gWorkers[kWorkerCount] = {};
// One request per port queue, in the logger's memory so that its address can be posted.
LoggerAddr gRequests[32] = {};

// Drops the configurations, buffer addresses and request slots, so later calls allocate them
// again.
void ResetTransmitterState() {
  gSelfTimedConfig = {};
  gRandomConfig = {};
  gLongTransmitBuffer = 0;
  gTransmitMode = 0;
  for (LoggerAddr& r : gRequests) r = 0;
}
CompileStateReset gTransmitterStateReset(&ResetTransmitterState);

// Evaluates an operand whose value is known only at run time.
void Evaluate(LoggerAddr value, LoggerAddr code, int32_t reps = 0) {
  // Nothing happens for an operand that has a fixed address or no code; reps is passed on as the
  // repetition count.
  if (value == 0 && code != 0) EvaluateExpression(code, reps, 0);
}
void Evaluate(const Operand& o, int32_t reps = 0) { Evaluate(o.value, o.code, reps); }

int32_t LongAt(LoggerAddr value, LoggerAddr code) {
  // Reads the int32 at the operand's address, evaluating its code to get that address when there
  // is none. An operand with neither reads as 0.
  LoggerAddr at = value != 0 ? value : (code != 0 ? EvaluateExpression(code, 0, 0) : 0);
  return at != 0 ? LoadAt<int32_t>(HostPtr(at)) : 0;
}

void RunWorker(ServiceRequest* request) {
  uint32_t worker = request->worker;
  // kWorkerNone is stored whatever happened, because RunOnPortTask polls for exactly that to know
  // the work is done.
  if (worker < kWorkerCount && gWorkers[worker] != nullptr) gWorkers[worker](request->argument);
  request->worker = kWorkerNone;
}

int32_t FindTableNoConst(const char* name) {
  // Case-insensitive linear search over the tables, skipping empty slots; the first match wins and
  // -1 means no table has that name.
  for (int32_t i = 0; i < gTableCount; ++i) {
    TableRecord* t = TableAt(i);
    if (t != nullptr && StrCmpNoCase(t->name, name) == 0) return i;
  }
  return -1;
}

const FieldRecord* FieldsOf(const TableRecord& table) { return HostPtr<const FieldRecord>(table.fields); }

// ---- workers: they take the values and send nothing ----

void GoesStatusWorker(LoggerAddr record) {
  auto& r = *HostPtr<GoesStatusRecord>(record);
  // Evaluated with valueCount repetitions, one for each status value the option fills.
  Evaluate(r.result, r.valueCount);
}

void GoesSetupWorker(LoggerAddr record) {
  auto& r = *HostPtr<SatelliteSetupRecord>(record);
  Evaluate(r.first, r.firstCode);
  for (int i = 0; i < 4; ++i) Evaluate(r.numeric[i], r.numericCode[i]);
  for (int i = 0; i < 2; ++i) Evaluate(r.text[i], r.textCode[i]);
  for (int i = 0; i < 3; ++i) Evaluate(r.further[i], r.furtherCode[i]);
  // The on-line and off-line command bytes of the transmitter.
  r.work[0] = 1;
  r.work[1] = 0;
}

void GoesGpsWorker(LoggerAddr record) {
  auto& r = *HostPtr<GoesGpsRecord>(record);
  // The repetition counts 6 and 7 match those reserved by CompileGOESGPS.
  Evaluate(r.values[0], r.codes[0], 6);
  Evaluate(r.values[1], r.codes[1], 7);
}

void InsatDataWorker(LoggerAddr record) {
  auto& r = *HostPtr<InsatDataRecord>(record);
  Evaluate(r.result);
  for (const Operand& o : r.operands) Evaluate(o);
}

void StatusArrayWorker(LoggerAddr record) {
  auto& r = *HostPtr<StatusArrayRecord>(record);
  Evaluate(r.result, r.valueCount);
}

void InsatSetupWorker(LoggerAddr record) { Evaluate(HostPtr<InsatSetupRecord>(record)->result); }

// Argos data needs no evaluation here.
void NothingWorker(LoggerAddr) {}

// The argument is the caller's own request, which QueryTransmitterPort completes.
void QueryPortWorker(LoggerAddr argument) { QueryTransmitterPort(HostPtr<ServiceRequest>(argument)); }

struct WorkerRegistration {
  // Fills gWorkers during static initialization of this file.
  WorkerRegistration() {
    gWorkers[kWorkerGoesStatus] = GoesStatusWorker;
    gWorkers[kWorkerGoesSetup] = GoesSetupWorker;
    gWorkers[kWorkerGoesGps] = GoesGpsWorker;
    gWorkers[kWorkerInsatData] = InsatDataWorker;
    gWorkers[kWorkerStatusArray] = StatusArrayWorker;
    gWorkers[kWorkerInsatSetup] = InsatSetupWorker;
    gWorkers[kWorkerArgosData] = NothingWorker;
    gWorkers[kWorkerQueryPort] = QueryPortWorker;
  }
} gWorkerRegistration;

// The form of the RS-232 and Argos executors: a record run by the port's task is the worker itself.
void RunSelfPosting(int32_t port, LoggerAddr record, TransmitterWorker worker) {
  // On the port's own task the worker runs inline, using a request on the stack; any other task
  // posts the record through the port's queue.
  if (OsCurrentTask() == PortTaskId(port)) {
    ServiceRequest request = {worker, 0, record};
    RunWorker(&request);
    return;
  }
  RunOnPortTask(PortQueueId[port], record, worker);
}

// ---- Argos packing ----

// The next width of the comma-separated format text, 16 once it is used up.
int32_t NextWidth(const char*& cursor) {
  while (*cursor == ' ') ++cursor;
  // Once the format text is used up, every further value takes 16 bits.
  if (*cursor == '\0') return kArgosDefaultBits;
  char* end = nullptr;
  long width = strtol(cursor, &end, 10);
  // Text that is not a number is skipped up to the next comma and gives a width of 0, and clamping
  // keeps the int32 cast defined. "12, 8" gives 12, then 8, then 16 for every further value.
  cursor = end != cursor ? end : cursor + 1;
  while (*cursor != '\0' && *cursor != ',') ++cursor;
  if (*cursor == ',') ++cursor;
  return static_cast<int32_t>(width < -1000000 ? -1000000 : (width > 1000000 ? 1000000 : width));
}

struct ArgosPacker {
  // bits totals all widths even while cursor is null, which is how records are sized without a
  // buffer.
  uint32_t* cursor = nullptr;
  int32_t used = 0;
  int64_t bits = 0;
  void Put(uint32_t value, int32_t width) {
    bits += width;
    if (cursor != nullptr) PackBits(&used, &cursor, value, width);
  }
};

// Packs (or sizes) one record image's values; `image` null sizes only.
void PackArgosRecord(ArgosPacker& packer, const TableRecord& table, const char* format, const uint8_t* image,
                     bool check) {
  const FieldRecord* fields = FieldsOf(table);
  const char* cursor = format != nullptr ? format : "";
  for (int32_t i = 0; fields != nullptr && i < table.fieldCount; ++i) {
    const FieldRecord& f = fields[i];
    // Values are taken field by field and element by element, each element using the next width of
    // the format.
    for (uint32_t k = 0; k < f.count; ++k) {
      int32_t width = kArgosDefaultBits;
      uint32_t value = 0;
      if (format != nullptr) {
        // check is set only for compile-time sizing, so type and width errors are reported once,
        // at that point.
        if (check) CheckDataFormatType(f.type, kTypeLong, "LONG");
        width = NextWidth(cursor);
        // A width of 0 leaves the value out of the message; one above a word cannot be packed.
        if (check) CheckParamRange(width, 0, kArgosMaxBits);
        width = std::clamp(width, 0, kArgosMaxBits);
        // Formatted values are 4-byte LONGs read in host order. Without a format each value is an
        // FP2 word read high byte first and sent in 16 bits.
        if (image != nullptr) value = LoadAt<uint32_t>(image + f.offset + k * 4);
      } else {
        if (check) CheckDataFormatType(f.type, kTypeFp2, "FP2");
        if (image != nullptr) {
          const uint8_t* at = image + f.offset + k * 2;
          value = static_cast<uint32_t>(at[0] << 8 | at[1]);
        }
      }
      // A width of 0 adds neither bits nor data.
      packer.Put(value, width);
    }
  }
}

const char* ArgosFormatText(const ArgosDataRecord& r) {
  // Null means the FP2 form: CompileArgosData clears the format operand when the text is "FP2".
  if (r.format.value == 0 && r.format.code == 0) return nullptr;
  LoggerAddr at = r.format.value != 0 ? r.format.value : EvaluateExpression(r.format.code, 0, 0);
  return at != 0 ? HostPtr<const char>(at) : nullptr;
}

}  // namespace

void SetTransmitterWorker(TransmitterWorker index, TransmitterWorkerRoutine routine) {
  // Indexes out of range are ignored.
  if (index < kWorkerCount) gWorkers[index] = routine;
}

void AllocTransmitBuffers() {
  // Each buffer is allocated only if it is not there yet, so repeated calls keep the first
  // allocations.
  if (gSelfTimedConfig.transmitBuffer == 0) gSelfTimedConfig.transmitBuffer = AddrOf(MemAlloc(kTransmitBufferBytes));
  if (gRandomConfig.transmitBuffer == 0) gRandomConfig.transmitBuffer = AddrOf(MemAlloc(kTransmitBufferBytes));
  if (gLongTransmitBuffer == 0) gLongTransmitBuffer = AddrOf(MemAlloc(kLongTransmitBufferBytes));
}

int32_t PortTaskQueue(int32_t port) { return port >= 0 && port < kComPortCount ? PortQueueId[port] : -1; }

int32_t CheckParamRange(int32_t value, int32_t low, int32_t high) {
  // Reports the error but returns the value unchanged, so callers clamp it themselves where a bad
  // value would matter.
  if (value < low || value > high) ReportError("Illegal parameter %d, range is %d..%d", value, low, high);
  return value;
}

void CheckDataFormatType(DataType type, DataType required, const char* typeName) {
  if (type != required) ReportError("With this data format, all data types must be of type %s", typeName);
}

void RunOnPortTask(int32_t queue, LoggerAddr argument, TransmitterWorker worker) {
  // Queues outside 0..31 share slot 0.
  int32_t slot = queue >= 0 && queue < 32 ? queue : 0;
  // The request lives in logger memory, allocated the first time its slot is used, so that its
  // address can be posted.
  if (gRequests[slot] == 0) gRequests[slot] = AddrOf(MemAlloc(sizeof(ServiceRequest)));
  auto* request = HostPtr<ServiceRequest>(gRequests[slot]);
  *request = {worker, 0, argument};
  // The message carries the request's address. Whoever runs the request stores kWorkerNone, which
  // ends the wait below.
  OsPostMessage(queue, gRequests[slot], kServiceMessage);
  while (request->worker != kWorkerNone) {
    OsSleep(OsCurrentTask(), 1, 1);
    // A request that no port task took would be waited on for ever: its work is done here.
    if (OsMessageDelivered(gRequests[slot]) == 0) RunWorker(request);
  }
}

void RunForPort(int32_t port, LoggerAddr argument, TransmitterWorker worker) {
  // Ports out of range, and calls from the port's own task, run the worker at once.
  if (port < 0 || port >= kComPortCount || OsCurrentTask() == PortTaskId(port)) {
    ServiceRequest request = {worker, 0, argument};
    RunWorker(&request);
    return;
  }
  RunOnPortTask(PortQueueId[port], argument, worker);
}


int32_t ValidateRandomSetup(TransmitterConfig* b) {
  // Checks run in this order and the first failure's code is returned, so odd platform IDs fail
  // first. Through TransmitterStatusTextOf, -21 reads "Platform ID error", -18 "Timed Interval
  // error", -19 "Timed Offset_error", -12 "Message Window error", -13 "Channel error", -15 "Random
  // count error" and -14 "baud error".
  if ((b->platformId & 1) != 0) return -21;
  // -1 is what ParseTimeOfDay returns for a missing or bad interval text.
  if (b->intervalTime == -1) return -18;
  if (b->offset == -1) return -19;
  if (b->messageWindow < 5 || b->messageWindow > 120) return -12;
  if (b->channel < 1 || b->channel > 566) return -13;
  if (b->randomCount < 1 || b->randomCount > 3) return -15;
  // Each accepted rate sets rateCode. The rates 100, 101 and 1201 also limit the channel, and any
  // other rate fails with -14.
  switch (b->baudRate) {
    case 300: b->rateCode = 2; break;
    case 100:
      // At 100 baud, channels above 199 must be even and not 200: 202 passes, 200 and 201 fail.
      if (b->channel > 199 && (b->channel % 2 != 0 || b->channel == 200)) return -13;
      b->rateCode = 0;
      break;
    case 101:
      if (b->channel > 289) return -13;
      b->rateCode = 6;
      break;
    case 1200: b->rateCode = 4; break;
    case 1201:
      if (b->channel > 289) return -13;
      b->rateCode = 8;
      break;
    default: return -14;
  }
  // The random configuration's code gets its low bit set; the self-timed one keeps it clear.
  if (b == &gRandomConfig) b->rateCode |= 1;
  return 0;
}

int32_t TransmitFrameLimit(const TransmitterConfig* b) {
  // The random transmitter has fixed limits: 172 at 1200 baud and 79 otherwise.
  if (b == &gRandomConfig) return b->baudRate == 1200 ? 172 : 79;
  int64_t window = b->messageWindow;
  // 64-bit arithmetic keeps large windows from overflowing before ClampToInt. A window of 60 gives
  // (9000 - 212) / 4 = 2197 at other rates and (36000 - 523) / 4 = 8869 at 1200.
  int64_t bytes = b->baudRate == 1200 ? (window * 600 - 523) / 4 : (window * 150 - 212) / 4;
  return ClampToInt(bytes);
}

void QueryTransmitterPort(ServiceRequest* request) {
  const SettingRecord* enabled = FindSetting("GOESEnabled");
  const SettingRecord* comport = FindSetting("GOESComport");
  // Missing settings, a disabled transmitter, or a port outside 1..kComPortCount or without a task
  // all return without touching the request.
  if (enabled == nullptr || comport == nullptr || enabled->offset == 0 || comport->offset == 0) return;
  if (*HostPtr<uint8_t>(enabled->offset) == 0) return;
  // The setting counts ports from 1, while port tasks are indexed from 0.
  int32_t p = *HostPtr<uint8_t>(comport->offset);
  if (p < 1 || p > kComPortCount || PortTaskId(p - 1) <= 0) return;
  // On the port's own task the query is done, and marking the request complete releases whoever
  // waits on it.
  if (OsCurrentTask() == PortTaskId(p - 1)) {
    request->worker = kWorkerNone;
    return;
  }
  // Otherwise a request carrying this one's address goes to the port task, where QueryPortWorker
  // calls back in and completes it there.
  RunOnPortTask(PortQueueId[p - 1], AddrOf(request), kWorkerQueryPort);
}

int32_t ArgosFormatRecords(ArgosDataRecord* r, bool sizeOnly) {
  // The mark bit is stripped to get the table index; an unknown index sizes and packs nothing.
  int32_t index = static_cast<int32_t>(r->tableIndex & ~kTableIndexMark);
  if (index < 0 || index >= gTableCount || TableAt(index) == nullptr) return 0;
  TableRecord& table = *TableAt(index);
  const char* format = ArgosFormatText(*r);
  ArgosPacker packer;
  if (sizeOnly) {
    // The table has no memory while compiling: one record is sized from the field layout.
    PackArgosRecord(packer, table, format, nullptr, true);
    // Bits are rounded up to bytes: LONG values formatted "12,8" in a three-value table take 12 +
    // 8 + 16 = 36 bits, which is 5 bytes.
    return ClampToInt((packer.bits + 7) / 8);
  }
  auto* message = HostPtr<uint32_t>(r->messageBuffer);
  if (message != nullptr) {
    packer.cursor = message;
    // The three header bytes (2, selector and byteCount) go through PackBits directly, so
    // packer.bits, and the size returned, count the records only.
    PackBits(&packer.used, &packer.cursor, 2, kArgosHeaderBits);
    PackBits(&packer.used, &packer.cursor, r->selector, kArgosHeaderBits);
    PackBits(&packer.used, &packer.cursor, static_cast<uint32_t>(r->byteCount), kArgosHeaderBits);
  }
  auto* image = HostPtr<uint8_t>(r->recordBuffer);
  uint32_t newest = table.ring.recordNumber;
  // Records newest - recordCount up to newest - 1 are packed in rising order. Numbers below zero
  // and records that LocateTableRecord does not find are skipped.
  for (int32_t k = r->recordCount; k >= 1 && image != nullptr; --k) {
    if (newest < static_cast<uint32_t>(k)) continue;
    int32_t located[4] = {};
    LocateTableRecord(located, image, newest - static_cast<uint32_t>(k), static_cast<uint32_t>(index), 0,
                      table.recordBytes, 0);
    if (located[3] <= 0) continue;
    PackArgosRecord(packer, table, format, image, false);
  }
  // Left-aligns the bits of the last partial word.
  if (packer.cursor != nullptr && packer.used > 0 && packer.used < 32)
    *packer.cursor <<= static_cast<uint32_t>(32 - packer.used);
  return ClampToInt((packer.bits + 7) / 8);
}

// ---- compile handlers ----

LoggerAddr CompileGOESData(uint32_t* header) {
  auto* r = static_cast<TableReaderRecord*>(MemAlloc(sizeof(TableReaderRecord)));
  return FindTableByName(header, r, kExecutorTableReader, 0);
}

LoggerAddr CompileTelmarixData(uint32_t* header) {
  // The reader keeps room for the run after its words.
  auto* r = static_cast<TableReaderRecord*>(MemAlloc(sizeof(TableReaderRecord) + kTelmarixWorkBytes));
  LoggerAddr bound = FindTableByName(header, r, kExecutorTelmarixData, 1);
  // On kStopPass2 the transmit mode and buffers are left untouched.
  if (bound == kStopPass2) return bound;
  gTransmitMode = 0;
  AllocTransmitBuffers();
  return bound;
}

LoggerAddr CompileGOESStatus(uint32_t* header) {
  StatementParams params(header);
  uint32_t resultWord = params.Word(0);
  int32_t option = params.Long(0);
  // An option outside the table reads as the last one, which has no buffer.
  if (CheckParamRange(option, 0, 7) != option || option < 0 || option > 7) option = 7;
  auto* r = NewRecord<GoesStatusRecord>(kExecutorGoesStatus);
  const StatusOption& o = kGoesStatusOptions[option];
  r->valueCount = o.values;
  r->result.value = GetParamReps(&r->result.code, resultWord, o.values);
  r->bufferSize = o.bytes;
  // Reply time grows with the reply length: option 1 (17 bytes) gives 240 and option 7 gives 70.
  r->replyTime = static_cast<uint8_t>((o.bytes + 7) * 10);
  r->option = static_cast<uint8_t>(option);
  r->sequence = gCurrentSequence;
  if (o.bytes != 0) r->statusBuffer = AddrOf(MemAlloc(o.bytes));
  return AddrOf(r);
}

LoggerAddr CompileGOESSetup(uint32_t* header) {
  StatementParams params(header);
  auto* r = NewRecord<SatelliteSetupRecord>(kExecutorGoesSetup);
  // The fields are filled in the order their parameters are read, which differs from the order in
  // which GoesSetupWorker evaluates them.
  r->first = GetParamType(&r->firstCode, params.Word(0), &r->firstClass);
  for (int i = 0; i < 4; ++i) r->numeric[i] = GetParam(&r->numericCode[i], params.Word(0));
  for (int i = 0; i < 2; ++i) r->further[i] = GetParam(&r->furtherCode[i], params.Word(0));
  for (int i = 0; i < 2; ++i) r->text[i] = GetParam(&r->textCode[i], params.Word(0));
  r->further[2] = GetParam(&r->furtherCode[2], params.Word(0));
  return AddrOf(r);
}

LoggerAddr CompileTelmarixSTSetup(uint32_t* header) {
  StatementParams params(header);
  auto* r = NewRecord<SatelliteSetupRecord>(kExecutorNextRecord);
  r->first = GetParamType(&r->firstCode, params.Word(0), &r->firstClass);
  r->second = GetParamType(&r->secondCode, params.Word(0), &r->secondClass);
  for (int i = 0; i < 4; ++i) r->numeric[i] = GetParam(&r->numericCode[i], params.Word(0));
  for (int i = 0; i < 2; ++i) r->text[i] = GetParam(&r->textCode[i], params.Word(0));
  return AddrOf(r);
}

LoggerAddr CompileGOESGPS(uint32_t* header) {
  StatementParams params(header);
  auto* r = NewRecord<GoesGpsRecord>(kExecutorGoesGps);
  r->values[0] = GetParamReps(&r->codes[0], params.Word(0), 6);
  r->values[1] = GetParamReps(&r->codes[1], params.Word(0), 7);
  r->sequence = gCurrentSequence;
  return AddrOf(r);
}

LoggerAddr CompileINSATData(uint32_t* header) {
  StatementParams params(header);
  auto* r = NewRecord<InsatDataRecord>(kExecutorInsatData);
  r->result.value = GetParamType(&r->result.code, params.Word(0), &r->resultClass);
  const char* name = params.Text();
  for (Operand& o : r->operands) o.value = GetParam(&o.code, params.Word(0));
  int32_t index = FindTableNoConst(name);
  if (index < 0) {
    ReportError("Could not find DataTable %s", name);
    return kStopPass2;
  }
  TableRecord& table = *TableAt(index);
  const FieldRecord* fields = FieldsOf(table);
  int64_t values = 0;
  // Every field must be LONG and the fields together must hold 24 values; errors are reported but
  // the record is still built.
  for (int32_t i = 0; fields != nullptr && i < table.fieldCount; ++i) {
    if (fields[i].type != kTypeLong) ReportError("Data must be stored as type LONG.");
    values += fields[i].count;
  }
  if (values != kInsatValues) ReportError("%d values in DataTable illegal; must be 24.", ClampToInt(values));
  // At least 4 bytes are allocated, even for a table with no record size.
  r->recordBuffer = AddrOf(MemAlloc(table.recordBytes > 0 ? table.recordBytes : 4));
  r->tableIndex = static_cast<uint32_t>(index) | kTableIndexMark;
  // The record number sent last: records that arrive after it are sent.
  StoreAt<uint32_t>(r->area, table.ring.recordNumber);
  return AddrOf(r);
}

namespace {
LoggerAddr CompileStatusArray(uint32_t* header, int32_t values) {
  StatementParams params(header);
  auto* r = NewRecord<StatusArrayRecord>(kExecutorStatusArray);
  uint32_t typeClass = 0;
  r->result.value = GetParamRepsType(&r->result.code, params.Word(0), values, &typeClass);
  // A typeClass of 0 is taken to mean a result array that is not LONG.
  if (typeClass == 0) ReportError("Result array must be of type LONG");
  r->valueCount = values;
  return AddrOf(r);
}
}  // namespace

LoggerAddr CompileINSATStatus(uint32_t* header) { return CompileStatusArray(header, kInsatStatusValues); }
LoggerAddr CompileTelmarixStatus(uint32_t* header) { return CompileStatusArray(header, kTelmarixStatusValues); }

LoggerAddr CompileINSATSetup(uint32_t* header) {
  StatementParams params(header);
  auto* r = NewRecord<InsatSetupRecord>(kExecutorInsatSetup);
  r->result.value = GetParamType(&r->result.code, params.Word(0), &r->resultClass);
  for (Operand& o : r->operands) o.value = GetParam(&o.code, params.Word(0));
  return AddrOf(r);
}

LoggerAddr CompileTelmarixRandomSetup(uint32_t* header) {
  StatementParams params(header);
  auto* r = NewRecord<TelmarixRandomSetupRecord>(kExecutorTelmarixRandomSetup);
  r->result = GetParamType(&r->codes[0], params.Word(0), &r->resultClass);
  // The result is stored into the variable itself, by its declared type.
  if (r->result == 0) r->codes[0] = SteppedCode(r->codes[0]);
  // values[i] pairs with codes[i + 1], since codes[0] belongs to the result.
  // RunTelmarixRandomSetup reads them as platform ID, channel, baud rate, interval text and random
  // count.
  for (int i = 0; i < 5; ++i) r->values[i] = GetParam(&r->codes[i + 1], params.Word(0));
  return AddrOf(r);
}

LoggerAddr CompileArgosData(uint32_t* header) {
  StatementParams params(header);
  auto* r = NewRecord<ArgosDataRecord>(kExecutorArgosData);
  r->result.value = GetParamType(&r->result.code, params.Word(0), &r->resultClass);
  // A selector out of range is reported, but the value is still stored.
  int32_t selector = CheckParamRange(params.Long(0), 0, 6);
  r->selector = static_cast<uint8_t>(selector);
  const char* name = params.Text();
  r->recordCount = params.Long(0);
  uint32_t formatWord = params.Word(0);
  int32_t index = FindTableNoConst(name);
  if (index < 0) {
    ReportError("Could not find DataTable %s", name);
    return kStopPass2;
  }
  r->tableIndex = static_cast<uint32_t>(index) | kTableIndexMark;
  // Only a constant text can be checked here. "FP2", in any letter case, clears the format operand
  // so that the record uses the FP2 form.
  const char* format = ConstantTextParam(formatWord);
  r->format.value = GetParam(&r->format.code, formatWord);
  if (format == nullptr) {
    ReportError("Data Format must be constant string.");
  } else if (StrCmpNoCase(format, "FP2") == 0) {
    r->format = {};
  }
  // One record's size times recordCount: 5 bytes per record and 10 records give 50.
  int64_t bytes = static_cast<int64_t>(ArgosFormatRecords(r, true)) * r->recordCount;
  if (bytes > kArgosMessageLimit) ReportError("%d is too many bytes to send, limit is 255", ClampToInt(bytes));
  r->byteCount = ClampToInt(bytes);
  TableRecord& table = *TableAt(index);
  r->recordBuffer = AddrOf(MemAlloc(table.recordBytes > 0 ? table.recordBytes : 4));
  // Eight spare bytes hold the three header bytes and the last word's padding, and the total is
  // rounded up to whole words, so 50 data bytes allocate 60. A negative total allocates 8.
  int64_t messageBytes = bytes < 0 ? 8 : (bytes > kArgosMessageLimit ? kArgosMessageLimit : bytes) + 8;
  r->messageBuffer = AddrOf(MemAlloc(ClampToInt((messageBytes + 3) / 4 * 4)));
  return AddrOf(r);
}

LoggerAddr CompileArgosSetup(uint32_t* header) {
  StatementParams params(header);
  auto* r = NewRecord<ArgosCommandRecord>(kExecutorNextRecord);
  r->result.value = GetParamType(&r->result.code, params.Word(0), &r->resultClass);
  int32_t selector = CheckParamRange(params.Long(0), 0, 7);
  int32_t third = params.Long(0);
  int32_t fourth = params.Long(0);
  int32_t frequency = params.Long(0);
  // 401631000 lies inside the stepped range but off-step, so the error names 401630000.
  if (frequency >= kFrequencyLow && frequency <= kFrequencyHigh) {
    if (frequency % kFrequencyStep != 0)
      ReportError("Illegal frequency, neareast legal is %d", frequency / kFrequencyStep * kFrequencyStep);
  } else if (frequency != kFrequencyFixed[0] && frequency != kFrequencyFixed[1] &&
             frequency != kFrequencyFixed[2]) {
    ReportError("Illegal frequency.");
  }
  // The command image is command byte 1, then the selector, then three big-endian 32-bit words at
  // offsets 2, 6 and 10.
  r->image[0] = 1;
  r->image[1] = static_cast<uint8_t>(selector);
  StoreBigEndian32(r->image + 2, static_cast<uint32_t>(third));
  StoreBigEndian32(r->image + 6, static_cast<uint32_t>(fourth));
  StoreBigEndian32(r->image + 10, static_cast<uint32_t>(frequency));
  return AddrOf(r);
}

LoggerAddr CompileArgosTransmit(uint32_t* header) {
  StatementParams params(header);
  auto* r = NewRecord<ArgosCommandRecord>(kExecutorNextRecord);
  r->result.value = GetParamType(&r->result.code, params.Word(0), &r->resultClass);
  r->image[0] = 3;
  r->image[1] = static_cast<uint8_t>(CheckParamRange(params.Long(0), 0, 7));
  return AddrOf(r);
}

LoggerAddr CompileArgosDataRepeat(uint32_t* header) {
  StatementParams params(header);
  auto* r = NewRecord<ArgosCommandRecord>(kExecutorNextRecord);
  r->result.value = GetParamType(&r->result.code, params.Word(0), &r->resultClass);
  int32_t repeat = CheckParamRange(params.Long(0), -1, 255);
  int32_t second = CheckParamRange(params.Long(0), 0, 255);
  r->array.value = GetParamReps(&r->array.code, params.Word(0), 8);
  r->image[0] = 4;
  // A repeat of -1 sets the flag byte and is stored as 255.
  r->image[1] = repeat < 0 ? 1 : 0;
  r->image[2] = static_cast<uint8_t>(repeat);
  r->image[3] = static_cast<uint8_t>(second);
  return AddrOf(r);
}

LoggerAddr CompileArgosError(uint32_t* header) {
  StatementParams params(header);
  auto* r = NewRecord<ArgosErrorRecord>(kExecutorNextRecord);
  r->result.value = GetParam(&r->result.code, params.Word(0));
  return AddrOf(r);
}

// ---- executors ----

namespace {
// Every record here starts with the common head (executor, next record, source line): any of them reads it.
LoggerAddr NextOf(LoggerAddr record) { return HostPtr<GoesStatusRecord>(record)->next; }

// The GOES form: the worker runs at once on the QX I/O port's task, else through its queue.
LoggerAddr ForwardToQxPort(LoggerAddr record, TransmitterWorker worker) {
  RunForPort(kQxPort, record, worker);
  return NextOf(record);
}

LoggerAddr ForwardSelf(int32_t port, LoggerAddr record, TransmitterWorker worker) {
  RunSelfPosting(port, record, worker);
  return NextOf(record);
}
}  // namespace

LoggerAddr RunGoesStatus(LoggerAddr record) { return ForwardToQxPort(record, kWorkerGoesStatus); }
LoggerAddr RunGoesSetup(LoggerAddr record) { return ForwardToQxPort(record, kWorkerGoesSetup); }
LoggerAddr RunGoesGps(LoggerAddr record) { return ForwardToQxPort(record, kWorkerGoesGps); }
// INSAT status and set-up run on the RS-232 port's task, and Argos data on the QX I/O port's task,
// where its worker does nothing.
LoggerAddr RunStatusArray(LoggerAddr record) { return ForwardSelf(kRs232Port, record, kWorkerStatusArray); }
LoggerAddr RunInsatSetup(LoggerAddr record) { return ForwardSelf(kRs232Port, record, kWorkerInsatSetup); }
LoggerAddr RunArgosData(LoggerAddr record) { return ForwardSelf(kQxPort, record, kWorkerArgosData); }

LoggerAddr RunInsatData(LoggerAddr record) {
  auto& r = *HostPtr<InsatDataRecord>(record);
  int32_t index = static_cast<int32_t>(r.tableIndex & ~kTableIndexMark);
  TableRecord* table = index < gTableCount ? TableAt(index) : nullptr;
  // A record counts as arrived when the table's record number differs from the one kept in area.
  bool arrived = table != nullptr && table->ring.recordNumber != LoadAt<uint32_t>(r.area);
  // The worker runs when called on the RS-232 task or when a new record has arrived; the record
  // number is remembered either way.
  if (OsCurrentTask() == PortTaskId(kRs232Port) || arrived) RunSelfPosting(kRs232Port, record, kWorkerInsatData);
  if (table != nullptr) StoreAt<uint32_t>(r.area, table->ring.recordNumber);
  return r.next;
}

LoggerAddr RunTelmarixData(LoggerAddr record) {
  auto& r = *HostPtr<TableReaderRecord>(record);
  // Only these two operands are evaluated, and nothing is sent.
  Evaluate(r.first, r.firstCode);
  Evaluate(r.values[2], r.codes[2]);
  return r.next;
}

LoggerAddr RunTelmarixRandomSetup(LoggerAddr record) {
  auto& r = *HostPtr<TelmarixRandomSetupRecord>(record);
  TransmitterConfig& b = gRandomConfig;
  // Each setting is read through LongAt, which evaluates the operand's code when it has no fixed
  // address.
  b.platformId = LongAt(r.values[0], r.codes[1]);
  b.randomCount = LongAt(r.values[4], r.codes[5]);
  LoggerAddr text = r.values[3] != 0 ? r.values[3] : (r.codes[4] != 0 ? EvaluateExpression(r.codes[4], 0, 0) : 0);
  uint8_t time[3] = {};
  // No text, or a text not in hour_minute_second form, leaves -1, which ValidateRandomSetup
  // reports as -18; "01_30_00" gives 5400.
  b.intervalTime = text != 0 ? ParseTimeOfDay(HostPtr<const char>(text), time, "%d_%d_%d") : -1;
  b.baudRate = LongAt(r.values[2], r.codes[3]);
  b.channel = static_cast<int16_t>(LongAt(r.values[1], r.codes[2]));
  // Fixed at 60, inside the 5..120 range that ValidateRandomSetup requires.
  b.messageWindow = 60;
  int32_t code = ValidateRandomSetup(&b);
  // Only a setup with no error is marked ready; any error clears the state.
  b.state = code == 0 ? kTransmitterReady : 0;
  LoggerAddr result = r.result != 0 ? r.result : (r.codes[0] != 0 ? EvaluateExpression(r.codes[0], 0, 0) : 0);
  // By the result variable's declared type: a two-byte member takes its two bytes.
  StoreNumber(result, r.resultClass, code);
  return r.next;
}
