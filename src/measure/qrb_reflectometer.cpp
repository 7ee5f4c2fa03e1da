/*
 * Reads the RFL50 and RFL60 reflectometers over the serial-device bus. CompileRFL50 builds one
 * record for either model from the statement header, joins it to the bus chain and sizes its share
 * of the serial result area. The chain function (Rfl50Transfer or Rfl60Transfer) wakes the device,
 * steps any channel selectors, and for each probe sends its header or configuration and reads the
 * responses. Those responses go into the area through the shared gQrbWritePointer, and after a
 * failure the rest of the area is filled with all-ones words. ExecRfl runs the transfer directly
 * or waits for the chain, then ConvertRflArea turns the area into the destination's values.
 */
#include "measure/qrb_reflectometer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/checksums.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/qrb_reflectometer.h"
#include "statements/instruction_table.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "program/program_services.h"
#include "program/scan_executors.h"
#include "program/scan_triggers.h"

namespace {

// The all-ones address that compile returns when the record cannot join the chain.
constexpr auto kStop = static_cast<LoggerAddr>(-1);
// Inclusive ranges of the points parameter for each model.
constexpr int32_t kRfl50Points[2] = {20, 2048};
constexpr int32_t kRfl60Points[2] = {100, 10112};
constexpr uint32_t kHeaderValues = 9;    // seven header words, the multiplier and the offset
constexpr uint32_t kSettingsValues = 3;  // RFL60
constexpr int32_t kFrameDelay = 500;
// Largest word count of one block request, which RflBlockRequestSizes keeps to.
constexpr uint32_t kMaxBlockWords = 512;
// Sent after the address byte to wake the device; an echo of the same byte means it answered.
constexpr uint8_t kWake = 0x1B;
constexpr uint8_t kRfl50Config = 'E';
constexpr uint8_t kRfl60Config = 'G';
constexpr uint8_t kSecondResponse = '!';
constexpr uint8_t kBlockFirst = 'I';
constexpr uint8_t kBlockSecond = 'K';
constexpr uint8_t kRfl60Waveform = 'e';
constexpr int32_t kLowestSpeed = 60;
// Wake attempts for each model; only the RFL50 loop changes the speed between its attempts.
constexpr int32_t kRfl50WakeAttempts = 8;
constexpr int32_t kRfl60WakeAttempts = 2;

// A statement header word read as the bit pattern of a FLOAT.
float FloatParam(const uint32_t* header, int position) { return std::bit_cast<float>(header[position]); }

// A parameter's value as the FLOAT word the device takes, read by its declared type (a LONG variable's 7
// is 7.0); 0 when not given.
uint32_t WordAt(LoggerAddr address, LoggerAddr code) {
  ValueRun run = ParamRunNow(address, code, 0, nullptr);
  // A run with at 0 was not given, and its slot then carries the bit pattern 0, which is FLOAT
  // 0.0.
  return run.at != 0 ? std::bit_cast<uint32_t>(static_cast<float>(ReadRunValue(run, 0))) : 0;
}

// The per-probe value of the run as it is now: one value, or one a probe when given as an array.
ValueRun ProbeValueRun(RflRecord* r) {
  // An array run holds `probes` elements, so each probe can read its own; warned keeps the bounds
  // warning to one.
  return ParamRunNow(r->probeValue, r->probeValueCode, r->probeArray != 0 ? r->probes : 1, &r->warned);
}

// The per-probe value of `probe` as the FLOAT word the header sends, read by its declared type: the next
// element for each probe of an array, NaN past its end (with the once-only warning); 0 when not given.
uint32_t ProbeValueWord(RflRecord* r, const ValueRun& run, uint32_t probe) {
  if (run.at == 0) return 0;
  // A single value is read at element 0 for every probe.
  auto index = static_cast<int32_t>(r->probeArray != 0 ? probe : 0);
  if (!RunHolds(run, index)) WarnRunBounds(run);
  return std::bit_cast<uint32_t>(static_cast<float>(ReadRunValue(run, index)));
}

// The command byte and the response bytes of an option; false for an unknown option.
bool OptionShape(uint8_t option, bool rfl60, int32_t points, uint8_t* command, uint32_t* bytes) {
  switch (option) {
    case 0: *command = 3; *bytes = 4; return true;
    case 1:
    case 2:
      *command = rfl60 ? 101 : 7;
      *bytes = static_cast<uint32_t>(points) * 4;
      return true;
    case 3: *command = 5; *bytes = 4; return true;
    case 99: *command = 31; *bytes = 4; return true;
    default: return false;
  }
}

// The caller copies the same three header words into settings after these checks.
void CheckRfl60Settings(const uint32_t* header) {
  float notch = FloatParam(header, 14);
  if (notch != 60 && notch != 50 && notch != 0) ReportError("Fnotch must be 50, 60, or 0.");
  float filter = FloatParam(header, 15);
  if (filter >= 0 && filter <= 99) {
    if (filter > 15) ReportWarning("Filter level above 15 is not recommended.");
  } else {
    ReportError("Filter level must be 0-99.");
  }
  float algorithm = FloatParam(header, 16);
  // The negated range also fails a NaN word, since both comparisons are false for it.
  if (!(algorithm >= 0 && algorithm <= 2)) ReportError("Algorithm must be 0, 1, or 2.");
}

}  // namespace

// Serves both models, chosen by the instruction name. Points are checked before OptionShape and
// the buffer accounting use them, and the per-probe value count is known before the destination is
// fetched with that many repetitions.
LoggerAddr CompileRFL50(uint32_t* header) {
  auto* r = AllocQrbRecord<RflRecord>(kExecutorRfl);
  const char* name = QrbInstructionName();
  bool rfl60 = std::strcmp(name, "RFL60") == 0;
  r->model = rfl60 ? 1 : 0;
  LoggerAddr self = AddrOf(r);
  if (!JoinQrbChain(self, &r->chain, rfl60 ? kExecutorRfl60Transfer : kExecutorRfl50Transfer)) return kStop;
  // Records on a chain in PipeLine mode are refused for these instructions.
  if (QrbChainsRecords()) ReportError("%s not allowed in PipeLine Mode.", name);
  r->address = static_cast<uint8_t>(QrbParam(header, 2));
  CheckQrbAddress(QrbParam(header, 2), name);
  r->option = static_cast<uint8_t>(QrbParam(header, 3));
  r->points = QrbParam(header, 7);
  const int32_t* range = rfl60 ? kRfl60Points : kRfl50Points;
  bool pointsValid = r->points >= range[0] && r->points <= range[1];
  if (!pointsValid) ReportError("Points %d is illegal: range is %d..%d.", r->points, range[0], range[1]);
  // Refused points size nothing, so that the sizes below stay small after the message.
  int32_t points = pointsValid ? r->points : 0;
  if (!OptionShape(r->option, rfl60, points, &r->command, &r->responseBytes))
    ReportError("Invalid RFL option:%d.", QrbParam(header, 3));
  // The response in 16-bit units, rounded up: 4 bytes give 2 units, and 400 bytes give 200.
  r->responseUnits = (r->responseBytes + 1) / 2;
  int32_t probes = QrbParam(header, 4);
  // The last digit is the probe count (0 counts as 1), and the higher digits are the selector
  // digits. For example, 3125 gives 5 probes and selectors {3, 1, 2}.
  r->probes = static_cast<uint8_t>(probes % 10 == 0 ? 1 : probes % 10);
  int32_t selectors = probes / 10;
  r->selector[0] = static_cast<uint8_t>(selectors / 100 % 10);
  r->selector[1] = static_cast<uint8_t>(selectors / 10 % 10);
  r->selector[2] = static_cast<uint8_t>(selectors % 10);
  uint32_t responses = r->option == 2 ? 2 : 1;
  // Sized in 16-bit units. With RFL50, option 2, 20 points and 2 probes there are 80 bytes or 40
  // units per response, so the area is 2 × 40 × 2 = 160 units.
  QrbBufferAccount(r->probes * r->responseUnits * responses, &r->basePointer, &r->areaOffset);
  if (rfl60) {
    CheckRfl60Settings(header);
    for (int i = 0; i < 3; ++i) r->settings[i] = header[14 + i];
  }
  uint32_t perProbe = 1;
  // With RFL60, option 2 and 100 points, this is 2 × 100 + 9 + 3 = 212 values per probe; every
  // other option stores one value per probe.
  if (r->option == 1 || r->option == 2)
    perProbe = r->option * static_cast<uint32_t>(points) + kHeaderValues + (rfl60 ? kSettingsValues : 0);
  r->values = r->probes * perProbe;
  r->destination = GetParamReps(&r->destinationCode, header[1], static_cast<int32_t>(r->values));
  if (r->destination == 0) r->destinationCode = SteppedCode(r->destinationCode);
  // Slot 2 is fixed at compile time, and the other slots are refreshed at each transfer.
  r->header[2] = std::bit_cast<uint32_t>(static_cast<float>(r->points));
  // Header positions of the parameters that RefreshHeader reads into slots 0, 1, 4, 5 and 6.
  const int parameters[5] = {5, 6, 9, 10, 11};
  for (int i = 0; i < 5; ++i) r->params[i] = GetParam(&r->paramCodes[i], header[parameters[i]]);
  int32_t several = 0;
  r->probeValue = GetParamCheckReps(&r->probeValueCode, header[8], &several, r->probes);
  r->probeArray = static_cast<uint8_t>(several);
  if (r->probeValue == 0) r->probeValueCode = SteppedCode(r->probeValueCode);
  r->multiplier = GetParam(&r->multiplierCode, header[12]);
  r->offset = GetParam(&r->offsetCode, header[13]);
  r->budget = QrbTimeBudget();
  CheckQrbPlacement(name, 0);
  return self;
}

// The result is linear in points, with slope and intercept linear in the truncated s, then shifted
// by 4, scaled by 1000, rounded and saturated. For s = 0 and 100 points: 100 × 4.41868e-05 +
// 1.8562936 + 4 = 5.86071, which gives 5861.
uint32_t Rfl60ReadyTimeout(float s, int32_t points) {
  float whole = std::trunc(s);
  float a = whole * 7.44533e-05f + 4.41868e-05f;
  float b = whole * 0.005043904f + 1.8562936f;
  float t = (static_cast<float>(points) * a + b + 4.0f) * 1000.0f + 0.5f;
  return static_cast<uint32_t>(FloatToLongSaturated(t));
}

// Ten words go out in the order points, slots 0, 1, 3, 4, 5, 6, then the three settings. Each is
// converted and written most significant byte first into 40 bytes, followed by a 16-bit signature,
// high byte first.
void Rfl60ConfigBytes(const RflRecord* r, uint8_t out[42]) {
  const uint32_t order[7] = {r->header[2], r->header[0], r->header[1], r->header[3],
                             r->header[4], r->header[5], r->header[6]};
  uint32_t words[10];
  std::copy(order, order + 7, words);
  std::copy(r->settings, r->settings + 3, words + 7);
  for (int i = 0; i < 10; ++i) {
    uint32_t w = FloatToQrbFloat(words[i]);
    for (int k = 0; k < 4; ++k) out[i * 4 + k] = static_cast<uint8_t>(w >> (24 - 8 * k));
  }
  uint16_t check = CalcSignature(kSignatureSeed, out, out + 40);
  out[40] = static_cast<uint8_t>(check >> 8);
  out[41] = static_cast<uint8_t>(check);
}

// Splits bytes / 4 words into pieces of at most 512. For example, 40448 bytes give 10112 words,
// which make nineteen pieces of 512 and one of 384. Bytes past a multiple of four form no request.
std::vector<uint32_t> RflBlockRequestSizes(uint32_t bytes) {
  std::vector<uint32_t> sizes;
  for (uint32_t n = bytes / 4; n > 0;) {
    uint32_t k = std::min(n, kMaxBlockWords);
    sizes.push_back(k);
    n -= k;
  }
  return sizes;
}

// Start and count are sent as big-endian 16-bit values, followed by the signature of those four
// bytes.
void RflBlockRequest(uint32_t start, uint32_t count, uint8_t out[6]) {
  out[0] = static_cast<uint8_t>(start >> 8);
  out[1] = static_cast<uint8_t>(start);
  out[2] = static_cast<uint8_t>(count >> 8);
  out[3] = static_cast<uint8_t>(count);
  uint16_t check = CalcSignature(kSignatureSeed, out, out + 4);
  out[4] = static_cast<uint8_t>(check >> 8);
  out[5] = static_cast<uint8_t>(check);
}

namespace {

// The transfer of one record: the area it fills and the bus steps both models share.
struct RflTransfer {
  RflRecord* r;
  // Exclusive end of this record's area; the write pointer and every fill stop there.
  LoggerAddr areaEnd;
  ValueRun probeValue;
  // Gap between frames; each failed RFL50 wake attempt adds 200 to it.
  int32_t delay = kFrameDelay;
  // Selector digits in use, together with the current and last channel of the last level.
  uint32_t levels = 0;
  uint32_t channel = 0;
  uint32_t lastChannel = 0;

  void Sleep(int32_t ms) const { OsSleep(OsCurrentTask(), 1, ms); }
  void Byte(uint32_t b) const { HwQrbWriteByte(static_cast<int32_t>(b & 0xFF)); }
  void ProbeFrame() const {
    HwQrbStartFrame();
    // Address 3, for example, gives the byte 49.
    Byte(r->address * 16u + 1);
  }
  // True only when the line becomes ready within the timeout and the single reply byte echoes
  // `expected`.
  bool Ready(int32_t timeout, uint8_t expected) const {
    HwQrbEnableReady(1, 0);
    if (HwQrbWaitReady(timeout, 1) != 0) return false;
    uint8_t reply = 0;
    HwQrbReadBytes(&reply, 1, 1);
    return reply == expected;
  }
  // A failure ends the frame and leaves the rest of the area as missing words.
  void Fail() const {
    HwQrbEndFrame();
    for (LoggerAddr p = gQrbWritePointer; p != 0 && p + 2 <= areaEnd; p += 2)
      StoreAt<uint16_t>(HostPtr<uint16_t>(p), 0xFFFF);
  }
  // Each selector digit in turn, stopping at the first zero, sends that many frames to address + 1
  // + k with channel bytes j × 2 + 1. The last digit becomes the current channel. With {3, 1, 2}
  // and 5 probes, levels is 3, channel is 2 and lastChannel is 6.
  void Selectors() {
    for (uint32_t k = 0; k < 3 && r->selector[k] != 0; ++k, ++levels) {
      for (uint32_t j = 0; j < r->selector[k]; ++j) {
        HwQrbStartFrame();
        HwDelay(delay, 1);
        Byte((r->address + 1 + k) * 16u + j * 2 + 1);
        HwQrbReleaseLine();
        HwDelay(delay, 1);
      }
    }
    if (levels > 0) {
      channel = r->selector[levels - 1];
      lastChannel = channel - 1 + r->probes;
    }
  }
  // Called after each good probe; it moves the last level one channel on until lastChannel and
  // does nothing without selectors.
  void SelectorStep() {
    if (levels == 0 || channel >= lastChannel) return;
    HwQrbStartFrame();
    HwDelay(delay, 1);
    Byte((r->address + levels) * 16u + channel * 2 + 1);
    HwQrbReleaseLine();
    channel += 1;
  }
  // Reads the five parameters as they are at transfer time; slot 2 is set at compile time and slot
  // 3 for each probe.
  void RefreshHeader() {
    const int slots[5] = {0, 1, 4, 5, 6};
    for (int i = 0; i < 5; ++i) r->header[slots[i]] = WordAt(r->params[i], r->paramCodes[i]);
  }
  void ProbeValue(uint32_t probe) { r->header[3] = ProbeValueWord(r, probeValue, probe); }
  void SendHeaderWords() const {
    const uint32_t order[7] = {r->header[2], r->header[0], r->header[1], r->header[3],
                               r->header[4], r->header[5], r->header[6]};
    for (uint32_t w : order) {
      uint32_t q = FloatToQrbFloat(w);
      for (int k = 0; k < 4; ++k) Byte(q >> (24 - 8 * k));
    }
  }
  void ReadResponseBytes() const {
    auto* p = HostPtr<uint8_t>(gQrbWritePointer);
    // Reads one byte at a time and stops at areaEnd, so a response that would pass the area is cut
    // short.
    for (uint32_t i = 0; i < r->responseBytes && gQrbWritePointer + i < areaEnd; ++i) {
      HwQrbReadBytes(p + i, 1, 1);
      HwDelay(100, 1);
    }
  }
  // Moves one response on, clamped to the area end.
  void Advance() const { gQrbWritePointer = std::min(gQrbWritePointer + r->responseUnits * 2, areaEnd); }
  void Finish() const {
    // The pointer is left at the area end however much was read, so the next record starts after
    // this one's share.
    gQrbWritePointer = areaEnd;
    QrbFinishTransfer(0, r->sequence, r->highPriority);
  }
};

// After a wrong or missing echo, the speed is doubled, the frame gap grows by 200 and the next
// attempt waits longer: 20, 30, 40 ms and so on.
bool Rfl50Wake(RflTransfer& t) {
  HwQrbStartFrame();
  HwDelay(500, 1);
  for (int32_t attempt = 0; attempt < kRfl50WakeAttempts; ++attempt) {
    t.Byte(t.r->address * 16u + 1);
    t.Sleep(60);
    t.Byte(kWake);
    t.Sleep(20);
    uint8_t reply = 0;
    HwQrbReadBytes(&reply, 1, 1);
    HwQrbEndFrame();
    if (reply == kWake) return true;
    HwQrbSetSpeed(HwQrbGetSpeed() * 2);
    t.delay += 200;
    HwDelay(t.delay, 1);
    HwQrbStartFrame();
    t.Sleep((attempt + 2) * 10);
  }
  return false;
}

// Sends the configuration byte and header words and waits up to 8000 for the echo. It then sends
// the command and reads the response, and for option 2 asks for the second response. Any missing
// echo fails the probe.
bool Rfl50Probe(RflTransfer& t) {
  RflRecord* r = t.r;
  t.ProbeFrame();
  t.Byte(kRfl50Config);
  HwDelay(1000, 1);
  t.SendHeaderWords();
  if (!t.Ready(8000, kRfl50Config)) return false;
  HwQrbEndFrame();
  HwDelay(t.delay, 1);
  t.ProbeFrame();
  HwDelay(t.delay, 1);
  t.Byte(r->command);
  if (!t.Ready(40000, r->command)) return false;
  t.Sleep(20);
  t.ReadResponseBytes();
  t.Advance();
  if (r->option == 2) {
    HwQrbEndFrame();
    HwDelay(t.delay, 1);
    t.ProbeFrame();
    t.Byte(kSecondResponse);
    if (!t.Ready(40000, kSecondResponse)) return false;
    t.Sleep(20);
    t.ReadResponseBytes();
    t.Advance();
  }
  HwQrbEndFrame();
  HwDelay(t.delay, 1);
  return true;
}

LoggerAddr StartTransfer(LoggerAddr record, RflTransfer* t) {
  auto* r = HostPtr<RflRecord>(record);
  t->r = r;
  uint32_t responses = r->option == 2 ? 2 : 1;
  // The same product that compile passed to QrbBufferAccount, measured in bytes from the current
  // write pointer.
  t->areaEnd = gQrbWritePointer + r->probes * r->responseUnits * 2 * responses;
  t->probeValue = ProbeValueRun(r);
  t->RefreshHeader();
  return r->chain.next;
}

// Reads `bytes` of waveform with the block command `command`; false when it failed.
bool Rfl60BlockRead(RflTransfer& t, uint8_t command, uint32_t bytes) {
  uint32_t start = 0;
  for (uint32_t k : RflBlockRequestSizes(bytes)) {
    bool good = false;
    for (int32_t retries = 3; retries > 0 && !good; --retries) {
      HwQrbEndFrame();
      HwDelay(50, 1);
      HwQrbStartFrame();
      HwDelay(50, 1);
      t.Byte(t.r->address * 16u + 1);
      t.Byte(command);
      HwDelay(50, 1);
      uint8_t request[6];
      RflBlockRequest(start, k, request);
      for (uint8_t b : request) t.Byte(b);
      if (!t.Ready(100, command)) return false;
      uint32_t n = k * 4;
      auto* p = HostPtr<uint8_t>(gQrbWritePointer + start * 4);
      if (gQrbWritePointer + (start + k) * 4 > t.areaEnd) return false;
      HwQrbReadBytes(p, static_cast<int32_t>(n), 1);
      uint8_t check[2] = {0, 0};
      HwQrbReadBytes(check, 2, 1);
      HwQrbEndFrame();
      good = CalcSignature(kSignatureSeed, p, p + n) == (check[0] << 8 | check[1]);
    }
    if (!good) return false;
    start += k;
  }
  return true;
}

// Sends the configuration byte with the 42 configuration bytes, then the command with the computed
// ready timeout.
bool Rfl60Probe(RflTransfer& t, int32_t readyTimeout) {
  RflRecord* r = t.r;
  t.ProbeFrame();
  t.Byte(kRfl60Config);
  HwDelay(50, 1);
  uint8_t config[42];
  Rfl60ConfigBytes(r, config);
  for (uint8_t b : config) t.Byte(b);
  if (!t.Ready(100, kRfl60Config)) return false;
  HwQrbEndFrame();
  HwQrbStartFrame();
  HwDelay(t.delay, 1);
  t.Byte(r->address * 16u + 1);
  t.Byte(r->command);
  if (!t.Ready(readyTimeout, r->command)) return false;
  // Options 1 and 2 give command 101, which is 'e', so the waveform is read in blocks; other
  // options read their bytes followed by a signature.
  if (r->command == kRfl60Waveform) {
    if (!Rfl60BlockRead(t, kBlockFirst, r->responseBytes)) return false;
  } else {
    t.ReadResponseBytes();
    auto* p = HostPtr<uint8_t>(gQrbWritePointer);
    uint8_t check[2] = {0, 0};
    HwQrbReadBytes(check, 2, 1);
    // A signature mismatch fails the probe, and the transfer then fills the rest of the area.
    if (CalcSignature(kSignatureSeed, p, p + r->responseBytes) != (check[0] << 8 | check[1])) return false;
  }
  t.Advance();
  if (r->option == 2) {
    if (!Rfl60BlockRead(t, kBlockSecond, r->responseBytes)) return false;
    t.Advance();
  }
  HwQrbEndFrame();
  return true;
}

}  // namespace

LoggerAddr Rfl50Transfer(LoggerAddr record) {
  RflTransfer t{};
  LoggerAddr next = StartTransfer(record, &t);
  // A zero write pointer leaves the area untouched.
  if (gQrbWritePointer == 0) return next;
  HwQrbBegin();
  int32_t speed = HwQrbGetSpeed();
  // The speed is raised to at least 60 for the transfer and restored afterwards, after the wake
  // loop may have doubled it.
  if (speed < kLowestSpeed) HwQrbSetSpeed(kLowestSpeed);
  bool good = Rfl50Wake(t);
  if (good) {
    t.Selectors();
    for (uint32_t probe = 0; probe < t.r->probes && good; ++probe) {
      t.ProbeValue(probe);
      good = Rfl50Probe(t);
      if (good) t.SelectorStep();
    }
  }
  if (!good) t.Fail();
  HwQrbEnd();
  HwQrbSetSpeed(speed);
  t.Finish();
  return next;
}

LoggerAddr Rfl60Transfer(LoggerAddr record) {
  RflTransfer t{};
  LoggerAddr next = StartTransfer(record, &t);
  if (gQrbWritePointer == 0) return next;
  // Slot 0, just refreshed by StartTransfer, is the s of the timeout.
  int32_t readyTimeout = static_cast<int32_t>(Rfl60ReadyTimeout(std::bit_cast<float>(t.r->header[0]), t.r->points));
  HwQrbBegin();
  bool good = false;
  for (int32_t attempt = 0; attempt < kRfl60WakeAttempts && !good; ++attempt) {
    HwQrbStartFrame();
    HwDelay(500, 1);
    t.Byte(t.r->address * 16u + 1);
    t.Byte(kWake);
    HwDelay(100, 1);
    uint8_t reply = 0;
    HwQrbReadBytes(&reply, 1, 1);
    HwQrbEndFrame();
    good = reply == kWake;
  }
  if (good) {
    t.Selectors();
    for (uint32_t probe = 0; probe < t.r->probes && good; ++probe) {
      t.ProbeValue(probe);
      good = Rfl60Probe(t, readyTimeout);
      if (good) t.SelectorStep();
    }
  }
  if (!good) t.Fail();
  HwQrbEnd();
  t.Finish();
  return next;
}

RflOperands RflOperandsOf(RflRecord* r) {
  ValueRun destination =
      OperandValueRun(r->destination, r->destinationCode, static_cast<int32_t>(r->values), 0, &r->warned);
  return {MemberValueRun(destination), ParamRunNow(r->multiplier, r->multiplierCode, 1, &r->warned),
          ParamRunNow(r->offset, r->offsetCode, 1, &r->warned), ProbeValueRun(r)};
}

// Option 99 stores nothing. Options 0 and 3 store one scaled value per probe. Options 1 and 2
// store, per probe, the seven header words, the multiplier and offset, the RFL60 settings, then
// option × points scaled values, as compile counted.
void ConvertRflArea(RflRecord* r, LoggerAddr area, const RflOperands& to) {
  if (area == 0 || to.destination.at == 0 || r->option == 99) return;
  float m = to.multiplier.at != 0 ? static_cast<float>(ReadRunValue(to.multiplier, 0)) : 1;
  float o = to.offset.at != 0 ? static_cast<float>(ReadRunValue(to.offset, 0)) : 0;
  const auto* in = HostPtr<uint8_t>(area);
  uint32_t out = 0;
  // Each value goes into its own element by the destination's type (a UINT1 member takes a byte each).
  auto put = [&](float value) {
    // Values past the counted total are dropped, though `out` keeps counting.
    if (out < r->values) StoreRunValue(to.destination, static_cast<int32_t>(out), value);
    ++out;
  };
  auto word = [&](uint32_t bits) { put(std::bit_cast<float>(bits)); };
  // Device words come most significant byte first.
  auto value = [&]() {
    uint32_t w = uint32_t{in[0]} << 24 | uint32_t{in[1]} << 16 | uint32_t{in[2]} << 8 | in[3];
    in += 4;
    // An all-ones word, such as those written after a failure, becomes NaN without scaling.
    if (w == 0xFFFFFFFFu) return std::bit_cast<float>(kQrbFloatNaN);
    return std::bit_cast<float>(QrbFloatToFloat(w)) * m + o;
  };
  for (uint32_t probe = 0; probe < r->probes; ++probe) {
    if (r->option != 1 && r->option != 2) {
      put(value());
      continue;
    }
    // Recomputed per probe from the value as it is now, in the same way as during the transfer.
    r->header[3] = ProbeValueWord(r, to.probeValue, probe);
    const uint32_t order[7] = {r->header[2], r->header[0], r->header[1], r->header[3],
                               r->header[4], r->header[5], r->header[6]};
    for (uint32_t w : order) word(w);
    put(m);
    put(o);
    if (r->model != 0)
      for (uint32_t s : r->settings) word(s);
    for (uint32_t i = 0; i < r->option * static_cast<uint32_t>(std::max(r->points, 0)); ++i) put(value());
  }
}

LoggerAddr ExecRfl(LoggerAddr record) {
  auto* r = HostPtr<RflRecord>(record);
  // In a PipeLine main scan the chain ran the transfer and this executor only waits for it;
  // otherwise the transfer runs here into the area.
  bool pipeLineMain = QrbPipeLineMain(r->sequence);
  if (pipeLineMain && gMainScanRunning == 0) return r->next;
  RflOperands to = RflOperandsOf(r);
  LoggerAddr area = QrbArea(r->basePointer, r->areaOffset);
  if (pipeLineMain) {
    // When the chain does not finish within the budget, nothing is converted.
    if (!QrbWaitForChain(r->highPriority, r->budget)) return r->next;
  } else {
    QrbRunDirectInto(r->chain.fn, record, area);
  }
  ConvertRflArea(r, area, to);
  return r->next;
}
