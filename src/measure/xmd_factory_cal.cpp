/*
 * Writes a module's factory calibration block, or erases it. CompileXMD_FactCal records module
 * type, bus address, destination, calibration type and the values operand, then checks the type
 * against the family's list and the security code. At run time ExecXmdFactCal copies up to 400 of
 * the program's values. BuildFactCalFrame picks the family by module type, asks it for the value
 * count and lets its builder write the block after an 8-byte frame header. It then rewrites the
 * headers most significant byte first, closes the frame and ends it with a signature nullifier.
 * The frame goes to the module through HwKxbTransfer, and 0 or all ones is stored as the result.
 */
#include "measure/xmd_factory_cal.h"

#include <algorithm>
#include <cstring>

#include "base/checksums.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/xmd_factory_cal.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "measure/measure_services.h"
#include "measure/bus_modules.h"
#include "measure/xmd_power_tc.h"
#include "program/program_services.h"
#include "statements/run_values.h"
#include "values/address_lookup.h"

namespace {

// The erase type must carry a confirmation value; type 911 carries no values.
constexpr int32_t kTypeErase = 255;
constexpr int32_t kTypeNoValues = 911;
// Every count function sets this status, and BuildFactCalFrame sends it as the selector byte.
constexpr uint8_t kFactCalStatus = 2;
// The spectrum blocks of types 13 to 15 lead with this word before their values.
constexpr int32_t kSpectrumTableWord = 4;
// The most values a block carries (general type 12 in its widest form is below it).
constexpr int32_t kMaxBlockValues = 400;

enum class Family { kNone, kGeneral, kTemp50, kSpectrum };

// A module type outside the three families is unsupported and never gets a frame.
Family FamilyOf(int32_t moduleType) {
  if (IsAnalogFamilyType(moduleType)) return Family::kGeneral;
  if (moduleType == 224) return Family::kTemp50;
  if (moduleType == 260 || moduleType == 261) return Family::kSpectrum;
  return Family::kNone;
}

// Plain means float words: neither LONG nor STRING.
bool IsPlain(uint32_t valuesType) { return (valuesType & (kParamLong | kParamString)) == 0; }

float ValueAt(const uint32_t* values, int32_t k, uint32_t valuesType) {
  // A LONG word is converted to float; any other word is read as float bits.
  return (valuesType & kParamLong) != 0 ? static_cast<float>(static_cast<int32_t>(values[k])) : BitsToFloat(values[k]);
}

// The triangle count of the calibration grids: P(a, b) with a the larger and b the smaller value.
float GridCount(float x, float y) {
  // For x 3 and y 2: a 3, b 2, 4*5/2 - 1*2/2 = 9.
  const float a = std::max(x, y), b = std::min(x, y);
  return (a + 1) * (a + 2) / 2 - (a - b) * (a - b + 1) / 2;
}

int32_t FormulaG(const uint32_t* v, uint32_t t) {
  // A first value other than 1 gives the fixed count 313; otherwise, with grid values 3 and 2, the
  // count is 3 + 8*9 = 75.
  if (FloatToLongSaturated(ValueAt(v, 0, t)) != 1) return 313;
  return FloatToLongSaturated(3 + 8 * GridCount(ValueAt(v, 1, t), ValueAt(v, 2, t)));
}

int32_t FormulaT(const uint32_t* v, uint32_t t) {
  const int32_t mode = FloatToLongSaturated(ValueAt(v, 0, t));
  // Mode 1 starts from 94 and mode 2 from 4, and any other mode gives the fixed count 220. Mode 2
  // with first grid value 1 and grid values 0 and 0 gives head 4 + 2*30 = 64, plus GridCount 1, so
  // 65.
  if (mode != 1 && mode != 2) return 220;
  const float base = mode == 1 ? 94.0f : 4.0f;
  const int32_t head = FloatToLongSaturated(base + (ValueAt(v, 1, t) + 1) * 30);
  return FloatToLongSaturated(static_cast<float>(head) + GridCount(ValueAt(v, 2, t), ValueAt(v, 3, t)));
}

// Stores two 16-bit words most significant byte first.
void PutPairBigEndian(uint8_t* at, uint16_t first, uint16_t second) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(first >> 8), static_cast<uint8_t>(first),
                            static_cast<uint8_t>(second >> 8), static_cast<uint8_t>(second)};
  std::memcpy(at, bytes, 4);
}

// Type and count are stored in native order and cut to 16 bits; BuildFactCalFrame rewrites these
// four bytes most significant byte first.
uint8_t* PutHead(uint8_t* out, int32_t type, int32_t count) {
  StoreAt<uint16_t>(out, static_cast<uint16_t>(type));
  StoreAt<uint16_t>(out + 2, static_cast<uint16_t>(count));
  return out + 4;
}

uint8_t* PutWords(uint8_t* out, const uint32_t* words, int32_t n) {
  std::memcpy(out, words, static_cast<size_t>(n) * 4);
  return out + static_cast<size_t>(n) * 4;
}

// Types 1, 2, 7 and 9: one value, a LONG as it is and anything else truncated.
uint8_t* PutOneInteger(uint8_t* out, int32_t type, int32_t count, uint32_t t, const uint32_t* v) {
  // Each of these types carries exactly one value.
  if (count != 1) return nullptr;
  out = PutHead(out, type, 1);
  StoreAt<int32_t>(out, (t & kParamLong) != 0 ? static_cast<int32_t>(v[0]) : FloatToLongSaturated(BitsToFloat(v[0])));
  return out + 4;
}

// Plain values, `count` of them when the count is `wanted`.
uint8_t* PutPlain(uint8_t* out, int32_t type, int32_t count, int32_t wanted, uint32_t t, const uint32_t* v) {
  // LONG or STRING values and a count other than `wanted` give null.
  if (!IsPlain(t) || count != wanted) return nullptr;
  return PutWords(PutHead(out, type, count), v, count);
}

// Types 255 and 911, the same in every family.
uint8_t* PutErase(uint8_t* out, int32_t type, int32_t count, uint32_t t, const uint32_t* v) {
  // Both types carry no values. Erase also needs its first word to read 9999, as a LONG or as a
  // float; type 911 skips that check.
  if (count != 0) return nullptr;
  if (type == kTypeErase) {
    const bool confirmed = (t & kParamLong) != 0 ? static_cast<int32_t>(v[0]) == 9999 : BitsToFloat(v[0]) == 9999.0f;
    if (!confirmed) return nullptr;
  }
  return PutHead(out, type, 0);
}

// The spectrum tables: the leading word, then count - 1 values.
uint8_t* PutSpectrumTable(uint8_t* out, int32_t type, int32_t count, int32_t wanted, uint32_t t, const uint32_t* v) {
  // The leading word takes one of the `count` slots. Type 15, for example, has count 136: the word
  // 4, then 135 program values.
  if (!IsPlain(t) || count != wanted) return nullptr;
  out = PutHead(out, type, count);
  StoreAt<int32_t>(out, kSpectrumTableWord);
  return PutWords(out + 4, v, count - 1);
}

// Values of the program that a block of `type` reads.
int32_t ValuesRead(Family family, int32_t type, int32_t count) {
  // The erase reads its one confirmation value, and the spectrum tables one value fewer than their
  // count. The executor compares this figure with the words the program holds.
  if (type == kTypeErase) return 1;
  if (family == Family::kSpectrum && type >= 13 && type <= 15) return count - 1;
  return count;
}

int32_t ValueCountOf(Family family, int32_t type, uint8_t* status, const uint32_t* v, uint32_t t) {
  switch (family) {
    case Family::kGeneral: return FactCalValueCount(type, status, v, t);
    case Family::kTemp50: return Temp50FactCalValueCount(type, status, v, t);
    case Family::kSpectrum: return SpectrumFactCalValueCount(type, status);
    case Family::kNone: break;
  }
  return 0;
}

uint8_t* PayloadOf(Family family, uint8_t* out, int32_t type, int32_t count, uint32_t t, const uint32_t* v) {
  switch (family) {
    case Family::kGeneral: return BuildFactCalPayload(out, type, count, t, v);
    case Family::kTemp50: return BuildTemp50FactCalPayload(out, type, count, t, v);
    case Family::kSpectrum: return BuildSpectrumFactCalPayload(out, type, count, t, v);
    case Family::kNone: break;
  }
  return nullptr;
}

}  // namespace

bool FactCalTypeSupported(int32_t type) {
  switch (type) {
    case 0: case 1: case 2: case 6: case 7: case 8: case 9: case 12: case kTypeErase: case kTypeNoValues:
      return true;
    default:
      return false;
  }
}

bool Temp50FactCalTypeSupported(int32_t type) {
  switch (type) {
    case 0: case 1: case 2: case 9: case 11: case 12: case kTypeErase: case kTypeNoValues:
      return true;
    default:
      return false;
  }
}

bool SpectrumFactCalTypeSupported(int32_t type) {
  switch (type) {
    case 0: case 1: case 2: case 6: case 7: case 8: case 9: case 10: case 13: case 14: case 15: case kTypeErase:
    case kTypeNoValues:
      return true;
    default:
      return false;
  }
}

// An unsupported type also counts 1 here; the payload builder rejects it.
int32_t FactCalValueCount(int32_t type, uint8_t* status, const uint32_t* values, uint32_t valuesType) {
  *status = kFactCalStatus;
  if (type == 0) return 6;
  if (type == 12) return FormulaG(values, valuesType);
  if (type == kTypeErase || type == kTypeNoValues) return 0;
  return 1;
}

int32_t Temp50FactCalValueCount(int32_t type, uint8_t* status, const uint32_t* values, uint32_t valuesType) {
  *status = kFactCalStatus;
  if (type == 0) return 30;
  if (type == 11 || type == 12) return FormulaT(values, valuesType);
  if (type == kTypeErase || type == kTypeNoValues) return 0;
  return 1;
}

int32_t SpectrumFactCalValueCount(int32_t type, uint8_t* status) {
  *status = kFactCalStatus;
  switch (type) {
    case 0: return 1;
    case 10: return 8;
    case 13: case 14: return 181;
    case 15: return 136;
    case kTypeErase: case kTypeNoValues: return 0;
    default: return 1;
  }
}

uint8_t* BuildFactCalPayload(uint8_t* out, int32_t type, int32_t count, uint32_t t, const uint32_t* v) {
  switch (type) {
    case 0: {
      // Six values go in as three pairs: the first of each pair converted from float to integer,
      // the second copied as its raw word.
      if (!IsPlain(t) || count != 6) return nullptr;
      out = PutHead(out, type, 6);
      for (int32_t k = 0; k < 6; k += 2) {
        StoreAt<int32_t>(out, FloatToLongSaturated(BitsToFloat(v[k])));
        StoreAt<uint32_t>(out + 4, v[k + 1]);
        out += 8;
      }
      return out;
    }
    case 1: case 2: case 7: case 9: return PutOneInteger(out, type, count, t, v);
    case 6: case 8: return PutPlain(out, type, count, 1, t, v);
    // The count must equal FormulaG, which is 313 when the first value is not 1.
    case 12: return IsPlain(t) ? PutPlain(out, type, count, FormulaG(v, t), t, v) : nullptr;
    case kTypeErase: case kTypeNoValues: return PutErase(out, type, count, t, v);
    default: return nullptr;
  }
}

uint8_t* BuildTemp50FactCalPayload(uint8_t* out, int32_t type, int32_t count, uint32_t t, const uint32_t* v) {
  switch (type) {
    case 0: return PutPlain(out, type, count, 30, t, v);
    case 1: case 2: case 9: return PutOneInteger(out, type, count, t, v);
    case 11: case 12: {
      if (!IsPlain(t)) return nullptr;
      const int32_t mode = FloatToLongSaturated(ValueAt(v, 0, t));
      // For mode 1 or 2 the count must equal FormulaT; another mode needs a count of 220.
      const bool fits = ((mode == 1 || mode == 2) && count == FormulaT(v, t)) || (mode != 1 && count == 220);
      return fits ? PutPlain(out, type, count, count, t, v) : nullptr;
    }
    case kTypeErase: case kTypeNoValues: return PutErase(out, type, count, t, v);
    default: return nullptr;
  }
}

uint8_t* BuildSpectrumFactCalPayload(uint8_t* out, int32_t type, int32_t count, uint32_t t, const uint32_t* v) {
  switch (type) {
    // Types 0, 6 and 8 carry one plain value each.
    case 0: case 6: case 8: return PutPlain(out, type, count, 1, t, v);
    case 1: case 2: case 7: case 9: return PutOneInteger(out, type, count, t, v);
    case 10: return PutPlain(out, type, count, 8, t, v);
    case 13: case 14: return PutSpectrumTable(out, type, count, 181, t, v);
    case 15: return PutSpectrumTable(out, type, count, 136, t, v);
    case kTypeErase: case kTypeNoValues: return PutErase(out, type, count, t, v);
    default: return nullptr;
  }
}

std::vector<uint8_t> BuildFactCalFrame(int32_t moduleType, int32_t type, uint32_t valuesType, const uint32_t* values,
                                       uint8_t* selector) {
  const Family family = FamilyOf(moduleType);
  *selector = 0;
  if (family == Family::kNone) return {};
  const int32_t count = ValueCountOf(family, type, selector, values, valuesType);
  // A count above 400 or below 0 would overrun the frame or the values work area, so no frame is
  // built.
  if (count < 0 || count > kMaxBlockValues) return {};
  // Frame header 8, block head 4, values 4*count, closing pair 4 and nullifier 2 give 18 +
  // 4*count, rounded up to 8. Count 6 gives 42 and so 48 bytes: values 12 to 35, closing pair 36
  // to 39, zero padding, nullifier 46 to 47.
  const size_t length = (18 + 4 * static_cast<size_t>(count) + 7) / 8 * 8;
  std::vector<uint8_t> frame(length, 0);
  // The block starts after the 8-byte frame header, and `end` points just past its values.
  const uint8_t* end = PayloadOf(family, frame.data() + 8, type, count, valuesType, values);
  if (end == nullptr) return {};
  // The frame and block headers and the closing pair go most significant byte first.
  PutPairBigEndian(frame.data(), 256, 1);
  StoreAt<uint32_t>(frame.data() + 4, kFactCalFrameGuard);
  // The block's type and count, written in native order by PutHead, are read back and stored most
  // significant byte first.
  PutPairBigEndian(frame.data() + 8, LoadAt<uint16_t>(frame.data() + 8), LoadAt<uint16_t>(frame.data() + 10));
  // The closing pair goes right after the values, before the zero padding.
  PutPairBigEndian(const_cast<uint8_t*>(end), 257, 0);
  // The signature covers all bytes but the last two, and its nullifier goes into those two, most
  // significant byte first.
  const uint16_t nullifier = SignatureNullifier(CalcSignature(kSignatureSeed, frame.data(), frame.data() + length - 2));
  frame[length - 2] = static_cast<uint8_t>(nullifier >> 8);
  frame[length - 1] = static_cast<uint8_t>(nullifier);
  return frame;
}

LoggerAddr CompileXMD_FactCal(uint32_t* header) {
  MarkModuleScanRun();
  auto* r = NewRecord<XmdFactCalRecord>(kExecutorXmdFactCal);
  r->moduleType = static_cast<int32_t>(header[1]);
  r->address = CheckBusAddress(static_cast<int32_t>(header[2]));
  r->destination = GetParam(&r->destinationCode, header[3]);
  if (r->destination == 0) r->destinationCode = SteppedCode(r->destinationCode);
  r->calibrationType = static_cast<int32_t>(header[4]);
  r->values = GetParamType(&r->valuesCode, header[5], &r->valuesType);
  const int32_t type = r->calibrationType;
  bool supported = false;
  // A module outside the three families leaves `supported` false and is reported.
  switch (FamilyOf(r->moduleType)) {
    case Family::kGeneral: supported = FactCalTypeSupported(type); break;
    case Family::kTemp50: supported = Temp50FactCalTypeSupported(type); break;
    case Family::kSpectrum: supported = SpectrumFactCalTypeSupported(type); break;
    case Family::kNone: break;
  }
  if (!supported) ReportError("Calibration type %d not supported by module %s.", type, ModuleNameText(r->moduleType));
  if (gCurrentSequence != 0) ReportError("XMD_FactCal not allowed in slow sequence");
  const uint32_t code = header[6];
  // An erase with the erase code only warns. Any other code is an error, and so is the write code
  // on an erase.
  if (type == kTypeErase && code == kFactCalEraseCode)
    ReportWarning("This program will erase factory stored Calibration values from the module at KXB address %d",
                  r->address);
  else if (code != (type == kTypeErase ? kFactCalEraseCode : kFactCalWriteCode))
    ReportError("XMD_FactCal Incorrect Security Code");
  return AddrOf(r);
}

LoggerAddr ExecXmdFactCal(LoggerAddr record) {
  auto* r = HostPtr<XmdFactCalRecord>(record);
  // A fixed values address is used as it is; otherwise the code is evaluated at run time, and 0
  // means there are no values.
  LoggerAddr at = r->values != 0 ? r->values : (r->valuesCode != 0 ? EvaluateExpression(r->valuesCode, 0, 0) : 0);
  // The values the program holds from `at` on; the rest of the work area reads 0.
  std::vector<uint32_t> values(kMaxBlockValues, 0);
  int32_t held = 0;
  if (at != 0) {
    const LoggerAddr end = VariableEndAddress(at);
    // Held words run from `at` to the variable's end, capped at 400; a ten-float array gives 10.
    // When the end is not past `at`, one word is taken.
    held = end > at ? static_cast<int32_t>(std::min<uint32_t>((end - at) / 4, kMaxBlockValues)) : 1;
    std::memcpy(values.data(), HostPtr(at), static_cast<size_t>(held) * 4);
  }
  uint8_t selector = 0;
  std::vector<uint8_t> frame = BuildFactCalFrame(r->moduleType, r->calibrationType, r->valuesType, values.data(),
                                                 &selector);
  // A block that needs more values than the program holds is not sent.
  if (!frame.empty()) {
    // The block count is read back from frame bytes 10 and 11, most significant byte first.
    const int32_t count = frame[10] << 8 | frame[11];
    // Spectrum type 13 has count 181 and reads 180 values, so a program holding 100 words sends
    // nothing.
    if (ValuesRead(FamilyOf(r->moduleType), r->calibrationType, count) > held) frame.clear();
  }
  // The transfer answers 0 for a block it took; a refused block and one never built give all bits set.
  uint32_t result = 0xFFFFFFFFu;
  if (!frame.empty() &&
      HwKxbTransfer(static_cast<uint32_t>(r->address), selector, frame.data(), static_cast<int32_t>(frame.size())) == 0)
    result = 0;
  // The result word as it is into a word; into a two-byte member its value as a FLOAT (NaN for the
  // failure's all ones) in the member's own two bytes.
  ValueRun to = ParamRunNow(r->destination, r->destinationCode, 0, nullptr);
  // The result is stored only when the destination has a place.
  if (to.at != 0) StoreRunWord(to, 0, result, false);
  return r->next;
}
