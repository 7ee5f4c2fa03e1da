// The argument checks of the built-in functions that compile their own arguments. Each check is called
// with the token after the function name (the "(" already read when the call has one), compiles the
// arguments through the expression compiler's helpers, hands the run-time implementation its work areas
// as inline words (38) and returns the run-time slot. On return the current token is the ")" of the
// call, not yet read; bit 31 of the result says that the check has read past it.
#include "expr/builtin_checks.h"

#include <cstring>

#include "base/checksums.h"
#include "base/clock.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "base/checksums.h"
#include "expr/builtin_text.h"
#include "expr/emitter.h"
#include "expr/expr_code.h"
#include "expr/expr_compiler.h"
#include "expr/function_table.h"
#include "expr/tokenizer.h"
#include "base/host_platform.h"
#include "expr/family_services.h"
#include "expr/sequence_state.h"
#include "expr/table_field_operand.h"
#include "values/address_lookup.h"
#include "values/data_types.h"

TimerEntry* gTimerTable = nullptr;
int32_t gTimerCount = 0;
LoggerAddr gHostList = 0;

namespace {

constexpr uint32_t kSlotReadPast = 0x80000000u;
constexpr int32_t kNoConstant = static_cast<int32_t>(0x80000000u);

// Argument kinds of convertArgument; kAsIs leaves the value as compiled.
constexpr int32_t kFloat = 0, kText = 1, kLong = 2, kDouble = 4, kAsIs = -1;

int32_t Level0() { return ExprKind() * 8; }

void Inline(uint32_t word) {
  emitOpcode(38);
  emitWord(word);
}

void* Area(int32_t bytes) { return MemAlloc(bytes); }

// One argument at level word 0, converted by its kind.
void CompileArg(int32_t kind) {
  ParseExpressionLevel(Level0());
  if (kind != kAsIs) convertArgument(gCodePos, kind);
}

// An argument that a , must follow (read); otherwise ExprError 16.
bool ArgComma(int32_t kind) {
  CompileArg(kind);
  if (gToken != kTokComma) {
    SetExprError(kExprExpectsComma);
    return false;
  }
  NextExpressionToken();
  return true;
}

// The last argument: ) must follow (left unread); otherwise ExprError 12.
bool ArgClose(int32_t kind) {
  CompileArg(kind);
  if (gToken != kTokCloseParen) {
    SetExprError(kExprCloseParen);
    return false;
  }
  return true;
}

// An argument that optional arguments may follow: ) or , must follow (left unread).
bool ArgThenOptional(int32_t kind) {
  CompileArg(kind);
  if (gToken != kTokCloseParen && gToken != kTokComma) {
    SetExprError(kExprCloseParen);
    return false;
  }
  return true;
}

// A list of arguments by kind letters (S text, L LONG, F FLOAT, R by reference, A as it is), each
// followed by a , (read). False at the first missing , .
bool ArgsComma(const char* kinds) {
  for (const char* k = kinds; *k != '\0'; ++k) {
    if (*k == 'R') {
      ParseExpressionLevel(Level0());
      PassByReference();
      if (gToken != kTokComma) {
        SetExprError(kExprExpectsComma);
        return false;
      }
      NextExpressionToken();
      continue;
    }
    int32_t kind = *k == 'S' ? kText : *k == 'L' ? kLong : *k == 'F' ? kFloat : kAsIs;
    if (!ArgComma(kind)) return false;
  }
  return true;
}

// A by-reference argument, then ) or , as `close` asks.
bool ReferenceArg(bool close) {
  ParseExpressionLevel(Level0());
  PassByReference();
  if (close && gToken != kTokCloseParen) {
    SetExprError(kExprCloseParen);
    return false;
  }
  if (!close && gToken != kTokComma) {
    SetExprError(kExprExpectsComma);
    return false;
  }
  if (!close) NextExpressionToken();
  return true;
}

// A constant argument that optional arguments may follow: the ExprError 12 that it sets when , follows
// instead of ) is withdrawn, and only that one.
int32_t ConstantThenOptional() {
  int32_t before = gExprError;
  int32_t value = constantIntegerArgument(kTokCloseParen, kExprCloseParen);
  if (before == 0 && gExprError == kExprCloseParen && gToken == kTokComma) ClearExprError();
  return value;
}

// Whether the call was written with "(": the text before the current token, blanks skipped, is "(".
bool CallHadParen() {
  int32_t p = gTokenValues.start - 1;
  while (p >= 0 && CharClassTable[static_cast<uint8_t>(gExprText[p])] == kTokBlank) --p;
  return p >= 0 && gExprText[p] == '(';
}

// The text of the argument just compiled when it is a lone text literal, else 0.
LoggerAddr LiteralText(int32_t start) {
  if (gCodeOverflow || TopOp() != 166 || gCodePos != start + 2) return 0;
  return gCodeBuffer[start + 1];
}

bool IsTextVariableLoad(uint32_t op) { return op == 164 || op == 174 || op == 179 || op == 181; }

// The table-field record whose read ends the code just compiled; null when the code ends otherwise.
uint32_t* FieldReadAtEnd() {
  uint32_t top = TopOp();
  if (top == kNoOperand || OpBase(top) != kOpFieldRead || gCodeOverflow || gCodePos < 2 + kFieldRecordWords)
    return nullptr;
  uint32_t* record = &gCodeBuffer[gCodePos - kFieldRecordWords];
  return ReadsNumberAsText(record) ? nullptr : record;
}

// The field whose read ends the code just compiled (a table field, a structure member, a Public or
// Settings field); null for anything else, a table-information word and a structure named whole among it.
const FieldRecord* FieldAtEnd() {
  const uint32_t* record = FieldReadAtEnd();
  uint32_t word = record != nullptr ? record[kFieldField] : 0;
  return word >= kFieldCodeLimit ? HostPtr<const FieldRecord>(word) : nullptr;
}

// The declared text length of the text variable whose load ends the code.
int32_t TextVariableSize() {
  const uint32_t* record = &gCodeBuffer[gCodePos - 6];
  return LastDimension(static_cast<int32_t>(record[3]), static_cast<int32_t>(record[4]),
                       static_cast<int32_t>(record[5]));
}

// The remembered host of the optional host group: none, or a text (an empty one when the argument was
// no literal).
struct HostText {
  bool given = false;
  LoggerAddr text = 0;
};

void RememberHost(HostText* host, int32_t start, bool emptyOtherwise) {
  LoggerAddr literal = LiteralText(start);
  if (literal != 0) *host = {true, literal};
  else if (emptyOtherwise) *host = {true, 0};
}

// The optional host group: nothing when ) follows; a , and three more commas (an empty group); or
// four LONG arguments with a host record linked at the head of gHostList. Skipped once the expression
// has an error code. Answers the words it compiled (0 or 4).
constexpr int32_t kHostGroupWords = 4;

int32_t CompileOptionalHostGroup(const HostText& host) {
  if (gExprError != 0 || gToken != kTokComma) return 0;
  NextExpressionToken();
  if (gToken == kTokComma) {
    for (int i = 0; i < 3; ++i) {
      if (gToken != kTokComma) {
        SetExprError(kExprExpectsComma);
        return 0;
      }
      NextExpressionToken();
    }
    return 0;
  }
  if (!ArgsComma("LLL") || !ArgThenOptional(kLong)) return 0;
  if (!host.given) {
    SetExprError(kExprInvalid);
    return 0;
  }
  auto* record = static_cast<uint32_t*>(Area(kHostRecordBytes));
  const char* name = HostPtr<const char>(host.text);
  if (name == nullptr || name[0] == '\0') {
    record[kHostText] = AddrOf(Area(kEmptyHostTextBytes));
    record[kHostEmptyName] = 1;
  } else {
    record[kHostText] = host.text;
  }
  record[kHostNext] = gHostList;
  gHostList = AddrOf(record);
  return kHostGroupWords;
}

// The optional timeout: , and a constant (the timeout is ten times its value), else 75000; handed on
// as an inline word.
void CompileOptionalTimeout() {
  int32_t timeout = kDefaultTimeout;
  if (gToken == kTokComma) {
    NextExpressionToken();
    int32_t value = constantIntegerArgument(kTokCloseParen, kExprCloseParen);
    timeout = static_cast<int32_t>(static_cast<uint32_t>(value) * 10u);
  } else if (gToken != kTokCloseParen) {
    SetExprError(kExprCloseParen);
  }
  Inline(static_cast<uint32_t>(timeout));
}

uint32_t NewClient() {
  LoggerAddr handle = 0;
  OsCreateClient(0, &handle);
  return handle;
}

// The DIALMODEM / DIALVOICE record pair for a 0-based port.
LoggerAddr DialRecord(int32_t port) {
  auto* record = static_cast<uint32_t*>(Area(kDialRecordBytes));
  auto* sub = static_cast<uint32_t*>(Area(kDialSubRecordBytes));
  record[kDialPort] = sub[kDialPort] = static_cast<uint32_t>(port);
  record[kDialSubRecord] = AddrOf(sub);
  return AddrOf(record);
}

// SERIALOPEN: the argument of a step, followed by `separator` (a ) may be followed by a , instead). The
// baud rate stays in the code as the run-time value and is checked as written, an expression as 9600;
// the others are constants.
constexpr int32_t kSerialOpenBaudStep = 2;
constexpr int32_t kSerialOpenBufferStep = 5;
constexpr int32_t kSerialOpenFinishStep = 255;
constexpr int32_t kSerialOpenCheckedBaud = 9600;

enum class Follows { kComma, kCloseOrComma, kClose };

int32_t SerialOpenArgument(int32_t step, Follows follows) {
  if (step != kSerialOpenBaudStep) {
    if (follows == Follows::kCloseOrComma) return ConstantThenOptional();
    return follows == Follows::kComma ? constantIntegerArgument(kTokComma, kExprExpectsComma)
                                      : constantIntegerArgument(kTokCloseParen, kExprCloseParen);
  }
  int32_t start = gCodePos;
  CompileArg(kLong);
  int32_t baud = kSerialOpenCheckedBaud;
  if (!gCodeOverflow && TopOp() == 291 && gCodePos == start + 2)
    baud = static_cast<int32_t>(gCodeBuffer[start + 1]);
  if (follows == Follows::kComma && gToken != kTokComma) SetExprError(kExprExpectsComma);
  if (follows != Follows::kComma && gToken != kTokCloseParen &&
      (follows == Follows::kClose || gToken != kTokComma))
    SetExprError(kExprCloseParen);
  return baud;
}

int32_t HttpCheck(int32_t slot, bool withBody) {
  HostText host;
  int32_t extra = 0;
  if (!withBody) {
    if (!ArgsComma("SS") || !ArgThenOptional(kText)) return slot;
  } else {
    if (!ArgComma(kText)) return slot;
    int32_t start = gCodePos;
    if (!ArgComma(kText)) return slot;
    RememberHost(&host, start, true);
    if (!ArgComma(kText) || !ArgThenOptional(kText)) return slot;
    extra = CompileOptionalHostGroup(host);
  }
  CompileOptionalTimeout();
  Inline(0);
  return CallWord(slot, extra);
}

}  // namespace

bool PrepareTimerTable(int32_t count) {
  if (count < 1 || count > kMaxAllocation / static_cast<int32_t>(sizeof(TimerEntry))) return false;
  if (gTimerTable == nullptr || gTimerCount < count) {
    void* grown = MemRealloc(gTimerTable, count * static_cast<int32_t>(sizeof(TimerEntry)));
    if (grown == nullptr) return false;
    gTimerTable = static_cast<TimerEntry*>(grown);
    gTimerCount = count;
  }
  std::memset(gTimerTable, 0, static_cast<size_t>(count) * sizeof(TimerEntry));
  return true;
}

void ResetBuiltinCheckState() {
  gTimerTable = nullptr;
  gTimerCount = 0;
  gHostList = 0;
}

namespace {
CompileStateReset builtinCheckReset(&ResetBuiltinCheckState);
}  // namespace

int32_t CheckAbsArgs(int32_t) {
  ParseExpressionLevel(Level0());
  uint32_t top = TopOp();
  if (OpIsLong(top)) return 96;
  if (OpIsText(top)) convertArgument(gCodePos, kFloat);
  return 6;
}

int32_t CheckAveArgs(int32_t) {
  if (!ArgComma(kFloat)) return 5;
  int32_t count = constantIntegerArgument(kTokCloseParen, kExprCloseParen);
  if (gExprError != 0 && count == 0) return 5;
  // The work area holds the position, the number held and the values: its size must stay countable.
  if (count < 1) {
    SetExprError(kExprOutOfRange);
    return 5;
  }
  if (count > (kMaxAllocation - 8) / 4) {
    SetExprError(kExprNoMemory);
    return 5;
  }
  Inline(static_cast<uint32_t>(count));
  Inline(AddrOf(Area(count * 4 + 8)));
  return 5;
}

int32_t CheckTimerArgs(int32_t) {
  gConstArgMode = 1;
  int32_t start = gCodePos;
  int32_t number = constantIntegerArgumentComma();
  gConstArgMode = 0;
  bool expression = gCodePos != start;
  int32_t units = constantIntegerArgumentComma();
  int32_t option = constantIntegerArgument(kTokCloseParen, kExprCloseParen);
  if (option < 0 || option > 4) {
    expressionError("Legal options are 0..%d", 4);
    return 10;
  }
  int32_t slot = 10 + option;
  if (expression) number = kExpressionTimerNumber;
  if (number < 0) {
    SetExprError(kExprOutOfRange);
    return slot;
  }
  if (number >= kMaxAllocation / static_cast<int32_t>(sizeof(TimerEntry))) {
    SetExprError(kExprNoMemory);
    return slot;
  }
  if (!PrepareTimerTable(number + 1)) {
    SetExprError(kExprNoMemory);
    return slot;
  }
  auto* record = static_cast<uint32_t*>(Area(8));
  record[0] = expression ? static_cast<uint32_t>(kNoConstant) : static_cast<uint32_t>(number);
  record[1] = static_cast<uint32_t>(units);
  Inline(AddrOf(record));
  return slot;
}

LoggerAddr BuildIfTimeRecord(int32_t timeInto, int32_t interval, int32_t units) {
  auto* w = static_cast<uint32_t*>(Area(kIfTimeRecordWords * 4));
  if (units == kIfTimeUnitsMonths) {
    w[kIfTimeIntoSeconds] = kIfTimeMonths;
    w[kIfTimeIntervalSeconds] = static_cast<uint32_t>(interval);
    w[kIfTimeIntervalMicroseconds] = static_cast<uint32_t>(timeInto);
    return AddrOf(w);
  }
  SecUsec period = IntervalToSecUsec(interval, units);
  SecUsec into = IntervalToSecUsec(timeInto, units);
  // A negative time into counts from the end of the interval.
  if (into.microseconds < 0) {
    into.seconds = static_cast<int32_t>(static_cast<uint32_t>(period.seconds) +
                                        static_cast<uint32_t>(into.seconds) - 1u);
    into.microseconds += 1000000;
  } else if (into.seconds < 0) {
    into.seconds = static_cast<int32_t>(static_cast<uint32_t>(into.seconds) +
                                        static_cast<uint32_t>(period.seconds));
  }
  w[kIfTimeIntoSeconds] = static_cast<uint32_t>(into.seconds);
  w[kIfTimeIntoMicroseconds] = static_cast<uint32_t>(into.microseconds);
  w[kIfTimeIntervalSeconds] = static_cast<uint32_t>(period.seconds);
  w[kIfTimeIntervalMicroseconds] = static_cast<uint32_t>(period.microseconds);
  bool positive = period.seconds > 0 || (period.seconds == 0 && period.microseconds > 0);
  bool intoValid = into.seconds >= 0 && into.microseconds >= 0 &&
                   (into.seconds < period.seconds ||
                    (into.seconds == period.seconds && into.microseconds < period.microseconds));
  if (!positive || !intoValid) {
    expressionError("Interval (%d) must be > 0 and TimeInto Interval (%d) must be < Interval.", interval,
                    timeInto);
    return AddrOf(w);
  }
  int32_t scanUnits;
  if (period.seconds > kIfTimeSecondsThreshold) {
    w[kIfTimeIntervalUnits] = static_cast<uint32_t>(period.seconds);
    w[kIfTimeIntoUnits] = static_cast<uint32_t>(into.seconds);
    if (period.microseconds != 0 || into.microseconds != 0)
      expressionError("Illegal sub seconds in time into and/or interval when interval > 3600 secs.");
    scanUnits = gScanInterval.seconds;
  } else {
    w[kIfTimeIntervalUnits] = static_cast<uint32_t>(period.seconds * 10000 + period.microseconds / 100);
    w[kIfTimeIntoUnits] = static_cast<uint32_t>(into.seconds * 10000 + into.microseconds / 100);
    scanUnits = static_cast<int32_t>(static_cast<uint32_t>(gScanInterval.seconds) * 10000u +
                                     static_cast<uint32_t>(gScanInterval.microseconds / 100));
  }
  if (scanUnits != 0 && (static_cast<int32_t>(w[kIfTimeIntervalUnits]) % scanUnits != 0 ||
                         static_cast<int32_t>(w[kIfTimeIntoUnits]) % scanUnits != 0))
    expressionError("Scan interval must be integrally divisible into interval.");
  return AddrOf(w);
}

int32_t CheckIfTimeArgs(int32_t) {
  // The three values stay in the code when one of them is computed; a constant one is then put back.
  gConstArgMode = 2;
  int32_t starts[3];
  int32_t values[3];
  bool constant[3];
  for (int i = 0; i < 3; ++i) {
    starts[i] = gCodePos;
    values[i] = i < 2 ? constantIntegerArgumentComma()
                      : constantIntegerArgument(kTokCloseParen, kExprCloseParen);
    constant[i] = gCodePos == starts[i];
  }
  gConstArgMode = 0;
  if (constant[0] && constant[1] && constant[2]) {
    Inline(BuildIfTimeRecord(values[0], values[1], values[2]));
    return 33;
  }
  int32_t shift = 0;
  for (int i = 0; i < 3; ++i) {
    if (!constant[i]) continue;
    uint32_t words[2] = {291, static_cast<uint32_t>(values[i])};
    if (!InsertWords(starts[i] + shift, words, 2)) break;
    AdjustStackDepth(1);
    shift += 2;
  }
  auto* record = static_cast<uint32_t*>(Area(kIfTimeRecordWords * 4));
  record[kIfTimeIntoSeconds] = kIfTimeRunTimeArguments;
  Inline(AddrOf(record));
  return 33;
}

int32_t CheckSerialOpenArgs(int32_t) {
  // Each argument goes to its step while the steps answer; the argument after the step that answered
  // 0 is read up to ), and one further argument may follow it. The buffer step answers the state.
  int32_t step = 1;
  while (gFamilyServices.checkSerialOpenParameter(step, SerialOpenArgument(step, Follows::kComma)) != 0) {
    NextExpressionToken();
    ++step;
  }
  NextExpressionToken();
  ++step;
  LoggerAddr answer = gFamilyServices.checkSerialOpenParameter(step, SerialOpenArgument(step, Follows::kCloseOrComma));
  LoggerAddr opened = step == kSerialOpenBufferStep ? answer : 0;
  if (gToken == kTokComma) {
    NextExpressionToken();
    ++step;
    gFamilyServices.checkSerialOpenParameter(step, SerialOpenArgument(step, Follows::kClose));
  }
  gFamilyServices.checkSerialOpenParameter(kSerialOpenFinishStep, 0);
  Inline(opened);
  return 36;
}

int32_t CheckDialModemArgs(int32_t) {
  int32_t port = constantIntegerArgumentComma();
  Inline(DialRecord(static_cast<int32_t>(static_cast<uint32_t>(port) - 1u)));
  if (ArgsComma("LS")) ArgClose(kText);
  gFamilyServices.allocPort(static_cast<int32_t>(static_cast<uint32_t>(port) - 1u), kPortUseCom, "DialModem", 0);
  return 40;
}

int32_t CheckDialVoiceArgs(int32_t) {
  Inline(DialRecord(2 - 1));
  ArgClose(kText);
  return 43;
}

int32_t CheckTimeUntilTransmitArgs(int32_t) {
  if (gOpenScanCount <= 0) expressionError("TimeUntilTransmit must be inside Scan/NextScan.");
  // The call takes no arguments; written with ( the ) is read here.
  if (gToken == kTokCloseParen && CallHadParen()) NextExpressionToken();
  else if (CallHadParen()) SetExprError(kExprCloseParen);
  return static_cast<int32_t>(44 | kSlotReadPast);
}

int32_t CheckCheckPortArgs(int32_t) {
  int32_t port = constantIntegerArgument(kTokCloseParen, kExprCloseParen);
  Inline(static_cast<uint32_t>(gFamilyServices.requirePortC(port)));
  return 45;
}

int32_t CheckCheckSumArgs(int32_t) {
  if (!ReferenceArg(false) || !ArgComma(kLong) || !ArgThenOptional(kLong)) return 50;
  if (gToken == kTokCloseParen) {
    Inline(static_cast<uint32_t>(-1));
    return 50;
  }
  NextExpressionToken();
  ParseExpressionLevel(Level0());
  PassByReference();
  if (gToken == kTokCloseParen) {
    Inline(static_cast<uint32_t>(-2));
    Inline(static_cast<uint32_t>(-2));
    return 50;
  }
  if (gToken != kTokComma) {
    SetExprError(kExprCloseParen);
    return 50;
  }
  NextExpressionToken();
  if (!ReferenceArg(false)) return 50;
  ArgClose(kLong);
  return 50;
}

int32_t CheckIPTraceArgs(int32_t) {
  ArgClose(kText);
  OsIpTraceSetup();
  return 64;
}

namespace {

// TCPOPEN and UDPOPEN: address, port, buffer size, then their optional arguments.
int32_t OpenCheck(int32_t slot, bool tcp) {
  if (!ArgsComma("SL")) return slot;
  int32_t size = ConstantThenOptional();
  if (size < -1) expressionError("Size %d cannot be negative", size);
  int32_t optional = 0;
  int32_t connections = 0;
  if (gToken == kTokComma) {
    NextExpressionToken();
    optional = ConstantThenOptional();
    if (tcp && (optional < 0 || optional > 214748364)) expressionError("Timeout %d out of range", optional);
    if (tcp && gToken == kTokComma) {
      NextExpressionToken();
      ParseExpressionLevel(Level0());
      RequireLongVariable();
      if (gToken != kTokComma) {
        SetExprError(kExprExpectsComma);
        return slot;
      }
      NextExpressionToken();
      connections = constantIntegerArgument(kTokCloseParen, kExprCloseParen);
      if (connections < 1) expressionError("Max number of concurrent connections must be > 0");
    }
  }
  uint32_t client = connections > 0 ? static_cast<uint32_t>(OsOpenConnection(0, connections)) : NewClient();
  Inline(static_cast<uint32_t>(optional));
  Inline(static_cast<uint32_t>(connections));
  Inline(client);
  return slot;
}

}  // namespace

int32_t CheckTCPOpenArgs(int32_t) { return OpenCheck(65, true); }
int32_t CheckUDPOpenArgs(int32_t) { return OpenCheck(72, false); }

int32_t CheckFTPClientArgs(int32_t) {
  HostText host;
  if (!ArgsComma("SSS")) return 67;
  int32_t start = gCodePos;
  if (!ArgComma(kText)) return 67;
  RememberHost(&host, start, true);
  if (!ArgComma(kText) || !ArgThenOptional(kLong)) return 67;
  int32_t extra = CompileOptionalHostGroup(host);
  CompileOptionalTimeout();
  Inline(0);
  Inline(0);
  return CallWord(67, extra);
}

int32_t CheckNTPArgs(int32_t) {
  if (!ArgsComma("SL") || !ArgClose(kLong)) return 68;
  Inline(NewClient());
  return 68;
}

int32_t CompileEmailArguments(int32_t pattern) {
  constexpr int32_t slot = 69;
  HostText host;
  if (!ArgsComma("SSSSS")) return slot;
  int32_t start = gCodePos;
  if (!ArgComma(kText)) return slot;
  RememberHost(&host, start, false);
  if (!ArgsComma("SS")) return slot;
  ParseExpressionLevel(Level0());
  if (!IsTextVariableLoad(TopOp())) expressionError("A string variable destination is required");
  // The further destinations of EMAILRECV, or EMAILSEND's host group.
  int32_t extra = 0;
  if (pattern == kEmailRecvPattern) {
    for (; extra < 3 && gToken == kTokComma; ++extra) {
      NextExpressionToken();
      ParseExpressionLevel(Level0());
      if (!IsTextVariableLoad(TopOp())) expressionError("A string variable destination is required");
    }
    if (gToken == kTokComma) {
      SetExprError(kExprCloseParen);
      return slot;
    }
  } else {
    extra = CompileOptionalHostGroup(host);
  }
  CompileOptionalTimeout();
  return CallWord(slot, extra);
}

int32_t CheckEmailSendArgs(int32_t) { return CompileEmailArguments(kEmailSendPattern); }
int32_t CheckEmailRecvArgs(int32_t) { return CompileEmailArguments(kEmailRecvPattern); }

int32_t CheckPPPOpenArgs(int32_t) {
  if (gToken != kTokCloseParen && CallHadParen()) ArgClose(kLong);
  else Inline(0);
  return 244;
}

int32_t CheckUDPDatagramArgs(int32_t) {
  if (!ArgsComma("SLSLS") || !ArgThenOptional(kLong)) return 71;
  if (gToken == kTokCloseParen) {
    Inline(0);
    return 71;
  }
  NextExpressionToken();
  ParseExpressionLevel(Level0());
  RequireLongVariable();
  bool broadcast = false;
  if (gToken == kTokComma) {
    NextExpressionToken();
    broadcast = constantIntegerArgument(kTokCloseParen, kExprCloseParen) == 1;
  } else if (gToken != kTokCloseParen) {
    SetExprError(kExprCloseParen);
  }
  LoggerAddr handle = 0;
  if (OsCreateClient(static_cast<int32_t>(AddrOf(Area(kDatagramBufferBytes))), &handle) == 0 || handle == 0) {
    expressionError("Too many Internet Clients");
    Inline(0);
    return 71;
  }
  *HostPtr<uint8_t>(handle) = broadcast ? kClientStateBroadcast : kClientStateNormal;
  Inline(handle);
  return 71;
}

int32_t CheckPingIPArgs(int32_t) {
  if (!ArgComma(kText) || !ArgThenOptional(kLong)) return 74;
  if (gToken == kTokComma) {
    NextExpressionToken();
    ArgClose(kLong);
  } else {
    Inline(0);
  }
  return 74;
}

int32_t CheckHTTPGetArgs(int32_t) { return HttpCheck(75, false); }
int32_t CheckHTTPPostArgs(int32_t) { return HttpCheck(76, true); }
int32_t CheckHTTPPutArgs(int32_t) { return HttpCheck(89, true); }

int32_t CheckXMLParseArgs(int32_t) {
  // Six texts, then the constant level and attribute limits of the reader's context.
  if (!ArgsComma("SSSSSS")) return 77;
  int32_t levels = constantIntegerArgumentComma();
  int32_t attributes = constantIntegerArgument(kTokCloseParen, kExprCloseParen);
  Inline(gExprError == 0 ? gFamilyServices.createXmlParser(levels, attributes) : 0);
  return 77;
}

int32_t CheckSignatureArgs(int32_t) {
  Inline(gLineSignature);
  gLineSignature = kSignatureSeed;
  gLineSignatureOn = 1;
  return 78;
}

int32_t CheckArrayLengthArgs(int32_t) {
  // Table-field arguments carry their element count (of texts for a text field); a variable is measured
  // at run time.
  ReferenceArg(true);
  int32_t count = -1;
  if (const FieldRecord* f = FieldAtEnd()) {
    int32_t textLength = f->type == kTypeString ? InnermostDimension(f) : 0;
    count = f->type != kTypeString ? static_cast<int32_t>(f->count)
            : textLength > 0      ? static_cast<int32_t>(f->bytes / static_cast<uint32_t>(textLength))
                                  : 0;
  }
  Inline(static_cast<uint32_t>(count));
  return 86;
}

int32_t CheckEncryptionArgs(int32_t) {
  if (!ArgsComma("RRL")) return 87;
  if (gToken == kTokTextLiteral) {
    NextExpressionToken();
    if (gToken != kTokComma) {
      SetExprError(kExprExpectsComma);
      return 87;
    }
    NextExpressionToken();
  } else {
    expressionError("Encrytion Key must be a constant of type STRING.");
    if (!ArgComma(kAsIs)) return 87;
  }
  if (ArgsComma("RL")) ArgClose(kLong);
  OsEncryptionSetup();
  return 87;
}

int32_t CheckSprintfArgs(int32_t) {
  int32_t start = gCodePos;
  ParseExpressionLevel(Level0());
  uint32_t destination = TopOp();
  uint32_t size = IsTextVariableLoad(destination) && !gCodeOverflow ? static_cast<uint32_t>(TextVariableSize())
                                                                     : static_cast<uint32_t>(-1);
  // A text member is written where it lies, not into the copy that a read in an expression makes.
  if (uint32_t* field = FieldReadAtEnd(); field != nullptr && OpIsText(destination))
    field[kFieldBufferSize] |= kCopyInPlaceFlag;
  if (!OpIsText(destination)) convertArgument(gCodePos, kText);
  uint32_t sizeWords[2] = {38, size};
  if (InsertWords(start, sizeWords, 2)) AdjustStackDepth(1);
  if (gToken != kTokComma) {
    SetExprError(kExprExpectsComma);
    return 90;
  }
  NextExpressionToken();
  ParseExpressionLevel(Level0());
  // A number as the format stays as it is and is written as its text when the call runs (its type goes
  // into the type word); a FLOAT-class field read becomes the read of its text, which takes no room.
  if (OpIsFloat(TopOp()) && OpBase(TopOp()) == kOpFieldRead) ConvertTopToText();
  uint32_t format = TopOp();
  uint32_t formatType = !OpIsNumeric(format) ? kSprintfFormatText
                        : OpIsDouble(format) ? kSprintfFormatDouble
                        : OpIsLong(format)   ? kSprintfFormatLong
                                             : kSprintfFormatFloat;
  uint32_t count = 0, doubles = 0, types = 0;
  bool tooMany = false;
  while (gToken == kTokComma) {
    NextExpressionToken();
    ParseExpressionLevel(Level0());
    uint32_t top = TopOp();
    uint32_t type = OpIsDouble(top) ? 3 : OpIsText(top) ? 2 : OpIsLong(top) ? 1 : 0;
    if (count < kMaxSprintfValues) {
      types |= type << (30 - 2 * count);
      doubles += type == 3;
    } else if (!tooMany) {
      expressionError("Too many parameters, max is 10");
      tooMany = true;
    }
    ++count;
  }
  if (gToken != kTokCloseParen) SetExprError(kExprCloseParen);
  if (count > kMaxSprintfValues) count = kMaxSprintfValues;
  Inline(count + doubles + types + (formatType << kSprintfFormatShift));
  return 90;
}

int32_t CheckLineNumArgs(int32_t) {
  Inline(static_cast<uint32_t>(gCurrentLine));
  return 92;
}

int32_t CheckCTypeArgs(int32_t) {
  ParseExpressionLevel(Level0());
  if (gToken != kTokComma) {
    SetExprError(kExprExpectsComma);
    return 93;
  }
  NextExpressionToken();
  int32_t code = constantIntegerArgument(kTokCloseParen, kExprCloseParen);
  switch (code) {
    case kTypeUint1:
      convertArgument(gCodePos, kLong);
      return 93 | 0x8000;
    case kTypeLong:
      convertArgument(gCodePos, kLong);
      return 93 | 0x100;
    case kTypeFloat:
      convertArgument(gCodePos, kFloat);
      return 93;
    case kTypeString:
      convertArgument(gCodePos, kText);
      return 93 | 0x80;
    case kTypeDouble:
      convertArgument(gCodePos, kDouble);
      return 93 | 0x200;
    default:
      expressionError("Illegal type");
      return 93;
  }
}

int32_t CheckEmailRelayArgs(int32_t) {
  if (!ArgsComma("SSS")) return 94;
  if (!ArgThenOptional(kAsIs)) return 94;
  if (gToken == kTokCloseParen) {
    Inline(0);
    return 94;
  }
  NextExpressionToken();
  HostText host;
  int32_t start = gCodePos;
  if (!ArgThenOptional(kText)) return 94;
  RememberHost(&host, start, false);
  int32_t extra = CompileOptionalHostGroup(host);
  CompileOptionalTimeout();
  Inline(0);
  // Beyond the five words of the four-argument form: the host group, the timeout and the inline 0, all
  // on top.
  return CallWord(94, 2 + extra);
}

int32_t CheckTypeOfArgs(int32_t) {
  // A table-field argument carries its DataType; a variable is looked up at run time.
  ReferenceArg(true);
  const FieldRecord* f = FieldAtEnd();
  Inline(f != nullptr ? static_cast<uint32_t>(f->type) : static_cast<uint32_t>(-1));
  return 95;
}

int32_t CheckMQTTPublishArgs(int32_t) {
  if (ArgComma(kText) && ReferenceArg(false) && ArgComma(kLong)) ArgClose(kLong);
  return 98;
}

int32_t CheckGZipArgs(int32_t) {
  if (ArgComma(kText) && ArgClose(kText)) Inline(AddrOf(Area(2 * kGZipBufferBytes)));
  return 102;
}

int32_t CheckJsonParseArgs(int32_t) {
  if (!ArgComma(kText)) return 103;
  if (gToken != kTokTextLiteral) expressionError("Name must be a constant String");
  if (!ArgComma(kText)) return 103;
  ParseExpressionLevel(Level0());
  uint32_t destination = TopOp();
  int32_t size = IsTextVariableLoad(destination) && !gCodeOverflow ? TextVariableSize() : 0;
  convertArgument(gCodePos, kText);
  Inline(static_cast<uint32_t>(size));
  if (gToken != kTokComma) {
    SetExprError(kExprExpectsComma);
    return 103;
  }
  NextExpressionToken();
  int32_t option = constantIntegerArgument(kTokCloseParen, kExprCloseParen);
  OsJsonParseSetup(size, option, 0);
  return 103;
}

int32_t CheckJsonValueArgs(int32_t) {
  // A table-field argument would name its table and FieldRecord here.
  if (ArgComma(kText) && ReferenceArg(true)) {
    Inline(static_cast<uint32_t>(-1));
    Inline(0);
  }
  return 104;
}
