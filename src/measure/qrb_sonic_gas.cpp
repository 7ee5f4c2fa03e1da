/*
 * Compiles, transfers and converts readings from several serial-device-bus instruments (SONX7,
 * SONX7B, GX640 with LI7200 and LI7700, GXA, GX520) and sends GX520Configure commands. Each
 * Compile function allocates a record, joins the transfer chain with its transfer executor and
 * books a response area. Each Transfer function writes request bytes and reads the reply at the
 * shared write position gQrbWritePointer, which ends up past what was written. Each Exec function
 * lets the transfer run directly or waits for its chain, then decodes the frames in the response
 * area into FLOAT words and stores them through DestinationWords by the destination's own type.
 * GX520Configure is the exception: its address, command and value are read on every run, before
 * its transfer goes out.
 */
#include "measure/qrb_sonic_gas.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/checksums.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/qrb_sonic_gas.h"
#include "statements/instruction_index.h"
#include "statements/instruction_table.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "statements/run_values.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "measure/bus_analysers.h"
#include "measure/param_values.h"
#include "measure/qrb_chain.h"
#include "program/program_services.h"
#include "program/scan_executors.h"
#include "program/scan_triggers.h"

namespace {

// The HwDelay wait between opening the bus and starting a frame; SONX7 also waits this long
// between its configure command byte and its option byte.
constexpr int32_t kFrameDelay = 25;
// The "no value" word in SONX7 results and in the GX520Configure result; ConvertSonx7 turns it
// into NaN.
constexpr uint32_t kNone = 0x80000000u;
constexpr float kCheckMismatch = -99999.0f;
// Indexed by option code, holding the option that code stands for; Sonx7OptionCode searches it
// from the end, so a repeated option takes its last position.
constexpr uint8_t kSonx7RateTable[15] = {0, 0, 1, 0, 0, 2, 3, 5, 6, 10, 12, 15, 20, 30, 60};
struct DirectCode {
  int32_t option;
  uint8_t code;
};
constexpr DirectCode kSonx7DirectCodes[3] = {{61, 30}, {62, 46}, {72, 15}};
// The multiplier chosen by a value's two range bits: bits 0 give ×8, bits 3 give ×1.
constexpr int32_t kSonx7RangeTable[4] = {8, 4, 2, 1};
// A SONX7 reply is six little-endian 16-bit words and a trailing code byte; it is decoded into
// five 32-bit words (20 bytes, 10 two-byte units) per repetition.
constexpr uint32_t kSonx7FrameBytes = 13;
constexpr uint32_t kSonx7ValueBytes = 20;
constexpr uint32_t kSonx7UnitsPerRep = 10;
constexpr uint16_t kSonx7Invalid = 0x8000;
constexpr uint32_t kSonx7CheckError = 0xF001;
constexpr uint32_t kSonx7OptionError = 0xF002;
// Also the mask kept of the status word in the fifth result, so the range bits are dropped.
constexpr uint32_t kSonx7Reconfigure = 0xF03F;
constexpr uint32_t kSonx7Reset = 0xF000;
// The low nibble of the configure request: address 2 gives the byte 35.
constexpr uint8_t kSonx7ConfigCommand = 3;
constexpr int32_t kSonx7ReplyDelay = 80;
// Scales of ConvertSonx7: a raw wind word of 4000 gives 1.0, and a raw fourth word of 0 gives
// 340.0 before the command picks its form.
constexpr float kSonx7WindScale = 0.00025f;
constexpr float kSonx7SoundScale = 0.000125f;
constexpr float kSonx7SoundOffset = 340.0f;
constexpr float kSonx7TemperatureFactor = 0.0024884536f;
constexpr float kKelvinOffset = 273.15f;
// The SONX7B monitor form sends this option, so its request byte is address × 16 + 15.
constexpr uint8_t kSonx7bMonitorOption = 7;
constexpr int32_t kSonx7bReplyDelay = 20;

// Values per repetition and reply bytes per repetition, the bytes including the 2-byte check.
struct Layout {
  uint8_t values;
  uint8_t bytes;
};
// Rows are devices (0 GX640, 1 LI7200, 2 LI7700) and columns are modes 0..7. For example, {11, 37}
// is 8 floats and 3 byte fields (35 data bytes) plus the check.
constexpr Layout kGx640LayoutTable[3][8] = {
    {{2, 10}, {2, 10}, {4, 18}, {3, 5}, {11, 37}, {3, 14}, {4, 15}, {4, 18}},
    {{2, 10}, {5, 22}, {10, 42}, {12, 50}, {10, 40}, {5, 22}, {1, 4}, {5, 22}},
    {{3, 14}, {5, 22}, {9, 38}, {13, 54}, {17, 70}, {3, 14}, {7, 30}, {9, 38}},
};
// Indexed by data list − 1 and scan mode − 1; list 4 with scan mode 3 gives 31 values, a 126-byte
// frame.
constexpr uint8_t kGxaValueTable[5][3] = {{2, 3, 4}, {5, 7, 9}, {8, 10, 12}, {19, 25, 31}, {21, 27, 33}};
// Indexed by output option 0..3; the all-values code uses index 4.
constexpr uint8_t kGx520ValueTable[5] = {8, 12, 13, 15, 36};
constexpr int32_t kGxaDelay = 120;
constexpr int32_t kGx520Delay = 20;
constexpr uint8_t kGx520ConfigNibble = 15;
// A constant command whose low byte is at least this value is chained. At run time the command
// gains kGx520ChainShift modulo 256, so 200 goes out as 0 and 210 as 10.
constexpr int32_t kGx520ChainedCommand = 200;
constexpr uint8_t kGx520ChainShift = 56;
// Commands below this value set a value (a 6-byte frame goes out and one reply byte comes back);
// others query one (a 6-byte frame is read).
constexpr int32_t kGx520QueryCommand = 100;
constexpr uint8_t kGx520Accepted = 0xAA;
constexpr uint8_t kGx520Refused = 0x55;
constexpr uint16_t kGx520NoStatus = 0xFFFF;

// Returned by a compiler whose record could not join the chain or belongs outside a scan.
constexpr auto kStop = static_cast<LoggerAddr>(-1);

const char* CurrentName() { return InstructionTable[gCurrentInstruction].name; }

// The common end of a device handler: address, time budget, result area and placement.
template <typename Record>
void FinishDevice(Record* r, int32_t address, uint32_t units) {
  CheckQrbAddress(address, CurrentName());
  r->budget = QrbTimeBudget();
  QrbBufferAccount(units, &r->basePointer, &r->areaOffset);
  CheckQrbPlacement(CurrentName(), 0);
}

// A known address wins; otherwise the expression code is evaluated for `values` values. The result
// is 0 when neither is given.
LoggerAddr Values(LoggerAddr address, LoggerAddr code, uint32_t values) {
  if (address != 0) return address;
  return code != 0 ? EvaluateExpression(code, static_cast<int32_t>(values), 0) : 0;
}

// The destination of a device's values: a LONG or DOUBLE array named whole is found behind its conversion.
LoggerAddr Destination(LoggerAddr* code, uint32_t word, int32_t values) {
  LoggerAddr at = GetParamReps(code, word, values);
  // With no direct address the destination is found at run time, so the code is moved past the
  // conversion step.
  if (at == 0) *code = SteppedCode(*code);
  return at;
}

// A device's values, converted from its frames as a run of FLOAT words and then stored one by one by the
// destination's own type up to its end; a constant's slot or an expression's result takes none (the
// once-only warning).
class DestinationWords {
 public:
  // words_ holds one 4-byte FLOAT per value, and the converters write into it by word index.
  // Building to_ may give the once-only warning through `warned`.
  DestinationWords(LoggerAddr address, LoggerAddr code, uint32_t values, uint8_t* warned)
      : to_(OperandValueRun(address, code, static_cast<int32_t>(values), 0, warned)), words_(values * 4u) {}
  // False when the run found nowhere to store; every executor then skips conversion.
  bool Placed() const { return to_.at != 0; }
  uint8_t* Words(uint32_t first = 0) { return words_.data() + first * 4u; }
  // Walks every FLOAT word in order, passing its index so StoreRunValue places it by the
  // destination's type.
  void Store() {
    for (uint32_t i = 0; i < words_.size() / 4; ++i)
      StoreRunValue(to_, static_cast<int32_t>(i), LoadAt<float>(words_.data() + i * 4u));
  }

 private:
  ValueRun to_;
  std::vector<uint8_t> words_;
};

// The executor's part of the device protocol: false when there is nothing to convert (a PipeLine main
// scan that does not run, or a chain that did not finish within the budget).
template <typename Record>
bool RunDevice(LoggerAddr record, const Record* r, uint32_t fn, LoggerAddr area) {
  // In a PipeLine main scan the executor does not transfer itself. It waits on the chain with the
  // record's priority and budget, and false leaves the area unconverted.
  if (QrbPipeLineMain(r->sequence)) return QrbWaitForChain(r->highPriority, r->budget);
  QrbRunDirect(fn, record, area);
  return true;
}

// GxaTransfer starts its frame before this delay rather than after it.
void BeginFrame() {
  HwQrbBegin();
  HwDelay(kFrameDelay, 0);
  HwQrbStartFrame();
}

// The write position is not moved here. Gx640Transfer and Sonx7Transfer move it themselves, and
// the single-frame transfers pass their units to QrbFinishTransfer.
void ReadReply(uint32_t bytes) {
  if (gQrbWritePointer != 0 && bytes != 0)
    HwQrbReadBytes(HostPtr<uint8_t>(gQrbWritePointer), static_cast<int32_t>(bytes), 0);
}

// Indices count 4-byte words, so index 4 is bytes 16..19.
void StoreBits(uint8_t* out, uint32_t index, uint32_t bits) { StoreAt<uint32_t>(out + index * 4, bits); }
void StoreFloat(uint8_t* out, uint32_t index, float v) { StoreAt<float>(out + index * 4, v); }
// Reinterprets the word in place: integer bits of 5 become 5.0f.
void IntegerToFloat(uint8_t* out, uint32_t index) {
  StoreFloat(out, index, static_cast<float>(LoadAt<int32_t>(out + index * 4)));
}
void FillNaN(uint8_t* out, uint32_t values) {
  for (uint32_t i = 0; i < values; ++i) StoreBits(out, i, kQrbFloatNaN);
}
// A damaged reading: -99999 in the first value (and in `second` when given), NaN in the others.
void MarkMismatch(uint8_t* out, uint32_t values, uint32_t second) {
  FillNaN(out, values);
  if (values > 0) StoreFloat(out, 0, kCheckMismatch);
  // Passing `second` equal to `values` marks only the first value; GX520 passes 5, so values 0 and
  // 5 both read -99999.
  if (second < values) StoreFloat(out, second, kCheckMismatch);
}

// Little-endian: the bytes 0x34, 0x12 give 0x1234.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// ---- checks shared by the frames ----

bool QrbFrameCheckMatches(const uint8_t* frame, uint32_t dataBytes) {
  // The signature covers the data bytes only and is compared with the little-endian word that
  // follows them, so the frame must hold dataBytes + 2 bytes.
  return CalcSignature(kSignatureSeed, frame, frame + dataBytes) == Word(frame + dataBytes);
}

bool QrbFrameEmpty(const uint8_t* frame, uint32_t frameBytes) {
  // An all-zero frame is treated as no reply, and the converters then give NaN rather than the
  // mismatch mark.
  return std::all_of(frame, frame + frameBytes, [](uint8_t b) { return b == 0; });
}

// ---- SONX7 ----

uint8_t Sonx7OptionCode(int32_t option) {
  // Direct codes are checked first: option 61 gives code 30. A rate such as 5 gives code 7, and an
  // option found in neither table gives 0.
  for (const DirectCode& d : kSonx7DirectCodes)
    if (d.option == option) return d.code;
  // The last position that holds the option: option 0 is code 4.
  for (int32_t i = 14; i >= 0; --i)
    if (kSonx7RateTable[i] == option) return static_cast<uint8_t>(i);
  return 0;
}

LoggerAddr CompileSONX7(uint32_t* header) {
  auto* r = AllocQrbRecord<Sonx7Record>(kExecutorSonx7);
  LoggerAddr self = AddrOf(r);
  // A record that cannot join the chain ends compilation with kStop.
  if (!JoinQrbChain(self, &r->chain, kExecutorSonx7Transfer)) return kStop;
  int32_t reps = Param(header, 2);
  r->reps = static_cast<uint8_t>(reps);
  r->values = r->reps * 5u;
  // The record keeps one byte of repetitions; the destination is checked for all that were asked for.
  r->destination = Destination(&r->destinationCode, header[1], reps * 5);
  r->address = static_cast<uint8_t>(Param(header, 3));
  r->command = static_cast<uint8_t>(Param(header, 4));
  r->option = static_cast<uint8_t>(Param(header, 5));
  r->optionCode = Sonx7OptionCode(Param(header, 5));
  int32_t command = Param(header, 4);
  // Commands 97, 98 and 99 use request nibble 5 instead of 1.
  r->alternate = command == 97 || command == 98 || command == 99 ? 1 : 0;
  // One reconfigure flag per repetition, zeroed so the first transfer reads instead of
  // reconfiguring. No flags are allocated for zero repetitions.
  if (r->reps != 0) {
    auto* flags = static_cast<uint8_t*>(MemAlloc(r->reps));
    std::memset(flags, 0, r->reps);
    r->reconfigure = AddrOf(flags);
  }
  // Ten units per repetition match the 20 result bytes that Sonx7Transfer writes for each one.
  FinishDevice(r, Param(header, 3), r->reps * kSonx7UnitsPerRep);
  return self;
}

// The checks run in order. An all-zero reply gives no values and no diagnostic. A bad check gives
// the check error. A reset word with four invalid values, or a code byte differing from the option
// code, sets the reconfigure flag, except that code 0 or 255 only reports the option error.
// Otherwise each value is scaled by its range bits.
void Sonx7Results(const uint8_t frame[13], uint8_t optionCode, uint8_t* reconfigure, uint32_t out[5]) {
  uint16_t w[6];
  for (int k = 0; k < 6; ++k) w[k] = Word(frame + 2 * k);
  const uint8_t code = frame[12];
  auto none = [&](uint32_t diagnostic) {
    std::fill(out, out + 4, kNone);
    out[4] = diagnostic;
  };
  bool zero = w[0] == 0 && w[1] == 0 && w[2] == 0 && w[3] == 0;
  bool invalid =
      w[0] == kSonx7Invalid && w[1] == kSonx7Invalid && w[2] == kSonx7Invalid && w[3] == kSonx7Invalid;
  if (zero) return none(kNone);
  if (!QrbFrameCheckMatches(frame, 10)) return none(kSonx7CheckError);
  if (w[4] == kSonx7Reset && invalid) {
    *reconfigure = 1;
    return none(kSonx7Reset);
  }
  if (code != optionCode) {
    if (code == 0 || code == 255) return none(kSonx7OptionError);
    *reconfigure = 1;
    return none(kSonx7Reconfigure);
  }
  if (w[4] == kSonx7Reconfigure && invalid) return none(kSonx7Reconfigure);
  // The range bits of value 0 are bits 11..10 of the status word, value 1 uses 9..8 and value 2
  // uses 7..6; value 3 always uses range 0 (×8). With status 0x0400 and w[0] = 100, value 0
  // becomes 400.
  const uint32_t rangeBits[4] = {static_cast<uint32_t>(w[4] >> 10), static_cast<uint32_t>(w[4] >> 8),
                                 static_cast<uint32_t>(w[4] >> 6), 0};
  for (int k = 0; k < 4; ++k) {
    uint32_t b = rangeBits[k] & 3;
    // An invalid word means no value only at range 0; at other ranges it is scaled like any other
    // reading.
    if (b == 0 && w[k] == kSonx7Invalid)
      out[k] = kNone;
    else
      out[k] = static_cast<uint32_t>(static_cast<int16_t>(w[k]) * kSonx7RangeTable[b]);
  }
  out[4] = w[4] & 0xF03Fu;
}

LoggerAddr Sonx7Transfer(LoggerAddr record) {
  const auto* r = HostPtr<Sonx7Record>(record);
  auto* flags = HostPtr<uint8_t>(r->reconfigure);
  // Repetition i talks to address + i, so the low nibble of (address + i) × 16 masked to 8 bits
  // picks the request; address 2, i = 1 and nibble 1 give 49.
  for (uint32_t i = 0; i < r->reps; ++i) {
    BeginFrame();
    uint32_t out[5];
    // A flagged repetition is reconfigured instead of read: the command and option go out, the
    // flag clears and the results report kSonx7Reconfigure, so the next transfer reads again.
    if (flags[i] != 0) {
      HwQrbWriteByte(static_cast<int32_t>(((r->address + i) * 16 + kSonx7ConfigCommand) & 0xFF));
      HwDelay(kFrameDelay, 0);
      HwQrbWriteByte(r->option);
      HwQrbEnd();
      flags[i] = 0;
      std::fill(out, out + 4, kNone);
      out[4] = kSonx7Reconfigure;
    } else {
      HwQrbWriteByte(static_cast<int32_t>(((r->address + i) * 16 + (r->alternate != 0 ? 5 : 1)) & 0xFF));
      HwDelay(kSonx7ReplyDelay, 0);
      uint8_t frame[kSonx7FrameBytes] = {};
      ReadReply(kSonx7FrameBytes);
      // The reply is copied out before the results are written over the same place. With no write
      // position the frame stays zeros and decodes as no reply.
      if (gQrbWritePointer != 0) std::memcpy(frame, HostPtr(gQrbWritePointer), kSonx7FrameBytes);
      HwQrbEnd();
      Sonx7Results(frame, r->optionCode, &flags[i], out);
    }
    // Each repetition's five words replace its 13 reply bytes and the position moves 20 bytes,
    // which is why QrbFinishTransfer gets 0 units.
    if (gQrbWritePointer != 0) {
      std::memcpy(HostPtr(gQrbWritePointer), out, kSonx7ValueBytes);
      gQrbWritePointer += kSonx7ValueBytes;
    }
  }
  QrbFinishTransfer(0, r->sequence, r->highPriority);
  return r->chain.next;
}

void ConvertSonx7(const uint32_t words[5], uint8_t command, float out[5]) {
  const float nan = BitsToFloat(kQrbFloatNaN);
  for (int k = 0; k < 3; ++k)
    out[k] = words[k] == kNone ? nan : static_cast<float>(static_cast<int32_t>(words[k])) * kSonx7WindScale;
  if (words[3] == kNone) {
    out[3] = nan;
  } else {
    float v = static_cast<float>(static_cast<int32_t>(words[3]));
    float c = v * kSonx7SoundScale + kSonx7SoundOffset;
    // Commands 0, 90 and 99 keep the scaled value plus offset, and 92 and 97 keep only the scaled
    // value. Others square that sum, times the factor, less 273.15: a raw 0 gives 340, then 115600
    // × 0.0024884536 − 273.15 ≈ 14.52.
    if (command == 0 || command == 90 || command == 99)
      out[3] = c;
    else if (command == 92 || command == 97)
      out[3] = v * kSonx7SoundScale;
    else
      out[3] = c * c * kSonx7TemperatureFactor - kKelvinOffset;
  }
  out[4] = words[4] == kNone ? nan : static_cast<float>(static_cast<int32_t>(words[4]));
}

LoggerAddr ExecSonx7(LoggerAddr record) {
  auto* r = HostPtr<Sonx7Record>(record);
  // A PipeLine main scan that is not running converts nothing and leaves the destination as it
  // was.
  if (QrbPipeLineMain(r->sequence) && gMainScanRunning == 0) return r->next;
  DestinationWords destination(r->destination, r->destinationCode, r->values, &r->warned);
  LoggerAddr area = QrbArea(r->basePointer, r->areaOffset);
  // Conversion needs a finished transfer, a response area and a destination.
  if (!RunDevice(record, r, kExecutorSonx7Transfer, area) || area == 0 || !destination.Placed()) return r->next;
  for (uint32_t i = 0; i < r->reps; ++i) {
    uint32_t words[5];
    // The area holds one 20-byte, five-word result per repetition, written there by Sonx7Transfer.
    std::memcpy(words, HostPtr(area + i * kSonx7ValueBytes), sizeof words);
    float out[5];
    ConvertSonx7(words, r->command, out);
    std::memcpy(destination.Words(i * 5), out, sizeof out);
  }
  destination.Store();
  return r->next;
}

// ---- SONX7B on the serial-device bus (port 1 is the module bus) ----

LoggerAddr CompileSONX7B(uint32_t* header) {
  auto* r = AllocQrbRecord<Sonx7bRecord>(kExecutorSonx7bQrb);
  LoggerAddr self = AddrOf(r);
  r->port = static_cast<uint8_t>(Param(header, 2));
  const bool moduleBus = Param(header, 2) == 1;
  // On port 1 the record joins no chain; the module-bus compiler takes over after the destination
  // and address are set.
  if (!moduleBus && !JoinQrbChain(self, &r->chain, kExecutorSonx7bQrbTransfer)) return kStop;
  r->monitor = gCurrentInstruction == instr::kSONX7BMonitor ? 1 : 0;
  r->values = r->monitor != 0 ? 4 : 5;
  // The serial form always asks for the standard output; its option parameter only matters on the module
  // bus.
  r->option = r->monitor != 0 ? kSonx7bMonitorOption : 0;
  r->destination = Destination(&r->destinationCode, header[1], static_cast<int32_t>(r->values));
  r->address = static_cast<uint8_t>(Param(header, 3));
  if (moduleBus) {
    CompileSonx7bOnModuleBus(r, header);
    return self;
  }
  // A 2-byte check follows the values: 5 values give 22 bytes (11 units), the monitor's 4 give 18
  // bytes (9 units).
  r->frameBytes = r->values * 4 + 2;
  r->units = static_cast<uint8_t>((r->frameBytes + 1) / 2);
  FinishDevice(r, Param(header, 3), r->units);
  return self;
}

LoggerAddr Sonx7bQrbTransfer(LoggerAddr record) {
  const auto* r = HostPtr<Sonx7bRecord>(record);
  BeginFrame();
  // The option's low three bits set the request nibble: the standard form sends address × 16 + 1,
  // and the monitor at address 3 sends 63.
  HwQrbWriteByte((r->address * 16 + (r->option & 7) * 2 + 1) & 0xFF);
  HwDelay(kSonx7bReplyDelay, 0);
  ReadReply(r->frameBytes);
  HwQrbEnd();
  QrbFinishTransfer(r->units, r->sequence, r->highPriority);
  return r->chain.next;
}

void ConvertSonx7bFrame(const uint8_t* frame, uint32_t values, bool monitor, uint8_t* out) {
  const uint32_t data = values * 4;
  if (QrbFrameEmpty(frame, data + 2) || !QrbFrameCheckMatches(frame, data)) return FillNaN(out, values);
  // The values come most significant byte first and are swapped into host order.
  SwapBytes32(out, frame, data);
  // In the standard form the fifth word is an integer and becomes a float; the monitor form keeps
  // all four words as floats.
  if (!monitor && values > 4) IntegerToFloat(out, 4);
}

LoggerAddr ExecSonx7bQrb(LoggerAddr record) {
  auto* r = HostPtr<Sonx7bRecord>(record);
  if (QrbPipeLineMain(r->sequence) && gMainScanRunning == 0) return r->next;
  DestinationWords destination(r->destination, r->destinationCode, r->values, &r->warned);
  LoggerAddr area = QrbArea(r->basePointer, r->areaOffset);
  if (!RunDevice(record, r, kExecutorSonx7bQrbTransfer, area) || area == 0 || !destination.Placed())
    return r->next;
  ConvertSonx7bFrame(HostPtr<uint8_t>(area), r->values, r->monitor != 0, destination.Words());
  destination.Store();
  return r->next;
}

// ---- GX640, LI7200, LI7700 ----

LoggerAddr CompileGX640(uint32_t* header) {
  auto* r = AllocQrbRecord<Gx640Record>(kExecutorGx640);
  LoggerAddr self = AddrOf(r);
  if (!JoinQrbChain(self, &r->chain, kExecutorGx640Transfer)) return kStop;
  // The device picks the layout row: 1 for LI7200, 2 for LI7700 and 0 otherwise.
  r->device = gCurrentInstruction == instr::kLI7200 ? 1 : (gCurrentInstruction == instr::kLI7700 ? 2 : 0);
  int32_t reps = Param(header, 2);
  r->reps = static_cast<uint8_t>(reps);
  r->address = static_cast<uint8_t>(Param(header, 3));
  int32_t mode = Param(header, 4);
  // A mode outside the table is reported and read as mode 0.
  if (mode > 7) ReportError("%s Invalid mode.", CurrentName());
  r->mode = static_cast<uint8_t>(mode >= 0 && mode <= 7 ? mode : 0);
  const Layout& layout = kGx640LayoutTable[r->device][r->mode];
  r->valuesPerRep = layout.values;
  r->bytesPerRep = layout.bytes;
  // Units round the reply bytes up: 37 bytes take 19 units.
  r->unitsPerRep = static_cast<uint8_t>((layout.bytes + 1) / 2);
  r->destination = Destination(&r->destinationCode, header[1], layout.values * r->reps);
  FinishDevice(r, Param(header, 3), uint32_t{r->reps} * r->unitsPerRep);
  return self;
}

LoggerAddr Gx640Transfer(LoggerAddr record) {
  const auto* r = HostPtr<Gx640Record>(record);
  for (uint32_t i = 0; i < r->reps; ++i) {
    BeginFrame();
    // Repetition i uses address + i, and mode × 2 + 1 is its request nibble.
    HwQrbWriteByte(static_cast<int32_t>(((r->address + i) * 16 + r->mode * 2u + 1) & 0xFF));
    // GX640 mode 4 waits 1000 with HwDelay's second argument set; LI7200 waits 150 and the others
    // 100.
    if (r->device == 0 && r->mode == 4)
      HwDelay(1000, 1);
    else
      HwDelay(r->device == 1 ? 150 : 100, 0);
    ReadReply(r->bytesPerRep);
    HwQrbEnd();
    // Each repetition moves the position by its whole units, so frame i lies at i × unitsPerRep ×
    // 2 bytes, where ExecGx640 looks for it.
    if (gQrbWritePointer != 0) gQrbWritePointer += r->unitsPerRep * 2u;
  }
  QrbFinishTransfer(0, r->sequence, r->highPriority);
  return r->chain.next;
}

void ConvertGx640Frame(const Gx640Record* r, const uint8_t* frame, uint8_t* out) {
  const uint32_t values = r->valuesPerRep;
  const uint32_t data = r->bytesPerRep - 2u;
  if (QrbFrameEmpty(frame, r->bytesPerRep)) return FillNaN(out, values);
  // On a bad check the first value becomes -99999 and the rest become NaN.
  if (!QrbFrameCheckMatches(frame, data)) return MarkMismatch(out, values, values);
  // Floats are stored as they come; byte fields and 16-bit fields become floats of their own.
  auto floats = [&](uint32_t n) { std::memcpy(out, frame, n * 4); };
  auto bytesFrom = [&](uint32_t at, uint32_t first, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) StoreFloat(out, first + k, frame[at + k]);
  };
  if (r->device == 0) {
    switch (r->mode) {
      case 3: return bytesFrom(0, 0, 3);
      // Mode 4 has 8 floats in bytes 0..31 followed by three byte fields at 32..34, giving 11
      // values.
      case 4: floats(8); return bytesFrom(32, 8, 3);
      case 6: floats(3); return bytesFrom(12, 3, 1);
      default: return floats(values);
    }
  }
  if (r->device == 1) {
    if (r->mode == 6) return StoreFloat(out, 0, Word(frame));
    if (r->mode == 4) {
      // In LI7200 mode 4 (40 bytes, 38 data bytes) the first 36 bytes hold 9 floats, and the last
      // two data bytes are a 16-bit value stored as value 9.
      floats((data - 2) / 4);
      return StoreFloat(out, (data - 2) / 4, Word(frame + data - 2));
    }
    return floats(data / 4);
  }
  floats(data / 4);
  // For LI7700 modes 1..6 one float word is really an integer: word 3 in modes 1 and 2, word 4 in
  // modes 3 and 4, and word 1 in modes 5 and 6.
  uint32_t converted = r->mode == 1 || r->mode == 2 ? 3 : (r->mode == 3 || r->mode == 4 ? 4 : 1);
  if (r->mode >= 1 && r->mode <= 6) IntegerToFloat(out, converted);
}

LoggerAddr ExecGx640(LoggerAddr record) {
  auto* r = HostPtr<Gx640Record>(record);
  if (QrbPipeLineMain(r->sequence) && gMainScanRunning == 0) return r->next;
  DestinationWords destination(r->destination, r->destinationCode, uint32_t{r->valuesPerRep} * r->reps,
                               &r->warned);
  LoggerAddr area = QrbArea(r->basePointer, r->areaOffset);
  if (!RunDevice(record, r, kExecutorGx640Transfer, area) || area == 0 || !destination.Placed()) return r->next;
  for (uint32_t i = 0; i < r->reps; ++i)
    ConvertGx640Frame(r, HostPtr<uint8_t>(area + i * r->unitsPerRep * 2u), destination.Words(i * r->valuesPerRep));
  destination.Store();
  return r->next;
}

// ---- GXA ----

LoggerAddr CompileGXA(uint32_t* header) {
  auto* r = AllocQrbRecord<QrbFrameRecord>(kExecutorGxa);
  LoggerAddr self = AddrOf(r);
  if (!JoinQrbChain(self, &r->chain, kExecutorGxaTransfer)) return kStop;
  r->address = static_cast<uint8_t>(Param(header, 2));
  int32_t list = Param(header, 3);
  int32_t scanMode = Param(header, 4);
  // Out-of-range choices are reported and read as the first.
  if (list < 1 || list > 5) {
    ReportError("GXA Invalid data list; range 1..5.");
    list = 1;
  }
  if (scanMode < 1 || scanMode > 3) {
    ReportError("GXA Invalid scan mode; range 1..3.");
    scanMode = 1;
  }
  r->dataList = static_cast<uint8_t>(list - 1);
  r->scanMode = static_cast<uint8_t>(scanMode - 1);
  // The value count fixes the frame size: 31 values give 126 bytes and 63 units, which still fits
  // the byte fields.
  r->values = kGxaValueTable[list - 1][scanMode - 1];
  r->frameBytes = static_cast<uint8_t>(r->values * 4 + 2);
  r->units = static_cast<uint8_t>((r->frameBytes + 1) / 2);
  r->destination = Destination(&r->destinationCode, header[1], static_cast<int32_t>(r->values));
  FinishDevice(r, Param(header, 2), r->units);
  return self;
}

LoggerAddr GxaTransfer(LoggerAddr record) {
  const auto* r = HostPtr<QrbFrameRecord>(record);
  HwQrbBegin();
  HwQrbStartFrame();
  HwDelay(kFrameDelay, 0);
  // The data list is sent in the request byte and the scan mode as a second byte, each followed by
  // kGxaDelay.
  HwQrbWriteByte((r->address * 16 + r->dataList * 2 + 1) & 0xFF);
  HwDelay(kGxaDelay, 0);
  HwQrbWriteByte(r->scanMode);
  HwDelay(kGxaDelay, 0);
  ReadReply(r->frameBytes);
  HwQrbEnd();
  QrbFinishTransfer(r->units, r->sequence, r->highPriority);
  return r->chain.next;
}

void ConvertGxaFrame(const uint8_t* frame, uint32_t values, uint8_t* out) {
  if (QrbFrameEmpty(frame, values * 4 + 2)) return FillNaN(out, values);
  if (!QrbFrameCheckMatches(frame, values * 4)) return MarkMismatch(out, values, values);
  // GXA floats are copied in the order received, with no byte swap.
  std::memcpy(out, frame, values * 4);
}

// ---- GX520 ----

LoggerAddr CompileGX520(uint32_t* header) {
  auto* r = AllocQrbRecord<QrbFrameRecord>(kExecutorGx520);
  LoggerAddr self = AddrOf(r);
  if (!JoinQrbChain(self, &r->chain, kExecutorGx520Transfer)) return kStop;
  r->address = static_cast<uint8_t>(Param(header, 2));
  int32_t option = Param(header, 3);
  // The all-values code selects the fifth table entry, 36 values; other options outside 0..3 are
  // reported and read as 0.
  if (option == kGx520AllValuesCode) {
    option = 4;
  } else if (option < 0 || option > 3) {
    ReportError("Invalid output option; range 0..3.");
    option = 0;
  }
  r->dataList = static_cast<uint8_t>(option);
  r->values = kGx520ValueTable[option];
  r->frameBytes = static_cast<uint8_t>(r->values * 4 + 2);
  r->units = static_cast<uint8_t>((r->frameBytes + 1) / 2);
  r->destination = Destination(&r->destinationCode, header[1], static_cast<int32_t>(r->values));
  FinishDevice(r, Param(header, 2), r->units);
  return self;
}

LoggerAddr Gx520Transfer(LoggerAddr record) {
  const auto* r = HostPtr<QrbFrameRecord>(record);
  BeginFrame();
  HwQrbWriteByte((r->address * 16 + r->dataList * 2 + 1) & 0xFF);
  HwDelay(kGx520Delay, 0);
  ReadReply(r->frameBytes);
  HwQrbEnd();
  QrbFinishTransfer(r->units, r->sequence, r->highPriority);
  return r->chain.next;
}

void ConvertGx520Frame(const uint8_t* frame, uint32_t values, uint8_t* out) {
  if (QrbFrameEmpty(frame, values * 4 + 2)) return FillNaN(out, values);
  if (!QrbFrameCheckMatches(frame, values * 4)) return MarkMismatch(out, values, 5);
  // Values come most significant byte first; words 4 and 7 are integers and become floats. Every
  // option has at least 8 values, so word 7 always exists.
  SwapBytes32(out, frame, values * 4);
  IntegerToFloat(out, 4);
  IntegerToFloat(out, 7);
}

namespace {

// GXA and GX520 share the executor: one frame into the destination.
LoggerAddr ExecQrbFrame(LoggerAddr record, uint32_t fn, void (*convert)(const uint8_t*, uint32_t, uint8_t*)) {
  auto* r = HostPtr<QrbFrameRecord>(record);
  if (QrbPipeLineMain(r->sequence) && gMainScanRunning == 0) return r->next;
  DestinationWords destination(r->destination, r->destinationCode, r->values, &r->warned);
  LoggerAddr area = QrbArea(r->basePointer, r->areaOffset);
  if (!RunDevice(record, r, fn, area) || area == 0 || !destination.Placed()) return r->next;
  convert(HostPtr<uint8_t>(area), r->values, destination.Words());
  destination.Store();
  return r->next;
}

}  // namespace

LoggerAddr ExecGxa(LoggerAddr record) { return ExecQrbFrame(record, kExecutorGxaTransfer, ConvertGxaFrame); }
LoggerAddr ExecGx520(LoggerAddr record) {
  return ExecQrbFrame(record, kExecutorGx520Transfer, ConvertGx520Frame);
}

// ---- GX520Configure ----

LoggerAddr CompileGX520Configure(uint32_t* header) {
  auto* r = AllocQrbRecord<Gx520ConfigRecord>(kExecutorGx520Config);
  LoggerAddr self = AddrOf(r);
  // Without a chained command the record is never linked, and each run sends directly.
  r->chain.fn = kExecutorGx520ConfigTransfer;
  r->result = GetParamType(&r->resultCode, header[1], &r->resultClass);
  r->resultClass = HeldClass(r->resultClass, r->result);
  r->addressAt = GetParamType(&r->addressCode, header[2], &r->addressClass);
  int32_t address = 0;
  // An address known only at run time is checked as address 0 (it books the control port).
  if (!ConstantIntValue(header[2], r->addressAt, r->addressClass, &address)) address = 0;
  CheckQrbAddress(address, CurrentName());
  r->commandAt = GetParamType(&r->commandCode, header[3], &r->commandClass);
  r->direct = 1;
  int32_t command = 0;
  // Only a constant command is considered for chaining, judged by its low byte.
  if (ConstantIntValue(header[3], r->commandAt, r->commandClass, &command) &&
      (command & 0xFF) >= kGx520ChainedCommand) {
    // A chained record books one two-byte unit for its status and must belong to an open scan;
    // otherwise compilation stops with kStop.
    if (QrbChainsRecords()) {
      r->direct = 0;
      r->chained = 1;
      CheckQrbPlacement(CurrentName(), 0);
      if (gOpenScanCount == 0) {
        ReportQrbOutsideScan();
        return kStop;
      }
      LinkQrbChainEntry(self, &r->chain, kExecutorGx520ConfigTransfer);
      QrbBufferAccount(1, &r->basePointer, &r->areaOffset);
    } else {
      ReportError("Invalid command for SequentialMode and Slow Sequences.");
    }
  }
  r->valueAt = GetParam(&r->valueCode, header[4]);
  // A LONG, DOUBLE or two-byte member value is kept as its element, read and stored by its own type: its
  // conversion to the FLOAT the parameter takes would leave one value in an evaluation's result slot.
  if (r->valueAt == 0) {
    LoggerAddr stepped = SteppedCode(r->valueCode);
    r->valueElement = static_cast<uint8_t>(stepped != r->valueCode && ElementFormKnownNow(stepped));
    r->valueCode = stepped;
  }
  // A chained command goes out at the start of every run of its scan, the first included, before the
  // statement has set address, command and value: the record's zeros then, with the value from where it
  // was compiled (such an element is found as the first send reads it).
  r->value = r->valueAt;
  // A constant value cannot take a query's answer, so ExecGx520Config sends no query for it.
  r->valueConstant = static_cast<uint8_t>(IsConstParam(&header[4]));
  return self;
}

// The float's bits go most significant byte first: 1.0f gives 3F 80 00 00. The check covers those
// four bytes and is sent low byte first.
void Gx520SetFrame(float value, uint8_t out[6]) {
  uint32_t bits = FloatBits(value);
  for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>(bits >> (24 - 8 * k));
  uint16_t check = CalcSignature(kSignatureSeed, out, out + 4);
  out[4] = static_cast<uint8_t>(check);
  out[5] = static_cast<uint8_t>(check >> 8);
}

namespace {

// The end of a configure transfer: the status at the write position, and the signal for a chained record.
LoggerAddr FinishGx520Config(const Gx520ConfigRecord* r, uint16_t status) {
  // The status is written at the write position for ExecGx520Config to read, and the position
  // moves past it.
  if (gQrbWritePointer != 0) {
    StoreAt<uint16_t>(HostPtr(gQrbWritePointer), status);
    gQrbWritePointer += 2;
  }
  // Outside Sequential mode a chained record signals the event of its priority.
  if (r->chained != 0 && gSequentialMode == 0) OsSignalEvent(kQrbDeviceEvent + r->highPriority);
  return r->chain.next;
}

}  // namespace

uint16_t Gx520SetStatus(uint8_t reply) {
  // 0xAA gives 1, 0x55 gives 0, and any other reply gives the no-status word.
  return reply == kGx520Accepted ? 1 : (reply == kGx520Refused ? 0 : kGx520NoStatus);
}

LoggerAddr Gx520ConfigTransfer(LoggerAddr record) {
  auto* r = HostPtr<Gx520ConfigRecord>(record);
  uint16_t status = kGx520NoStatus;
  // The value where the statement's last run found it (a chained set's first send: where it was
  // compiled), by the declared type of what holds it.
  const bool found = r->value != 0 || r->valueElement != 0;
  const ValueRun value = found ? ParamRunNow(r->value, r->valueCode, 1, &r->warned) : ValueRun{};
  BeginFrame();
  // Nibble 15 marks a configure request; the command byte follows.
  HwQrbWriteByte((r->address * 16 + kGx520ConfigNibble) & 0xFF);
  HwDelay(kGx520Delay, 0);
  HwQrbWriteByte(r->command);
  if (r->command < kGx520QueryCommand) {
    uint8_t frame[6];
    // A set sends the value as a float, with 0.0f passed as the fallback when there is no value.
    Gx520SetFrame(RunFloatOperand(value, 0.0f), frame);
    for (uint8_t b : frame) HwQrbWriteByte(b);
    HwDelay(kGx520Delay, 0);
    uint8_t reply = 0;
    HwQrbReadBytes(&reply, 1, 0);
    status = Gx520SetStatus(reply);
  } else {
    HwDelay(kGx520Delay, 0);
    uint8_t frame[6] = {};
    HwQrbReadBytes(frame, 6, 0);
    // A query answer counts only when it is non-empty and its check matches; otherwise the status
    // stays the no-status word.
    if (!QrbFrameEmpty(frame, 6) && QrbFrameCheckMatches(frame, 4)) {
      // The bus carries the FLOAT most significant byte first; the variable takes it by its own type
      // (a constant or an expression's result takes nothing).
      uint8_t word[4];
      SwapBytes32(word, frame, 4);
      StoreRunValue(value, 0, LoadAt<float>(word));
      status = 0;
    }
  }
  HwQrbEnd();
  return FinishGx520Config(r, status);
}

LoggerAddr ExecGx520Config(LoggerAddr record) {
  auto* r = HostPtr<Gx520ConfigRecord>(record);
  // The address, command and value are read afresh on each run, before the transfer uses them.
  r->address = static_cast<uint8_t>(OperandIntValue(r->addressAt, r->addressCode, r->addressClass));
  int32_t command = OperandIntValue(r->commandAt, r->commandCode, r->commandClass);
  r->value = Values(r->valueAt, r->valueCode, 1);
  r->budget = QrbTimeBudget();
  LoggerAddr area = AddrOf(&r->localStatus);
  // A chained record reads its status from the booked area and shifts the command; a direct one
  // uses the record's own status field.
  if (r->chained != 0) {
    area = QrbArea(r->basePointer, r->areaOffset);
    command = (command + kGx520ChainShift) & 0xFF;
  }
  r->command = static_cast<uint8_t>(command);
  uint32_t result = kNone;
  // A query into a constant value, or an address at or past kQrbAddresses, sends nothing, and the
  // result stays kNone.
  if ((r->valueConstant == 0 || command < kGx520QueryCommand) && r->address < kQrbAddresses) {
    bool done = true;
    if (r->chained != 0 && gSequentialMode == 0) {
      done = QrbWaitForChain(r->highPriority, r->budget);
    } else {
      QrbRunDirect(kExecutorGx520ConfigTransfer, record, area);
    }
    // A chain that did not finish within the budget leaves the result variable unchanged.
    if (!done) return r->next;
    uint16_t status = area != 0 ? LoadAt<uint16_t>(HostPtr(area)) : kGx520NoStatus;
    // A missing status also leaves the result at kNone.
    if (status != kGx520NoStatus) result = status;
  }
  // The result by the declared type of its variable: a byte its low byte, a whole number the 32-bit
  // status (or the no-value word), a FLOAT or DOUBLE the status as a number (NaN for none).
  const ValueRun to = OperandValueRun(r->result, r->resultCode, 1, r->resultClass, &r->warned);
  if (to.at == 0) return r->next;
  const bool word = to.type == kTypeLong || to.type == kTypeBoolean || to.type == kTypeUint4;
  if (!to.variable)
    WarnRunBounds(to);
  else if (to.size == 1)
    *HostPtr<uint8_t>(to.at) = static_cast<uint8_t>(result);
  else if (word)
    StoreAt<uint32_t>(HostPtr(to.at), result);
  else
    StoreRunValue(to, 0, result == kNone ? BitsToFloat(kQrbFloatNaN) : static_cast<double>(result));
  return r->next;
}
