// The built-in functions and the operator words of Orlang: one static table of FunctionTableEntry
// records, found by name through an index of {CRC-32 of the upper-cased name, entry} pairs.
#pragma once

#include <cstdint>

// A check handler compiles the arguments of its call itself. It receives the token after the function
// name (the "(" already read when present) and returns the run-time slot; bit 31 of the result means
// that the token after the call has already been read.
using FunctionCheck = int32_t (*)(int32_t token);

// The token a function word yields: the class of its result, or an operator's own token.
constexpr uint32_t kClassNumeric = 295;        // FLOAT result
constexpr uint32_t kClassGeneral = 309;        // LONG result
constexpr uint32_t kClassText = 312;           // text result; the number is an evaluator opcode
constexpr uint32_t kClassIntegerDivide = 311;  // the operator word of "\"
// What LookupFunction answers for a word that is no built-in.
constexpr int32_t kTokenNotFunction = 281;

// ArgumentCode: bits 0-3 the number of arguments; from bit 4, two bits per argument in order.
enum ArgumentKind : uint32_t {
  kArgFloat = 0,
  kArgText = 1,
  kArgLong = 2,
  kArgByReference = 3,
};
inline int ArgumentCount(uint32_t argumentCode) { return static_cast<int>(argumentCode & 0xF); }
inline ArgumentKind ArgumentKindAt(uint32_t argumentCode, int position) {
  return static_cast<ArgumentKind>((argumentCode >> (4 + 2 * position)) & 3);
}

struct FunctionTableEntry {
  char name[96];  // upper case
  uint32_t number;  // run-time slot, the opcode of a text function, or an operator's token
  uint32_t tokenClass;
  uint32_t argumentCode;
  FunctionCheck check;  // null: the arguments are compiled by their ArgumentCode
  // The earlier row whose slot (routine or text operation) this row shares: a second name of that
  // function, or a function that one routine serves with it. Null for a slot of its own.
  const char* sharesSlotWith = nullptr;
};

// The table is the one list of the built-in functions, kFunctionTable in expr/function_rows.h: its index
// and its count follow from its rows.

struct FunctionIndexPair {
  int32_t crc;  // Crc32NoCase of the name, ordered as a signed number
  int32_t entry;
};
// The index, sorted ascending by crc; built on first use.
const FunctionIndexPair* FunctionNameIndex();

// Binary search of index[first..last] for key: the pair's table entry, or -1.
int32_t FindFunctionIndex(const FunctionIndexPair* index, int32_t first, int32_t last, int32_t key);

// The function found by the last successful LookupFunction.
struct CurrentFunction {
  int32_t number;
  uint32_t argumentCode;
  FunctionCheck check;
  const char* name;
};
extern CurrentFunction gCurrentFunction;

// The slot of SECSSINCE1990 and of its text form, the date text, reached only through it.
constexpr uint32_t kSecsSince1990Number = 80;
constexpr uint32_t kDateTextNumber = 253;
constexpr uint32_t kDateTextArgumentCode = 162;  // two LONG arguments
// Functions that the expression compiler treats apart; a numeric function's number is its slot.
constexpr int32_t kAbsNumber = 6;         // FLOAT or, for a DOUBLE operand, the DOUBLE table
constexpr int32_t kIifNumber = 30;        // compiled as an evaluator operation
constexpr int32_t kFileSizeNumber = 54;
constexpr int32_t kFileTimeNumber = 55;
constexpr int32_t kCTypeNumber = 93;      // a type conversion, compiled without a call
constexpr int32_t kAbsLongNumber = 96;    // ABS of a LONG operand
constexpr int32_t kFindSpaNumber = 280;   // the evaluator operation kOpFindSpa

// Looks the word up among the built-in functions without regard to case: returns its token class and
// makes it the current function, or kTokenNotFunction. `textOnTop` tells that the value on top of the
// expression stack (the destination or the left operand) is text, which turns SECSSINCE1990 into its
// date text form. DATE cannot be called by its own name.
int32_t LookupFunction(const char* name, bool textOnTop = false);

// Argument checks of the functions that compile their own arguments. Each family's checks live with the
// family.
int32_t CheckAbsArgs(int32_t token);
int32_t CheckAveArgs(int32_t token);
int32_t CheckTimerArgs(int32_t token);
int32_t CheckIfTimeArgs(int32_t token);
int32_t CheckSerialOpenArgs(int32_t token);
int32_t CheckDialModemArgs(int32_t token);
int32_t CheckDialVoiceArgs(int32_t token);
int32_t CheckTimeUntilTransmitArgs(int32_t token);
int32_t CheckCheckPortArgs(int32_t token);
int32_t CheckCheckSumArgs(int32_t token);
int32_t CheckIPTraceArgs(int32_t token);
int32_t CheckTCPOpenArgs(int32_t token);
int32_t CheckFTPClientArgs(int32_t token);
int32_t CheckNTPArgs(int32_t token);
int32_t CheckEmailSendArgs(int32_t token);
int32_t CheckEmailRecvArgs(int32_t token);
int32_t CheckPPPOpenArgs(int32_t token);
int32_t CheckUDPDatagramArgs(int32_t token);
int32_t CheckUDPOpenArgs(int32_t token);
int32_t CheckPingIPArgs(int32_t token);
int32_t CheckHTTPGetArgs(int32_t token);
int32_t CheckHTTPPostArgs(int32_t token);
int32_t CheckXMLParseArgs(int32_t token);
int32_t CheckSignatureArgs(int32_t token);
int32_t CheckArrayLengthArgs(int32_t token);
int32_t CheckEncryptionArgs(int32_t token);
int32_t CheckHTTPPutArgs(int32_t token);
int32_t CheckSprintfArgs(int32_t token);
int32_t CheckLineNumArgs(int32_t token);
int32_t CheckCTypeArgs(int32_t token);
int32_t CheckEmailRelayArgs(int32_t token);
int32_t CheckTypeOfArgs(int32_t token);
int32_t CheckMQTTPublishArgs(int32_t token);
int32_t CheckGZipArgs(int32_t token);
int32_t CheckJsonParseArgs(int32_t token);
int32_t CheckJsonValueArgs(int32_t token);
