// Pass 1 leaves every statement as a StatementRecord in one growing buffer of 32-bit words:
// word 0 the line, word 1 the header (bits 0-9 instruction index, bits 10-19 length in words, line word
// and header included), then the parameters in the order of the instruction's ParamSpec.
//
// The buffer moves when it grows: pointers into it are taken anew after every write that may grow it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "values/expr_handle.h"

extern uint32_t* gStatementBuffer;
extern int32_t gStatementCursor;  // next free byte
extern int32_t gStatementCount;

// The buffer starts with kStatementBufferStep bytes and grows by that much whenever fewer than
// kStatementBufferReserve bytes are free before a statement, or a word would not fit at all.
constexpr int32_t kStatementBufferStep = 10000;
constexpr int32_t kStatementBufferReserve = 1000;
// The length field holds at most this many words.
constexpr int32_t kMaxStatementWords = 1023;

inline int HeaderIndex(uint32_t header) { return static_cast<int>(header & 0x3FF); }
inline int HeaderLength(uint32_t header) { return static_cast<int>((header >> 10) & 0x3FF); }
inline uint32_t MakeHeader(int index, int length) {
  return (static_cast<uint32_t>(index) & 0x3FF) | ((static_cast<uint32_t>(length) & 0x3FF) << 10);
}
// The header of the record that follows the one at `header`.
inline uint32_t* NextStatementHeader(uint32_t* header) { return header + HeaderLength(*header); }

// Capacity of the buffer in bytes.
int32_t StatementBufferSize();
// Drops every record and starts afresh with a zeroed buffer of kStatementBufferStep bytes.
void ResetStatementBuffer();
// The header word of the first record (null when there is none).
uint32_t* FirstStatementHeader();

// Writing a record. Only one record is open at a time; word positions count from its line word (0).
// Opens a record at the cursor: grows the buffer by a step when fewer than kStatementBufferReserve bytes
// are free, then writes `line` and a header with `index` and the length `initialLength` (at least 2).
void OpenStatementRecord(int index, int32_t line, int32_t initialLength);
// Writes `value` at word `pos` of the open record. The buffer grows by whole steps first when the word
// would lie beyond it, so no record overruns whatever its parameters; the length covers the word.
void PutStatementWord(int32_t pos, uint32_t value);
// Writes `text` (its `length` bytes) in place at word `pos`: the text, a zero byte and zero padding to
// whole words, then one further zero word. Returns the words taken, length / 4 + 2.
int32_t PutStatementText(int32_t pos, const char* text, int32_t length);
// Reads a word of the open record (0 beyond what was written).
uint32_t StatementWord(int32_t pos);
// Sets the length of the open record in words.
void SetStatementLength(int32_t words);
// The open record's header word; valid until the next Put.
uint32_t* OpenStatementHeader();
// Ends the open record: the cursor moves past it and the count grows by one.
void CloseStatementRecord();

// Words taken by a text in place of `length` bytes.
inline int32_t TextParamWords(int32_t length) { return length / 4 + 2; }

// ParamSpec: comma-separated decimal ParamKind codes, kOptionalParam added for an optional parameter.
constexpr int32_t kOptionalParam = 100;
constexpr int kMaxSpecCodes = 19;
// Reads the codes of `paramSpec` into `codes` (kMaxSpecCodes + 1 entries), ending them with 0; returns the
// count. A null or empty ParamSpec has none; codes beyond kMaxSpecCodes are not read.
int ParseParamSpec(const char* paramSpec, int32_t codes[kMaxSpecCodes + 1]);

enum ParamKind : int32_t {
  kParamConstant = 1,             // constant expression, evaluated in pass 1 (or a StructureType name)
  kParamExpression = 2,           // expression or variable reference, compiled in pass 1
  kParamForClause = 3,            // variable = start TO end [STEP step]
  kParamKeyword = 4,              // While, Until or an integer; may be missing
  kParamFloatConstant = 5,
  kParamName = 6,                 // a name as text
  kParamCondition = 7,            // the expression of Expr, If, WHILE, SELECT, CASE, Do/Loop
  kParamVariable = 8,             // variable or array
  kParamDimList = 9,
  kParamPublicList = 10,
  kParamSourceName = 11,          // a source variable's name as text, trailing blanks removed
  kParamSubDeclaration = 12,
  kParamCallArguments = 13,       // count word, then one ExprHandle per argument
  kParamEndRoutine = 14,
  kParamEndWord = 16,             // the word after End or Exit
  kParamNextWord = 17,            // the word after NEXT
  kParamRestOfLine = 18,          // the rest of the statement as text
  kParamExcitation = 19,          // excitation in mV
  kParamRangeCode = 20,           // analog range code
  kParamLongAccepted = 24,
  kParamLongRequired = 25,
  kParamText = 26,                // expression or variable with a text result
  kParamVariableLongDouble = 27,
  kParamLongDouble = 28,
  kParamVariableLong = 29,
  kParamVoiceText = 30,           // compiled as text and as voice phrase text
  kParamPlaceholder = 32,
  kParamTextVariable = 33,        // ExprHandle, word offset, size in bytes
  kParamReturnValue = 34,
  kParamFunctionDeclaration = 35,
  kParamEndSelect = 36,
  kParamIgnoredWord = 37,
  kParamSignalMillivolts = 38,    // expected signal, kept as a range code
  kParamIntervalUnit = 39,
  kParamMultiLong = 40,
  kParamMultiLongDouble = 41,
  kParamRepetitionForm = 42,      // as kParamExpression; an array written X() gives one element per repetition
  kParamStructureName = 45,
  kParamEndStructure = 46,
  kParamVariableDouble = 47,
  kParamVariableDoubleRequired = 48,
};

// Words a parameter of `kind` (without kOptionalParam) takes in a record: 0 for the declaration lists
// that leave none, kParamWordsVary for texts in place and argument lists, -1 for a code that is no kind.
constexpr int kParamWordsVary = 99;
int ParamKindWords(int32_t kind);
inline bool IsParamKind(int32_t kind) { return ParamKindWords(kind) >= 0; }

// ParameterWord bits (for a compiled expression the word is its ExprHandle).
constexpr uint32_t kParamBlockIndexMask = kHandleIndexMask;  // index into the CodeBlockTable
constexpr uint32_t kParamByteElement = 1u << 22;  // a byte (UINT1) element: the one name of the bit
constexpr uint32_t kParamDouble = kHandleDouble;
constexpr uint32_t kParamDirectValue = kHandleData;  // the table entry is the value's address itself
constexpr uint32_t kParamBoolean = kHandleBoolean;   // only together with kParamLong
constexpr uint32_t kParamString = kHandleText;
constexpr uint32_t kParamLong = kHandleLong;
constexpr uint32_t kParamNotConstant = 1u << 28;
constexpr uint32_t kParamDeferred = 1u << 29;     // with kParamNotConstant: not compiled yet
constexpr uint32_t kParamMultiElement = 1u << 30;
constexpr uint32_t kParamIndexVariable = 1u << 31;
// An omitted optional constant parameter (an omitted expression or variable parameter is 0).
constexpr uint32_t kOmittedParam = 0x80000000u;
constexpr uint32_t kParamTypeClassMask = 0x0EC00000u;
constexpr uint32_t kParamTypeClassDeferredMask = 0x2EC00000u;
inline uint32_t ParamTypeClass(uint32_t word) { return word & kParamTypeClassMask; }

// One constant of gConstTable.
struct ConstRecord {
  char name[40];          // at most 39 characters
  float floatValue;
  int32_t intValue;
  LoggerAddr text;        // text of a STRING constant or of StationNameSetting; 0 when none
};
static_assert(sizeof(ConstRecord) == 52);
static_assert(offsetof(ConstRecord, floatValue) == 40);
static_assert(offsetof(ConstRecord, intValue) == 44);
static_assert(offsetof(ConstRecord, text) == 48);

// One Sub or Function.
struct SubRecord {
  LoggerAddr bodyStart;   // first compiled record of the body
  uint32_t busy;          // set while the routine runs
  int32_t paramCount;
  int32_t localCount;     // DIM variables declared inside the routine
  char name[40];          // at most 39 characters
  int32_t firstVariable;  // index of the first VariableRecord made after the declaration
  int32_t returnType;     // 0 for a Sub; (size << 9) | data type, or the structure type code
  LoggerAddr result;      // storage of a Function's result
  uint32_t flags;         // kSub* below
  int32_t taskIndex;      // start of the routine's measurement task code
};
static_assert(sizeof(SubRecord) == 76);
static_assert(offsetof(SubRecord, name) == 16);
static_assert(offsetof(SubRecord, firstVariable) == 56);
static_assert(offsetof(SubRecord, returnType) == 60);
static_assert(offsetof(SubRecord, result) == 64);
static_assert(offsetof(SubRecord, flags) == 68);
static_assert(offsetof(SubRecord, taskIndex) == 72);

constexpr uint32_t kSubSequenceMask = 0x3Fu;  // one bit per sequence number 0..5 that uses the routine
constexpr uint32_t kSubHasScan = 0x4000u;
constexpr uint32_t kSubRunTimeWork = 0x10000u;
constexpr uint32_t kSubUsesBusModule = 0x20000u;
constexpr uint32_t kSubCallsFunction = 0x80000000u;
