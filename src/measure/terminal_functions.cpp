#include "measure/terminal_functions.h"

#include <algorithm>
#include <cstring>

#include "base/clock.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/terminal_functions.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "statements/run_values.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "measure/terminal_usage.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "values/address_lookup.h"

namespace {

constexpr int32_t kMaxPwmUnits = 2;
constexpr int32_t kFunctionDigitsTaken = 15;
constexpr int32_t kMaxQuadratureOption = 2;
constexpr int32_t kMicrosecondsPerSecond = 1000000;
constexpr int32_t kUnitsPer100us = 100;
constexpr int32_t kI2cMinBitTime = 10;
constexpr int32_t kSpiMinBitTime = 2;
constexpr int32_t kMaxBitTime = 1000;
constexpr int32_t kSpiSecondBus = 4;  // C5


// Open bus blocks by bus (terminal index / 2); made on the first I2COpen or SPIOpen.
LoggerAddr gBusTable = 0;

void ResetTerminalFunctions() { gBusTable = 0; }
CompileStateReset gTerminalFunctionsReset(&ResetTerminalFunctions);

void SetBusBlock(int32_t bus, LoggerAddr block) {
  if (gBusTable == 0) gBusTable = AddrOf(MemAlloc(kBusTableSlots * 4));
  if (bus >= 0 && bus < kBusTableSlots) HostPtr<uint32_t>(gBusTable)[bus] = block;
}

// Microseconds per bit of a bit rate, clamped; a rate of 0 or below has no quotient and takes the
// slowest bit time.
uint32_t BitTime(int32_t rate, int32_t fastest) {
  if (rate <= 0) return kMaxBitTime;
  return static_cast<uint32_t>(std::clamp(kMicrosecondsPerSecond / rate, fastest, kMaxBitTime));
}

// The hardware set-up operations of the logger; the terminals' functions need no set-up here.
void SetUpQuadrature(int32_t, int32_t) {}
void SetUpI2c(int32_t) {}
void SetUpSpi(int32_t, uint32_t, int32_t) {}

// A text in place at `header[position]`: its length, bounded by the record's own words.
int32_t TextLength(const uint32_t* header, int position) {
  int32_t words = HeaderLength(*header) - 1 - position;
  if (words <= 0) return 0;
  auto* text = reinterpret_cast<const char*>(header + position);
  return static_cast<int32_t>(strnlen(text, static_cast<size_t>(words) * 4));
}

BusTransferRecord* NewTransfer(uint32_t executor) {
  auto* r = static_cast<BusTransferRecord*>(MemAlloc(sizeof(BusTransferRecord)));
  r->executor = executor;
  return r;
}

}  // namespace

int32_t CheckInScanNotSubScan(const char* instructionName) {
  if (gOpenScanCount == 0) {
    ReportError("%s must be used within a Scan...NextScan.", instructionName);
    return -1;
  }
  if (gInSubScan != 0) {
    ReportError("%s cannot be used within a SubScan.", instructionName);
    return -1;
  }
  return 0;
}

LoggerAddr OpenBusBlock(int32_t bus) {
  if (gBusTable == 0 || bus < 0 || bus >= kBusTableSlots) return 0;
  return HostPtr<uint32_t>(gBusTable)[bus];
}

// PWM (source, terminal, period, units).
LoggerAddr CompilePWM(uint32_t* header) {
  const char* name = InstructionTable[HeaderIndex(*header)].name;
  auto* r = NewRecord<PwmRecord>(kExecutorPwm);
  r->source = GetParam(&r->sourceCode, header[1]);
  r->terminal = static_cast<uint8_t>(std::max(0, CheckPortC(Param(header, 2), name, kPortUsePwm, 1)));
  int32_t units = Param(header, 4);
  if (units < 0 || units > kMaxPwmUnits) ReportError("Units must be uSec, mSec, or Sec.");
  r->units = static_cast<uint8_t>(units);
  r->period = GetParamType(&r->periodCode, header[3], &r->periodType);
  return AddrOf(r);
}

// TimerInput (destination, first terminal, edge text, function-digit text, interval, interval units).
LoggerAddr CompileTimerInput(uint32_t* header) {
  const char* name = InstructionTable[HeaderIndex(*header)].name;
  if (CheckPortC(Param(header, 2), name, kPortUseTimerInput, 0) != 0) {
    ReportError("TimerInput starting channel must be C1.");
    return 0;
  }
  if (CheckInScanNotSubScan(name) != 0) return kStopPass2;
  uint32_t errorsBefore = gErrorCount;

  int edgePosition = 3;
  int32_t edgeLength = TextLength(header, edgePosition);
  int digitPosition = edgePosition + TextParamWords(edgeLength);
  int32_t digitLength = TextLength(header, digitPosition);
  int intervalPosition = digitPosition + TextParamWords(digitLength);
  const auto* edges = reinterpret_cast<const char*>(header + edgePosition);
  const auto* digits = reinterpret_cast<const char*>(header + digitPosition);
  digitLength = std::min(digitLength, kFunctionDigitsTaken);

  auto* r = NewRecord<TimerInputRecord>(kExecutorTimerInput);
  r->set = 1;
  r->terminals = kTimerTerminals;
  r->sequence = gCurrentSequence;

  // The interval in scans of the open scan; a scan whose interval was refused gives none.
  int32_t intervalValue =
      intervalPosition + 1 < HeaderLength(*header) - 1 ? Param(header, intervalPosition) : 0;
  int32_t intervalUnits =
      intervalPosition + 1 < HeaderLength(*header) - 1 ? Param(header, intervalPosition + 1) : 0;
  if (intervalValue != 0) {
    SecUsec t = IntervalToSecUsec(intervalValue, intervalUnits);
    int64_t units = int64_t{t.seconds} * 10000 + t.microseconds / kUnitsPer100us;
    uint32_t scanInterval = 0;
    if (gCurrentSequence == 0) {
      if (ScanRecord* s = CurrentScanRecord()) scanInterval = s->interval;
    } else if (SlowScanRecord* s = CurrentSlowScanRecord()) {
      scanInterval = s->interval;
    }
    if (scanInterval != 0) r->interval = static_cast<uint32_t>(std::max<int64_t>(units / scanInterval, 1));
  }

  // The last digit belongs to C1, the one before to C2, and so on; each takes the edge character at the
  // same distance from the end of the edge text. Every digit taken is checked, and a function past C8
  // asks for its terminal like any other (and is refused it); only the first 8 have a table entry.
  for (int32_t t = 0; t < digitLength; ++t) {
    int32_t digit = static_cast<unsigned char>(digits[digitLength - 1 - t]) - '0';
    int32_t edgeIndex = edgeLength - 1 - t;
    char edge = edgeIndex >= 0 ? edges[edgeIndex] : 0;
    TimerFunction beyondTable{};
    TimerFunction& f = t < kTimerTerminals ? r->functions[t] : beyondTable;
    f.risingEdge = edge == '1';
    f.code = static_cast<uint8_t>(digit);
    if (digit != 0) {
      if (t == 0 && (digit == 3 || digit == 4)) ReportError("Invalid function for TimerInput port 1.");
      if (digit >= 1 && digit <= 5) {
        AllocPort(t, kPortUseTimerInput, name, 0);
        ++r->enabled;
        f.interval = r->interval;
      }
      if (digit == 1 || digit == 2 || digit == 5) {
        f.mode = 1;
      } else if (digit == 3) {
        // Function 3 pairs an even-numbered terminal with the odd one before it.
        if (t % 2 == 1) {
          f.mode = 2;
          if (t < kTimerTerminals && r->functions[t - 1].code == 0) {
            r->functions[t - 1].mode = 1;
            r->functions[t - 1].code = kTimerPartnerTaken;
          }
        }
      } else {
        ReportError("Invalid TimerInput function: %d for channel C%d.", static_cast<int>(digit),
                    static_cast<int>(t + 1));
      }
    }
    bool leftmost = t == digitLength - 1;
    if (!leftmost && edge != '0' && edge != '1') {
      ReportError("Invalid edge specified.");
      return 0;
    }
  }
  if (digitLength > kTimerTerminals)
    ReportError("Too many function digits specified, maximum is %d.", static_cast<int>(kTimerTerminals));

  r->destination = GetParamReps(&r->destinationCode, header[1], r->enabled);
  if (gCurrentSequence != 0) ReportError("TimerInput not allowed in slow sequence");
  if (r->enabled == 0 && gErrorCount == errorsBefore) ReportError("TimerInput with no functions enabled.");
  return AddrOf(r);
}

// PortPairConfig (terminal, value, option).
LoggerAddr CompilePortPairConfig(uint32_t* header) {
  const char* name = InstructionTable[HeaderIndex(*header)].name;
  auto* r = NewRecord<PortPairConfigRecord>(kExecutorPortPairConfig);
  int32_t terminal = CheckPortC(Param(header, 1), name, kPortUsePairConfig, 0);
  uint32_t typeClass = 0;
  r->value = GetParamType(&r->valueCode, header[2], &typeClass);
  r->isLong = (typeClass & kParamLong) != 0;
  r->option = header[3] == kOmittedParam ? 0 : header[3] == 0 ? 1 : 2;
  r->marker = 0xFF;
  r->pair = static_cast<uint8_t>(std::max(terminal, 0) / 2);
  return AddrOf(r);
}

// Quadrature (destination of two values, terminal, option, further parameter).
LoggerAddr CompileQuadrature(uint32_t* header) {
  const char* name = InstructionTable[HeaderIndex(*header)].name;
  auto* r = NewRecord<QuadratureRecord>(kExecutorQuadrature);
  r->destination = GetParamRepsType(&r->destinationCode, header[1], 2, &r->destinationType);
  r->destinationEnd = r->destination != 0 ? VariableEndAddress(r->destination) : 0;
  int32_t terminal = CheckPortC(Param(header, 2), name, kPortUseQuadrature, 0);
  if (terminal >= 0 && terminal % 2 != 0) ReportError("%s must use C1, C3, C5, or C7", name);
  int32_t option = Param(header, 3);
  if (option < 0 || option > kMaxQuadratureOption) ReportError("Option must be 0-2.");
  r->terminal = static_cast<uint8_t>(std::max(terminal, 0));
  r->optionValue = static_cast<uint8_t>(option);
  r->option = GetParam(&r->optionCode, header[4]);
  if (CheckInScanNotSubScan(name) == 0) SetUpQuadrature(r->terminal, r->optionValue);
  return AddrOf(r);
}

// I2COpen (terminal, bit rate).
LoggerAddr CompileI2COpen(uint32_t* header) {
  const char* name = InstructionTable[HeaderIndex(*header)].name;
  auto* r = NewRecord<BusOpenRecord>(kExecutorBusOpen);
  int32_t terminal = CheckPortC(Param(header, 1), name, kPortUseI2c, 1);
  if (terminal >= 0 && terminal % 2 != 0) {
    ReportError("I2C port must be 1,3,5,7...");
  } else if (terminal >= 0) {
    r->bus = static_cast<uint8_t>(terminal / 2);
    r->block[0] = BitTime(Param(header, 2), kI2cMinBitTime);
    SetBusBlock(r->bus, AddrOf(r) + offsetof(BusOpenRecord, block));
  }
  return AddrOf(r);
}

// SPIOpen (terminal, bit rate, mode).
LoggerAddr CompileSPIOpen(uint32_t* header) {
  const char* name = InstructionTable[HeaderIndex(*header)].name;
  auto* r = NewRecord<BusOpenRecord>(kExecutorBusOpen);
  r->mode = static_cast<uint8_t>(Param(header, 3));
  int32_t terminal = CheckPortC(Param(header, 1), name, kPortUseSpi, 1);
  if (terminal != 0 && terminal != kSpiSecondBus) {
    ReportError("SPI Port must be C1, U1, U5, or U9.");
  } else {
    r->bus = static_cast<uint8_t>(terminal / 2);
    r->block[kSpiBitTimeWord] = BitTime(Param(header, 2), kSpiMinBitTime);
    SetBusBlock(r->bus, AddrOf(r) + offsetof(BusOpenRecord, block));
  }
  return AddrOf(r);
}

namespace {

// I2CRead and I2CWrite (terminal, device address, data, count, option).
LoggerAddr CompileI2CTransfer(uint32_t* header, uint32_t executor) {
  const char* name = InstructionTable[HeaderIndex(*header)].name;
  BusTransferRecord* r = NewTransfer(executor);
  int32_t terminal = CheckPortC(Param(header, 1), name, kPortUseI2c, 0);
  if (terminal >= 0 && terminal % 2 != 0)
    ReportError("I2C port must be 1,3,5,7...");
  else if (terminal >= 0 && OpenBusBlock(terminal / 2) == 0)
    ReportError("I2COpen must precede %s.", name);
  r->bus = static_cast<uint8_t>(std::max(terminal, 0) / 2);
  r->device = static_cast<uint8_t>(Param(header, 2));
  r->option = static_cast<uint8_t>(Param(header, 5));
  uint32_t typeClass = 0;
  r->data = GetParamType(&r->dataCode, header[3], &typeClass);
  r->count = GetParam(&r->countCode, header[4]);
  return AddrOf(r);
}

// SPIRead and SPIWrite (terminal, data, count).
LoggerAddr CompileSpiTransfer(uint32_t* header, uint32_t executor) {
  const char* name = InstructionTable[HeaderIndex(*header)].name;
  BusTransferRecord* r = NewTransfer(executor);
  int32_t terminal = CheckPortC(Param(header, 1), name, kPortUseSpi, 1);
  if (terminal != 0 && terminal != kSpiSecondBus)
    ReportError("SPI Port must be C1 or C5.");
  else if (OpenBusBlock(terminal / 2) == 0)
    ReportError("SPIOpen must precede %s.", name);
  r->bus = static_cast<uint8_t>(std::max(terminal, 0) / 2);
  r->data = GetParam(&r->dataCode, header[2]);
  r->count = GetParam(&r->countCode, header[3]);
  return AddrOf(r);
}

}  // namespace

LoggerAddr CompileI2CRead(uint32_t* header) { return CompileI2CTransfer(header, kExecutorBusRead); }
LoggerAddr CompileI2CWrite(uint32_t* header) { return CompileI2CTransfer(header, kExecutorBusWrite); }
LoggerAddr CompileSPIRead(uint32_t* header) { return CompileSpiTransfer(header, kExecutorBusRead); }
LoggerAddr CompileSPIWrite(uint32_t* header) { return CompileSpiTransfer(header, kExecutorBusWrite); }

// ---- run time ----

LoggerAddr ExecBusOpen(LoggerAddr record) {
  auto& r = *HostPtr<BusOpenRecord>(record);
  if (r.block[kSpiBitTimeWord] != 0)
    SetUpSpi(r.bus, r.block[kSpiBitTimeWord], r.mode);
  else
    SetUpI2c(r.bus);
  return r.next;
}

namespace {

LoggerAddr Resolve(LoggerAddr address, LoggerAddr code) {
  return address != 0 ? address : (code != 0 ? EvaluateExpression(code, 0, 0) : 0);
}

// Hands the bus block of the transfer's bus the data address and the bytes of the transfer, as many of
// the count as `bytesOf` finds in what the data address names.
LoggerAddr HandBusTransfer(LoggerAddr record, uint32_t (*bytesOf)(const ValueRun&, uint32_t)) {
  auto& r = *HostPtr<BusTransferRecord>(record);
  ValueRun data = ParamRunNow(r.data, r.dataCode, 0, &r.warned);
  LoggerAddr count = Resolve(r.count, r.countCode);
  LoggerAddr block = OpenBusBlock(r.bus);
  if (block != 0) {
    auto* b = HostPtr<uint32_t>(block);
    b[1] = bytesOf(data, count != 0 ? LoadAt<uint32_t>(HostPtr(count)) : 0);
    b[2] = data.at;
  }
  return r.next;
}

}  // namespace

// The bus writes the bytes it reads from the data address on: no more than the variable holds (the rest
// is dropped with the once-only warning), none into a constant's slot or an expression's result.
LoggerAddr ExecBusRead(LoggerAddr record) { return HandBusTransfer(record, &RunBytesHeld); }

// The bus sends the bytes it takes from the data address on: no more than the variable holds (the rest
// is not sent, with the once-only warning), of a constant or an expression its own value only.
LoggerAddr ExecBusWrite(LoggerAddr record) { return HandBusTransfer(record, &RunBytesReadable); }
