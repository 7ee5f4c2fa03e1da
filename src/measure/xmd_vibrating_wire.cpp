/*
 * Compiles and runs the vibrating-wire module instructions on the peripheral bus. XMD_VX520Config
 * turns its initialized arrays into a signed image of per-channel blocks and registers a bus
 * module whose config record later statements find by address, so it must be compiled before the
 * read statements that name that address. The static and dynamic reads and RainFlow each set up a
 * bus receive ring. At run time they wait for module words and copy them into destinations, or
 * fill with all-ones bytes when none arrive. RainFlowSample searches ahead for the RainFlow
 * statement that reads into its source, and sizes its output fields from that channel's histogram
 * sizes.
 */
#include "measure/xmd_vibrating_wire.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/checksums.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/instruction_index.h"
#include "statements/handlers/xmd_vibrating_wire.h"
#include "statements/instruction_table.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "statements/run_values.h"
#include "statements/param_constants.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "measure/qrb_chain.h"
#include "measure/xmd_power_tc.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "values/address_lookup.h"
#include "tables/averages.h"
#include "tables/data_table.h"
#include "tables/field_naming.h"
#include "tables/histogram.h"
#include "values/variables.h"

namespace {

// Wait limit of a static read, compared against differences of OsGetTicks values.
constexpr uint32_t kStaticTimeout = 2000;
// Wait limit of a RainFlow read, in the same tick units.
constexpr uint32_t kRainFlowTimeout = 40000;
// In the config loop, a zero parameter word at array index 10 ends the list normally; a zero
// anywhere else is an error. A statement therefore gives either the first 10 arrays or all of
// them.
constexpr int32_t kArraysShort = 10;  // the 13-parameter form

// Values 1-3, 5-9 and 12-14 of a channel block are floats; 0, 4, 10, 11 and 15 integers.
constexpr bool IsFloatValue(int32_t i) { return !(i == 0 || i == 4 || i == 10 || i == 11 || i == 15); }
// Indices into a channel block's 4-byte values that CheckConfigValue and RainFlow use.
constexpr int32_t kValueMaxAmp = 1;
constexpr int32_t kValueLowFrequency = 2;
constexpr int32_t kValueHighFrequency = 3;
constexpr int32_t kValueRainFlowSize1 = 10;
constexpr int32_t kValueRainFlowSize2 = 11;
// Limits enforced by CheckConfigValue on the max amplitude and on both frequency values.
constexpr float kMaxAmp = 1.0f;
constexpr float kLowestFrequency = 290.0f;
constexpr float kHighestFrequency = 6000.0f;

// Scan intervals (milliseconds) the module can deliver dynamic readings at.
constexpr int32_t kDynamicIntervals[] = {3, 5, 10, 20, 50};

// The bus address of a statement's address parameter, without a message (the statement's own handler
// reports a bad one).
int32_t QuietBusAddress(int32_t parameter) {
  // Strips an offset of 2000 or 1000 from the parameter; for example 1005 and 2005 both give 5,
  // and 5 stays 5.
  if (parameter > 2000) return parameter - 2000;
  if (parameter > 1000) return parameter - 1000;
  return parameter;
}

// The configuration record of the vibrating-wire module at `address`; null when no XMD_VX520Config
// declared one there (another family's module keeps other things in that word).
Vx520ConfigRecord* Vx520ConfigAt(int32_t address) {
  // Only addresses 1..120 are looked up, and only type codes 200..202 (those
  // CompileXMD_VX520Config sets) hold a config record in vibratingWireConfig.
  if (address < 1 || address > 120) return nullptr;
  BusModuleRecord* module = FindBusModule(static_cast<uint32_t>(address));
  if (module == nullptr || module->typeCode < 200 || module->typeCode > 202) return nullptr;
  return HostPtr<Vx520ConfigRecord>(module->vibratingWireConfig);
}

// Element `index` of a variable's initial values as a float; false when the variable has no such
// element of a numeric type.
bool InitialValue(const VariableRecord& v, int32_t index, float* value) {
  const FieldRecord& d = v.descriptor;
  // Fails on a variable without initial values, an empty descriptor, or an index at or past the
  // element count.
  if (v.initialValues == 0 || d.count == 0 || static_cast<int64_t>(index) >= d.count) return false;
  // Element size is the total bytes divided by the count; for example 8 floats in 32 bytes gives
  // 4.
  const uint32_t size = d.bytes / d.count;
  const uint8_t* at = HostPtr<uint8_t>(v.initialValues) + static_cast<size_t>(index) * size;
  // Only 8-byte doubles and 4-byte float, long or boolean elements are accepted; any other type or
  // size returns false.
  if (d.type == kTypeDouble && size == 8) {
    *value = static_cast<float>(LoadAt<double>(at));
  } else if (d.type == kTypeFloat && size == 4) {
    *value = LoadAt<float>(at);
  } else if ((d.type == kTypeLong || d.type == kTypeBoolean) && size == 4) {
    *value = static_cast<float>(LoadAt<int32_t>(at));
  } else {
    return false;
  }
  return true;
}

// Checks one converted value of a channel block; the block holds the values written before it.
void CheckConfigValue(int32_t i, float value, const uint8_t* block) {
  // Each rule is checked independently, so one value can raise more than one message.
  if (i == kValueMaxAmp && value > kMaxAmp) ReportError("Max Amp exceeds %f.", kMaxAmp);
  if ((i == kValueLowFrequency || i == kValueHighFrequency) && (value < kLowestFrequency || value > kHighestFrequency))
    ReportError("Frequency must be within %f..%f", kLowestFrequency, kHighestFrequency);
  // Values are written in index order, so the low frequency (index 2) is already in the block when
  // the high one (index 3) is checked.
  if (i == kValueHighFrequency && Vx520BlockValue(block, kValueLowFrequency) >= value)
    ReportError("F_high must be greater than F_low.");
  if (i == kValueRainFlowSize2) {
    // The product is formed in 64 bits, so sizes such as 1000 × 1000 = 1,000,000 do not overflow;
    // the message reports how far the product exceeds the limit.
    const int64_t cells = int64_t{LoadAt<int32_t>(block + 4 * kValueRainFlowSize1)} * LoadAt<int32_t>(block + 4 * i);
    if (cells > kVx520RainFlowLimit)
      ReportError("RainFlow size exceeds size of 65536 by %d.", ClampToInt(cells - kVx520RainFlowLimit));
  }
}

// Cells of channel `channel`'s histogram (0 when the sizes give none).
uint32_t RainFlowCells(const BusModuleRecord* module, int32_t channel) {
  const uint8_t* block = Vx520ChannelBlock(module, channel);
  if (block == nullptr) return 0;
  const int64_t cells =
      int64_t{LoadAt<int32_t>(block + 4 * kValueRainFlowSize1)} * LoadAt<int32_t>(block + 4 * kValueRainFlowSize2);
  // A non-positive or over-limit product yields 0 cells, so that channel reads no histogram
  // values.
  return cells > 0 && cells <= kVx520RainFlowLimit ? static_cast<uint32_t>(cells) : 0u;
}

// The module word (big-endian) at `from` in the ring, wrapping at its end, in host order; `from` moves
// past it.
void TakeRingWord(const BusReceiveRecord* receive, LoggerAddr* from, uint8_t word[4]) {
  // Wraps a position at or past the ring end back by the excess; for example ringEnd + 4 becomes
  // ringStart + 4.
  if (*from >= receive->ringEnd) *from = receive->ringStart + (*from - receive->ringEnd);
  // Module words are big-endian, so the 4 bytes are swapped into host order before they are read
  // as a float.
  CopyBytesSwapped32(word, HostPtr<uint8_t>(*from), 4);
  *from += 4;
}

// Stores `values` module values (a channel's histogram, a set of readings) into their destination: the
// module's floats from the ring at `from`, each by the destination's declared type, or, when none
// arrived, all-ones bytes in each element's own size (a time-out's fill is bytes, not a NaN converted:
// a LONG flag reads -1). Values past the end of the variable are dropped with the once-only warning, and
// a constant or an expression takes none.
void StoreModuleValues(const BusReceiveRecord* receive, LoggerAddr from, bool arrived, const ValueRun& to,
                    uint32_t values) {
  // A destination address of 0 (a constant or an expression) takes no values, so the loop never
  // runs.
  for (uint32_t k = 0; k < values && to.at != 0; ++k) {
    const auto index = static_cast<int32_t>(k);
    if (!arrived) {
      // FillRunAllOnes and StoreRunValue return false past the variable's end, which stops the
      // loop.
      if (!FillRunAllOnes(to, index)) break;
      continue;
    }
    uint8_t word[4];
    TakeRingWord(receive, &from, word);
    if (!StoreRunValue(to, index, LoadAt<float>(word))) break;
  }
}

}  // namespace

// Returns null for modules not of types 200..202, for a missing config or image, and for a channel
// outside 0..channels-1.
const uint8_t* Vx520ChannelBlock(const BusModuleRecord* module, int32_t channel) {
  if (module == nullptr || module->typeCode < 200 || module->typeCode > 202) return nullptr;
  const auto* config = HostPtr<const Vx520ConfigRecord>(module->vibratingWireConfig);
  if (config == nullptr || config->image == 0 || channel < 0 || channel >= config->channels) return nullptr;
  // Channel blocks follow the image head back to back, so channel c starts kVx520ImageHead + c ×
  // kVx520BlockBytes bytes in.
  return HostPtr<uint8_t>(config->image) + kVx520ImageHead + channel * kVx520BlockBytes;
}

float Vx520BlockValue(const uint8_t* block, int32_t i) {
  // Indices 0, 4, 10, 11 and 15 hold int32 values, which are converted to float; all other indices
  // are read as stored floats.
  return IsFloatValue(i) ? LoadAt<float>(block + 4 * i) : static_cast<float>(LoadAt<int32_t>(block + 4 * i));
}

// ---- compile handlers ----

LoggerAddr CompileXMD_VX520Config(uint32_t* header) {
  const char* name = InstructionNameOf(header);
  // A nonzero gBeginProgRecord means BeginProg has already been compiled.
  if (gBeginProgRecord != 0) ReportError("%s must be declared before BeginProg.", name);
  auto type = static_cast<int32_t>(header[1]);
  int32_t channels = 0;
  // Codes 0..2 and 200..202 are both accepted and normalized to 200..202; 200 has 2 channels, the
  // others 8. An invalid code leaves 0 channels and compiling goes on.
  if (type == 200 || type == 0) {
    channels = 2, type = 200;
  } else if (type == 201 || type == 1) {
    channels = 8, type = 201;
  } else if (type == 202 || type == 2) {
    channels = 8, type = 202;
  } else {
    ReportError("Invalid Module type specified.");
  }
  // Image size is the head plus one block per channel; with 0 channels it is the head alone.
  const int32_t imageBytes = channels * kVx520BlockBytes + kVx520ImageHead;
  auto* image = static_cast<uint8_t*>(MemAlloc(imageBytes));
  std::memset(image, 0, static_cast<size_t>(imageBytes));
  auto* config = static_cast<Vx520ConfigRecord*>(MemAlloc(sizeof(Vx520ConfigRecord)));
  std::memset(config, 0, sizeof *config);
  auto* module = static_cast<BusModuleRecord*>(MemAlloc(sizeof(BusModuleRecord)));
  std::memset(module, 0, sizeof *module);
  const int32_t address = CheckBusAddress(static_cast<int32_t>(header[2]));

  // Arrays start at header word 4; GetParamType also records each array's type in
  // config->arrayTypes.
  const VariableRecord* arrays[kVx520Values] = {};
  int32_t arrayCount = 0;
  for (int32_t i = 0; i < kVx520Values; ++i) {
    const uint32_t word = header[4 + i];
    if (word == 0) {
      if (i == kArraysShort) break;
      ReportError("%s must use either 13 or 19 parameters.", name);
      return 0;
    }
    LoggerAddr code = 0;
    LoggerAddr at = GetParamType(&code, word, &config->arrayTypes[i]);
    LoggerAddr record = 0;
    float last = 0.0f;
    // An array needs a numeric initial value for every channel of the module.
    if (at == 0 || FindVariableRecordByAddress(at, &record) == 0 || record == 0 ||
        HostPtr<VariableRecord>(record)->initialValues == 0 ||
        (channels > 0 && !InitialValue(*HostPtr<VariableRecord>(record), channels - 1, &last))) {
      ReportError("Parameters must be initialized array variables.");
      return 0;
    }
    arrays[i] = HostPtr<VariableRecord>(record);
    arrayCount = i + 1;
  }
  // Header word 3 is stored as the image's first word; the signature goes at byte 4.
  StoreAt<uint32_t>(image, header[3]);
  for (int32_t c = 0; c < channels; ++c) {
    uint8_t* block = image + kVx520ImageHead + c * kVx520BlockBytes;
    for (int32_t i = 0; i < arrayCount; ++i) {
      float value = 0.0f;
      // Element c of array i becomes value i of channel c's block; integer slots are saturated to
      // int32.
      InitialValue(*arrays[i], c, &value);
      if (IsFloatValue(i))
        StoreAt<float>(block + 4 * i, value);
      else
        StoreAt<int32_t>(block + 4 * i, FloatToLongSaturated(value));
      // Checked after storing, so CheckConfigValue can read this value and all earlier values of
      // the same block.
      CheckConfigValue(i, Vx520BlockValue(block, i), block);
    }
  }
  // The signature covers the values written: up to the last array's value of the last channel.
  const uint8_t* signedEnd =
      channels == 0 ? image + kVx520ImageHead
                    : image + kVx520ImageHead + (channels - 1) * kVx520BlockBytes + 4 * arrayCount;
  // Signature over the bytes from the head's end to signedEnd; for example 2 channels with 10
  // arrays covers one full block plus 40 bytes.
  StoreAt<uint16_t>(image + 4, CalcSignature(kSignatureSeed, image + kVx520ImageHead, signedEnd));

  // Links the config, module and image both ways; Vx520ConfigAt and Vx520ChannelBlock later follow
  // module->vibratingWireConfig back to the config.
  config->module = AddrOf(module);
  config->image = AddrOf(image);
  config->address = address;
  config->channels = channels;
  module->addressWord = static_cast<uint32_t>(address);
  module->typeCode = type;
  module->image = AddrOf(image);
  module->imageLength = imageBytes;
  module->vibratingWireConfig = AddrOf(config);
  AddBusModule(reinterpret_cast<uint32_t*>(module));
  // The config statement produces no run-time record.
  return 0;
}

namespace {

// The placement rules of the two read instructions; fills the time-out and the dynamic flag and returns
// the minimum scan buffers.
int32_t CheckVx520ReadPlacement(Vx520ReadRecord* r, const char* name, bool isStatic) {
  int32_t minimum = 0;
  // The current scan is used only outside a sequence while a scan is open; otherwise the statement
  // is treated as outside Main Scan.
  const ScanRecord* scan = gCurrentSequence == 0 && gOpenScanCount != 0 ? CurrentScanRecord() : nullptr;
  if (gSequentialMode != 0) {
    ReportError("%s not allowed in Sequential Mode.", name);
  } else {
    // Without a scan, the minimum is computed from interval 0 and 0 buffers.
    minimum = HwKxbMinScanBuffers(scan != nullptr ? static_cast<int32_t>(scan->interval) : 0,
                                  scan != nullptr ? static_cast<int32_t>(scan->buffers) : 0);
    if (scan == nullptr) {
      ReportError("%s must run in Main Scan..NextScan.", name);
    } else {
      // The scan interval divided by 10 is the millisecond count; for example 100 gives 10, which
      // is supported, and 150 gives 15, which is rejected.
      const auto ms = static_cast<int32_t>(scan->interval / 10);
      if (std::find(std::begin(kDynamicIntervals), std::end(kDynamicIntervals), ms) == std::end(kDynamicIntervals))
        ReportError("Scan interval %d mSec not supported by XMD-VX520.", ms);
      MarkModuleScanRun();
      if (static_cast<int64_t>(scan->buffers) < minimum)
        ReportError("Insufficient Scan buffers to read KXB data, minimum is %d.", minimum);
    }
  }
  // A static read must sit inside If..EndIf and waits a fixed time. A dynamic read waits buffers ×
  // interval / 40, clamped to at least 2; for example 20 buffers at interval 100 gives 50.
  if (isStatic) {
    if (gOpenIfSelect == 0) ReportError("%s must run within a If..Endif statement.", name);
    r->dynamic = 0;
    r->timeout = kStaticTimeout;
  } else {
    CheckQrbPlacement(name, 0);
    const uint64_t t = scan != nullptr ? uint64_t{scan->buffers} * scan->interval / 40 : 0;
    r->timeout = static_cast<uint32_t>(std::clamp<uint64_t>(t, 2, UINT32_MAX));
    r->dynamic = 1;
  }
  return minimum;
}

}  // namespace

LoggerAddr CompileXMD_VX520Dynamic(uint32_t* header) {
  // One handler compiles both reads; the instruction index decides the static form.
  const bool isStatic = HeaderIndex(header[0]) == instr::kXMD_VX520Static;
  auto* r = NewRecord<Vx520ReadRecord>(kExecutorXmdVx520Read);
  const int32_t address = CheckBusAddress(static_cast<int32_t>(header[1]));
  const int32_t minimum = CheckVx520ReadPlacement(r, InstructionNameOf(header), isStatic);
  // The config must already be compiled for this address; Vx520ConfigAt returns null otherwise.
  const Vx520ConfigRecord* config = Vx520ConfigAt(address);
  if (config == nullptr) {
    ReportError("No Configure instruction for KXB Address: %d.", address);
    return 0;
  }
  const int32_t channels = config->channels;
  // Static reads fill three destinations and dynamic reads two, each with one value per channel.
  const int sets = isStatic ? 3 : 2;
  for (int j = 0; j < sets; ++j)
    r->destination[j].address = GetParamReps(&r->destination[j].code, header[2 + j], channels);
  // With at most 8 channels this is at most 32 bytes, so it fits the uint8 field.
  const auto valueBytes = static_cast<uint32_t>(channels * 4);
  r->valueBytes = static_cast<uint8_t>(valueBytes);
  BusReceiveRecord* receive = nullptr;
  if (isStatic) {
    // The stream id is the address × 16 plus 6 for static reads, 8 for dynamic reads and 7 for
    // RainFlow. The dynamic ring gets one buffer more than the scan has and is also added to the
    // scan's bus buffers.
    receive = AddBusReceiveRecord(static_cast<uint32_t>(address) * 16 + 6, 0, 3 * valueBytes, 1, 3);
  } else {
    const ScanRecord* scan = gCurrentSequence == 0 && gOpenScanCount != 0 ? CurrentScanRecord() : nullptr;
    const uint32_t buffers = scan != nullptr ? scan->buffers : 0;
    receive = AddBusReceiveRecord(static_cast<uint32_t>(address) * 16 + 8, 2, 2 * valueBytes,
                                  static_cast<uint32_t>(std::max(minimum, 0)), buffers + 1);
    if (receive != nullptr) AddScanBusBuffer(receive, 2 * valueBytes, gCurrentSequence, gSequenceScanCount);
  }
  if (receive == nullptr) {
    ReportError("No XMD_VX520Config for KXB address %d.", address);
    return 0;
  }
  r->receive = AddrOf(receive);
  return AddrOf(r);
}

LoggerAddr CompileXMD_VX520RainFlow(uint32_t* header) {
  auto* r = NewRecord<Vx520RainFlowRecord>(kExecutorXmdVx520RainFlow);
  const int32_t address = CheckBusAddress(static_cast<int32_t>(header[1]));
  const Vx520ConfigRecord* config = Vx520ConfigAt(address);
  if (config == nullptr) {
    ReportError("No Configure instruction for KXB Address: %d.", address);
    // A missing config is reported, but the record is still returned with no channels and no
    // receive ring.
    return AddrOf(r);
  }
  const auto* module = HostPtr<const BusModuleRecord>(config->module);
  r->channels = config->channels;
  r->timeout = kRainFlowTimeout;
  uint32_t sum = 0;
  // Each channel takes the destination at header word 2 + c; a zero word reports the error and
  // ends the list early.
  for (int32_t c = 0; c < r->channels; ++c) {
    const uint32_t word = header[2 + c];
    if (word == 0) {
      ReportError("VX525 must have 8 Dest. parameters.");
      break;
    }
    r->destination[c] = GetParam(&r->destinationCode[c], word);
    // Destinations past the second are optional, so they are compiled as values: a LONG, byte or DOUBLE
    // array comes as its load and a conversion, whose result is no variable. The executor stores into
    // the element that the code names instead.
    if (r->destination[c] == 0) r->destinationCode[c] = SteppedCode(r->destinationCode[c]);
    // Each channel's value count comes from its configured histogram sizes; the ring holds all
    // channels' floats back to back (sum × 4 bytes).
    r->valueCount[c] = RainFlowCells(module, c);
    sum += r->valueCount[c];
  }
  r->streamId = static_cast<uint32_t>(address) * 16 + 7;
  BusReceiveRecord* receive = AddBusReceiveRecord(r->streamId, 1, sum * 4, 1, 1);
  if (receive == nullptr) {
    ReportError("No XMD_VX520Config for KXB address %d.", address);
    return 0;
  }
  r->receive = AddrOf(receive);
  return AddrOf(r);
}

namespace {

// The channel of a XMD_VX520RainFlow statement whose destination is `source`, or -1.
int32_t RainFlowChannelOf(uint32_t* statement, LoggerAddr source, const BusModuleRecord** module) {
  // Statement words are raw parameters, so the address goes through QuietBusAddress, and a bad one
  // yields -1 without a message.
  const Vx520ConfigRecord* config = Vx520ConfigAt(QuietBusAddress(static_cast<int32_t>(statement[1])));
  if (config == nullptr) return -1;
  *module = HostPtr<const BusModuleRecord>(config->module);
  for (int32_t c = 0; c < kVx520MaxChannels && c < config->channels; ++c) {
    if (statement[2 + c] == 0) break;
    LoggerAddr code = 0;
    // A channel matches when its destination parameter resolves to the same address as the
    // sample's source.
    if (GetParam(&code, statement[2 + c]) == source) return c;
  }
  return -1;
}

}  // namespace

LoggerAddr CompileRainFlowSample(uint32_t* header) {
  auto* r = static_cast<RainFlowSampleRecord*>(MemAlloc(sizeof(RainFlowSampleRecord)));
  std::memset(r, 0, sizeof *r);
  InitProcessHead(&r->head, kExecutorRainFlowSample, kBuildRainFlowSampleFields);
  AppendProcessBuilder(&r->head);
  // The sample's table is the one being declared, which at this point is numbered gTableCount.
  r->tableIndex = gTableCount;

  // The source parameter's text starts at statement word 2.
  const auto* text = reinterpret_cast<const char*>(header + 2);
  uint32_t word = 0;
  if (CompileParamExpression(text, &word, 0) != 0) return kStopPass2;
  if (static_cast<int32_t>(word) < 0) ReportError("RainFlowSample(%s) cannot have a variable array index", text);
  LoggerAddr code = 0;
  LoggerAddr source = GetParam(&code, word);
  // When the parameter has no direct address but a code, evaluating the code gives the address.
  if (source == 0 && code != 0) source = EvaluateExpression(code, 0, 0);

  // The histogram comes from a later XMD_VX520RainFlow that reads into the source.
  int32_t values = 1;
  // Searches forward from this statement to the end of the compiled statement buffer; reaching the
  // end or a malformed header means no RainFlow reads into the source.
  const uint32_t* bufferEnd = gStatementBuffer + gStatementCursor / 4;
  for (uint32_t* s = header;; s = NextStatementHeader(s)) {
    if (s >= bufferEnd || HeaderLength(*s) < 2 || HeaderIndex(*s) == 0) {
      ReportError("RainFlowSample(%s) cannot find the source XMDVX520RainFlow()", text);
      return kStopPass2;
    }
    if (HeaderIndex(*s) != instr::kXMD_VX520RainFlow) continue;
    values = 1;
    const BusModuleRecord* module = nullptr;
    const int32_t c = RainFlowChannelOf(s, source, &module);
    const uint8_t* block = c < 0 ? nullptr : Vx520ChannelBlock(module, c);
    // A RainFlow statement that does not read into the source is skipped and the search goes on.
    if (block == nullptr) continue;
    r->sizes[0] = LoadAt<int32_t>(block + 4 * kValueRainFlowSize1);
    r->sizes[1] = LoadAt<int32_t>(block + 4 * kValueRainFlowSize2);
    FormatSuffixText(r->description, ",%d,%d,%.4e,%.4e,%.4e", r->sizes[0], r->sizes[1],
                     static_cast<double>(Vx520BlockValue(block, 12)), static_cast<double>(Vx520BlockValue(block, 13)),
                     static_cast<double>(Vx520BlockValue(block, 14)));
    // One output element holds the whole histogram; for example sizes 16 and 32 give 512 values.
    values = ClampToInt(int64_t{r->sizes[0]} * r->sizes[1]);
    break;
  }

  header[1] = 1;
  OutputCommon& c = r->common;
  c.statement = AddrOf(header);
  c.valuesPerElement = values;
  c.processSuffix = AddrOf(r->description);
  if (SetupOutputInstruction(&c) < 0) return kStopPass2;
  return AddrOf(r);
}

// ---- run time ----

LoggerAddr BuildRainFlowSampleFields(LoggerAddr record) {
  auto* r = HostPtr<RainFlowSampleRecord>(record);
  // Sets the field's two dimensions to the histogram sizes before the fields are built.
  PresetFieldDimensions(r->tableIndex, static_cast<uint32_t>(r->sizes[0]), static_cast<uint32_t>(r->sizes[1]), 1);
  if (BuildProcessFields(&r->common, r->tableIndex, static_cast<uint32_t>(r->common.kind)) < 0) return 0;
  // Scales reps by the histogram size (at least 1), so the reads in ExecRainFlowSample cover every
  // cell.
  r->common.reps = ClampToInt(int64_t{r->common.reps} * std::max(r->common.valuesPerElement, 1));
  return r->head.builder.next;
}

LoggerAddr ExecRainFlowSample(LoggerAddr record) {
  auto* r = HostPtr<RainFlowSampleRecord>(record);
  // Does nothing when the table has no output position.
  if (OutputPositionOf(r->tableIndex) == nullptr) return r->head.next;
  std::vector<float> values(static_cast<size_t>(std::max(r->common.reps, 0)));
  if (!ReadSourceFloats(r->common, r->common.reps, r->common.reps, values.data())) return r->head.next;
  StoreOutputValues(r->common, r->tableIndex, values.data());
  return r->head.next;
}

LoggerAddr ExecXmdVx520Read(LoggerAddr record) {
  auto* r = HostPtr<Vx520ReadRecord>(record);
  auto* receive = HostPtr<BusReceiveRecord>(r->receive);
  const int sets = r->dynamic != 0 ? 2 : 3;
  const uint32_t k = r->valueBytes;
  ValueRun to[3];
  // Destinations are resolved before waiting, so a time-out can still fill them.
  for (int j = 0; j < sets; ++j)
    to[j] = ParamRunNow(r->destination[j].address, r->destination[j].code, static_cast<int32_t>(k / 4), &r->warned);
  if (receive == nullptr) return r->next;
  const uint32_t start = OsGetTicks();
  bool waited = false;
  // Waits until the ring exists and holds unread data.
  while (receive->ringStart == 0 || receive->writePosition == receive->readPosition) {
    const uint8_t abort = BusAbortState();
    // Counts as late when the time-out has passed, or when the tick count still equals start after
    // a yield.
    const bool late = OsGetTicks() - start >= r->timeout || (waited && OsGetTicks() == start);
    if (abort != 0 || late || receive->ringStart == 0) {
      // A stopping bus returns without touching the destinations. Any other abort fills them
      // without reporting a time-out; with no abort the time-out is reported first.
      if (abort == kBusWakeStopping) return r->next;
      if (abort == 0) HwKxbTimeout(AddrOf(receive));
      for (int j = 0; j < sets; ++j) StoreModuleValues(receive, 0, false, to[j], k / 4);
      return r->next;
    }
    OsYield();
    waited = true;
  }
  // The sets lie back to back in the ring, k bytes each, and each set's start is wrapped at the
  // ring end.
  LoggerAddr from = receive->readPosition;
  for (int j = 0; j < sets; ++j) {
    StoreModuleValues(receive, from, true, to[j], k / 4);
    from += k;
    if (from >= receive->ringEnd) from = receive->ringStart + (from - receive->ringEnd);
  }
  // The read position moves past every set consumed, so the next read starts at fresh data.
  receive->readPosition = from;
  return r->next;
}

LoggerAddr ExecXmdVx520RainFlow(LoggerAddr record) {
  auto* r = HostPtr<Vx520RainFlowRecord>(record);
  auto* receive = HostPtr<BusReceiveRecord>(r->receive);
  if (receive == nullptr || receive->ringStart == 0) return r->next;
  // Each RainFlow read restarts at the ring start and flushes the stream, then waits for the write
  // position to move.
  receive->readPosition = receive->ringStart;
  HwKxbFlushRx(static_cast<int32_t>(r->streamId));
  const uint32_t start = OsGetTicks();
  bool waited = false;
  bool arrived = true;
  while (receive->writePosition == receive->readPosition) {
    if (OsGetTicks() - start >= r->timeout || (waited && OsGetTicks() == start)) {
      arrived = false;
      break;
    }
    OsSleep(0, 1, 1);
    waited = true;
  }
  LoggerAddr from = receive->ringStart;
  // The channel count is clamped to 0..kVx520MaxChannels before it indexes the per-channel arrays.
  const int32_t channels = std::clamp(r->channels, 0, kVx520MaxChannels);
  for (int32_t c = 0; c < channels; ++c) {
    const uint32_t values = r->valueCount[c];
    const ValueRun to = ParamRunNow(r->destination[c], r->destinationCode[c], static_cast<int32_t>(values), &r->warned);
    StoreModuleValues(receive, from, arrived, to, values);
    // After a time-out each channel is filled with all-ones bytes and the position does not
    // advance; otherwise each channel's cells follow the previous channel's.
    if (arrived) from += values * 4;
  }
  return r->next;
}
