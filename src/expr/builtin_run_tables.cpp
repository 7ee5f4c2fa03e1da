// The two run tables, the host-platform and communication slots, and the evaluator's built-in call
// operations.
#include "expr/builtin_run_tables.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "base/numeric.h"
#include "base/row_checks.h"
#include "expr/builtin_file.h"
#include "expr/builtin_math.h"
#include "expr/builtin_text.h"
#include "expr/builtin_time.h"
#include "expr/eval_machine.h"
#include "expr/family_services.h"
#include "expr/function_rows.h"
#include "expr/host_call_test_hooks.h"
#include "values/value_conversions.h"
#include "base/host_platform.h"

namespace {

HostCallRecorder gHostCallRecorder = nullptr;

// A host-platform slot: takes its argument words off and answers the host's fixed value.
uint32_t HostSlot(uint32_t*& stk, int words, int32_t result) {
  stk -= words;
  if (gHostCallRecorder != nullptr) gHostCallRecorder(stk + 1, words);
  return LongResult(result);
}

// ---- host-platform slots: the words each takes as its argument check lays them out ----
uint32_t OsSerialClose(uint32_t*& stk) { return HostSlot(stk, 1, 0); }
uint32_t OsSerialFlush(uint32_t*& stk) { return HostSlot(stk, 1, 0); }
uint32_t OsSerialOut(uint32_t*& stk) { return HostSlot(stk, 5, 0); }
uint32_t OsVoiceKey(uint32_t*& stk) { return HostSlot(stk, 1, 0); }
uint32_t OsVoiceNumber(uint32_t*& stk) { return HostSlot(stk, 1, 0); }
uint32_t OsDialVoice(uint32_t*& stk) { return HostSlot(stk, 2, 0); }
uint32_t OsCheckPort(uint32_t*& stk) { return HostSlot(stk, 1, 0); }
uint32_t OsSerialInBlock(uint32_t*& stk) { return HostSlot(stk, 3, 0); }
uint32_t OsSerialInChk(uint32_t*& stk) { return HostSlot(stk, 1, 0); }
uint32_t OsRoute(uint32_t*& stk) { return HostSlot(stk, 1, 0); }
uint32_t OsLoadFieldCal(uint32_t*& stk) { return HostSlot(stk, 1, 0); }
uint32_t OsNewFieldCal(uint32_t*& stk) { return HostSlot(stk, 0, 0); }
uint32_t OsIPTrace(uint32_t*& stk) { return HostSlot(stk, 1, 0); }
// TCPOPEN: address, port, then the inline timeout, connection count and client; a connection count
// (never 0 when given) comes with the LONG variable that receives the connection, one word more.
uint32_t OsTCPOpen(uint32_t*& stk) { return HostSlot(stk, stk[-1] != 0 ? 6 : 5, 1); }
uint32_t OsTCPClose(uint32_t*& stk) { return HostSlot(stk, 1, 0); }
// FTPCLIENT: six arguments, the timeout and two inline words (the optional host group taken out).
uint32_t OsFTPClient(uint32_t*& stk) { return HostSlot(stk, 9, 0); }
uint32_t OsNetworkTimeProtocol(uint32_t*& stk) { return HostSlot(stk, 4, 1); }
uint32_t OsPPPClose(uint32_t*& stk) { return HostSlot(stk, 0, 0); }
// UDPDATAGRAM: six arguments and the client, which is 0 unless the seventh argument (the LONG variable)
// was given.
uint32_t OsUDPDataGram(uint32_t*& stk) { return HostSlot(stk, stk[0] != 0 ? 8 : 7, 1); }
uint32_t OsUDPOpen(uint32_t*& stk) { return HostSlot(stk, 5, 1); }
uint32_t OsPingIP(uint32_t*& stk) { return HostSlot(stk, 3, 0); }
// The HTTP calls: their texts (three for HTTPGET, four for HTTPPOST and HTTPPUT), the timeout and an
// inline 0 (the optional host group taken out). EMAILRELAY: its four arguments and the fifth, or the
// inline 0 that stands for it (the host group, timeout and inline 0 after a fifth taken off).
uint32_t OsHTTPGet(uint32_t*& stk) { return HostSlot(stk, 5, 0); }
uint32_t OsHTTPPost(uint32_t*& stk) { return HostSlot(stk, 6, 0); }
uint32_t OsHTTPPut(uint32_t*& stk) { return HostSlot(stk, 6, 0); }
uint32_t OsEmailRelay(uint32_t*& stk) { return HostSlot(stk, 5, 0); }
uint32_t OsMQTTPublish(uint32_t*& stk) { return HostSlot(stk, 4, 0); }
uint32_t OsMQTTSubscribe(uint32_t*& stk) { return HostSlot(stk, 3, 0); }
uint32_t OsMQTTUnsubscribe(uint32_t*& stk) { return HostSlot(stk, 1, 0); }
uint32_t OsSmsRecv(uint32_t*& stk) { return HostSlot(stk, 3, 0); }
uint32_t OsJSONParse(uint32_t*& stk) { return HostSlot(stk, 4, -2); }
uint32_t OsJSONValue(uint32_t*& stk) { return HostSlot(stk, 4, 0); }

// The four words at offsets -3 to 0: a count that is decremented by one, a second count, two texts.
uint32_t OsDialModem(uint32_t*& stk) {
  const char* second = TextAt(PopWord(stk));
  const char* first = TextAt(PopWord(stk));
  int32_t count2 = PopLong(stk);
  int32_t count1 = static_cast<int32_t>(PopWord(stk) - 1u);
  return LongResult(first[0] == '\0' || second[0] == '\0' || count1 == 0 || count2 == 0 ? 1 : 0);
}

// ---- communication slots: the serial ports and the XML reader belong to the communications side ----
uint32_t BuiltinArrayIndex(uint32_t*& stk) {
  return LongResult(gFamilyServices.wirelessArrayIndex(TextAt(PopWord(stk))));
}
uint32_t BuiltinSerialOpen(uint32_t*& stk) { return gFamilyServices.runSerialOpen(stk); }
uint32_t BuiltinComPortIsActive(uint32_t*& stk) { return gFamilyServices.runComPortIsActive(stk); }
uint32_t BuiltinXmlParse(uint32_t*& stk) { return gFamilyServices.runXmlParse(stk); }
// EMAILSEND and EMAILRECV do nothing at run time in this system: the eight texts, the destination and
// the timeout (EMAILSEND's host group or EMAILRECV's further destinations taken out).
uint32_t BuiltinEmail(uint32_t*& stk) { return HostSlot(stk, 10, 0); }

}  // namespace

const BuiltinRoutine BuiltinRunTable[] = {
    BuiltinZero,             // 0 TIMER
    BuiltinSin,              // 1
    BuiltinCos,              // 2
    BuiltinExp,              // 3
    BuiltinInt,              // 4 INT, FLOOR
    BuiltinAve,              // 5
    BuiltinAbs,              // 6
    BuiltinSqr,              // 7
    BuiltinLog,              // 8 LOG, LN
    BuiltinPwr,              // 9
    BuiltinTimerStart,       // 10
    BuiltinTimerStop,        // 11
    BuiltinTimerReset,       // 12
    BuiltinTimerStopReset,   // 13
    BuiltinTimerRead,        // 14
    BuiltinAtn,              // 15
    BuiltinSgn,              // 16
    BuiltinTan,              // 17
    BuiltinRandomize,        // 18
    BuiltinRnd,              // 19
    BuiltinFrac,             // 20
    BuiltinCsgn,             // 21
    BuiltinFix,              // 22
    BuiltinAsin,             // 23
    BuiltinAtn2,             // 24
    BuiltinAcos,             // 25
    BuiltinLog10,            // 26
    BuiltinSinh,             // 27
    BuiltinTanh,             // 28 (no call uses it)
    BuiltinCosh,             // 29
    BuiltinIif,              // 30 (IIF runs as an evaluator operation)
    BuiltinCeiling,          // 31
    BuiltinRound,            // 32
    BuiltinIfTime,           // 33 IFTIME, TIMEINTOINTERVAL
    BuiltinInStr,            // 34
    BuiltinStrComp,          // 35
    BuiltinSerialOpen,       // 36
    OsSerialClose,           // 37
    OsSerialFlush,           // 38
    OsSerialOut,             // 39
    OsDialModem,             // 40
    OsVoiceKey,              // 41
    OsVoiceNumber,           // 42
    OsDialVoice,             // 43
    BuiltinTimeUntilTransmit,  // 44
    OsCheckPort,             // 45
    OsSerialInBlock,         // 46
    BuiltinLen,              // 47
    OsSerialInChk,           // 48
    BuiltinHexToDec,         // 49
    BuiltinCheckSum,         // 50
    BuiltinFileWrite,        // 51
    BuiltinFileOpen,         // 52
    BuiltinFileClose,        // 53
    BuiltinFileSize,         // 54
    BuiltinFileTime,         // 55
    BuiltinFileRename,       // 56
    BuiltinFileCopy,         // 57
    BuiltinFileRead,         // 58
    BuiltinFileReadLine,     // 59
    OsRoute,                 // 60
    OsLoadFieldCal,          // 61
    OsNewFieldCal,           // 62
    BuiltinAscii,            // 63
    OsIPTrace,               // 64
    OsTCPOpen,               // 65
    OsTCPClose,              // 66
    OsFTPClient,             // 67
    OsNetworkTimeProtocol,   // 68
    BuiltinEmail,            // 69 EMAILSEND, EMAILRECV
    OsPPPClose,              // 70
    OsUDPDataGram,           // 71
    OsUDPOpen,               // 72
    BuiltinComPortIsActive,  // 73
    OsPingIP,                // 74
    OsHTTPGet,               // 75
    OsHTTPPost,              // 76
    BuiltinXmlParse,         // 77
    BuiltinInlineWord,       // 78 SIGNATURE
    BuiltinFileList,         // 79
    BuiltinSecsSince1990,    // 80
    BuiltinClockChange,      // 81
    BuiltinFileEncrypt,      // 82
    BuiltinDaylightSaving,   // 83
    BuiltinDaylightSavingUS,  // 84
    BuiltinArrayIndex,       // 85
    BuiltinArrayLength,      // 86
    BuiltinEncryption,       // 87
    BuiltinTanh,             // 88
    OsHTTPPut,               // 89
    BuiltinSprintf,          // 90
    BuiltinTimeIsBetween,    // 91
    BuiltinInlineWord,       // 92 LINENUM
    BuiltinZero,             // 93 CTYPE (compiled without a call)
    OsEmailRelay,            // 94
    BuiltinTypeOf,           // 95
    BuiltinAbsLong,          // 96
    BuiltinWatchdogTimer,    // 97
    OsMQTTPublish,           // 98
    OsMQTTSubscribe,         // 99
    OsMQTTUnsubscribe,       // 100
    OsSmsRecv,               // 101
    BuiltinGzip,             // 102
    OsJSONParse,             // 103
    OsJSONValue,             // 104
};

const BuiltinDoubleRoutine BuiltinDoubleRunTable[] = {
    nullptr,                // 0
    BuiltinSinDouble,       // 1
    BuiltinCosDouble,       // 2
    BuiltinExpDouble,       // 3
    BuiltinIntDouble,       // 4
    BuiltinAveDouble,       // 5
    BuiltinAbsDouble,       // 6
    BuiltinSqrDouble,       // 7
    BuiltinLogDouble,       // 8
    BuiltinPwrDouble,       // 9
    nullptr,                // 10
    nullptr,                // 11
    nullptr,                // 12
    nullptr,                // 13
    nullptr,                // 14
    BuiltinAtnDouble,       // 15
    BuiltinSgnDouble,       // 16
    BuiltinTanDouble,       // 17
    nullptr,                // 18
    BuiltinRndDouble,       // 19
    BuiltinFracDouble,      // 20
    BuiltinCsgnDouble,      // 21
    BuiltinFixDouble,       // 22
    BuiltinAsinDouble,      // 23
    BuiltinAtn2Double,      // 24
    BuiltinAcosDouble,      // 25
    BuiltinLog10Double,     // 26
    BuiltinSinhDouble,      // 27
    BuiltinTanhDouble,      // 28
    BuiltinCoshDouble,      // 29
    BuiltinIifDouble,       // 30
    BuiltinCeilingDouble,   // 31
    BuiltinRoundDouble,     // 32
};

namespace {
// The slot counts follow from the tables' rows.
constexpr int kBuiltinSlotCount = static_cast<int>(std::size(BuiltinRunTable));
constexpr int kBuiltinDoubleSlotCount = static_cast<int>(std::size(BuiltinDoubleRunTable));

// A function row of the FLOAT or LONG class names its routine by its slot (FINDSPA's number is its
// evaluator operation instead): a slot past the end of BuiltinRunTable would run nothing, answer 0 and
// leave the call's arguments on the value stack. The first row at fault is named where the check fails.
constexpr int kSlotWithoutRoutine = FirstFunctionRowWhere([](const FunctionTableEntry& f) {
  return SlotKindOf(f) == FunctionSlotKind::kRoutine && f.number >= static_cast<uint32_t>(kBuiltinSlotCount);
});
template <RowName Row>
struct FunctionSlotWithoutRoutine {
  static_assert(Row.Empty(), "this built-in function's slot has no routine in BuiltinRunTable");
  static constexpr bool ok = true;
};
static_assert(FunctionSlotWithoutRoutine<RowName(FunctionRowName(kSlotWithoutRoutine))>::ok);
}  // namespace

BuiltinDoubleRoutine GetDoubleFunctionSlot(int32_t number) {
  if (number < 0 || number >= 31) return nullptr;
  return BuiltinDoubleRunTable[number];
}

uint32_t CallBuiltin(int32_t slot, uint32_t*& stk) {
  if (slot < 0 || slot >= kBuiltinSlotCount || BuiltinRunTable[slot] == nullptr) return 0;
  return BuiltinRunTable[slot](stk);
}

double CallBuiltinDouble(int32_t slot, uint32_t*& stk) {
  if (slot < 0 || slot >= kBuiltinDoubleSlotCount || BuiltinDoubleRunTable[slot] == nullptr) return 0.0;
  return BuiltinDoubleRunTable[slot](stk);
}

// ---------------------------------------------------------------------------------------------------
// The call operations.

namespace {

double FloatToDoubleValue(uint32_t v) { return IsNan(v) != 0 ? DoubleNan() : static_cast<double>(AsFloat(v)); }

// Places a DOUBLE result where the call's first argument began: two slots above the routine's top after
// DOUBLE arguments, one slot above after 32-bit ones. A call without arguments follows the rule of the
// DOUBLE pushes: two slots above after a DOUBLE-flagged operation, one otherwise.
void PlaceDouble(EvalState& s, const uint32_t* before, double value, bool doubleArguments) {
  bool two = s.stk != before ? doubleArguments : DoubleBelowAtFirstSlot(s);
  s.stk += two ? 2 : 1;
  StoreDouble(s.stk, value);
  FinishDouble(s);
}

// The file-size and file-time call: a file number read through its address (FLOAT, LONG or DOUBLE, a
// fraction truncated), or a file name that is opened around the call (never while compiling).
void RunFileCall(EvalState& s) {
  uint32_t flags = s.pc[0];
  auto slot = static_cast<int32_t>(s.pc[2]);
  s.pc += 3;
  if (flags == 0 || flags == kOpLong || flags == kOpDouble) {
    const uint32_t* value = HostPtr<const uint32_t>(*s.stk);
    if (value == nullptr) *s.stk = kLongNan;
    else if (flags == kOpDouble) *s.stk = static_cast<uint32_t>(TruncateToLong(LoadAt<double>(value)));
    else *s.stk = flags == 0 ? static_cast<uint32_t>(TruncateToLong(AsFloat(*value))) : *value;
    uint32_t result = CallBuiltin(slot, s.stk);
    *++s.stk = result;
    return;
  }
  int32_t handle = 0;
  if (gRunState != kRunStateCompiling) handle = OsFileOpen(TextAt(*s.stk), "r");
  *s.stk = static_cast<uint32_t>(handle);
  uint32_t result = CallBuiltin(slot, s.stk);
  *++s.stk = result;
  if (handle != 0) OsFileClose(handle);
}

// The words a slot's check pushes after its optional words (the timeout and inline words), which the
// routine takes: the optional words lie under them.
int32_t WordsAfterOptional(int32_t slot) {
  switch (slot) {
    case 67:  // FTPCLIENT: the timeout, 0, 0
      return 3;
    case 75:  // HTTPGET, HTTPPOST, HTTPPUT: the timeout, 0
    case 76:
    case 89:
      return 2;
    case 69:  // EMAILSEND, EMAILRECV: the timeout
      return 1;
    default:  // EMAILRELAY: all that follows its fifth argument goes
      return 0;
  }
}

// Takes out the `count` optional words that lie under the top `above` words.
void DropOptionalWords(EvalState& s, uint32_t count, int32_t above) {
  if (count == 0) return;
  uint32_t* kept = s.stk - above + 1;
  std::memmove(kept - count, kept, static_cast<size_t>(above) * sizeof(uint32_t));
  s.stk -= count;
}

}  // namespace

void SetHostCallRecorder(HostCallRecorder recorder) { gHostCallRecorder = recorder; }

void RunBuiltinCallOp(EvalState& s) {
  if (s.op == kOpFileCall) return RunFileCall(s);
  uint32_t word = *s.pc++;
  auto slot = static_cast<int32_t>(word & kCallSlotMask);
  // The words of optional arguments the routine does not take lie under the words that follow them.
  DropOptionalWords(s, word >> kCallExtraShift, WordsAfterOptional(slot));
  const uint32_t* before = s.stk;
  switch (s.op) {
    case kOpCall:
    case kOpCall | kOpLong: {
      uint32_t result = CallBuiltin(slot, s.stk);
      *++s.stk = result;
      return;
    }
    case kOpCallIntegerAsFloat: {
      uint32_t result = CallBuiltin(slot, s.stk);
      *++s.stk = LongToFloatWord(result);
      return;
    }
    case kOpCall | kOpDouble: {
      double result = CallBuiltinDouble(slot, s.stk);
      return PlaceDouble(s, before, result, true);
    }
    case kOpCallFloatAsDouble: {
      uint32_t result = CallBuiltin(slot, s.stk);
      return PlaceDouble(s, before, FloatToDoubleValue(result), false);
    }
    case kOpCallIntegerAsDouble: {
      uint32_t result = CallBuiltin(slot, s.stk);
      return PlaceDouble(s, before, LongToDoubleValue(result), false);
    }
    default:
      End(s, 0);
      return;
  }
}
