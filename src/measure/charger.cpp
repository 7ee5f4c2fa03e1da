#include "measure/charger.h"

#include <cstring>

#include "base/checksums.h"
#include "base/clock.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/charger.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "base/text_util.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "measure/measure_services.h"
#include "measure/param_values.h"
#include "program/general_operands.h"
#include "program/program_services.h"
#include "tables/data_table.h"
#include "values/data_types.h"
#include "tables/structure_types.h"
#include "values/variables.h"

uint8_t gPq900StatusDeclared = 0;

const char* const kPq900StatusFieldNames[kChargerStatusFields] = {
    "ChargeAVoltage", "ChargeACurrent", "ChargeBVoltage", "ChargeBCurrent", "InputChargeStatus",
    "InputCurrentLimit", "BattAVoltage", "BattACurrent", "BattAChargeStatus", "BattASetVoltage",
    "BattACurrentLimit", "BattADepthofDischarge", "BattBVoltage", "BattBCurrent", "BattBChargeStatus",
    "BattBSetVoltage", "BattBCurrentLimit", "BattBDepthofDischarge", "SystemVoltage", "SystemCurrent",
    "AlwaysOn12Voltage", "AlwaysOn12Current", "Switched12Voltage", "Switched12Current", "Switched24Voltage",
    "Switched24Current", "PowerSwitchState", "MaxBoardTemp", "MinBoardTemp", "PanelTemp", "BattAProbeTemp",
    "BattBProbeTemp"};

namespace {

constexpr const char* kStatusName = "PQ900Status";
constexpr int32_t kSecondsPerDay = 86400;

// The units of each field; the temperatures carry the single-byte degree sign of the logger's code page.
constexpr const char* kVolts = "Volts";
constexpr const char* kAmps = "Amps";
constexpr const char* kDegrees = "\xB0" "C";
const char* const kFieldUnits[kChargerStatusFields] = {
    kVolts, kAmps, kVolts, kAmps, "",  kAmps, kVolts, kAmps, "", kVolts, kAmps, "%",  kVolts, kAmps, "", kVolts,
    kAmps,  "%",   kVolts, kAmps, kVolts, kAmps, kVolts, kAmps, kVolts, kAmps, "", kDegrees, kDegrees, kDegrees,
    kDegrees, kDegrees};

// The status structure is built once: a second statement is refused by its handler, which must still
// see the structure the first one made.
bool gStatusBuilt = false;

void ResetCharger() {
  gPq900StatusDeclared = 0;
  gStatusBuilt = false;
}
CompileStateReset gChargerReset(&ResetCharger);

LoggerAddr TextCopy(const char* text) {
  size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(MemAlloc(static_cast<int32_t>(n + 1)));
  std::memcpy(copy, text, n);
  return AddrOf(copy);
}

// The four STRING fields: the charge states and the power switch state.
bool IsTextField(int32_t i) { return i == 4 || i == 8 || i == 14 || i == 26; }

}  // namespace

// Pass 1: the status structure, a type of one record whose one instance the program reads as
// PQ900Status.BattAVoltage and so on.
void BuildPq900StatusTable(int, uint32_t*) {
  if (gStatusBuilt) return;
  gStatusBuilt = true;
  auto* record = static_cast<StructureTypeRecord*>(MemAlloc(sizeof(StructureTypeRecord)));
  record->ring.size = 1;
  record->ring.start = AddrOf(MemAlloc(16));
  CheckTableName(record->name, kStatusName);
  NewStructureType(record);
  for (int32_t i = 0; i < kChargerStatusFields; ++i) {
    FieldRecord f{};
    bool text = IsTextField(i);
    f.count = text ? kChargerStatusTextBytes : 1;
    f.d1 = f.count;
    f.d2 = f.d3 = 1;
    f.firstIndex = 1;
    f.bytes = text ? kChargerStatusTextBytes : 4;
    f.type = text ? kTypeString : kTypeFloat;
    f.name = TextCopy(kPq900StatusFieldNames[i]);
    f.units = TextCopy(kFieldUnits[i]);
    f.description = TextCopy("");
    AddStructureField(record, &f, nullptr);
  }
  FindStructureType(kStatusName, 1);
  AllocStructureFlags(kStatusName, 1);
}

// PQ900Status (interval, units): the board updates the structure by itself; the record only stands in
// the chain.
LoggerAddr CompilePQ900Status(uint32_t* header) {
  SecUsec interval = IntervalToSecUsec(static_cast<int32_t>(header[1]), static_cast<int32_t>(header[2]));
  if (gPq900StatusDeclared != 0) ReportError("PQ900Status can only be declared once in a program.");
  gPq900StatusDeclared = 1;
  if (interval.microseconds != 0)
    ReportError("PQ900Status update interval must be an integer multiple of 1 second.");
  if (interval.seconds > kSecondsPerDay) ReportError("PQ900Status update interval must be 1 day or less.");
  if (gOpenScanCount != 0) ReportError("PQ900Status cannot be declared inside a scan.");
  auto* r = static_cast<uint32_t*>(MemAlloc(3 * 4));
  r[0] = kExecutorNextRecord;
  return AddrOf(r);
}

// PQ900SendOS (result, file name): the name must be a constant text shorter than 40 characters.
LoggerAddr CompilePQ900SendOS(uint32_t* header) {
  LoggerAddr resultCode = 0;
  uint32_t resultClass = 0;
  LoggerAddr result = GetParamType(&resultCode, header[1], &resultClass);
  LoggerAddr nameCode = 0;
  GetParam(&nameCode, header[2]);
  const char* text = ConstantTextParam(header[2]);
  if (text == nullptr) {
    ReportError("Filename must be a constant");
    return 0;
  }
  if (std::strlen(text) > static_cast<size_t>(kPq900FileNameLimit)) {
    ReportError("Filename is too long, (max is %d)", kPq900FileNameLimit);
    return 0;
  }
  auto* r = NewRecord<PQ900SendOSRecord>(kExecutorPQ900SendOS);
  r->result = result;
  r->resultCode = resultCode;
  r->resultClass = resultClass & kParamTypeClassMask;
  StrCopyBounded(r->fileName, text, sizeof r->fileName);
  return AddrOf(r);
}

// ---- run time ----

LoggerAddr ExecPQ900SendOS(LoggerAddr record) {
  auto& r = *HostPtr<PQ900SendOSRecord>(record);
  // The transfer needs the board, which the host does not have: the outcome is "not sent".
  LoggerAddr at = r.result != 0 ? r.result : (r.resultCode != 0 ? EvaluateExpression(r.resultCode, 0, 0) : 0);
  if (at != 0) StoreNumber(at, r.resultClass, kChargerNotSent);
  return r.next;
}

int32_t ReadChargerRecord(uint8_t* buffer) {
  // A buffer that the board leaves untouched must not pass for a record: it is cleared first, and sixty
  // zero bytes do not sign to the zero word that then stands in bytes 60-61.
  std::memset(buffer, 0, kChargerRecordBytes);
  HwChargerRequest(buffer, kChargerRecordBytes, 0);
  return ChargerRecordValid(buffer);
}

int32_t ChargerRecordValid(const uint8_t* record) {
  uint16_t signature = CalcSignature(kSignatureSeed, record, record + kChargerSignedBytes);
  auto stored = static_cast<uint16_t>(record[kChargerSignedBytes] | (record[kChargerSignedBytes + 1] << 8));
  return signature == stored ? 1 : 0;
}
