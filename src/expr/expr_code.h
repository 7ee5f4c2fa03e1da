// The compiled form of an expression, shared by the expression compiler and the evaluator: the
// ExprHandle word, the code block (ExprBlock), the operation words with their type flags, the operand
// records, and the CodeBlockTable that names blocks by index.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "values/expr_handle.h"

// ---------------------------------------------------------------------------------------------------
// The expression error code: the first code set in one compile stays. Shared by the compiler, which
// resets it at the start of each compile, and the evaluator, which sets the division-by-zero code while
// compiling.

enum ExprError : int32_t {
  kExprNoError = 0,
  kExprInvalid = 1,
  kExprNotVariable = 2,
  kExprInvalidSymbol = 3,
  kExprIdent = 4,
  kExprFunc = 5,
  kExprDivideByZero = 6,
  kExprOutOfRange = 7,
  kExprNegativeLog = 8,
  kExprNegativeSqr = 9,
  kExprNegativeExponent = 10,
  kExprOp = 11,
  kExprCloseParen = 12,
  kExprExpectsOpen = 13,
  kExprIncomplete = 14,
  kExprInvalidDot = 15,
  kExprExpectsComma = 16,
  kExprNotConstantInteger = 17,
  kExprNoMemory = 18,
  kExprInvalidNumber = 19,
  kExprInvalidAssignment = 20,
  kExprPtr = 21,
  kExprNoDimensions = 22,
  kExprInternal = 23,
};
constexpr int kExprErrorCount = 24;

extern int32_t gExprError;
// Sets the code unless one is set already.
inline void SetExprError(int32_t code) {
  if (gExprError == 0) gExprError = code;
}

// ---------------------------------------------------------------------------------------------------
// ExprBlock: words 0 and 1 are the result slot (word 1 a 32-bit result, words 0 and 1 a DOUBLE, low word
// first); the code starts at word 2, whose address is the block's CodeBlockTable entry and what the
// evaluator receives.

constexpr int kBlockHeaderWords = 2;
constexpr int kCodeBufferWords = 512;        // the compile buffer
constexpr int kCodeLimitWords = 492;         // the most a block may use, result slot included
constexpr int kDeferredBlockExtraBytes = 5;  // ExprMode word + the text's NUL

// Address of block word 0 (the result slot) from a block's entry.
inline LoggerAddr BlockResultSlot(LoggerAddr entry) { return entry - 4 * kBlockHeaderWords; }

// ---------------------------------------------------------------------------------------------------
// Operation words. The evaluator reads only the low 16 bits of an operation word; bits 16-31 are zero
// except in the first word of a variable record, where bits 16-23 hold the signed data-area number and
// bits 24-25, for an alias of a byte element, the byte within its first word.

constexpr uint32_t kOpMask = 0xFFFF;
constexpr uint32_t kOpBaseMask = 0x7F;
constexpr uint32_t kOpText = 0x80;
constexpr uint32_t kOpLong = 0x100;
constexpr uint32_t kOpDouble = 0x200;
constexpr uint32_t kOpBooleanMark = 0x400;  // compiler only: removed when the word is written
constexpr uint32_t kOpByte = 0x8000;        // byte (UINT1) element, only together with kOpLong
constexpr uint32_t kOpTypeFlags = kOpText | kOpLong | kOpDouble | kOpByte;

// Base operations (FLOAT forms; LONG = base | kOpLong, DOUBLE = base | kOpDouble, text = base | kOpText
// where the form exists).
enum ExprOpcode : uint32_t {
  kOpNop = 0,
  kOpCall = 3,  // call built-in, FLOAT result; one word: the run-time slot (see kCallExtraShift)
  kOpAdd = 5,
  kOpSubtract = 6,
  kOpMultiply = 7,
  kOpDivide = 8,
  kOpMod = 9,
  kOpNegate = 10,
  kOpOr = 11,
  kOpXor = 12,
  kOpAnd = 13,
  kOpNot = 14,
  kOpGreater = 15,
  kOpGreaterEqual = 16,
  kOpNotEqual = 17,
  kOpLessEqual = 18,
  kOpLess = 19,
  kOpEqual = 20,
  kOpTextSelectCompare = 21,
  kOpShiftRight = 22,
  kOpShiftLeft = 23,
  kOpByReference = 27,          // one word
  kOpFunctionCall = 28,         // fn record
  kOpFunctionStore = 29,        // fn record
  kOpFunctionLongAsFloat = 30,  // fn record
  kOpTextToNumberBelow = 31,
  kOpCompoundSave = 33,
  kOpCompoundStore = 34,
  kOpPushConstant = 35,  // one word (DOUBLE: two, low word first)
  kOpLoad0 = 36,         // variable record
  kOpFieldStore = 37,
  kOpPushInline = 38,  // one word
  kOpEnd = 39,
  kOpConstantFollows = 40,  // one word (DOUBLE: two)
  kOpRepetitionIndex = 41,
  kOpEqv = 42,
  kOpImp = 43,
  kOpPushSelect = 44,
  kOpRangeTest = 45,
  kOpLoad1 = 46,
  kOpStore0 = 47,
  kOpStore1 = 48,
  kOpShort0 = 49,
  kOpShort1 = 50,
  kOpLoad2 = 51,
  kOpStore2 = 52,
  kOpLoad3 = 53,
  kOpStore3 = 54,
  kOpShort2 = 55,
  kOpShort3 = 56,
  kOpLongBelowToFloatField = 57,  // field record; 185 / 441: the text-field form in numeric context
  kOpSelectCompare = 58,
  kOpPower = 59,
  kOpTextToNumber = 60,
  kOpTextGreater = 61,
  kOpTextGreaterEqual = 62,
  kOpTextNotEqual = 63,
  kOpTextLessEqual = 64,
  kOpTextLess = 65,
  kOpTextEqual = 66,
  kOpLongToFloat = 67,
  kOpLoadLongAsFloat0 = 71,  // 71 to 74 by 0 to 3 indices
  kOpFieldRead = 75,         // field record
  kOpLongDivideToFloat = 80,
  kOpTextSubtract = 81,
  kOpCallIntegerAsFloat = 82,  // one word
  kOpAddress0 = 83,            // 83 to 86 by 0 to 3 indices; variable record
  kOpFileCall = 87,            // three words
  kOpIif = 88,                 // one word (text form 216: none)
  kOpRepetitionAdjust = 89,    // one word: the slot offset k (0 or negative)
  kOpDereference = 91,         // pointer record
  kOpPointerStore = 92,        // pointer record
  kOpDoubleToFloat = 96,
  kOpFieldDestination = 100,  // field record
};

// Operations with their own numbers (not a base with flags).
constexpr uint32_t kOpTextConcat = kOpAdd | kOpText;           // 133, text temporary record
constexpr uint32_t kOpTextConcatGrown = 242;                   // 133 after its first run
constexpr uint32_t kOpTextFieldRead = kOpFieldRead | kOpText;  // 203
constexpr uint32_t kOpPushText = 166;                          // push a text constant (not 35 | text)
constexpr uint32_t kOpChr = 229;
constexpr uint32_t kOpMid = 230;
constexpr uint32_t kOpFloatToText = 231;  // text temporary record
constexpr uint32_t kOpUpperCase = 237;
constexpr uint32_t kOpLowerCase = 238;
constexpr uint32_t kOpFormatFloat = 239;
constexpr uint32_t kOpFloatToVoice = 240;
constexpr uint32_t kOpHex = 243;
constexpr uint32_t kOpPppOpen = 244;
constexpr uint32_t kOpLeft = 245;
constexpr uint32_t kOpRight = 246;
constexpr uint32_t kOpTrim = 247;
constexpr uint32_t kOpLTrim = 248;
constexpr uint32_t kOpRTrim = 249;
constexpr uint32_t kOpReplace = 250;
constexpr uint32_t kOpFormatLong = 251;
constexpr uint32_t kOpFormatLongLong = 252;
constexpr uint32_t kOpDate = 253;
constexpr uint32_t kOpIpInfo = 254;
constexpr uint32_t kOpPointerNameText = 255;  // variable record and 2 words
constexpr uint32_t kOpFindSpa = 280;          // FLOAT elements
constexpr uint32_t kOpFindSpaLong = 281;
constexpr uint32_t kOpFindSpaText = 282;
constexpr uint32_t kOpFloatToLong = 324;
constexpr uint32_t kOpFloatToLongEnd = 325;
constexpr uint32_t kOpLongFieldRead = kOpFieldRead | kOpLong;  // 331
constexpr uint32_t kOpBooleanStore0 = 332;                     // 332 to 335 by 0 to 3 indices
constexpr uint32_t kOpAddressOf = 346;                         // also 349, 355
constexpr uint32_t kOpAddressOfIndexed = 349;
constexpr uint32_t kOpAddressOfField = 355;
// A pointer value holds the variable's number + 1 in bits 20-31 and the element offset in bits 0-19;
// 0x800 there marks a table-field pointer, so the variable whose number + 1 is 0x800 has no pointer.
constexpr uint32_t kPointerFieldNumber = 0x800;
constexpr uint32_t kPointerNumberLimit = 0xFFF;
constexpr bool PointerNumberFits(int32_t variable) {
  return variable >= 0 && variable + 1 <= static_cast<int32_t>(kPointerNumberLimit) &&
         variable + 1 != static_cast<int32_t>(kPointerFieldNumber);
}
constexpr uint32_t kOpDoubleToLong = 351;
constexpr uint32_t kOpFieldCompoundSave = 356;
constexpr uint32_t kOpLongToText = 487;
constexpr uint32_t kOpLongToVoice = 497;
constexpr uint32_t kOpFloatToDouble = 579;
// The built-in call with a LONG result (259) and the call through the DOUBLE table (515).
constexpr uint32_t kOpCallLong = kOpCall | kOpLong;
constexpr uint32_t kOpCallDouble = kOpCall | kOpDouble;
constexpr uint32_t kOpTextIif = kOpIif | kOpText;  // 216
static_assert(kOpCallLong == 259 && kOpCallDouble == 515 && kOpTextIif == 216);
// The inline word of a built-in call: the slot in the low half and, for the calls whose optional
// arguments compile words their routine cannot tell from the value stack (a host group, further
// destinations), the count of those words in the high half. The timeout and inline words that the
// check pushes after them stay: the call takes the optional words out from under those (how many lie
// above them is the slot's own layout) before the routine runs.
constexpr int kCallExtraShift = 16;
constexpr uint32_t kCallSlotMask = 0xFFFFu;
constexpr int32_t CallWord(int32_t slot, int32_t extraWords) { return slot | (extraWords << kCallExtraShift); }
constexpr uint32_t kOpLoadFloatAsDouble0 = 583;  // 583 to 586
constexpr uint32_t kOpCallFloatAsDouble = 594;
constexpr uint32_t kOpLoadLongAsDouble0 = 595;  // 595 to 598
constexpr uint32_t kOpLongToDouble = 606;
constexpr uint32_t kOpCallIntegerAsDouble = 610;
constexpr uint32_t kOpDoubleToText = 743;
constexpr uint32_t kOpTextStore0 = kOpStore0 | kOpText;  // 175; 176, 180, 182 by 1 to 3 indices
constexpr uint32_t kOpLastListed = 743;                  // every number above ends the evaluation

// Load, store, short-form and address operations by number of indices (0 to 3).
constexpr uint32_t kLoadOps[4] = {kOpLoad0, kOpLoad1, kOpLoad2, kOpLoad3};
constexpr uint32_t kStoreOps[4] = {kOpStore0, kOpStore1, kOpStore2, kOpStore3};
constexpr uint32_t kShortOps[4] = {kOpShort0, kOpShort1, kOpShort2, kOpShort3};
constexpr uint32_t kAddressOps[4] = {83, 84, 85, 86};

// The operation number in a word, and the word with an operand record's data-area number.
inline uint32_t OpOf(uint32_t word) { return word & kOpMask; }
inline uint32_t RecordWord0(uint32_t op, int32_t area) {
  return (op & kOpMask) | (static_cast<uint32_t>(static_cast<uint16_t>(area)) << 16);
}
inline int32_t RecordArea(uint32_t word0) { return static_cast<int8_t>(word0 >> 16); }
inline uint32_t RecordByteInWord(uint32_t word0) { return (word0 >> 24) & 3; }

// ---------------------------------------------------------------------------------------------------
// Operand records. A record's first word is its operation word, and the word counts include it.

// Variable record: the first six words of the variable's record.
constexpr int kVarRecordWords = 6;
enum VarRecordWord : int { kVarOp = 0, kVarOffset = 1, kVarCount = 2, kVarD1 = 3, kVarD2 = 4, kVarD3 = 5 };

// Table-field record.
constexpr int kFieldRecordWords = 8;
enum FieldRecordWord : int {
  kFieldOp = 0,
  kFieldTable = 1,       // TableSelector, or a structure table's number
  kFieldField = 2,       // FieldRecord address, an information code (< 100), or 0
  kFieldBuffer = 3,      // value buffer
  kFieldBufferSize = 4,  // its size in bytes
  kFieldText = 5,        // the qualified name while compiling, then a text buffer
  kFieldText2 = 6,       // a second 20-byte text buffer
  kFieldSpare = 7,
};

// Text temporary record: a buffer and its size; words 2 to 5 double as a 16-byte inline result for
// CHR and HEX.
constexpr int kTextTempWords = 6;
enum TextTempWord : int { kTempOp = 0, kTempBuffer = 1, kTempSize = 2, kTempInline = 2 };
constexpr int32_t kNumberTextSize = 24;  // number to text (231)
constexpr int32_t kVoiceTextSize = 128;  // number to voice phrases (240)

// User Function record: op, text result buffer, its size, SubRecord, parentheses flag, marker.
constexpr int kFunctionRecordWords = 6;
enum FunctionRecordWord : int {
  kFnOp = 0,
  kFnBuffer = 1,
  kFnBufferSize = 2,
  kFnSubRecord = 3,
  kFnParentheses = 4,
  kFnMarker = 5,
};
constexpr uint32_t kFunctionRecordMarker = 0x80000000;
// Flags of the parentheses word: the call was written with parentheses; it stands under ! (its result
// is a pointer to read through).
constexpr uint32_t kFnWithParentheses = 1;
constexpr uint32_t kFnUnderPointer = 2;

// The pointer record after a dereference: op, pointer variable, distance from the record's end to the
// Function record that a Function pointer calls, the pointer's access.
constexpr int kPointerRecordWords = 4;
// Word 2 of the 346 record of a user Function's address (no variable, no element).
constexpr uint32_t kFunctionAddressWord = 0xFFF00000u;

// ---------------------------------------------------------------------------------------------------
// CodeBlockTable: a growable table of 32-bit entries (block entries, or plain data addresses whose
// handles carry kHandleData). Index 0 is never used.

constexpr int32_t kCodeBlockTableGrowth = 100;

// Adds the entry and returns its index (the first registration gives 1).
int32_t RegisterCodeBlock(LoggerAddr entry);
// The entry of an index, 0 when the index was never given.
LoggerAddr CodeBlockEntry(int32_t index);
int32_t CodeBlockCount();
// Replaces the entry of an index that was given (a deferred block by its compiled code, or 0 for a block
// that is released), so that no index ever leads to a freed block.
void SetCodeBlockEntry(int32_t index, LoggerAddr entry);
// The entry that a handle names.
inline LoggerAddr HandleEntry(uint32_t handle) { return CodeBlockEntry(HandleIndex(handle)); }
// Test support: an empty table.
void ResetCodeBlockTable();
