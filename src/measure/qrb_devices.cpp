/*
 * Compiles and runs individual bus devices: two kinds of analog output, byte and control-word
 * outputs, a channel selector, a channel reader, a generic byte exchange, and two unchained I/O
 * devices. A chained device splits its work three ways. The compile function links the record and
 * books its area. The chain function does the transfer and leaves raw words at gQrbWritePointer.
 * The executor waits for that transfer in PipeLine main or runs it through QrbRunDirect, then
 * converts between raw words and variables. Output devices also register a reset routine that
 * sends the outputs of zero values. QRBGP24 takes the bus semaphore itself and configures its
 * device before exchanging data.
 */
#include "measure/qrb_devices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "base/checksums.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/qrb_devices.h"
#include "statements/instruction_table.h"
#include "base/memory.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "program/scan_executors.h"
#include "program/scan_triggers.h"
#include "program/timed_control.h"
#include "measure/param_values.h"
#include "measure/qrb_chain.h"
#include "statements/run_values.h"
#include "values/address_lookup.h"

namespace {

// The low nibble of each analog output word, by the channel's position within its device.
constexpr uint8_t kDq6ChannelTable[4] = {0x0C, 0x0D, 0x03, 0x07};
// 4000 times this factor is exactly 1625 counts.
constexpr float kDq6CountsPerMillivolt = 0.40625f;
constexpr int32_t kDq6MidScale = 2048;
constexpr int32_t kDq6FullScale = 4095;
// Subtracted before scaling in the three-channel and halving modes.
constexpr int32_t kDq6ModeOffset = 5000;
constexpr int32_t kQrbFrameDelay = 25;
// The high nibble of the acknowledged output's second frame byte, by option; 0x20 is unipolar coding.
constexpr uint8_t kDq6rOptionTable[5] = {0x00, 0x50, 0x10, 0x70, 0x30};
constexpr uint8_t kDq6rUnipolar = 0x20;
constexpr float kDq6rCountsPerMillivolt = 6.5536f;
constexpr int32_t kDq6rBipolarOffset = 0x8000;
// CompileQRBDQ6R accepts 1 to 14 groups of four channels.
constexpr uint8_t kDq6rMaxGroups = 14;
constexpr int32_t kDq6rReplyDelay = 200;
constexpr uint32_t kHb22Channels = 16;
constexpr int32_t kKc5bChannels = 8;
constexpr uint8_t kKc5bStatusGood = 0x2A;
// 100 / 4095 in single precision: counts to percent of the duty cycle.
constexpr float kKc5bDutyFactor = 0.024420027f;
// Stored when a device's status is not good. ConvertQrbSwitch turns it into NaN.
constexpr uint16_t kKc5bNoValue = 0xFFFF;
// Bus semaphore waits of QRBPLX7 and QRBGP24: this one for a slow sequence, the next for code
// outside any scan. Inside a scan QrbTimeBudget is used instead.
constexpr uint32_t kSlowSemaphoreTimeout = 1000;
constexpr uint32_t kNoScanSemaphoreTimeout = 200;
constexpr uint8_t kCapturePortInUse = 14;
// Caps values per item x count so that the buffer size in bytes, values x 4, still fits a signed
// 32-bit int.
constexpr uint64_t kMaxSerialIoValues = 0x1FFFFFFF;
// Indexed by the low five bits of a QRBGP24 device status. Each entry gives the value count, bytes
// per value and direction that Gp24Configure stores.
constexpr Gp24Layout kGp24LayoutTable[32] = {
    {0, 0, 0},  {1, 4, 0}, {2, 4, 0}, {4, 4, 0}, {8, 4, 0}, {16, 4, 0}, {1, 2, 0}, {1, 2, 1},
    {0, 0, 0},  {1, 2, 0}, {2, 2, 0}, {4, 2, 0}, {8, 2, 0}, {16, 2, 0}, {1, 2, 0}, {1, 2, 0},
    {0, 0, 0},  {1, 4, 1}, {2, 4, 1}, {4, 4, 1}, {8, 4, 1}, {16, 4, 1}, {1, 2, 0}, {1, 2, 0},
    {0, 0, 0},  {1, 2, 1}, {2, 2, 1}, {4, 2, 1}, {8, 2, 1}, {16, 2, 1}, {0, 0, 0}, {0, 0, 0},
};
// Each configuration and each data exchange is tried up to this many times.
constexpr int32_t kGp24Attempts = 3;
constexpr int32_t kGp24ByteDelay = 40;
constexpr int32_t kGp24WordDelay = 400;
// Gp24Transfer raises its task to this priority for the exchange and afterwards sets
// kNormalPriority.
constexpr int32_t kGp24Priority = 250;
constexpr int32_t kNormalPriority = 200;
constexpr uint32_t kGp24StatusBit = 4;
constexpr int32_t kWkp3ConfigCommand = 11;
constexpr int32_t kWkp3ConfigWord = 0x40;

const char* CurrentName() { return InstructionTable[gCurrentInstruction].name; }


// The handler result that refuses a statement when JoinQrbChain fails.
constexpr auto kStop = static_cast<LoggerAddr>(-1);

// The values at a compile-time address, or at the code evaluated now for `reps` values.
LoggerAddr Values(LoggerAddr address, LoggerAddr code, int32_t reps) {
  if (address != 0) return address;
  return code != 0 ? EvaluateExpression(code, reps, 0) : 0;
}

// Every frame starts after a kQrbFrameDelay pause.
void StartFrame() {
  HwDelay(kQrbFrameDelay, 0);
  HwQrbStartFrame();
}

void NextFrame() {
  HwQrbEndFrame();
  StartFrame();
}

// True for a type whose values are whole numbers: an integer source is halved as an integer.
bool IsIntegerType(DataType type) { return type != kTypeFloat && type != kTypeDouble && type != kTypeFp2; }

// A multiplier or offset of value `v`: its one value, or value v of its array (NaN past the array's end,
// with the once-only warning); `omitted` when the parameter is not given.
float ScaleFactor(const ValueRun& run, bool array, uint32_t v, float omitted) {
  // An omitted multiplier gives 1 and an omitted offset gives 0, as the callers pass them. Asking
  // a 3-value array for v = 3 gives NaN.
  if (run.at == 0) return omitted;
  if (!array) return static_cast<float>(ReadRunValue(run, 0));
  auto i = static_cast<int32_t>(v);
  return RunFits(run, i + 1) ? static_cast<float>(ReadRunValue(run, i)) : std::bit_cast<float>(kQrbFloatNaN);
}

// The word a device takes for value `v` of a source read by its type: an integer type's whole number (its
// 32 bits), a FLOAT's whole number truncated when `truncate` is set, else its 32 bits. A value the source
// does not hold is the NaN of its kind.
uint32_t SourceWord(const ValueRun& source, uint32_t v, bool truncate) {
  // Example: a LONG 7 gives 7. An integer run past its end reads as NaN and so gives 0x80000000. A
  // FLOAT gives its saturated whole number when truncating, and its IEEE bits otherwise.
  double value = ReadRunValue(source, static_cast<int32_t>(v));
  if (IsIntegerType(source.type))
    return std::isnan(value) ? kQrbLongNaN : static_cast<uint32_t>(static_cast<int64_t>(value));
  auto f = static_cast<float>(value);
  return truncate ? static_cast<uint32_t>(FloatToLongSaturated(f)) : std::bit_cast<uint32_t>(f);
}

// The output words from the source values, each read by the source's own type (a LONG or DOUBLE array is
// converted value by value); a value the source does not hold is NaN. No source gives zeros.
void ConvertAnalogOut(QrbAnalogOutRecord* r, const ValueRun* source) {
  // Called from the executor with the live source and from the reset with nullptr. With no source,
  // every word takes the integer path with 0, which in mode 0 is code 2048, the mid-scale.
  if (source != nullptr && source->at == 0) source = nullptr;
  auto* words = HostPtr<uint16_t>(r->words);
  for (uint32_t i = 0; i < r->reps; ++i) {
    double v = source != nullptr ? ReadRunValue(*source, static_cast<int32_t>(i)) : 0.0;
    // A NaN read from an integer source takes the float path, so no integer conversion of NaN is
    // made.
    bool integer = source == nullptr || (IsIntegerType(source->type) && !std::isnan(v));
    StoreAt<uint16_t>(words + i, QrbAnalogOutWord(static_cast<float>(v), integer ? static_cast<int32_t>(v) : 0,
                                                  integer, r->mode, i));
  }
}

// The three-channel device's configuration frame that precedes the words of device `g`.
void Wkp3ConfigFrame(const QrbAnalogOutRecord* r, uint32_t remaining, uint32_t g) {
  // Bits k and 4 + k are set for each of up to four channels left in the group: 3 remaining gives
  // 0x77, 4 or more gives 0xFF. Halving mode repeats that mask in the last byte, and other modes
  // send 0. The function ends the caller's open frame and leaves a new one open for the group's
  // words.
  NextFrame();
  HwQrbWriteByte(static_cast<int32_t>((r->address + g) * 16 + kWkp3ConfigCommand));
  HwQrbWriteByte(1);
  HwQrbWriteByte(kWkp3ConfigWord);
  uint32_t m = 0;
  for (uint32_t k = 0; k < std::min(remaining, 4u); ++k) m |= (1u << k) | (0x10u << k);
  HwQrbWriteByte(static_cast<int32_t>(m));
  HwQrbWriteByte((r->mode & kQrbHalvingMode) != 0 ? static_cast<int32_t>(m) : 0);
  NextFrame();
}

}  // namespace

// The units digit turns on halving, and a value of 10 or more turns on the configuration frames. 0
// gives three-channel only, 1 adds halving, 10 adds the frames and 11 adds both. 20 has units
// digit 0, so it has no halving.
uint8_t QrbAnalogOutMode(int32_t modeParameter) {
  uint8_t mode = kQrbThreeChannelMode;
  if (modeParameter % 10 != 0) mode |= kQrbHalvingMode;
  if (modeParameter >= 10) mode |= kQrbConfigFrameMode;
  return mode;
}

// The value is offset and scaled to a 12-bit code centred on 2048 and clamped at 0 and 4095. The
// code goes in the upper 12 bits, with the channel's nibble below. For a LONG source the integer
// is used exactly. In mode 0, 4000 gives 1625 counts, code 3673 and word 3673 x 16 | 0x0C = 58780
// at index 0. Halving mode halves a LONG as an integer, so 10000 gives 0 and mid-scale.
uint16_t QrbAnalogOutWord(float value, int32_t longValue, bool longSource, uint8_t mode, uint32_t index) {
  float v = longSource ? static_cast<float>(longValue) : value;
  if ((mode & kQrbHalvingMode) != 0)
    v = longSource ? static_cast<float>(longValue / 2 - kDq6ModeOffset) : v / 2 - kDq6ModeOffset;
  else if ((mode & kQrbThreeChannelMode) != 0)
    v -= kDq6ModeOffset;
  int32_t code = FloatToLongSaturated(v * kDq6CountsPerMillivolt);
  code = code > kDq6FullScale - kDq6MidScale ? kDq6FullScale
         : code < -kDq6MidScale              ? 0
                                             : code + kDq6MidScale;
  return static_cast<uint16_t>(code * 16 | kDq6ChannelTable[index % 4]);
}

// Only QRBWKP3 sets the mode. The other instructions keep the zero-filled record's mode 0, which
// is a plain scale around mid-scale. With reps 0 there is no word buffer, and the chain function
// sends only an address byte.
LoggerAddr CompileQRBDQ6(uint32_t* header) {
  auto* r = AllocQrbRecord<QrbAnalogOutRecord>(kExecutorQrbAnalogOut);
  LoggerAddr self = AddrOf(r);
  if (!JoinQrbChain(self, &r->chain, kExecutorQrbAnalogOutSend)) return kStop;
  r->reps = static_cast<uint8_t>(Param(header, 2));
  r->address = static_cast<uint8_t>(Param(header, 3));
  CheckQrbAddress(Param(header, 3), CurrentName());
  uint32_t typeClass = 0;
  r->source = GetParamRepsType(&r->sourceCode, header[1], r->reps, &typeClass);
  if (r->source == 0) r->sourceCode = SteppedCode(r->sourceCode);
  r->longSource = (typeClass & kParamLong) != 0 && (typeClass & kParamString) == 0 ? 1 : 0;
  r->words = r->reps != 0 ? AddrOf(MemAlloc(r->reps * 2)) : 0;
  if (InstructionTable[gCurrentInstruction].name == std::string_view("QRBWKP3"))
    r->mode = QrbAnalogOutMode(Param(header, 4));
  r->budget = QrbTimeBudget();
  CheckQrbPlacement(CurrentName(), 0);
  PushQrbReset(self, &r->reset, kExecutorQrbAnalogOutReset);
  return self;
}

// Words go out four per device address: word i goes to address + i / 4, low byte first. Outputs
// are latched with 0 between groups and with 1 at the end. With configuration frames, each group
// opens with Wkp3ConfigFrame, which opens the frame itself. Example: reps 6 at address 2 sends
// words 0 to 3 with address byte 33, then words 4 and 5 with byte 49.
LoggerAddr QrbAnalogOutSend(LoggerAddr record) {
  const auto* r = HostPtr<QrbAnalogOutRecord>(record);
  HwQrbBegin();
  if (r->reps == 0) {
    StartFrame();
    HwQrbWriteByte(r->address * 16 + 1);
    HwDelay(kQrbFrameDelay, 0);
    HwQrbEndFrame();
  } else {
    bool config = (r->mode & kQrbConfigFrameMode) != 0;
    if (!config) StartFrame();
    const auto* words = HostPtr<uint16_t>(r->words);
    for (uint32_t i = 0; i < r->reps; ++i) {
      if (i % 4 == 0) {
        uint32_t g = i / 4;
        if (i > 0) {
          HwQrbLatchOutputs(0);
          if (!config) NextFrame();
        }
        HwDelay(kQrbFrameDelay, 0);
        if (config) Wkp3ConfigFrame(r, r->reps - i, g);
        HwQrbWriteByte(static_cast<int32_t>((r->address + g) * 16 + 1));
      }
      uint16_t w = LoadAt<uint16_t>(words + i);
      HwQrbWriteByte(w & 0xFF);
      HwQrbWriteByte(w >> 8);
      HwQrbWordDone();
    }
    HwQrbLatchOutputs(1);
  }
  // No units are passed because nothing is written to a result area. The call still ends the
  // executor's wait in PipeLine main.
  QrbFinishTransfer(0, r->sequence, r->highPriority);
  return r->chain.next;
}

LoggerAddr ExecQrbAnalogOut(LoggerAddr record) {
  auto* r = HostPtr<QrbAnalogOutRecord>(record);
  ValueRun source = OperandValueRun(r->source, r->sourceCode, r->reps, r->longSource != 0 ? kParamLong : 0,
                                    &r->warned);
  // In PipeLine main the chain has already sent the words built by the previous execution. Once it
  // has finished, the current values are converted for the next chain run, and a failed wait
  // leaves the words unchanged. Elsewhere the words are built and sent at once.
  if (QrbPipeLineMain(r->sequence)) {
    if (!QrbWaitForChain(r->highPriority, r->budget)) return r->next;
    ConvertAnalogOut(r, &source);
    return r->next;
  }
  ConvertAnalogOut(r, &source);
  QrbRunDirect(kExecutorQrbAnalogOutSend, record, 0);
  return r->next;
}

// Sends the outputs of zero values, which is mid-scale in mode 0.
LoggerAddr QrbAnalogOutReset(LoggerAddr record) {
  auto* r = HostPtr<QrbAnalogOutRecord>(record);
  ConvertAnalogOut(r, nullptr);
  QrbAnalogOutSend(record);
  return 0;
}

// The byte count is kept non-negative. The command parameter's low three bits are doubled into the
// address byte, so 5 adds 10.
LoggerAddr CompileQRBHB5N(uint32_t* header) {
  auto* r = AllocQrbRecord<QrbByteOutRecord>(kExecutorQrbByteOut);
  LoggerAddr self = AddrOf(r);
  if (!JoinQrbChain(self, &r->chain, kExecutorQrbByteOutChain)) return kStop;
  r->source = GetParam(&r->sourceCode, header[1]);
  r->address = static_cast<uint8_t>(Param(header, 2));
  r->byteCount = static_cast<uint32_t>(std::max(Param(header, 3), 0));
  r->commandBits = static_cast<uint8_t>((Param(header, 4) & 7) * 2);
  r->budget = QrbTimeBudget();
  CheckQrbPlacement(CurrentName(), 0);
  PushQrbReset(self, &r->reset, kExecutorQrbByteOutReset);
  return self;
}

namespace {

// Sends the record's bytes; past the end of the source (a variable, or a constant's or expression's one
// value), and for the reset, zeros are sent, so that a byte count larger than the source never reads
// beyond it.
void SendByteOut(const QrbByteOutRecord* r, bool zeros) {
  // The bytes the source holds: to the end of its variable, or the one value of a constant or expression.
  const ValueRun run = zeros ? ValueRun{} : OperandValueRun(r->source, r->sourceCode, 1, kParamLong, nullptr);
  const LoggerAddr source = run.at;
  // count x size bytes are available. For a LONG array of 3 that is 12, so a byte count of 16
  // sends 12 source bytes and then 4 zeros.
  const auto available = static_cast<uint32_t>(std::max<int64_t>(int64_t{run.count} * run.size, 0));
  HwQrbBegin();
  HwQrbStartFrame();
  // Address 3 with command 5 gives 48 + 10 + 1 = 59.
  HwQrbWriteByte(r->address * 16 + r->commandBits + 1);
  for (uint32_t i = 0; i < r->byteCount; ++i)
    HwQrbWriteByte(i < available ? *HostPtr<uint8_t>(source + i) : 0);
  HwQrbLatchOutputs(1);
}

}  // namespace

LoggerAddr QrbByteOutChain(LoggerAddr record) {
  const auto* r = HostPtr<QrbByteOutRecord>(record);
  SendByteOut(r, false);
  return r->chain.next;
}

LoggerAddr ExecQrbByteOut(LoggerAddr record) {
  const auto* r = HostPtr<QrbByteOutRecord>(record);
  // In PipeLine main only the chain sends the bytes. Elsewhere the transfer runs now under the bus
  // semaphore.
  if (!QrbPipeLineMain(r->sequence)) QrbRunDirect(kExecutorQrbByteOutChain, record, 0);
  return r->next;
}

LoggerAddr QrbByteOutReset(LoggerAddr record) {
  SendByteOut(HostPtr<QrbByteOutRecord>(record), true);
  return 0;
}

// The selector has no source, no result area and no reset entry.
LoggerAddr CompileQRBY62(uint32_t* header) {
  auto* r = AllocQrbRecord<QrbSelectorRecord>(kExecutorQrbSelector);
  LoggerAddr self = AddrOf(r);
  if (!JoinQrbChain(self, &r->chain, kExecutorQrbSelectorSend)) return kStop;
  r->address = static_cast<uint8_t>(Param(header, 1));
  r->channels = static_cast<uint8_t>(Param(header, 2));
  CheckQrbAddress(Param(header, 1), CurrentName());
  r->budget = QrbTimeBudget();
  CheckQrbPlacement(CurrentName(), 0);
  return self;
}

// Sends one short frame per channel, each made of just an address byte whose command bits count
// the channel. Address 2, channel 3 gives 32 + 6 + 1 = 39. A channels field of 0 sends no frame.
LoggerAddr QrbSelectorSend(LoggerAddr record) {
  const auto* r = HostPtr<QrbSelectorRecord>(record);
  HwQrbBegin();
  for (int32_t i = 0; i < r->channels; ++i) {
    HwQrbStartFrame();
    HwQrbWriteByte(r->address * 16 + i * 2 + 1);
    HwQrbReleaseLine();
  }
  HwQrbEnd();
  return r->chain.next;
}

LoggerAddr ExecQrbSelector(LoggerAddr record) {
  const auto* r = HostPtr<QrbSelectorRecord>(record);
  if (!QrbPipeLineMain(r->sequence)) QrbRunDirect(kExecutorQrbSelectorSend, record, 0);
  return r->next;
}

// The value is scaled by 6.5536 counts. Unless the option byte carries the unipolar bit 0x20,
// which only options 3 and 4 have, 0x8000 is added. The result is then clamped to 0 to 65535.
// Bipolar 1000 gives about 6554 + 32768 = 39322. A negative unipolar value clamps to 0.
uint16_t QrbAckAnalogOutCode(float value, uint8_t option) {
  int64_t u = FloatToLongSaturated(value * kDq6rCountsPerMillivolt);
  if ((option & kDq6rUnipolar) == 0) u += kDq6rBipolarOffset;
  return static_cast<uint16_t>(std::clamp<int64_t>(u, 0, 0xFFFF));
}

// Each group's frame is laid out in order: the address byte (address + g) x 16 + 3, option |
// channel mask, two bytes per value low first, and a 16-bit signature low first. The signature
// covers everything after the address byte. Frames are packed back to back, and group g's length
// is table[g*4+2]. Values run on across groups, and with no source every value is 0. An option
// above 4 uses entry 4.
void BuildQrbAckAnalogOutFrames(QrbAckAnalogOutRecord* r, const ValueRun* values) {
  if (r->frames == 0) return;
  auto* frame = HostPtr<uint8_t>(r->frames);
  const auto* table = HostPtr<uint8_t>(r->groupTable);
  uint8_t option = kDq6rOptionTable[std::min<uint8_t>(r->option, 4)];
  uint32_t value = 0;
  for (uint32_t g = 0; g < r->groups; ++g) {
    const uint8_t* group = table + g * 4;
    uint8_t* at = frame;
    *at++ = static_cast<uint8_t>((r->address + g) * 16 + 3);
    *at++ = static_cast<uint8_t>(option | group[1]);
    for (uint32_t c = 0; c < group[0]; ++c, ++value) {
      bool given = values != nullptr && values->at != 0;
      auto v = given ? static_cast<float>(ReadRunValue(*values, static_cast<int32_t>(value))) : 0.0f;
      uint16_t u = QrbAckAnalogOutCode(v, option);
      *at++ = static_cast<uint8_t>(u & 0xFF);
      *at++ = static_cast<uint8_t>(u >> 8);
    }
    uint16_t check = CalcSignature(kSignatureSeed, frame + 1, at);
    *at++ = static_cast<uint8_t>(check & 0xFF);
    *at++ = static_cast<uint8_t>(check >> 8);
    frame = at;
  }
}

// StartChan 3 with 5 reps gives (2 + 5 + 3) / 4 = 2 groups. Group 0 takes channels 2 and 3 (count
// 2, mask 0x0C, length 8). Group 1 takes channels 0 to 2 (count 3, mask 0x07, length 10). The
// frames take 2 x 4 + 5 x 2 = 18 bytes. The fourth byte of each table entry is not set here.
LoggerAddr CompileQRBDQ6R(uint32_t* header) {
  auto* r = AllocQrbRecord<QrbAckAnalogOutRecord>(kExecutorQrbAckAnalogOut);
  LoggerAddr self = AddrOf(r);
  if (!JoinQrbChain(self, &r->chain, kExecutorQrbAckAnalogOutSend)) return kStop;
  r->reps = static_cast<uint8_t>(Param(header, 5));
  r->source = GetParamReps(&r->sourceCode, header[1], r->reps);
  if (r->source == 0) r->sourceCode = SteppedCode(r->sourceCode);
  r->address = static_cast<uint8_t>(Param(header, 3));
  CheckQrbAddress(Param(header, 3), CurrentName());
  r->firstChannel = static_cast<uint8_t>(Param(header, 4) - 1);
  if (r->firstChannel > 3) ReportError("StartChan must be 1..4.");
  r->option = static_cast<uint8_t>(Param(header, 6));
  if (r->option > 4) ReportError("Option must be 0..4.");
  uint32_t groups = (r->firstChannel + r->reps + 3u) / 4u;
  if (groups >= 1 && groups <= kDq6rMaxGroups) {
    r->groups = static_cast<uint8_t>(groups);
    r->frames = AddrOf(MemAlloc(static_cast<int32_t>(groups * 4 + r->reps * 2u)));
    auto* table = static_cast<uint8_t*>(MemAlloc(static_cast<int32_t>(groups * 4)));
    r->groupTable = AddrOf(table);
    uint32_t remaining = r->reps;
    for (uint32_t g = 0; g < groups; ++g) {
      uint8_t count = 0;
      uint8_t mask = 0;
      for (uint32_t c = g == 0 ? r->firstChannel : 0; c <= 3 && remaining > 0; ++c, --remaining) {
        ++count;
        mask = static_cast<uint8_t>(mask | 1u << c);
      }
      table[g * 4] = count;
      table[g * 4 + 1] = mask;
      table[g * 4 + 2] = static_cast<uint8_t>(count * 2 + 4);
    }
  } else {
    // When the group count is out of range, frames stays 0, so the executor, the chain function
    // and the reset all do nothing.
    r->groups = static_cast<uint8_t>(groups);
    ReportError("Invalid reps.");
  }
  // The result and the area each hold one reply per group.
  r->result = GetParamRepsType(&r->resultCode, header[2], r->groups, &r->resultClass);
  r->resultClass = HeldClass(r->resultClass, r->result);
  QrbBufferAccount(r->groups, &r->basePointer, &r->offset);
  r->budget = QrbTimeBudget();
  CheckQrbPlacement(CurrentName(), 0);
  PushQrbReset(self, &r->reset, kExecutorQrbAckAnalogOutReset);
  return self;
}

// After each group's frame, one reply byte is read following a 200 pause. It is stored widened to
// 16 bits at the write pointer, when there is one.
LoggerAddr QrbAckAnalogOutSend(LoggerAddr record) {
  const auto* r = HostPtr<QrbAckAnalogOutRecord>(record);
  if (r->frames == 0) return r->chain.next;
  HwQrbBegin();
  const auto* frame = HostPtr<uint8_t>(r->frames);
  const auto* table = HostPtr<uint8_t>(r->groupTable);
  for (uint32_t g = 0; g < r->groups; ++g) {
    HwQrbStartFrame();
    for (uint32_t i = 0; i < table[g * 4 + 2]; ++i) HwQrbWriteByte(*frame++);
    HwDelay(kDq6rReplyDelay, 1);
    uint8_t reply = 0;
    HwQrbReadBytes(&reply, 1, 0);
    if (gQrbWritePointer != 0) {
      StoreAt<uint16_t>(HostPtr<uint16_t>(gQrbWritePointer), reply);
      gQrbWritePointer += 2;
    }
    HwQrbEndFrame();
  }
  QrbFinishTransfer(0, r->sequence, r->highPriority);
  return r->chain.next;
}

// In PipeLine main, frames built now are sent by the next chain run, and the replies read from the
// area are those the chain has just stored. In other modes both belong to this execution. Reply g
// goes to result element g.
LoggerAddr ExecQrbAckAnalogOut(LoggerAddr record) {
  auto* r = HostPtr<QrbAckAnalogOutRecord>(record);
  if (r->frames == 0) return r->next;
  ValueRun values = OperandValueRun(r->source, r->sourceCode, r->reps, 0, &r->warned);
  LoggerAddr area = QrbArea(r->basePointer, r->offset);
  ValueRun result = OperandValueRun(r->result, r->resultCode, r->groups, r->resultClass, &r->warned);
  if (QrbPipeLineMain(r->sequence)) {
    if (!QrbWaitForChain(r->highPriority, r->budget)) return r->next;
    BuildQrbAckAnalogOutFrames(r, &values);
  } else {
    BuildQrbAckAnalogOutFrames(r, &values);
    QrbRunDirect(kExecutorQrbAckAnalogOutSend, record, area);
  }
  if (area == 0 || result.at == 0) return r->next;
  for (uint32_t g = 0; g < r->groups; ++g)
    StoreRunValue(result, static_cast<int32_t>(g), LoadAt<uint16_t>(HostPtr<uint16_t>(area + g * 2)));
  return r->next;
}

// Zero values give 0x8000 under bipolar options and 0 under unipolar ones.
LoggerAddr QrbAckAnalogOutReset(LoggerAddr record) {
  BuildQrbAckAnalogOutFrames(HostPtr<QrbAckAnalogOutRecord>(record), nullptr);
  QrbAckAnalogOutSend(record);
  return 0;
}

namespace {

bool IsLongClass(uint32_t typeClass) {
  return (typeClass & kParamLong) != 0 && (typeClass & kParamString) == 0;
}

// Finds the TimedControl declaration with the same source address, and uses only the first match.
// A match makes the record a timed-control output: form 1, executor kExecutorQrbTimedControlOut,
// and the open scan remembered. The per-scan buffer, four bytes per scan buffer, is allocated once
// and only when the placement checks pass.
void LinkTimedControl(QrbControlOutRecord* r) {
  for (LoggerAddr d = gTimedControlList; d != 0; d = HostPtr<TimedControlDecl>(d)->next) {
    auto* decl = HostPtr<TimedControlDecl>(d);
    if (decl->source != r->source) continue;
    r->timedControl = d;
    r->form = 1;
    // A declaration not yet tied to a scan count slot takes gSequenceScanCount.
    if (decl->scanCountSlot < 0) decl->scanCountSlot = static_cast<int8_t>(gSequenceScanCount);
    if (!IsLongClass(r->sourceClass)) ReportError("When using TimedControl source type must be LONG.");
    if (r->reps > 1) ReportError("When using TimedControl reps must be 1.");
    if (gCurrentSequence != 0 || gOpenScanCount == 0 || gCurrentScan == 0) {
      ReportError("TimedControl only allowed within main scan.");
    } else if (gSequentialMode != 0) {
      ReportError("TimedControl must use PipeLineMode.");
    } else if (decl->perScanBuffer == 0) {
      uint32_t buffers = HostPtr<ScanRecord>(gCurrentScan)->buffers;
      decl->perScanBuffer = buffers != 0 ? AddrOf(MemAlloc(static_cast<int32_t>(buffers * 4))) : 0;
    }
    r->scan = gCurrentScan;
    r->executor = kExecutorQrbTimedControlOut;
    return;
  }
}

// A byte element gives its one byte, and any other address gives its 32-bit word cut to 16 bits. A
// mask address of 0 keeps the previous maskValue.
void RefreshMask(QrbControlOutRecord* r) {
  if (r->hasMask == 0) return;
  LoggerAddr at = Values(r->mask, r->maskCode, 1);
  if (at != 0 && IsByteElementAddress(at))
    r->maskValue = *HostPtr<uint8_t>(at);
  else if (at != 0)
    r->maskValue = static_cast<uint16_t>(LoadAt<uint32_t>(HostPtr<uint32_t>(at)));
}

}  // namespace

// QRBHB22MASK takes one word and a mask, and the other form takes reps words of 16 channels. The
// form decides how the source fills the words. Form 0 needs 16 values per word, each nonzero value
// setting a bit. Form 1 is a LONG source holding fewer, each value being a whole word. Form -1 has
// an address known only at run time. Reps 2 needs 32 values, so a LONG array of 2 gives form 1.
LoggerAddr CompileQRBHB22VT(uint32_t* header) {
  auto* r = AllocQrbRecord<QrbControlOutRecord>(kExecutorQrbControlOut);
  LoggerAddr self = AddrOf(r);
  if (!JoinQrbChain(self, &r->chain, kExecutorQrbControlOutSend)) return kStop;
  bool maskForm = InstructionTable[gCurrentInstruction].name == std::string_view("QRBHB22MASK");
  r->source = GetParam(&r->sourceCode, header[1]);
  r->sourceClass = HeldClass(ParamTypeClass(header[1]), r->source);
  if (maskForm) {
    r->reps = 1;
    r->hasMask = 1;
    uint32_t maskClass = ParamTypeClass(header[2]);
    r->mask = GetParam(&r->maskCode, header[2]);
    if (!IsLongClass(r->sourceClass) || !IsLongClass(maskClass))
      ReportError("Source and Mask type must be LONG.");
  } else {
    r->reps = static_cast<uint8_t>(Param(header, 2));
  }
  r->address = static_cast<uint8_t>(Param(header, 3));
  CheckQrbAddress(Param(header, 3), CurrentName());
  int32_t wanted = r->reps * static_cast<int32_t>(kHb22Channels);
  // The source's elements counted by its declared type (a byte array one byte an element).
  ValueRun held = ParamValueRun(r->source, r->sourceClass, nullptr);
  if (r->source == 0) {
    r->form = -1;
  } else if (IsLongClass(r->sourceClass) && (!held.variable || held.count == 0)) {
    ReportError("Invalid Source.");
  } else if (IsLongClass(r->sourceClass) && held.count < wanted) {
    r->form = 1;
  } else {
    r->form = 0;
    // Form 0 takes the source parameter again for all 16 x reps values.
    r->source = GetParamReps(&r->sourceCode, header[1], wanted);
  }
  LinkTimedControl(r);
  r->words = r->reps != 0 ? AddrOf(MemAlloc(r->reps * 2)) : 0;
  r->budget = QrbTimeBudget();
  CheckQrbPlacement(CurrentName(), 0);
  PushQrbReset(self, &r->reset, kExecutorQrbControlOutReset);
  return self;
}

// Word 0 is replaced by the TimedControl output state when linked. With a mask, the address's
// shared word keeps its bits outside the mask and takes the word's bits inside it, and that result
// is sent. State 0x00F0, mask 0x000F and word 0x1234 give 0x00F4. One word goes to each address
// from address upward.
LoggerAddr QrbControlOutSend(LoggerAddr record) {
  auto* r = HostPtr<QrbControlOutRecord>(record);
  auto* words = HostPtr<uint16_t>(r->words);
  if (r->words != 0) {
    if (r->timedControl != 0)
      StoreAt<uint16_t>(words,
                        static_cast<uint16_t>(HostPtr<TimedControlDecl>(r->timedControl)->outputState));
    if (r->hasMask != 0 && r->address < kQrbAddresses) {
      uint16_t& state = gQrbAddressWord[r->address];
      state = static_cast<uint16_t>((state & ~r->maskValue) | (r->maskValue & LoadAt<uint16_t>(words)));
      StoreAt<uint16_t>(words, state);
    }
  }
  HwQrbBegin();
  StartFrame();
  for (uint32_t i = 0; i < r->reps; ++i) {
    if (i > 0) {
      HwQrbLatchOutputs(0);
      NextFrame();
    }
    uint16_t w = LoadAt<uint16_t>(words + i);
    HwQrbWriteByte(static_cast<int32_t>((r->address + i) * 16 + 1));
    HwQrbWriteByte(w & 0xFF);
    HwQrbWriteByte(w >> 8);
    HwQrbWordDone();
  }
  HwQrbLatchOutputs(1);
  // A timed-control record does not signal the device event.
  if (r->timedControl == 0) QrbFinishTransfer(0, r->sequence, r->highPriority);
  return r->chain.next;
}

namespace {

// The 32-bit pattern of value `i` of a source of word-sized or byte values (a byte zero-extended, any
// other type its value's pattern as a FLOAT); a value the source does not hold is the NaN of its kind.
uint32_t ValuePattern(const ValueRun& run, uint32_t i) {
  // A byte is zero-extended and a 4-byte value is taken as its raw bits. Any other size goes
  // through a float, so a FLOAT -0.0 gives 0x80000000, which is nonzero.
  auto index = static_cast<int32_t>(i);
  if (!RunHolds(run, index)) return IsIntegerType(run.type) ? kQrbLongNaN : kQrbFloatNaN;
  LoggerAddr at = run.at + i * static_cast<uint32_t>(run.size);
  if (run.size == 1) return *HostPtr<uint8_t>(at);
  if (run.size == 4) return LoadAt<uint32_t>(HostPtr<uint32_t>(at));
  return std::bit_cast<uint32_t>(static_cast<float>(ReadRunValue(run, index)));
}

}  // namespace

LoggerAddr ExecQrbControlOut(LoggerAddr record) {
  auto* r = HostPtr<QrbControlOutRecord>(record);
  uint32_t wanted = r->reps * kHb22Channels;
  // The first execution fixes a form -1 record's form for good.
  if (r->form < 0) {
    // An address known only now: the form follows from what the variable holds.
    ValueRun held = OperandValueRun(r->source, r->sourceCode, static_cast<int32_t>(wanted), r->sourceClass, nullptr);
    uint32_t count = held.variable ? static_cast<uint32_t>(held.count) : 0;
    r->form = IsLongClass(r->sourceClass) && count < wanted ? 1 : 0;
  }
  RefreshMask(r);
  uint32_t count = r->form == 0 ? wanted : r->reps;
  // The values are read by the source's declared type up to its end; one it does not hold is NaN.
  ValueRun values = OperandValueRun(r->source, r->sourceCode, static_cast<int32_t>(count), r->sourceClass, nullptr);
  bool pipeLineMain = QrbPipeLineMain(r->sequence);
  // As in ExecQrbAnalogOut, the words are built after the chain has sent the previous ones, and a
  // failed wait leaves them as they were.
  if (pipeLineMain && !QrbWaitForChain(r->highPriority, r->budget)) return r->next;
  auto* words = HostPtr<uint16_t>(r->words);
  for (uint32_t i = 0; i < r->reps; ++i) {
    uint16_t w = 0;
    // In form 0, bit k of word i is set when value i x 16 + k is nonzero. In form 1, word i is
    // value i's low 16 bits. No source gives 0.
    if (values.at != 0 && r->form == 0) {
      for (uint32_t k = 0; k < kHb22Channels; ++k)
        if (ValuePattern(values, i * kHb22Channels + k) != 0) w = static_cast<uint16_t>(w | 1u << k);
    } else if (values.at != 0) {
      w = static_cast<uint16_t>(ValuePattern(values, i));
    }
    StoreAt<uint16_t>(words + i, w);
  }
  if (!pipeLineMain) QrbRunDirect(kExecutorQrbControlOutSend, record, 0);
  return r->next;
}

// Stands in for the word-building executor of a TimedControl record, whose words come from the
// declaration's output state. It stores the current scan buffer's entry plus 1 into the
// declaration's second variable, when the buffer exists and the index is inside it.
LoggerAddr ExecQrbTimedControlOut(LoggerAddr record) {
  auto* r = HostPtr<QrbControlOutRecord>(record);
  if (r->timedControl != 0 && r->scan != 0) {
    const auto* decl = HostPtr<TimedControlDecl>(r->timedControl);
    const auto* scan = HostPtr<ScanRecord>(r->scan);
    if (decl->perScanBuffer != 0 && scan->bufferIndex < scan->buffers) {
      int32_t entry = LoadAt<int32_t>(HostPtr<int32_t>(decl->perScanBuffer + scan->bufferIndex * 4));
      LoggerAddr second = Values(decl->second, decl->secondCode, 1);
      StoreNumber(second, IntegerClass(decl->secondClass), entry + 1.0);
    }
  }
  RefreshMask(r);
  return r->next;
}

// The timed-control link and the mask flag are cleared before sending. So the zero words go out as
// they are, and the shared address word is untouched.
LoggerAddr QrbControlOutReset(LoggerAddr record) {
  auto* r = HostPtr<QrbControlOutRecord>(record);
  r->timedControl = 0;
  r->hasMask = 0;
  if (r->words != 0) std::fill_n(HostPtr<uint16_t>(r->words), r->reps, uint16_t{0});
  QrbControlOutSend(record);
  return 0;
}

// Function 3 uses one device per value, and functions above 3 use none. Otherwise each device
// covers up to 8 channels. First channel 5 with 5 reps reaches 2 past 8, so 1 + (2 + 7) / 8 = 2
// devices.
uint8_t QrbSwitchDevices(uint32_t function, int32_t firstChannel, int32_t reps) {
  if (function == 3) return static_cast<uint8_t>(reps);
  if (function > 3) return 0;
  int32_t beyond = firstChannel + reps - kKc5bChannels;
  return static_cast<uint8_t>(1 + (beyond > 0 ? (beyond + kKc5bChannels - 1) / kKc5bChannels : 0));
}

// The area holds one word per device for function 0, which is its channel bits, and one word per
// value otherwise. A function above 3 gets no devices and so no transfers.
LoggerAddr CompileQRBKC5B(uint32_t* header) {
  auto* r = AllocQrbRecord<QrbSwitchRecord>(kExecutorQrbSwitch);
  LoggerAddr self = AddrOf(r);
  if (!JoinQrbChain(self, &r->chain, kExecutorQrbSwitchTransfer)) return kStop;
  r->reps = static_cast<uint8_t>(Param(header, 2));
  r->destination = GetParamReps(&r->destinationCode, header[1], r->reps);
  r->address = static_cast<uint8_t>(Param(header, 3));
  CheckQrbAddress(Param(header, 3), CurrentName());
  r->function = static_cast<uint8_t>(Param(header, 4));
  int32_t first = Param(header, 5);
  if (first < 1 || first > kKc5bChannels) ReportError("Invalid Start Channel: %d, must be 1-8.", first);
  r->firstChannel = static_cast<uint8_t>(first - 1);
  int32_t several = 0;
  r->multiplier = GetParamCheckReps(&r->multiplierCode, header[6], &several, r->reps);
  r->multiplierArray = static_cast<uint8_t>(several);
  r->offset = GetParamCheckReps(&r->offsetCode, header[7], &several, r->reps);
  r->offsetArray = static_cast<uint8_t>(several);
  r->devices = QrbSwitchDevices(r->function, r->firstChannel, r->reps);
  if (r->function > 3) ReportError("Invalid function option in QRBKC5B.");
  QrbBufferAccount(r->function == 0 ? r->devices : r->reps, &r->basePointer, &r->areaOffset);
  r->budget = QrbTimeBudget();
  CheckQrbPlacement(CurrentName(), 0);
  return self;
}

namespace {

void PutWord(uint16_t word) {
  // Without a write pointer the word is dropped.
  if (gQrbWritePointer == 0) return;
  StoreAt<uint16_t>(HostPtr<uint16_t>(gQrbWritePointer), word);
  gQrbWritePointer += 2;
}

uint16_t ReadLowHigh() {
  uint8_t low = 0;
  uint8_t high = 0;
  HwQrbReadBytes(&low, 1, 1);
  HwDelay(100, 0);
  HwQrbReadBytes(&high, 1, 1);
  return static_cast<uint16_t>(high << 8 | low);
}

}  // namespace

// Each device first gets an address byte carrying the function. Functions 0 and 3 then read a
// status byte and one reading: one byte of channel bits for function 0, a 16-bit word for function
// 3. Functions 1 and 2 send a count-and-channel byte, read a status and read one word per channel.
// A bad status stores kKc5bNoValue for each expected word. First channel 5 with 5 reps sends 54
// and reads 3 words, then 33 and reads 2.
LoggerAddr QrbSwitchTransfer(LoggerAddr record) {
  const auto* r = HostPtr<QrbSwitchRecord>(record);
  int32_t c = std::min<int32_t>(r->firstChannel, kKc5bChannels);
  int32_t remaining = r->reps;
  for (uint32_t d = 0; d < r->devices; ++d) {
    HwQrbBegin();
    HwDelay(200, 0);
    HwQrbStartFrame();
    HwDelay(kQrbFrameDelay, 0);
    HwQrbWriteByte(static_cast<int32_t>((r->address + d) * 16 + r->function * 2 + 1));
    uint8_t status = 0;
    if (r->function == 0 || r->function == 3) {
      HwDelay(2000, 1);
      HwQrbReadBytes(&status, 1, 1);
      HwDelay(100, 0);
      uint16_t word = kKc5bNoValue;
      if ((status & 0x7F) == kKc5bStatusGood) {
        if (r->function == 0) {
          uint8_t low = 0;
          HwQrbReadBytes(&low, 1, 1);
          word = low;
        } else {
          word = ReadLowHigh();
        }
      }
      PutWord(word);
    } else {
      int32_t n = std::max(0, std::min(remaining, kKc5bChannels - c));
      HwQrbWriteByte(n * 16 + c + 1);
      HwDelay(2000, 1);
      HwQrbReadBytes(&status, 1, 1);
      remaining -= n;
      bool good = (status & 0x7F) == kKc5bStatusGood;
      for (int32_t i = 0; i < n; ++i) {
        uint16_t word = kKc5bNoValue;
        if (good) {
          word = ReadLowHigh();
          HwDelay(1000, 1);
        }
        PutWord(word);
      }
    }
    c = 0;
    HwQrbEnd();
  }
  QrbFinishTransfer(0, r->sequence, r->highPriority);
  return r->chain.next;
}

// Function 0 spreads each device's word over its channels: bit ch gives 1 or 0, scaled. Function 1
// turns counts into percent, so 4095 gives 100, and then scales. Function 2 scales the raw count,
// and function 3 stores it unscaled. Scaling adds the offset and then multiplies, so 200 with
// offset 10 and multiplier 0.5 gives 105. A kKc5bNoValue word stores NaN.
void ConvertQrbSwitch(const QrbSwitchRecord* r, LoggerAddr area, const ValueRun& destination,
                      const ValueRun& multiplier, const ValueRun& offset) {
  if (area == 0 || destination.at == 0) return;
  auto word = [&](uint32_t i) { return LoadAt<uint16_t>(HostPtr<uint16_t>(area + i * 2)); };
  // The multiplier and offset are read by their own types, NaN past their ends.
  auto scale = [&](uint32_t v, float x) {
    float m = ScaleFactor(multiplier, r->multiplierArray != 0, v, 1.0f);
    float o = ScaleFactor(offset, r->offsetArray != 0, v, 0.0f);
    return (x + o) * m;
  };
  // Each value by the destination's declared type, none past its end.
  auto store = [&](uint32_t v, float x) { StoreRunValue(destination, static_cast<int32_t>(v), x); };
  auto storeNaN = [&](uint32_t v) { store(v, std::bit_cast<float>(kQrbFloatNaN)); };
  if (r->function == 0) {
    uint32_t v = 0;
    for (uint32_t d = 0; d < r->devices && v < r->reps; ++d) {
      uint16_t w = word(d);
      for (uint32_t ch = d == 0 ? r->firstChannel : 0; ch < 8 && v < r->reps; ++ch, ++v) {
        if (w == kKc5bNoValue)
          storeNaN(v);
        else
          store(v, scale(v, (w >> ch & 1) != 0 ? 1.0f : 0.0f));
      }
    }
    return;
  }
  if (r->function > 3) return;
  for (uint32_t v = 0; v < r->reps; ++v) {
    uint16_t w = word(v);
    if (w == kKc5bNoValue)
      storeNaN(v);
    else if (r->function == 1)
      store(v, scale(v, w * kKc5bDutyFactor));
    else if (r->function == 2)
      store(v, scale(v, w));
    else
      store(v, w);
  }
}

LoggerAddr ExecQrbSwitch(LoggerAddr record) {
  auto* r = HostPtr<QrbSwitchRecord>(record);
  bool pipeLineMain = QrbPipeLineMain(r->sequence);
  if (pipeLineMain && gMainScanRunning == 0) return r->next;
  LoggerAddr area = QrbArea(r->basePointer, r->areaOffset);
  ValueRun multiplier = ParamRunNow(r->multiplier, r->multiplierCode, r->multiplierArray ? r->reps : 1, &r->warned);
  ValueRun offset = ParamRunNow(r->offset, r->offsetCode, r->offsetArray ? r->reps : 1, &r->warned);
  ValueRun destination = ParamRunNow(r->destination, r->destinationCode, r->reps, &r->warned);
  if (pipeLineMain) {
    if (!QrbWaitForChain(r->highPriority, r->budget)) return r->next;
  } else {
    QrbRunDirect(kExecutorQrbSwitchTransfer, record, area);
  }
  // The area words read here are those that the chain or the direct transfer has just written.
  ConvertQrbSwitch(r, area, destination, multiplier, offset);
  return r->next;
}

namespace {

bool IsTextClass(uint32_t typeClass) { return (typeClass & kParamString) != 0; }

}  // namespace

// Parameters 1 to 9 are destination, address, command, send count, source, receive count, bytes
// per value, swap and delay. A STRING destination is one text bounded by its variable. Any other
// destination takes receiveCount values.
LoggerAddr CompileQRBGeneric(uint32_t* header) {
  auto* r = AllocQrbRecord<QrbRawRecord>(kExecutorQrbRaw);
  LoggerAddr self = AddrOf(r);
  if (!JoinQrbChain(self, &r->chain, kExecutorQrbRawTransfer)) return kStop;
  r->address = Param(header, 2);
  r->command = Param(header, 3);
  r->sendCount = std::max(Param(header, 4), 0);
  r->receiveCount = std::max(Param(header, 6), 0);
  r->bytesPerValue = Param(header, 7);
  r->swap = Param(header, 8);
  r->delay = Param(header, 9);
  CheckQrbAddress(r->address, CurrentName());
  r->destinationClass = ParamTypeClass(header[1]);
  r->source = GetParamRepsType(&r->sourceCode, header[5], r->sendCount, &r->sourceClass);
  r->sourceClass = HeldClass(r->sourceClass, r->source);
  if (!IsTextClass(r->destinationClass)) {
    r->destination = GetParamReps(&r->destinationCode, header[1], r->receiveCount);
    r->destinationClass = HeldClass(r->destinationClass, r->destination);
    if (r->bytesPerValue != 1 && r->bytesPerValue != 2 && r->bytesPerValue != 4)
      ReportError("Legal bytes per value are 1,2 or 4");
  } else {
    r->destination = GetParam(&r->destinationCode, header[1]);
    if (r->destination != 0 && VariableEndAddress(r->destination) < r->destination + r->receiveCount)
      ReportError("Destination out of bounds");
    if (r->bytesPerValue != 1 && IsTextClass(r->sourceClass))
      ReportError("If source and destination are of type STRING, bytes per value must be 1");
  }
  if (r->source == 0) ReportError("Source for QRBGeneric must be determined at compile time");
  // Any other width counts as one byte per value, so that the area always holds what is read.
  int32_t width = r->bytesPerValue == 2 || r->bytesPerValue == 4 ? r->bytesPerValue : 1;
  r->receiveBytes = static_cast<uint32_t>(r->receiveCount) * static_cast<uint32_t>(width);
  // 3 values of 2 bytes make 6 bytes, which is 3 units. 3 single bytes make 3 bytes, which rounds
  // up to 2 units.
  r->units = (r->receiveBytes + 1) / 2;
  QrbBufferAccount(r->units, &r->basePointer, &r->areaOffset);
  r->budget = QrbTimeBudget();
  CheckQrbPlacement(CurrentName(), 0);
  return self;
}

LoggerAddr QrbRawTransfer(LoggerAddr record) {
  const auto* r = HostPtr<QrbRawRecord>(record);
  // The delay's magnitude paces every byte. A negative delay also reads replies byte by byte, with
  // a word-done after each value. Zero or a positive delay reads the whole reply in one call.
  int32_t d = r->delay < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(r->delay)) : r->delay;
  int32_t width = r->bytesPerValue == 2 || r->bytesPerValue == 4 ? r->bytesPerValue : 1;
  auto send = [d](uint32_t byte) {
    HwQrbWriteByte(static_cast<int32_t>(byte & 0xFF));
    HwDelay(d, 0);
  };
  HwQrbBegin();
  HwDelay(kQrbFrameDelay, 0);
  HwQrbStartFrame();
  HwDelay(d, 0);
  HwQrbWriteByte((r->address * 16 + r->command * 2 + 1) & 0xFF);
  HwDelay(d, 0);
  // A text source sends sendCount bytes, and zeros past its variable's end.
  if (r->source != 0 && IsTextClass(r->sourceClass)) {
    LoggerAddr end = VariableEndAddress(r->source);
    uint32_t available = end > r->source ? end - r->source : 0;
    for (uint32_t i = 0; i < static_cast<uint32_t>(r->sendCount); ++i) {
      send(i < available ? *HostPtr<uint8_t>(r->source + i) : 0);
      HwQrbWordDone();
    }
  } else if (r->source != 0) {
    // Each value is read by the source's own type (a byte element is its one byte, zero-extended); a
    // value the source does not hold is NaN.
    ValueRun source = ParamValueRun(r->source, r->sourceClass, nullptr);
    for (uint32_t i = 0; i < static_cast<uint32_t>(r->sendCount); ++i) {
      uint32_t bits = SourceWord(source, i, false);
      uint32_t integer = SourceWord(source, i, true);
      // Width 2 sends the integer's low 16 bits high byte first, or low byte first with swap, so
      // 0x1234 sends 12 34 or, swapped, 34 12. Width 4 sends the 32-bit word high byte first; for
      // a FLOAT that word is its bit pattern. Width 1 sends the integer's low byte.
      if (width == 2) {
        auto u = static_cast<uint16_t>(integer);
        if (r->swap != 0) u = static_cast<uint16_t>(u << 8 | u >> 8);
        send(u >> 8);
        send(u);
      } else if (width == 4) {
        for (int shift = 24; shift >= 0; shift -= 8) send(bits >> shift);
      } else {
        send(integer);
      }
      HwQrbWordDone();
    }
  }
  // The reply is read only into an area; with no write pointer nothing is read.
  if (gQrbWritePointer != 0 && r->receiveBytes != 0) {
    auto* p = HostPtr<uint8_t>(gQrbWritePointer);
    if (r->delay < 0) {
      for (uint32_t i = 0; i < r->receiveBytes;) {
        for (int32_t k = 0; k < width && i < r->receiveBytes; ++k, ++i) {
          HwQrbReadBytes(p + i, 1, 0);
          HwDelay(d, 0);
        }
        HwQrbWordDone();
      }
    } else {
      HwQrbReadBytes(p, static_cast<int32_t>(r->receiveBytes), 0);
    }
  }
  HwQrbEnd();
  // The pointer advances by the booked units, and the event is signalled as in QrbFinishTransfer,
  // whether or not anything was received.
  if (gQrbWritePointer != 0) gQrbWritePointer += r->units * 2;
  if (QrbPipeLineMain(r->sequence)) OsSignalEvent(kQrbDeviceEvent + r->highPriority);
  return r->chain.next;
}

// A STRING destination gets the raw bytes, up to its room or receiveBytes, whichever is smaller.
// Other destinations get one 32-bit integer per item, or its low byte in a byte array. Width 1 is
// zero-extended. Width 2 is sign-extended, low byte first or, with swap, high byte first. Width 4
// is in host order. Bytes FE FF give -2, or -257 when swapped.
void ConvertQrbRaw(const QrbRawRecord* r, LoggerAddr area, const ValueRun& to) {
  if (area == 0 || to.at == 0 || r->receiveCount == 0) return;
  if (!to.variable) {
    WarnRunBounds(to);
    return;
  }
  const auto* in = HostPtr<uint8_t>(area);
  if (IsTextClass(r->destinationClass)) {
    LoggerAddr end = VariableEndAddress(to.at);
    uint32_t room = end > to.at ? end - to.at : 0;
    std::copy_n(in, std::min(room, r->receiveBytes), HostPtr<uint8_t>(to.at));
    return;
  }
  // The values are stored as 32-bit integers whatever the destination's type, one byte each into a byte
  // array, and never past the variable's end.
  bool bytes = to.size == 1;
  // room counts 32-bit slots, except in a byte array: a LONG array of 3 holds 3 values, and a byte
  // array of 5 holds 5.
  int64_t room = static_cast<int64_t>(to.count) * to.size / (bytes ? 1 : 4);
  int32_t width = r->bytesPerValue == 2 || r->bytesPerValue == 4 ? r->bytesPerValue : 1;
  for (uint32_t i = 0; i < static_cast<uint32_t>(r->receiveCount); ++i, in += width) {
    if (i >= room) {
      WarnRunBounds(to);
      return;
    }
    int32_t value = 0;
    if (width == 1) {
      value = in[0];
    } else if (width == 2) {
      auto u = static_cast<uint16_t>(r->swap != 0 ? in[0] << 8 | in[1] : in[1] << 8 | in[0]);
      value = static_cast<int16_t>(u);
    } else {
      std::memcpy(&value, in, 4);
    }
    if (bytes)
      *HostPtr<uint8_t>(to.at + i) = static_cast<uint8_t>(value);
    else
      StoreAt<int32_t>(HostPtr<int32_t>(to.at + i * 4), value);
  }
}

LoggerAddr ExecQrbRaw(LoggerAddr record) {
  auto* r = HostPtr<QrbRawRecord>(record);
  bool pipeLineMain = QrbPipeLineMain(r->sequence);
  if (pipeLineMain && gMainScanRunning == 0) return r->next;
  // A text destination is one text, whatever the receive count: it is evaluated as the handler took it.
  int32_t reps = IsTextClass(r->destinationClass) ? 0 : r->receiveCount;
  ValueRun destination = OperandValueRun(r->destination, r->destinationCode, reps, r->destinationClass, &r->warned);
  LoggerAddr area = QrbArea(r->basePointer, r->areaOffset);
  if (pipeLineMain) {
    if (!QrbWaitForChain(r->highPriority, r->budget)) return r->next;
  } else {
    QrbRunDirect(kExecutorQrbRawTransfer, record, area);
  }
  ConvertQrbRaw(r, area, destination);
  return r->next;
}

// The record is not chained. options packs parameter 6 into the high 16 bits and parameter 7 into
// the low 16 bits. Mode bits 6-7 give integerData and bit 8 the send direction. A count below 1
// becomes 1. A negative values-per-item becomes 0, which leaves the record with no data,
// multiplier, offset or buffer.
LoggerAddr CompileQRBPLX7(uint32_t* header) {
  auto* r = NewRecord<QrbSerialIoRecord>(kExecutorQrbSerialIo);
  r->sequence = gCurrentSequence;
  int32_t address = Param(header, 3);
  CheckQrbAddress(address, CurrentName());
  r->count = static_cast<uint32_t>(std::max(Param(header, 2), 1));
  r->mode = static_cast<uint16_t>(Param(header, 5));
  r->options = (static_cast<uint32_t>(Param(header, 6)) & 0xFFFF) << 16 |
               (static_cast<uint32_t>(Param(header, 7)) & 0xFFFF);
  r->valuesPerItem = static_cast<uint8_t>(Param(header, 8) >= 0 ? Param(header, 8) : 0);
  uint64_t values = uint64_t{r->valuesPerItem} * r->count;
  r->values = static_cast<uint32_t>(std::min(values, kMaxSerialIoValues));
  r->integerData = static_cast<uint8_t>((r->mode & 0xC0) >> 6);
  r->sendDirection = (r->mode & 0x100) != 0 ? 1 : 0;
  r->addressByte =
      static_cast<uint8_t>(static_cast<uint32_t>(address) * 16u + static_cast<uint32_t>(Param(header, 4)) * 2u + 1u);
  // A slow sequence waits 1000 for the bus, a record in a scan waits its time budget, and other
  // code waits 200.
  r->semaphoreTimeout = gCurrentSequence != 0 ? kSlowSemaphoreTimeout
                        : gCurrentScan != 0   ? QrbTimeBudget()
                                              : kNoScanSemaphoreTimeout;
  if (r->values != 0) {
    auto reps = static_cast<int32_t>(r->values);
    r->data = GetParamRepsType(&r->dataCode, header[1], reps, &r->dataClass);
    r->dataClass = HeldClass(r->dataClass, r->data);
    int32_t several = 0;
    r->multiplier = GetParamCheckReps(&r->multiplierCode, header[9], &several, reps);
    r->multiplierArray = static_cast<uint8_t>(several);
    r->offset = GetParamCheckReps(&r->offsetCode, header[10], &several, reps);
    r->offsetArray = static_cast<uint8_t>(several);
    // One 32-bit slot per value.
    r->buffer = AddrOf(MemAlloc(reps * 4));
  }
  return AddrOf(r);
}

int32_t Plx7Transfer(const QrbSerialIoRecord* r) {
  // No bytes are exchanged: a device exchange would send the address byte plus count x 16 and use the
  // data format (mode >> 10) & 3. It fails only while the capture port is held by another user.
  return r->directionFlag == 0 && gReservedCapturePort == kCapturePortInUse ? -1 : 0;
}

// Values up to `received` are taken from the buffer as integers or floats by integerData, then
// multiplied and offset; raw 50 with multiplier 2 and offset 3 gives 103. They are stored by the
// data's type: saturated into a byte or a 32-bit integer, or as a float. Later values are all-ones
// (0xFF in a byte) or NaN. The first value the data does not hold ends the loop with the bounds
// warning.
void ConvertPlx7Buffer(const QrbSerialIoRecord* r, const ValueRun& data, const ValueRun& multiplier,
                       const ValueRun& offset, uint32_t received) {
  if (data.at == 0) return;
  // The data variable takes each value by its declared type (a byte its low byte), up to its end; a value
  // not received is the all-ones word (all ones in a byte).
  const bool bytes = data.size == 1 && data.variable;
  for (uint32_t i = 0; i < r->values; ++i) {
    auto index = static_cast<int32_t>(i);
    if (!data.variable || !RunHolds(data, index)) {
      WarnRunBounds(data);
      return;
    }
    LoggerAddr to = data.at + i * static_cast<uint32_t>(data.size);
    if (i >= received) {
      if (bytes)
        *HostPtr<uint8_t>(to) = 0xFF;
      else if (data.size == 4)
        StoreAt<uint32_t>(HostPtr<uint32_t>(to), 0xFFFFFFFFu);
      else
        StoreRunValue(data, index, BitsToFloat(kQrbFloatNaN));
      continue;
    }
    LoggerAddr at = r->buffer + i * 4;
    float v = r->integerData != 0 ? static_cast<float>(LoadAt<int32_t>(HostPtr<int32_t>(at)))
                                  : LoadAt<float>(HostPtr<float>(at));
    v = v * ScaleFactor(multiplier, r->multiplierArray != 0, i, 1.0f) + ScaleFactor(offset, r->offsetArray != 0, i, 0.0f);
    if (bytes)
      *HostPtr<uint8_t>(to) = static_cast<uint8_t>(FloatToLongSaturated(v));
    else if (IsIntegerType(data.type))
      StoreAt<int32_t>(HostPtr<int32_t>(to), FloatToLongSaturated(v));
    else
      StoreRunValue(data, index, v);
  }
}

LoggerAddr ExecQrbSerialIo(LoggerAddr record) {
  auto* r = HostPtr<QrbSerialIoRecord>(record);
  auto reps = static_cast<int32_t>(r->values);
  // The data is read and stored by its declared type (a byte array one byte a value), never past its end.
  const ValueRun data = r->values != 0 ? OperandValueRun(r->data, r->dataCode, reps, r->dataClass, &r->warned)
                                       : ValueRun{};
  if (r->sendDirection != 0) {
    for (uint32_t i = 0; data.at != 0 && r->buffer != 0 && i < r->values; ++i) {
      // A byte is widened to the word the device takes; any other value goes as its 32 bits.
      uint32_t word = SourceWord(data, i, false);
      // A byte sent as float device data becomes the float of its value, so 200 is sent as the
      // bits of 200.0f.
      if (data.size == 1 && RunHolds(data, static_cast<int32_t>(i)) && r->integerData == 0)
        word = std::bit_cast<uint32_t>(static_cast<float>(word));
      StoreAt<uint32_t>(HostPtr<uint32_t>(r->buffer + i * 4), word);
    }
    Plx7Transfer(r);
    return r->next;
  }
  // The result counts bytes, four per value, so 12 gives 3 values. Zero or a negative result gives
  // none.
  int32_t received = Plx7Transfer(r);
  if (data.at == 0 || r->buffer == 0) return r->next;
  // A failed transfer and a transfer that received nothing leave no reading: the values are missing,
  // never the offset alone of an empty buffer.
  uint32_t values = received > 0 ? static_cast<uint32_t>(received) / 4 : 0;
  const ValueRun multiplier = OperandValueRun(r->multiplier, r->multiplierCode, 1, 0, &r->warned);
  const ValueRun offset = OperandValueRun(r->offset, r->offsetCode, 1, 0, &r->warned);
  ConvertPlx7Buffer(r, data, multiplier, offset, values);
  return r->next;
}

// The low five bits pick the layout. Bits 5-6 give the mode word count in Gp24Configure, and bit 7
// picks the first data byte in Gp24Transfer.
Gp24Layout Gp24LayoutFor(uint8_t status) { return kGp24LayoutTable[status & 0x1F]; }

// Data and status may be of any type; both go through OperandValueRun. The instance byte counts
// the GP24 records at this address in gQrbAddressWord, so the second record at address 4 gets 2.
LoggerAddr CompileQRBGP24(uint32_t* header) {
  auto* r = NewRecord<QrbGeneralIoRecord>(kExecutorQrbGeneralIo);
  r->sequence = gCurrentSequence;
  r->data = GetParamType(&r->dataCode, header[1], &r->dataClass);
  r->dataClass = HeldClass(r->dataClass, r->data);
  r->status = GetParamType(&r->statusCode, header[2], &r->statusClass);
  r->address = static_cast<uint8_t>(Param(header, 3));
  r->command = static_cast<uint8_t>(Param(header, 4));
  for (int i = 0; i < 4; ++i) r->modeWords[i] = static_cast<uint16_t>(Param(header, 5 + i));
  // An address outside the bus has no instance counter.
  if (CheckQrbAddress(Param(header, 3), CurrentName()) == 0)
    r->instance = static_cast<uint8_t>(++gQrbAddressWord[r->address]);
  // A multiplier or offset given as an array steps along with the values the device sends; how many that
  // is the device tells at run time, where the arrays' ends are kept.
  int32_t several = 0;
  r->multiplier = GetParamCheckReps(&r->multiplierCode, header[9], &several);
  r->multiplierArray = static_cast<uint8_t>(several);
  r->offset = GetParamCheckReps(&r->offsetCode, header[10], &several);
  r->offsetArray = static_cast<uint8_t>(several);
  r->semaphoreTimeout = gCurrentSequence != 0 ? kSlowSemaphoreTimeout
                        : gCurrentScan != 0   ? QrbTimeBudget()
                                              : kNoScanSemaphoreTimeout;
  return AddrOf(r);
}

namespace {

// Sends a byte, folds it into the running signature, then pauses kGp24ByteDelay.
void Gp24Send(uint16_t& check, uint8_t byte) {
  HwQrbWriteByte(byte);
  check = CalcSignatureByte(check, byte);
  HwDelay(kGp24ByteDelay, 1);
}

}  // namespace

// Runs under Gp24Transfer's semaphore, with up to three attempts. Each attempt sends address x 16
// + 13, the command, the instance and four mode words high byte first, all signed. The device
// answers with a status and a signature low byte first, which must match once the status is folded
// in. On a match 0 is sent, and the status gives the mode word count (bits 5-6, where 3 means 4)
// and the layout. On a mismatch 0xFF is sent.
void Gp24Configure(QrbGeneralIoRecord* r) {
  HwQrbBegin();
  for (int32_t attempt = 0; attempt < kGp24Attempts; ++attempt) {
    HwQrbStartFrame();
    uint16_t check = kSignatureSeed;
    HwQrbWriteByte(r->address * 16 + 13);
    Gp24Send(check, r->command);
    Gp24Send(check, r->instance);
    for (uint16_t word : r->modeWords) {
      Gp24Send(check, static_cast<uint8_t>(word >> 8));
      Gp24Send(check, static_cast<uint8_t>(word));
      HwDelay(kGp24WordDelay, 1);
    }
    uint8_t reply[3] = {0, 0, 0};
    HwQrbReadBytes(reply, 3, 1);
    check = CalcSignatureByte(check, reply[0]);
    if ((reply[1] | reply[2] << 8) == check) {
      HwQrbWriteByte(0);
      HwQrbEndFrame();
      r->deviceStatus = reply[0];
      uint8_t words = (reply[0] >> 5) & 3;
      r->modeWordCount = words == 3 ? 4 : words;
      Gp24Layout layout = Gp24LayoutFor(reply[0]);
      r->valueCount = layout.count;
      r->bytesPerValue = layout.bytes;
      r->direction = layout.direction;
      r->configured = 1;
      break;
    }
    HwQrbWriteByte(0xFF);
    HwQrbEndFrame();
    HwDelay(kGp24WordDelay, 1);
  }
  HwQrbEnd();
}

// Returns 1 without using the bus when the semaphore is not obtained within semaphoreTimeout. An
// unconfigured record only configures. A configured one sends address x 16 + 15, then the command
// (or the instance when status bit 7 is set), then modeWordCount mode words. Each value is then
// sent from or read into dataArea, all signed, and the device's signature comes high byte first.
// Three failures clear configured, so the next call configures again.
int32_t Gp24Transfer(QrbGeneralIoRecord* r) {
  if (OsTakeSemaphore(kQrbBusSemaphore, static_cast<int32_t>(r->semaphoreTimeout)) != 0) return 1;
  OsSetStatusBits(1, kGp24StatusBit);
  OsSetTaskPriority(OsCurrentTask(), kGp24Priority);
  if (r->configured == 0) {
    Gp24Configure(r);
  } else {
    HwQrbBegin();
    bool good = false;
    for (int32_t attempt = 0; attempt < kGp24Attempts && !good; ++attempt) {
      HwQrbStartFrame();
      uint16_t check = kSignatureSeed;
      HwQrbWriteByte(r->address * 16 + 15);
      Gp24Send(check, (r->deviceStatus & 0x80) == 0 ? r->command : r->instance);
      for (uint32_t i = 0; i < r->modeWordCount && i < 4; ++i) {
        Gp24Send(check, static_cast<uint8_t>(r->modeWords[i] >> 8));
        Gp24Send(check, static_cast<uint8_t>(r->modeWords[i]));
      }
      uint8_t* at = r->dataArea;
      for (uint32_t v = 0; v < r->valueCount; ++v) {
        if (r->direction == 0) {
          for (uint32_t b = 0; b < r->bytesPerValue; ++b) Gp24Send(check, *at++);
          HwDelay(kGp24WordDelay, 1);
        } else {
          HwDelay(kGp24WordDelay, 1);
          HwQrbReadBytes(at, r->bytesPerValue, 1);
          for (uint32_t b = 0; b < r->bytesPerValue; ++b) check = CalcSignatureByte(check, *at++);
        }
      }
      uint8_t received[2] = {0, 0};
      HwQrbReadBytes(received, 2, 1);
      good = (received[0] << 8 | received[1]) == check;
      HwQrbWriteByte(good ? 0 : 0xFF);
      HwQrbEndFrame();
      if (!good) HwDelay(kGp24WordDelay, 0);
    }
    if (!good) r->configured = 0;
    HwQrbEnd();
  }
  OsClearStatusBits(1, kGp24StatusBit);
  OsGiveSemaphore(kQrbBusSemaphore);
  OsSetTaskPriority(OsCurrentTask(), kNormalPriority);
  return r->configured != 0 ? 0 : 1;
}

namespace {

// The most values one exchange handles, which is also the bit count of a packed bit word.
constexpr uint32_t kGp24MaxValues = 16;

}  // namespace

// An unconfigured record is configured first, and the data exchange follows in the same execution.
// For output, layout 6 packs up to 16 values into a bit word, where a nonzero integer or a nonzero
// finite float sets its bit. A status with bits 1-3 set sends the mode word chosen by status bits
// 4 and 0, so 0x1F picks word 3. Otherwise each value goes as its truncated 16 bits or its 32-bit
// word.
LoggerAddr ExecQrbGeneralIo(LoggerAddr record) {
  auto* r = HostPtr<QrbGeneralIoRecord>(record);
  // The data and status are read and stored by their own types, never past their ends.
  ValueRun data = OperandValueRun(r->data, r->dataCode, 1, r->dataClass, &r->warned);
  ValueRun status = OperandValueRun(r->status, r->statusCode, 1, r->statusClass, &r->warned);
  // The device's layout may ask for more values than the data variable holds: those are not sent.
  auto room = std::min(static_cast<uint32_t>(std::max(data.count, 0)), kGp24MaxValues);
  if (r->configured == 0) Gp24Transfer(r);
  bool good = r->configured != 0;
  if (good && r->direction == 0) {
    uint8_t layout = r->deviceStatus & 0x1F;
    auto* area = r->dataArea;
    if (layout == 6) {
      uint16_t bits = 0;
      for (uint32_t k = 0; k < room; ++k) {
        double v = ReadRunValue(data, static_cast<int32_t>(k));
        if (v != 0 && (IsIntegerType(data.type) || std::isfinite(v))) bits = static_cast<uint16_t>(bits | 1u << k);
      }
      std::memcpy(area, &bits, 2);
    } else if ((r->deviceStatus & 0x0E) == 0x0E) {
      uint16_t word = r->modeWords[((r->deviceStatus >> 3) & 2) | (r->deviceStatus & 1)];
      std::memcpy(area, &word, 2);
    } else {
      for (uint32_t v = 0; v < r->valueCount && v < room; ++v) {
        if (r->bytesPerValue == 2) {
          auto u = static_cast<uint16_t>(SourceWord(data, v, true));
          std::memcpy(area + v * 2, &u, 2);
        } else if (r->bytesPerValue == 4) {
          uint32_t w = SourceWord(data, v, false);
          std::memcpy(area + v * 4, &w, 4);
        }
      }
    }
    good = Gp24Transfer(r) == 0;
  } else if (good) {
    ValueRun multiplier = OperandValueRun(r->multiplier, r->multiplierCode, 1, 0, &r->warned);
    ValueRun offset = OperandValueRun(r->offset, r->offsetCode, 1, 0, &r->warned);
    good = Gp24Transfer(r) == 0;
    bool bits = (r->deviceStatus & 0x1F) == 7;
    uint32_t count = std::min(bits ? kGp24MaxValues : r->valueCount, kGp24MaxValues);
    // Every value the device sent is stored: one past the data variable is dropped, one whose multiplier
    // or offset lies past its array is NaN (each with the once-only warning).
    for (uint32_t v = 0; good && data.at != 0 && v < count; ++v) {
      float value = 0;
      if (bits) {
        uint16_t word = 0;
        std::memcpy(&word, r->dataArea, 2);
        value = (word >> v & 1) != 0 ? 1.0f : 0.0f;
      } else {
        float m = ScaleFactor(multiplier, r->multiplierArray != 0, v, 1.0f);
        float o = ScaleFactor(offset, r->offsetArray != 0, v, 0.0f);
        float raw = 0;
        if (r->bytesPerValue == 2) {
          uint16_t u = 0;
          std::memcpy(&u, r->dataArea + v * 2, 2);
          raw = u;
        } else {
          int32_t n = 0;
          std::memcpy(&n, r->dataArea + v * 4, 4);
          raw = static_cast<float>(n);
        }
        value = raw * m + o;
      }
      StoreRunValue(data, static_cast<int32_t>(v), value);
    }
  }
  // Success writes 0 to the status. Any failure adds 1 to it, and for an input device sets each
  // value up to the layout's count and the variable's room to NaN.
  if (good && r->configured != 0) {
    StoreRunValue(status, 0, 0);
  } else {
    if (status.at != 0) StoreRunValue(status, 0, ReadRunValue(status, 0) + 1);
    for (uint32_t v = 0; r->direction == 1 && v < r->valueCount && v < room; ++v)
      StoreRunValue(data, static_cast<int32_t>(v), std::bit_cast<float>(kQrbFloatNaN));
  }
  // The next record's executor word is read; when it is another GP24 record, a kGp24WordDelay
  // pause separates the two.
  if (r->next != 0 && LoadAt<uint32_t>(HostPtr<uint32_t>(r->next)) == kExecutorQrbGeneralIo)
    HwDelay(kGp24WordDelay, 1);
  return r->next;
}
