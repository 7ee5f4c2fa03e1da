// The rows of the built-in function table: one row per function and operator word, in the order the
// table keeps. A header of its own so that the run tables (expr/builtin_run_tables.cpp) check at compile
// time that every slot a row names has its routine; the index and the lookups are in function_table.cpp.
#pragma once

#include <cstdint>
#include <iterator>

#include "expr/function_table.h"

namespace function_rows {

// ArgumentCode of a list of argument kinds: F FLOAT, S text, L LONG, R by reference.
constexpr uint32_t Args(const char* kinds) {
  uint32_t code = 0;
  int count = 0;
  for (; kinds[count] != '\0'; ++count) {
    uint32_t kind = kinds[count] == 'S' ? kArgText
                    : kinds[count] == 'L' ? kArgLong
                    : kinds[count] == 'R' ? kArgByReference
                                          : kArgFloat;
    code |= kind << (4 + 2 * count);
  }
  return code | static_cast<uint32_t>(count);
}
static_assert(Args("LL") == kDateTextArgumentCode);
static_assert(Args("SLL") == (3u | 1u << 4 | 2u << 6 | 2u << 8));

// The rows: upper-case name, run-time slot (for the FLOAT and LONG classes, the routine's place in
// BuiltinRunTable, which checks at compile time that each has its routine; for the text class, the
// evaluator's operation, which the evaluator checks it runs), class, arguments, check, and the earlier
// row whose slot it shares, if any (a slot that another row holds does not compile without it).
inline constexpr FunctionTableEntry kFunctionTable[] = {
    {"NOT", 267, 267, Args(""), nullptr},
    {"MOD", 263, 263, Args(""), nullptr},
    {"OR", 264, 264, Args(""), nullptr},
    {"XOR", 265, 265, Args(""), nullptr},
    {"AND", 266, 266, Args(""), nullptr},
    {"IMP", 300, 300, Args(""), nullptr},
    {"EQV", 299, 299, Args(""), nullptr},
    {"IS", 301, 301, Args(""), nullptr},
    {"TO", 302, 302, Args(""), nullptr},
    {">>", 315, 315, Args(""), nullptr},
    {"<<", 314, 314, Args(""), nullptr},
    {"SIN", 1, kClassNumeric, Args("F"), nullptr},
    {"COS", 2, kClassNumeric, Args("F"), nullptr},
    {"LOG", 8, kClassNumeric, Args("F"), nullptr},
    {"LN", 8, kClassNumeric, Args("F"), nullptr, "LOG"},
    {"SQR", 7, kClassNumeric, Args("F"), nullptr},
    {"EXP", 3, kClassNumeric, Args("F"), nullptr},
    {"ABS", kAbsNumber, kClassNumeric, Args("F"), CheckAbsArgs},
    {"CSGN", 21, kClassNumeric, Args("F"), nullptr},
    {"AVE", 5, kClassNumeric, Args("FF"), CheckAveArgs},
    {"PWR", 9, kClassNumeric, Args("FF"), nullptr},
    {"INT", 4, kClassNumeric, Args("F"), nullptr},
    {"FRAC", 20, kClassNumeric, Args("F"), nullptr},
    {"TIMER", 0, kClassNumeric, Args("FFF"), CheckTimerArgs},
    {"SGN", 16, kClassNumeric, Args("F"), nullptr},
    {"ATN", 15, kClassNumeric, Args("F"), nullptr},
    {"TAN", 17, kClassNumeric, Args("F"), nullptr},
    {"RANDOMIZE", 18, kClassNumeric, Args("F"), nullptr},
    {"RND", 19, kClassNumeric, Args(""), nullptr},
    {"FIX", 22, kClassNumeric, Args("F"), nullptr},
    {"ASIN", 23, kClassNumeric, Args("F"), nullptr},
    {"ATN2", 24, kClassNumeric, Args("FF"), nullptr},
    {"ACOS", 25, kClassNumeric, Args("F"), nullptr},
    {"LOG10", 26, kClassNumeric, Args("F"), nullptr},
    {"SINH", 27, kClassNumeric, Args("F"), nullptr},
    {"TANH", 88, kClassNumeric, Args("F"), nullptr},
    {"COSH", 29, kClassNumeric, Args("F"), nullptr},
    {"IIF", kIifNumber, kClassNumeric, Args("FRR"), nullptr},
    {"IFTIME", 33, kClassNumeric, Args("FFF"), CheckIfTimeArgs},
    {"TIMEINTOINTERVAL", 33, kClassNumeric, Args("FFF"), CheckIfTimeArgs, "IFTIME"},
    {"CHR$", 229, kClassText, Args("L"), nullptr},
    {"CHR", 229, kClassText, Args("L"), nullptr, "CHR$"},
    {"INSTR", 34, kClassGeneral, Args("LSSL"), nullptr},
    {"MID", 230, kClassText, Args("SLL"), nullptr},
    {"STRCOMP", 35, kClassGeneral, Args("SS"), nullptr},
    {"SERIALOPEN", 36, kClassGeneral, Args("LLLLL"), CheckSerialOpenArgs},
    {"SERIALCLOSE", 37, kClassGeneral, Args("L"), nullptr},
    {"SERIALFLUSH", 38, kClassGeneral, Args("L"), nullptr},
    {"SERIALOUT", 39, kClassGeneral, Args("LSSLL"), nullptr},
    {"DIALMODEM", 40, kClassGeneral, Args("LLSS"), CheckDialModemArgs},
    {"UPPERCASE", 237, kClassText, Args("S"), nullptr},
    {"LOWERCASE", 238, kClassText, Args("S"), nullptr},
    {"FORMATFLOAT", 239, kClassText, Args("FS"), nullptr},
    {"VOICEKEY", 41, kClassGeneral, Args("L"), nullptr},
    {"VOICENUMBER", 42, kClassGeneral, Args("L"), nullptr},
    {"DIALVOICE", 43, kClassGeneral, Args("S"), CheckDialVoiceArgs},
    {"TIMEUNTILTRANSMIT", 44, kClassGeneral, Args(""), CheckTimeUntilTransmitArgs},
    {"INTDV", 8, kClassIntegerDivide, Args(""), nullptr},
    {"CHECKPORT", 45, kClassGeneral, Args("L"), CheckCheckPortArgs},
    {"SERIALINBLOCK", 46, kClassGeneral, Args("LRL"), nullptr},
    {"LEN", 47, kClassGeneral, Args("S"), nullptr},
    {"SERIALINCHK", 48, kClassGeneral, Args("L"), nullptr},
    {"HEX", 243, kClassText, Args("L"), nullptr},
    {"HEXTODEC", 49, kClassGeneral, Args("S"), nullptr},
    {"CHECKSUM", 50, kClassGeneral, Args("RLL"), CheckCheckSumArgs},
    {"FILEWRITE", 51, kClassGeneral, Args("LRL"), nullptr},
    {"FILEOPEN", 52, kClassGeneral, Args("SSL"), nullptr},
    {"FILECLOSE", 53, kClassGeneral, Args("L"), nullptr},
    {"FILESIZE", kFileSizeNumber, kClassGeneral, Args("R"), nullptr},
    {"FILETIME", kFileTimeNumber, kClassGeneral, Args("R"), nullptr},
    {"FILERENAME", 56, kClassGeneral, Args("SS"), nullptr},
    {"FILECOPY", 57, kClassGeneral, Args("SS"), nullptr},
    {"FILEREAD", 58, kClassGeneral, Args("LRL"), nullptr},
    {"FILEREADLINE", 59, kClassGeneral, Args("LSL"), nullptr},
    {"ROUTE", 60, kClassGeneral, Args("L"), nullptr},
    {"LOADFIELDCAL", 61, kClassGeneral, Args("L"), nullptr},
    {"NEWFIELDCAL", 62, kClassGeneral, Args(""), nullptr},
    {"ASCII", 63, kClassGeneral, Args("S"), nullptr},
    {"IPTRACE", 64, kClassGeneral, Args("S"), CheckIPTraceArgs},
    {"TCPOPEN", 65, kClassGeneral, Args("SLL"), CheckTCPOpenArgs},
    {"TCPCLOSE", 66, kClassGeneral, Args("L"), nullptr},
    {"FTPCLIENT", 67, kClassGeneral, Args("SSSSSL"), CheckFTPClientArgs},
    {"NETWORKTIMEPROTOCOL", 68, kClassGeneral, Args("SLL"), CheckNTPArgs},
    {"EMAILSEND", 69, kClassGeneral, Args("SSSSSS"), CheckEmailSendArgs},
    {"EMAILRECV", 69, kClassGeneral, Args("SSSSSS"), CheckEmailRecvArgs, "EMAILSEND"},
    {"PPPOPEN", 244, kClassText, Args(""), CheckPPPOpenArgs},
    {"PPPCLOSE", 70, kClassGeneral, Args(""), nullptr},
    {"UDPDATAGRAM", 71, kClassGeneral, Args("SLSLSL"), CheckUDPDatagramArgs},
    {"UDPOPEN", 72, kClassGeneral, Args("SLL"), CheckUDPOpenArgs},
    {"COMPORTISACTIVE", 73, kClassGeneral, Args("L"), nullptr},
    {"PINGIP", 74, kClassGeneral, Args("SLL"), CheckPingIPArgs},
    {"HTTPGET", 75, kClassGeneral, Args("SSS"), CheckHTTPGetArgs},
    {"HTTPPOST", 76, kClassGeneral, Args("SSSSS"), CheckHTTPPostArgs},
    {"XMLPARSE", 77, kClassGeneral, Args("SSSSSS"), CheckXMLParseArgs},
    {"SIGNATURE", 78, kClassGeneral, Args(""), CheckSignatureArgs},
    {"LEFT", 245, kClassText, Args("SL"), nullptr},
    {"RIGHT", 246, kClassText, Args("SL"), nullptr},
    {"TRIM", 247, kClassText, Args("S"), nullptr},
    {"LTRIM", 248, kClassText, Args("S"), nullptr},
    {"RTRIM", 249, kClassText, Args("S"), nullptr},
    {"REPLACE", 250, kClassText, Args("SSS"), nullptr},
    {"FLOOR", 4, kClassNumeric, Args("F"), nullptr, "INT"},
    {"CEILING", 31, kClassNumeric, Args("F"), nullptr},
    {"ROUND", 32, kClassNumeric, Args("FL"), nullptr},
    {"FILELIST", 79, kClassGeneral, Args("SS"), nullptr},
    {"FINDSPA", kFindSpaNumber, kClassGeneral, Args("RRLR"), nullptr},
    {"SECSSINCE1990", 80, kClassGeneral, Args("SL"), nullptr},
    {"CLOCKCHANGE", 81, kClassNumeric, Args(""), nullptr},
    {"FILEENCRYPT", 82, kClassGeneral, Args("S"), nullptr},
    {"DAYLIGHTSAVING", 83, kClassGeneral, Args("LLLLLLLL"), nullptr},
    {"DAYLIGHTSAVINGUS", 84, kClassGeneral, Args("L"), nullptr},
    {"FORMATLONG", 251, kClassText, Args("LS"), nullptr},
    {"FORMATLONGLONG", 252, kClassText, Args("R"), nullptr},
    {"DATE", 253, kClassText, Args("LL"), nullptr},
    {"ARRAYINDEX", 85, kClassGeneral, Args("S"), nullptr},
    {"ARRAYLENGTH", 86, kClassGeneral, Args("R"), CheckArrayLengthArgs},
    {"ENCRYPTION", 87, kClassGeneral, Args("RRLSRLL"), CheckEncryptionArgs},
    {"HTTPPUT", 89, kClassGeneral, Args("SSSSS"), CheckHTTPPutArgs},
    {"SPRINTF", 90, kClassGeneral, Args("SLSFF"), CheckSprintfArgs},
    {"IPINFO", 254, kClassText, Args("LL"), nullptr},
    {"TIMEISBETWEEN", 91, kClassGeneral, Args("LLLL"), nullptr},
    {"LINENUM", 92, kClassGeneral, Args(""), CheckLineNumArgs},
    {"CTYPE", kCTypeNumber, kClassText, Args(""), CheckCTypeArgs},
    {"EMAILRELAY", 94, kClassGeneral, Args(""), CheckEmailRelayArgs},
    {"TYPEOF", 95, kClassGeneral, Args("R"), CheckTypeOfArgs},
    {"ABSLONG", kAbsLongNumber, kClassGeneral, Args(""), CheckAbsArgs},
    {"WATCHDOGTIMER", 97, kClassGeneral, Args("LL"), nullptr},
    {"MQTTPUBLISH", 98, kClassGeneral, Args("SRLL"), CheckMQTTPublishArgs},
    {"MQTTSUBSCRIBE", 99, kClassGeneral, Args("SLR"), nullptr},
    {"MQTTUNSUBSCRIBE", 100, kClassGeneral, Args("S"), nullptr},
    {"SMSRECV", 101, kClassGeneral, Args("SSS"), nullptr},
    {"GZIP", 102, kClassGeneral, Args("S"), CheckGZipArgs},
    {"JSONPARSE", 103, kClassGeneral, Args("S"), CheckJsonParseArgs},
    {"JSONVALUE", 104, kClassGeneral, Args("S"), CheckJsonValueArgs},
};

}  // namespace function_rows

using function_rows::kFunctionTable;
// The table's count follows from its rows.
inline constexpr int kFunctionCount = static_cast<int>(std::size(kFunctionTable));

// What a row's number names: a routine of BuiltinRunTable (the FLOAT and LONG classes, but FINDSPA,
// whose number is its evaluator operation), a text operation of the evaluator (the text class, but CTYPE,
// a conversion compiled without a call), or neither (an operator word's number is its token).
enum class FunctionSlotKind { kNone, kRoutine, kTextOperation };
constexpr FunctionSlotKind SlotKindOf(const FunctionTableEntry& f) {
  if ((f.tokenClass == kClassNumeric || f.tokenClass == kClassGeneral) &&
      f.number != static_cast<uint32_t>(kFindSpaNumber))
    return FunctionSlotKind::kRoutine;
  if (f.tokenClass == kClassText && f.number != static_cast<uint32_t>(kCTypeNumber))
    return FunctionSlotKind::kTextOperation;
  return FunctionSlotKind::kNone;
}

// The first row for which `fault` holds, -1 when none does; its name (or "") for the check that names it
// (base/row_checks.h).
template <typename Fault>
constexpr int FirstFunctionRowWhere(Fault fault) {
  for (int i = 0; i < kFunctionCount; ++i)
    if (fault(kFunctionTable[i])) return i;
  return -1;
}
constexpr const char* FunctionRowName(int row) { return row >= 0 ? kFunctionTable[row].name : ""; }
