#include "measure/bus_analysers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "base/checksums.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/bus_analysers.h"
#include "statements/instruction_index.h"
#include "statements/instruction_table.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "statements/run_values.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "measure/bus_modules.h"
#include "measure/measure_services.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "values/address_lookup.h"

namespace {

constexpr uint32_t kGxa900Timeout = 2000;
constexpr uint8_t kImageMark = 0x55;
constexpr uint32_t kDataStream = 6;
constexpr uint32_t kStatusStream = 7;
constexpr uint16_t kReceiveScanData = 2;
constexpr uint16_t kReceiveOnRequest = 0;
constexpr uint32_t kMonitorDepth = 3;
constexpr uint32_t kExtraBytes = 8;
constexpr uint32_t kSlowSequenceTimeout = 200;
constexpr uint32_t kMinTimeout = 20;
constexpr uint32_t kFilterScanInterval = 100;  // 10 ms in 100-microsecond units
constexpr uint8_t kVelox2Monitor = 7;
constexpr uint8_t kSonx7bMonitorOption = 7;
constexpr uint32_t kSonx7bFlagBits = 5;
constexpr uint8_t kSonx7bHeldAtStart = 0x10;

struct GroupRow {
  int32_t option;
  uint32_t values;
};
constexpr GroupRow kGxa900GroupTable[] = {{0, 88},   {100, 6},  {200, 10}, {300, 13},
                                          {400, 20}, {500, 31}, {600, 5},  {700, 15}};

const char* CurrentName() { return InstructionTable[gCurrentInstruction].name; }

// The current main scan's interval and buffers; a handler in a slow sequence reads them too. Without a
// main scan both are 0.
uint32_t MainInterval() { return CurrentScanRecord() != nullptr ? CurrentScanRecord()->interval : 0; }
uint32_t MainBuffers() { return CurrentScanRecord() != nullptr ? CurrentScanRecord()->buffers : 0; }

uint32_t MinScanBuffers() {
  return static_cast<uint32_t>(
      HwKxbMinScanBuffers(static_cast<int32_t>(MainInterval()), static_cast<int32_t>(MainBuffers())));
}

// The buffers the bus needs at the main scan's interval must be there (checked only when a main scan
// exists: without one there is nothing to size yet).
void CheckBusScanBuffers() {
  if (CurrentScanRecord() == nullptr) return;
  uint32_t minimum = MinScanBuffers();
  if (minimum > MainBuffers())
    ReportError("Insufficient Scan buffers to read KXB data, minimum is %d.", static_cast<int>(minimum));
}

// How long an executor waits for a record: the main scan's buffers x its interval / 40 ticks, 200 in a
// slow sequence, at least 20.
uint32_t AnalyserTimeout() {
  uint64_t t = gCurrentSequence == 0 ? uint64_t{MainBuffers()} * MainInterval() / 40 : kSlowSequenceTimeout;
  return static_cast<uint32_t>(t < kMinTimeout ? kMinTimeout : (t > 0xFFFFFFFFu ? 0xFFFFFFFFu : t));
}

// Registers a module of `type` at `address` with its 8-byte image.
BusModuleRecord* RegisterAnalyser(int32_t address, int32_t type, const uint8_t image[kAnalyserImageBytes]) {
  auto* module = static_cast<BusModuleRecord*>(MemAlloc(sizeof(BusModuleRecord)));
  std::memset(module, 0, sizeof *module);
  module->addressWord = static_cast<uint32_t>(address);
  module->typeCode = type;
  module->imageLength = kAnalyserImageBytes;
  auto* bytes = static_cast<uint8_t*>(MemAlloc(kAnalyserImageBytes));
  std::memcpy(bytes, image, kAnalyserImageBytes);
  module->image = AddrOf(bytes);
  if (gCurrentSequence == 0 && gOpenScanCount != 0)
    if (ScanRecord* scan = CurrentScanRecord()) scan->runFlags |= kRunNoCatchUp;
  AddBusModule(reinterpret_cast<uint32_t*>(module));
  return module;
}

// The scan-data stream of a module: a ring as deep as the main scan's buffers + 1, read by the scan.
BusReceiveRecord* AddScanDataStream(uint32_t frameWord, uint32_t recordBytes) {
  BusReceiveRecord* receive =
      AddBusReceiveRecord(frameWord, kReceiveScanData, recordBytes, MinScanBuffers(), MainBuffers() + 1);
  if (receive != nullptr)
    AddScanBusBuffer(receive, recordBytes, gCurrentSequence, gSequenceScanCount);
  return receive;
}

// A monitor stream: read on request, never by a PipeLine main scan.
BusReceiveRecord* AddMonitorStream(uint32_t frameWord, uint32_t recordBytes) {
  if (gSequentialMode == 0 && gCurrentSequence == 0)
    ReportError("%s not allowed in the main scan in PipelineMode.", CurrentName());
  return AddBusReceiveRecord(frameWord, kReceiveOnRequest, recordBytes, 1, kMonitorDepth);
}

}  // namespace

void BuildGxa900Image(uint8_t image[kAnalyserImageBytes], uint8_t values) {
  std::memset(image, 0, kAnalyserImageBytes);
  image[0] = values;
  image[1] = kImageMark;
  // The module reads the closing pair least significant byte first.
  uint16_t nullifier = SignatureNullifier(CalcSignature(kSignatureSeed, image, image + 6));
  image[6] = static_cast<uint8_t>(nullifier);
  image[7] = static_cast<uint8_t>(nullifier >> 8);
}

void BuildSignedModeImage(uint8_t image[kAnalyserImageBytes], uint8_t mode) {
  std::memset(image, 0, kAnalyserImageBytes);
  image[0] = mode;
  image[1] = kImageMark;
  uint16_t signature = CalcSignature(kSignatureSeed, image, image + 2);
  image[2] = static_cast<uint8_t>(signature);
  image[3] = static_cast<uint8_t>(signature >> 8);
}

LoggerAddr CompileGXA900(uint32_t* header) {
  const bool data = gCurrentInstruction == instr::kGXA900;
  int32_t address = CheckBusAddress(Param(header, 1));
  auto* r = NewRecord<Gxa900Record>(kExecutorGxa900);
  r->sequence = gCurrentSequence;
  r->timeout = kGxa900Timeout;
  if (data) {
    int32_t option = Param(header, 4);
    r->option = static_cast<uint8_t>(option);
    r->extra = GetParamReps(&r->extraCode, header[3], 2);
    r->values = static_cast<uint32_t>(option < 0 ? 0 : option);
    r->data = 1;
  } else {
    r->groupOption = header[3];
    const GroupRow* row = nullptr;
    for (const GroupRow& g : kGxa900GroupTable)
      if (g.option == Param(header, 3)) row = &g;
    if (row == nullptr)
      ReportError("Invalid group option %d.", Param(header, 3));
    else
      r->values = row->values;
  }
  r->destination = GetParamReps(&r->destinationCode, header[2], static_cast<int32_t>(r->values));
  r->recordBytes = r->values * 4;
  if (data) {
    r->recordBytes += kExtraBytes;
    uint8_t image[kAnalyserImageBytes];
    BuildGxa900Image(image, r->option);
    RegisterAnalyser(address, kModuleTypeGxa900, image);
    if (gSequentialMode != 0)
      ReportError("%s must run in PipeLineMode.", CurrentName());
    else
      CheckBusScanBuffers();
    r->frameWord = static_cast<uint32_t>(address) * 16 + kDataStream;
    r->receive = AddrOf(AddScanDataStream(r->frameWord, r->recordBytes));
  } else if (FindBusModule(static_cast<uint32_t>(address)) != nullptr) {
    r->frameWord = static_cast<uint32_t>(address) * 16 + kStatusStream;
    r->receive =
        AddrOf(AddBusReceiveRecord(r->frameWord, kReceiveOnRequest, r->recordBytes, 1, kMonitorDepth));
  } else {
    ReportError("%s with no GXA900.", CurrentName());
  }
  return AddrOf(r);
}

// The configuration these stand for is made on the analyser itself; the program carries nothing.
LoggerAddr CompileGXA900Config(uint32_t*) { return 0; }
LoggerAddr CompileVelox2Configure(uint32_t*) { return 0; }

LoggerAddr CompileVelox2(uint32_t* header) {
  const bool monitor = gCurrentInstruction == instr::kVelox2Monitor;
  int32_t address = CheckBusAddress(Param(header, 1));
  auto* r = NewRecord<Velox2Record>(kExecutorVelox2);
  r->sequence = gCurrentSequence;
  r->mode = monitor ? kVelox2Monitor : static_cast<uint8_t>(Param(header, 3));
  int32_t mode = monitor ? kVelox2Monitor : Param(header, 3);
  r->values = monitor ? 4 : (mode == 0 ? 8 : (mode == 1 ? 14 : 0));
  r->destination = GetParamReps(&r->destinationCode, header[2], static_cast<int32_t>(r->values));
  r->recordBytes = static_cast<uint8_t>(r->values * 4);
  r->timeout = AnalyserTimeout();
  uint8_t image[kAnalyserImageBytes];
  BuildSignedModeImage(image, mode == 1 ? 1 : 0);
  r->module = AddrOf(RegisterAnalyser(address, kModuleTypeVelox2, image));
  r->frameWord = static_cast<uint32_t>(address) * 16 + (monitor ? kStatusStream : kDataStream);
  if (!monitor) {
    if (gSequentialMode == 0) CheckBusScanBuffers();
    r->receive = AddrOf(AddScanDataStream(r->frameWord, r->recordBytes));
  } else {
    r->monitor = 1;
    r->receive = AddrOf(AddMonitorStream(r->frameWord, r->recordBytes));
  }
  return AddrOf(r);
}

void CompileSonx7bOnModuleBus(Sonx7bRecord* r, const uint32_t* header) {
  r->executor = kExecutorSonx7bKxb;
  r->frameBytes = r->values * 4;
  r->timeout = AnalyserTimeout();
  int32_t address = CheckBusAddress(Param(header, 3));
  const bool monitor = r->monitor != 0;
  int32_t option = monitor ? kSonx7bMonitorOption : Param(header, 4);
  uint8_t image[kAnalyserImageBytes];
  BuildSignedModeImage(image, static_cast<uint8_t>(option));
  r->module = AddrOf(RegisterAnalyser(address, kModuleTypeSonx7b, image));
  r->frameWord = static_cast<uint32_t>(address) * 16 + (monitor ? kStatusStream : kDataStream);
  if (monitor) {
    r->option = kSonx7bMonitorOption;
    r->receive = AddrOf(AddMonitorStream(r->frameWord, r->frameBytes));
    return;
  }
  if (option > 100) {
    int32_t sub = option % 100;
    if (MainInterval() != kFilterScanInterval) ReportError("Scan interval must be 10 mS.");
    option = 0;
    uint32_t set = sub == 5 ? 1 : (sub == 10 ? 2 : (sub == 25 ? 3 : 0));
    uint32_t taps = 0;
    if (set == 0) ReportError("Invalid output option, must be 5, 10, or 25.");
    // Without a coefficient set there is nothing to filter with (and the compile has failed).
    if (const float* c = Sonx7bCoefficients(set, &taps); c != nullptr) {
      auto* f = static_cast<Sonx7bFilter*>(MemAlloc(sizeof(Sonx7bFilter)));
      std::memset(f, 0, sizeof *f);
      f->coefficientSet = set;
      f->taps = taps;
      auto* history = static_cast<uint8_t*>(MemAlloc(static_cast<int32_t>(4 * taps * sizeof(float))));
      std::memset(history, 0xFF, 4 * taps * sizeof(float));
      f->history = AddrOf(history);
      f->holdCounters[4] = static_cast<uint8_t>(taps);
      f->heldFlags = kSonx7bHeldAtStart;
      r->filter = AddrOf(f);
    }
  }
  if (option != 0 && option != 5 && option != 10 && option != 20 && option != 25)
    ReportError("Invalid output option, must be 0, 5, 10, 20, or 25.");
  r->option = static_cast<uint8_t>(option);
  if (gSequentialMode == 0) CheckBusScanBuffers();
  r->receive = AddrOf(AddScanDataStream(r->frameWord, r->frameBytes));
}

// ---- the filter coefficients ----

namespace {

// Per set: taps, the cut-off (a fraction of the 100 Hz sample rate) and the values the analyser's own
// filter has at its ends and middle; the other taps follow a Hamming-windowed sinc scaled so that the
// whole set sums to 1.
struct CoefficientSpec {
  uint32_t taps;
  double cutoff;
  double first[3];
  double middle;
};
constexpr CoefficientSpec kCoefficientSpecs[3] = {
    {154, 0.05, {-6.874207e-06, -0.0001446053, -0.0002961424}, 0.104246},
    {74, 0.1, {-0.0008323149, -0.001087088, -0.0008393016}, 0.205391},
    {26, 0.25, {3.77872e-03, 1.69059e-04, -9.20156e-03}, 0.4636952},
};
constexpr uint32_t kMaxTaps = 154;

std::array<float, kMaxTaps> MakeCoefficients(const CoefficientSpec& spec) {
  const uint32_t n = spec.taps;
  const double centre = (n - 1) / 2.0;
  const double pi = std::acos(-1.0);
  std::array<double, kMaxTaps> h{};
  for (uint32_t i = 0; i < n; ++i) {
    double x = i - centre;
    double window = 0.54 - 0.46 * std::cos(2 * pi * i / (n - 1));
    h[i] = std::sin(2 * pi * spec.cutoff * x) / (pi * x) * window;
  }
  double pinned = 0;
  double free = 0;
  for (uint32_t i = 0; i < n / 2; ++i) {
    bool fixed = i < 3 || i == n / 2 - 1;
    if (fixed) h[i] = i < 3 ? spec.first[i] : spec.middle;
    (fixed ? pinned : free) += 2 * h[i];
  }
  double scale = (1 - pinned) / free;
  std::array<float, kMaxTaps> c{};
  for (uint32_t i = 0; i < n / 2; ++i) {
    double v = (i < 3 || i == n / 2 - 1) ? h[i] : h[i] * scale;
    c[i] = c[n - 1 - i] = static_cast<float>(v);
  }
  return c;
}

}  // namespace

const float* Sonx7bCoefficients(uint32_t set, uint32_t* taps) {
  static const std::array<std::array<float, kMaxTaps>, 3> sets = {
      MakeCoefficients(kCoefficientSpecs[0]), MakeCoefficients(kCoefficientSpecs[1]),
      MakeCoefficients(kCoefficientSpecs[2])};
  if (set < 1 || set > 3) return nullptr;
  *taps = kCoefficientSpecs[set - 1].taps;
  return sets[set - 1].data();
}

// ---- run time ----

namespace {

// Value `i` of a record (32-bit words, most significant byte first): a FLOAT, or a whole number at the
// positions `integers` marks.
double RecordValue(const uint8_t* record, uint32_t i, uint32_t integers) {
  uint8_t word[4];
  SwapBytes32(word, record + i * 4, 4);
  return (integers >> i & 1) != 0 ? LoadAt<int32_t>(word) : LoadAt<float>(word);
}

// Stores the values of a record into the destination by its declared type, up to its end; a missing
// record (null) leaves NaN in each. A byte (UINT1) element takes the low byte of the value truncated (of
// the whole number itself at the integer positions), all ones for a NaN; a constant's slot or an
// expression's result takes nothing (the once-only warning).
void StoreRecord(const ValueRun& to, const uint8_t* record, uint32_t values, uint32_t integers = 0) {
  for (uint32_t i = 0; i < values; ++i) {
    double v = record != nullptr ? RecordValue(record, i, integers) : BitsToFloat(kQrbFloatNaN);
    auto index = static_cast<int32_t>(i);
    if (to.type != kTypeUint1 || !to.variable) {
      StoreRunValue(to, index, v);
    } else if (!RunHolds(to, index)) {
      WarnRunBounds(to);
    } else {
      int32_t n = std::isnan(v) ? -1 : (integers >> i & 1) != 0 ? static_cast<int32_t>(v) : FloatToInt(static_cast<float>(v));
      *HostPtr<uint8_t>(to.at + i) = static_cast<uint8_t>(n);
    }
  }
}

void ResetRing(BusReceiveRecord* receive) {
  receive->readPosition = receive->writePosition = receive->ringStart;
}

// A monitor reads only what comes after its request: the ring starts empty and the module's stream is
// flushed.
void RequestMonitorRecord(BusReceiveRecord* receive, uint32_t frameWord) {
  ResetRing(receive);
  HwKxbFlushRx(static_cast<int32_t>(frameWord));
}

// The next record of the ring (release it after converting), or 0 when none came; `missing` tells that
// none came in time (the destination then holds NaN, unless the sequence is stopping). A ring shared
// with a shorter record of the same stream cannot hold this one: it counts as missing.
LoggerAddr NextRecord(BusReceiveRecord* receive, uint32_t timeout, uint32_t bytes, bool* missing) {
  *missing = false;
  LoggerAddr at = WaitBusBlock(receive, timeout, missing);
  if (at != 0 && uint64_t{at} + bytes > receive->ringEnd) {
    ReleaseBusBlock(receive, receive->blockBytes);
    at = 0;
    *missing = true;
  }
  return at;
}

}  // namespace

LoggerAddr ExecGxa900(LoggerAddr record) {
  auto* r = HostPtr<Gxa900Record>(record);
  ValueRun destination = OperandValueRun(r->destination, r->destinationCode, static_cast<int32_t>(r->values), 0,
                                         &r->warned);
  ValueRun extra = r->data != 0 ? OperandValueRun(r->extra, r->extraCode, 2, 0, &r->warned) : ValueRun{};
  auto* receive = HostPtr<BusReceiveRecord>(r->receive);
  if (receive == nullptr) return r->next;
  if (r->data == 0) {
    ResetRing(receive);
    HwKxbReadBlock(r->receive, 1, static_cast<int32_t>(r->groupOption), static_cast<int32_t>(r->values * 4));
  }
  const uint32_t valueBytes = r->values * 4;
  const uint32_t extraBytes = r->data != 0 ? kExtraBytes : 0;
  bool missing = false;
  LoggerAddr at = NextRecord(receive, r->timeout, valueBytes + extraBytes, &missing);
  if (at == 0 && !missing) return r->next;
  const uint8_t* values = at != 0 ? HostPtr<uint8_t>(at) : nullptr;
  if (destination.at != 0) StoreRecord(destination, values, r->values);
  if (extra.at != 0) StoreRecord(extra, values != nullptr ? values + valueBytes : nullptr, extraBytes / 4);
  if (at != 0) ReleaseBusBlock(receive, receive->blockBytes);
  return r->next;
}

LoggerAddr ExecVelox2(LoggerAddr record) {
  auto* r = HostPtr<Velox2Record>(record);
  ValueRun destination = OperandValueRun(r->destination, r->destinationCode, static_cast<int32_t>(r->values), 0,
                                         &r->warned);
  auto* receive = HostPtr<BusReceiveRecord>(r->receive);
  if (receive == nullptr) return r->next;
  if (r->monitor != 0) RequestMonitorRecord(receive, r->frameWord);
  bool missing = false;
  LoggerAddr at = NextRecord(receive, r->timeout, r->recordBytes, &missing);
  if (at == 0 && !missing) return r->next;
  // Values 4 and 7 come as integers; a record without them (an unknown mode) has nothing to convert.
  bool integers = r->monitor == 0 && r->values > 7;
  if (destination.at != 0)
    StoreRecord(destination, at != 0 ? HostPtr<uint8_t>(at) : nullptr, r->values,
                integers ? (1u << 4 | 1u << 7) : 0);
  if (at != 0) ReleaseBusBlock(receive, receive->blockBytes);
  return r->next;
}

void FilterSonx7bRecord(Sonx7bFilter* f, const uint8_t* record, uint32_t recordBytes, float out[5]) {
  uint8_t values[16] = {};
  SwapBytes32(values, record, recordBytes - 4 < 16 ? recordBytes - 4 : 16);
  uint8_t word[4];
  SwapBytes32(word, record + recordBytes - 4, 4);
  int32_t diagnostic = LoadAt<int32_t>(word);
  uint32_t flags = static_cast<uint32_t>(diagnostic) & 0x1F;
  for (uint32_t k = 0; k < kSonx7bFlagBits; ++k) {
    if ((flags >> k & 1) != 0) {
      f->holdCounters[k] = static_cast<uint8_t>(f->taps);
      f->heldFlags |= static_cast<uint8_t>(1u << k);
    } else if (f->holdCounters[k] != 0 && --f->holdCounters[k] == 0) {
      f->heldFlags &= static_cast<uint8_t>(~(1u << k));
    }
  }
  uint32_t taps = 0;
  const float* c = Sonx7bCoefficients(f->coefficientSet, &taps);
  if (c == nullptr || f->taps != taps) {
    std::fill(out, out + 5, BitsToFloat(kQrbFloatNaN));
    return;
  }
  auto* history = HostPtr<float>(f->history);
  for (uint32_t v = 0; v < 4; ++v) {
    float* h = history + v * f->taps;
    StoreAt<float>(h + f->position, LoadAt<float>(values + v * 4));
    float sum = 0;
    for (uint32_t j = 0; j < f->taps; ++j) sum += c[j] * LoadAt<float>(h + (f->position + j) % f->taps);
    out[v] = sum;
  }
  out[4] = static_cast<float>(static_cast<int32_t>(f->heldFlags) | diagnostic);
  if (++f->position >= f->taps) f->position = 0;
}

LoggerAddr ExecSonx7bKxb(LoggerAddr record) {
  auto* r = HostPtr<Sonx7bRecord>(record);
  ValueRun destination = OperandValueRun(r->destination, r->destinationCode, static_cast<int32_t>(r->values), 0,
                                         &r->warned);
  auto* receive = HostPtr<BusReceiveRecord>(r->receive);
  if (receive == nullptr) return r->next;
  if (r->monitor != 0) RequestMonitorRecord(receive, r->frameWord);
  bool missing = false;
  LoggerAddr at = NextRecord(receive, r->timeout, r->frameBytes, &missing);
  if (at == 0 && !missing) return r->next;
  if (at == 0) {
    if (destination.at != 0) StoreRecord(destination, nullptr, r->frameBytes / 4);
    return r->next;
  }
  if (auto* f = HostPtr<Sonx7bFilter>(r->filter); f != nullptr && f->taps != 0 && r->frameBytes >= 20) {
    float out[5];
    FilterSonx7bRecord(f, HostPtr<uint8_t>(at), r->frameBytes, out);
    for (int32_t i = 0; i < 5 && destination.at != 0; ++i) StoreRunValue(destination, i, out[i]);
  } else if (destination.at != 0) {
    StoreRecord(destination, HostPtr<uint8_t>(at), r->frameBytes / 4, r->monitor == 0 ? 1u << 4 : 0);
  }
  ReleaseBusBlock(receive, receive->blockBytes);
  return r->next;
}
