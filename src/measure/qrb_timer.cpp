/*
 * Drives the eight-channel timer and counter on the serial-device bus. Compilation builds the
 * record, joins it to the bus chain and sizes its share of the serial result area. Each run,
 * ExecQrbTimer first sets captureFlag from the capture value, which QrbTimerTransfer then reads.
 * The transfer either runs in the chain or directly. It sends one command byte and collects device
 * words through QrbTimerReadPass at gQrbWritePointer. It ends the area with kTimerEndOfArea, and
 * ConvertQrbTimerArea then spreads the words over the destination rows. firstRun makes the first
 * transfer configure the device, and later runs read it.
 */
#include "measure/qrb_timer.h"

#include <algorithm>
#include <bit>

#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/qrb_timer.h"
#include "statements/instruction_table.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "base/host_platform.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "program/scan_executors.h"
#include "program/scan_triggers.h"
#include "values/address_lookup.h"
#include "values/variables.h"

namespace {

// Returned by the compiler when the record cannot join the bus chain.
constexpr auto kStop = static_cast<LoggerAddr>(-1);
constexpr int32_t kLowestOption = -32767;
constexpr int32_t kHighestOption = 32768;
// A seventh parameter of -9999 asks for a readout of one 32-bit channel; encoded, it becomes
// kTimerReadoutOption.
constexpr int32_t kReadoutParameter = -9999;
constexpr uint32_t kOptionWaitBase = 5000;
constexpr uint32_t kNoScanReadyTimeout = 2000;
constexpr uint32_t kCaptureWaitTimeout = 100000;
constexpr uint32_t kByteDelay = 100;
constexpr int32_t kCommandDelay = 256;
constexpr int32_t kFrameDelay = 25;
constexpr int32_t kCaptureSettle = 1250;
constexpr int32_t kEndDelay = 50;
constexpr uint32_t kCommandConfigure = 7;
constexpr uint32_t kCommandRead = 0;
constexpr uint32_t kCommandReadout = 1;
constexpr uint32_t kCommandCapture = 2;


// The operation of the first word of compiled expression code, or 0 when there is no code; the
// compiler uses it to tell constants and plain variables apart.
uint32_t FirstCodeWord(LoggerAddr code) {
  return code != 0 ? (LoadAt<uint32_t>(HostPtr<uint32_t>(code)) & kOpBaseMask) : 0;
}

// Uses the direct address when there is one, or else the address the code evaluates to, and
// answers the raw 32-bit word stored there; 0 when neither gives an address.
uint32_t FloatBits(LoggerAddr address, LoggerAddr code) {
  LoggerAddr at = address != 0 ? address : (code != 0 ? EvaluateExpression(code, 0, 0) : 0);
  return at != 0 ? LoadAt<uint32_t>(HostPtr<uint32_t>(at)) : 0;
}

// Counts the non-zero decimal digits of a function parameter; any digit other than 6 means 32-bit
// values.
void CountFunctionDigits(int32_t parameter, uint32_t* channels) {
  // Takes the magnitude in unsigned arithmetic, so the sign of a parameter never changes its
  // digits, even for INT32_MIN.
  uint32_t v = parameter < 0 ? 0u - static_cast<uint32_t>(parameter) : static_cast<uint32_t>(parameter);
  for (; v != 0; v /= 10) {
    uint32_t digit = v % 10;
    if (digit == 0) continue;
    *channels += 1;
    // One digit that is not 6 is enough to make every channel 32-bit.
    if (digit != 6) *channels &= ~kTimerSixteenBit;
  }
}

}  // namespace

// Starts with the 16-bit flag set and lets the digits add channels: 66 and 0 give 0x80000002 (two
// 16-bit channels), while 1234 and 0 give 4 with the flag cleared. The readout option always
// answers one 32-bit channel.
uint32_t QrbTimerChannels(int32_t functionHigh, int32_t functionLow, int32_t option) {
  if (option == kReadoutParameter) return 1;
  uint32_t channels = kTimerSixteenBit;
  CountFunctionDigits(functionHigh, &channels);
  CountFunctionDigits(functionLow, &channels);
  return channels;
}

// Negative options are stored as their magnitude with bit 15 set, so every negative option except
// the readout one (42767) counts as capture mode; 32768 itself does not.
bool QrbTimerCaptureMode(uint16_t option) { return option > 32768 && option != kTimerReadoutOption; }

// All fields go most significant byte first: configuration word at bytes 0-3, function word at
// 4-7, option at 8-9, multiplier at 10-13 and offset at 14-17.
void QrbTimerConfigBlock(const QrbTimerRecord* r, uint8_t out[18]) {
  auto put32 = [&out](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  put32(0, r->configWord);
  put32(4, r->functionWord);
  out[8] = static_cast<uint8_t>(r->option >> 8);
  out[9] = static_cast<uint8_t>(r->option);
  put32(10, r->multiplierBits);
  put32(14, r->offsetBits);
}

uint32_t QrbTimerCountAsBusFloat(uint16_t count) {
  if (count == 0) return 0;
  // Count 1 gives u = 0x41001000 and a result of 0x41800800; counts of 0x1000 or more carry into
  // the top byte.
  uint32_t u = uint32_t{count} * 0x1000u + 0x41000000u;
  return (u & 0xFF000000u) | ((u >> 1) & 0x00FFFFFFu) | 0x00800000u;
}

LoggerAddr CompileQRBTMZ5(uint32_t* header) {
  auto* r = AllocQrbRecord<QrbTimerRecord>(kExecutorQrbTimer);
  LoggerAddr self = AddrOf(r);
  // Joining the chain first gives the record its transfer function; a refusal stops compilation of
  // this statement.
  if (!JoinQrbChain(self, &r->chain, kExecutorQrbTimerTransfer)) return kStop;
  r->destination = GetParam(&r->destinationCode, header[1]);
  r->capture = GetParam(&r->captureCode, header[8]);
  r->multiplier = GetParam(&r->multiplierCode, header[9]);
  r->offset = GetParam(&r->offsetCode, header[10]);
  if (FirstCodeWord(r->multiplierCode) != kOpConstantFollows || FirstCodeWord(r->offsetCode) != kOpConstantFollows)
    ReportError("TMZ5 multiplier and offset must be constants.");
  bool plainDestination = FirstCodeWord(r->destinationCode) == kOpShort0;
  if (!plainDestination) ReportError("TMZ5 destination must be a variable.");
  int32_t option = QrbParam(header, 7);
  if (option < kLowestOption || option > kHighestOption)
    ReportError("TMZ5 sample parameter %d must be in the range -32767..32768.", option);
  r->channels = QrbTimerChannels(QrbParam(header, 5), QrbParam(header, 6), option);
  r->rows = 0;
  r->valuesPerRow = 1;
  LoggerAddr variable = 0;
  // Rows and values per row come from the variable's first two dimensions, with 1 for a dimension
  // of 0, so a scalar counts as one row of one value.
  if (r->destination != 0 && FindVariableRecordByAddress(r->destination, &variable) != 0 && variable != 0) {
    const auto* v = HostPtr<VariableRecord>(variable);
    r->rows = std::max<uint32_t>(v->d1, 1);
    r->valuesPerRow = std::max<uint32_t>(v->d2, 1);
  }
  // A destination that is no variable has no rows to compare; its own message says so.
  if (plainDestination && (r->channels & ~kTimerSixteenBit) > r->rows) ReportError("TMZ5 destination not dimensioned large enough.");
  r->address = static_cast<uint8_t>(QrbParam(header, 2));
  r->configWord = static_cast<uint32_t>(QrbParam(header, 3)) << 16 | static_cast<uint32_t>(QrbParam(header, 4));
  r->functionWord = static_cast<uint32_t>(QrbParam(header, 5)) << 16 | static_cast<uint32_t>(QrbParam(header, 6));
  // -1 becomes 0x8001 (32769, a capture option) and -9999 becomes 42767, the readout option.
  r->option = option >= 0 ? static_cast<uint16_t>(option)
                          : static_cast<uint16_t>((0u - static_cast<uint32_t>(option)) | 0x8000u);
  uint32_t multiplier = FloatBits(r->multiplier, r->multiplierCode);
  uint32_t offset = FloatBits(r->offset, r->offsetCode);
  CheckQrbAddress(QrbParam(header, 2), QrbInstructionName());
  bool capture = QrbTimerCaptureMode(r->option);
  // With 4 rows of 10 in capture mode, values is 40 and units is 80 + 2 + 16 = 98, which is 196
  // bytes, since a unit is two bytes. The extra word is for the end marker, and capture adds two
  // words per row. There are always at least channels + 1 values.
  uint64_t values = std::max<uint64_t>(uint64_t{r->rows} * r->valuesPerRow, (r->channels & ~kTimerSixteenBit) + 1);
  uint64_t units = values * 2 + 2 + (capture ? uint64_t{r->rows} * 4 : 0);
  r->areaUnits = static_cast<uint32_t>(std::min<uint64_t>(units, 0x7FFFFFFF));
  QrbBufferAccount(r->areaUnits, &r->basePointer, &r->areaOffset);
  r->multiplierBits = FloatToQrbFloat(multiplier);
  r->offsetBits = FloatToQrbFloat(offset);
  r->byteDelay = kByteDelay;
  // Option 1000 waits 6000 for each ready signal. Option 0, 32768 and every encoded negative
  // option wait one scan interval, or 2000 when compiled outside a scan.
  if (r->option >= 1 && r->option <= 32767) {
    r->readyTimeout = r->option + kOptionWaitBase;
  } else {
    const ScanRecord* scan = CurrentScanRecord();
    r->readyTimeout = scan != nullptr ? scan->intervalMs : kNoScanReadyTimeout;
  }
  r->firstRun = 1;
  r->waitTimeout = capture ? kCaptureWaitTimeout : QrbTimeBudget();
  CheckQrbPlacement(QrbInstructionName(), 0);
  return self;
}

namespace {

// Drops the value when there is no write pointer, so a transfer without a result area stores
// nothing.
void PutValue(uint32_t value) {
  if (gQrbWritePointer == 0) return;
  StoreAt<uint32_t>(HostPtr<uint32_t>(gQrbWritePointer), value);
  gQrbWritePointer += 4;
}

int32_t ReadDeviceWord(const QrbTimerRecord* r) {
  uint8_t bytes[2] = {0, 0};
  for (uint8_t& b : bytes) {
    if (r->byteDelay > 10) HwDelay(static_cast<int32_t>(r->byteDelay), 0);
    HwQrbReadBytes(&b, 1, 1);
  }
  // The first byte is the most significant, so the word is 0..65535; only the ready wait in the
  // caller produces -1.
  return bytes[0] << 8 | bytes[1];
}

void SendCommand(const QrbTimerRecord* r, uint32_t command) {
  // Address 3 with command 7 sends 3 × 16 + 14 + 1 = 63.
  HwQrbWriteByte(static_cast<int32_t>((r->address * 16u + command * 2 + 1) & 0xFF));
  HwDelay(kCommandDelay, 0);
}

void SendConfigBlock(const QrbTimerRecord* r) {
  uint8_t block[18];
  QrbTimerConfigBlock(r, block);
  for (uint8_t b : block) HwQrbWriteByte(b);
}

}  // namespace

bool QrbTimerReadPass(const QrbTimerRecord* r, LoggerAddr areaEnd, LoggerAddr* rowLimit,
                      const std::function<int32_t()>& readWord) {
  bool capture = QrbTimerCaptureMode(r->option);
  bool sixteenBit = (r->channels & kTimerSixteenBit) != 0;
  uint32_t n = r->channels & ~kTimerSixteenBit;
  // One destination row of words plus its end-of-channel marker, counted in bytes.
  uint32_t rowBytes = (r->valuesPerRow * 2 + 2) * 2;
  while (n > 0 && gQrbWritePointer < areaEnd) {
    int32_t w = readWord();
    // After a ready time-out outside capture mode, every channel not yet read gets a NaN, as far
    // as the area has room.
    if (w < 0) {
      for (; !capture && n > 0 && gQrbWritePointer + 4 <= areaEnd; --n) PutValue(kQrbFloatNaN);
      return false;
    }
    uint32_t value = 0;
    // End of block is not stored; returning true lets the caller decide whether another pass
    // follows.
    if (static_cast<uint32_t>(w) == kTimerEndOfBlock) return true;
    if (static_cast<uint32_t>(w) == kTimerEndOfChannel) {
      value = kTimerEndOfChannel;
      *rowLimit = gQrbWritePointer + rowBytes;
      n -= 1;
    } else if (static_cast<uint32_t>(w) == kTimerNoValue) {
      // In 32-bit mode the no-value word has a low half, which is read and discarded so the next
      // word starts a new value.
      if (!sixteenBit) readWord();
      value = sixteenBit ? 0 : kTimerNoValue;
    } else {
      if (!sixteenBit) {
        int32_t low = readWord();
        // A time-out on the low half leaves the low 16 bits as 0.
        value = static_cast<uint32_t>(w) << 16 | static_cast<uint32_t>(low < 0 ? 0 : low);
      } else {
        value = QrbTimerCountAsBusFloat(static_cast<uint16_t>(w));
      }
      value = QrbFloatToFloat(value);
    }
    if (!(capture && gQrbWritePointer >= *rowLimit)) {
      PutValue(value);
      if (gQrbWritePointer >= areaEnd) {
        // When the area is full, the pointer steps back onto the last word, so the end-of-area
        // marker written by the caller takes that word's place.
        gQrbWritePointer -= 4;
        return false;
      }
    }
    if (!capture && n > 0) n -= 1;
  }
  return false;
}

LoggerAddr QrbTimerTransfer(LoggerAddr record) {
  auto* r = HostPtr<QrbTimerRecord>(record);
  LoggerAddr areaEnd = gQrbWritePointer + r->areaUnits * 2;
  LoggerAddr rowLimit = gQrbWritePointer + (r->valuesPerRow * 2 + 2) * 2;
  bool capture = QrbTimerCaptureMode(r->option);
  // Option 0 and every option from 32768 up, readout included, take a single pass after an end of
  // block.
  bool plainOrCapture = r->option == 0 || r->option >= 32768;
  HwQrbBegin();
  HwDelay(kFrameDelay, 0);
  HwQrbStartFrame();
  bool read = true;
  bool secondPass = false;
  // The readout option reads on every run. Every other option spends its first run configuring the
  // device; plain and capture options read nothing on that run.
  if (r->option == kTimerReadoutOption) {
    SendCommand(r, kCommandReadout);
  } else if (r->firstRun != 0) {
    r->firstRun = 0;
    SendCommand(r, kCommandConfigure);
    SendConfigBlock(r);
    if (plainOrCapture) {
      if (capture) HwDelay(kCaptureSettle, 1);
      read = false;
    } else {
      secondPass = true;
    }
  } else if (capture && r->captureFlag == 0) {
    SendCommand(r, kCommandCapture);
    read = false;
  } else {
    SendCommand(r, kCommandRead);
    secondPass = true;
  }
  // Waits for the device's ready signal before each word and maps a failed wait to -1.
  auto readWord = [r]() -> int32_t {
    HwQrbEnableReady(1, 0);
    if (HwQrbWaitReady(static_cast<int32_t>(r->readyTimeout), 1) != 0) return -1;
    return ReadDeviceWord(r);
  };
  // Repeats only while a pass ends on end of block, sending the configuration block again each
  // time. Capture mode stops there, plain options store one NaN word and stop, and other options
  // get one more pass.
  while (read && gQrbWritePointer != 0 && QrbTimerReadPass(r, areaEnd, &rowLimit, readWord)) {
    SendConfigBlock(r);
    if (capture) break;
    if (plainOrCapture || !secondPass) {
      PutValue(kQrbFloatNaN);
      break;
    }
    secondPass = false;
  }
  if (gQrbWritePointer != 0 && gQrbWritePointer + 4 <= areaEnd)
    StoreAt<uint32_t>(HostPtr<uint32_t>(gQrbWritePointer), kTimerEndOfArea);
  // Moving the pointer to the end of the area keeps the next chained device's results after this
  // record's whole area, however few words were read.
  if (gQrbWritePointer != 0) gQrbWritePointer = areaEnd;
  HwDelay(kEndDelay, 0);
  HwQrbEnd();
  QrbFinishTransfer(0, r->sequence, r->highPriority);
  return r->chain.next;
}

void ConvertQrbTimerArea(const QrbTimerRecord* r, LoggerAddr area, LoggerAddr destination) {
  if (area == 0 || destination == 0) return;
  LoggerAddr areaEnd = area + r->areaUnits * 2;
  LoggerAddr end = destination + r->rows * r->valuesPerRow * 4;
  LoggerAddr rowStart = destination;
  LoggerAddr at = destination;
  // With 3 values per row, the words v1, end, v2, v3, end give a first row of v1, NaN, NaN and a
  // second row of v2, v3, NaN.
  for (LoggerAddr p = area; p + 4 <= areaEnd; p += 4) {
    uint32_t w = LoadAt<uint32_t>(HostPtr<uint32_t>(p));
    if (w == kTimerEndOfArea) break;
    LoggerAddr rowEnd = std::min(rowStart + r->valuesPerRow * 4, end);
    if (w == kTimerEndOfChannel) {
      for (; at < rowEnd; at += 4) StoreAt<uint32_t>(HostPtr<uint32_t>(at), kQrbFloatNaN);
      rowStart = std::min(rowStart + r->valuesPerRow * 4, end);
      at = rowStart;
    } else if (w == kTimerNoValue) {
      // A no-value word skips its slot and leaves the earlier destination contents there.
      at += 4;
    } else if (at < end) {
      StoreAt<uint32_t>(HostPtr<uint32_t>(at), w);
      at += 4;
    }
  }
}

LoggerAddr ExecQrbTimer(LoggerAddr record) {
  auto* r = HostPtr<QrbTimerRecord>(record);
  bool pipeLineMain = QrbPipeLineMain(r->sequence);
  // A record in the main pipeline does nothing while the main scan is not running.
  if (pipeLineMain && gMainScanRunning == 0) return r->next;
  LoggerAddr destination = r->destination;
  if (destination == 0 && r->destinationCode != 0)
    destination = EvaluateExpression(r->destinationCode, static_cast<int32_t>(r->rows * r->valuesPerRow), 0);
  uint32_t capture = FloatBits(r->capture, r->captureCode);
  float captureValue = std::bit_cast<float>(capture);
  // This is set before the transfer runs, because the transfer chooses between the capture and
  // read commands from it.
  r->captureFlag = captureValue != 0.0f ? -1 : 0;
  LoggerAddr area = QrbArea(r->basePointer, r->areaOffset);
  if (pipeLineMain) {
    // If the chained transfer does not finish in time, the destination keeps its old values.
    if (!QrbWaitForChain(r->highPriority, r->waitTimeout)) return r->next;
  } else {
    QrbRunDirectInto(kExecutorQrbTimerTransfer, record, area);
  }
  ConvertQrbTimerArea(r, area, destination);
  return r->next;
}
