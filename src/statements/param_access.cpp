#include "statements/param_access.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/param_constants.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "expr/expr_compiler.h"
#include "expr/family_services.h"
#include "expr/table_field_operand.h"
#include "values/address_lookup.h"
#include "values/table_record.h"
#include "values/variables.h"

uint32_t ParamTypeFlags = 0;
LoggerAddr gParamField = 0;
LoggerAddr gParamTable = 0;

namespace {

// A deferred expression is compiled once. Its handle is kept here by the deferred block's index, and the
// table entry of that index is replaced by the compiled code before the deferred block is freed: later
// calls with the same parameter word find the compiled code, never the freed block. A failed compile
// keeps 0 (the parameter reads as absent; the error has been reported).
std::unordered_map<int32_t, uint32_t> compiledDeferred;

void ResetParamAccess() {
  compiledDeferred.clear();
  ParamTypeFlags = 0;
  gParamField = 0;
  gParamTable = 0;
}
CompileStateReset gParamAccessReset(&ResetParamAccess);

// The flags that do not change which operation a code word is, for the patterns below. The text flag
// stays, so text forms never match a numeric pattern.
constexpr uint32_t kIgnoredOpFlags = kOpLong | kOpDouble | kOpByte;
inline uint32_t BaseOp(uint32_t word) { return OpOf(word) & ~kIgnoredOpFlags; }

// Words of an operation with its operand, for the operations the patterns step over.
int32_t OperandWords(uint32_t word) {
  switch (BaseOp(word)) {
    case kOpPushConstant:
    case kOpConstantFollows:
      return (OpOf(word) & kOpDouble) != 0 ? 3 : 2;
    case kOpRepetitionAdjust:
    case kOpPushInline:
      return 2;
    case kOpFieldRead:
      return kFieldRecordWords;
    default:
      return 1 + kVarRecordWords;  // the variable accesses
  }
}

// Element short forms by number of constant indices.
constexpr uint32_t kElementShortOps[4] = {kOpShort0, kOpShort1, kOpShort2, kOpShort3};

// Where ShapeOf found the table-field record.
int32_t fieldRecordAt = 0;

// What can be evaluated now: returns the kind of code, or kRunTime.
enum CodeShape { kRunTime, kValueNow, kTableField };

CodeShape ShapeOf(const uint32_t* code) {
  uint32_t first = BaseOp(code[0]);
  if (first == kOpConstantFollows || first == kOpShort0) return kValueNow;
  int pos = 0;
  int constants = 0;
  while (BaseOp(code[pos]) == kOpPushConstant && constants < 3) {
    pos += OperandWords(code[pos]);
    ++constants;
  }
  if (constants == 0) return kRunTime;
  if (BaseOp(code[pos]) == kElementShortOps[constants]) return kValueNow;
  if (constants == 2 && BaseOp(code[pos]) == kOpFieldRead &&
      BaseOp(code[pos + kFieldRecordWords]) == kOpEnd) {
    fieldRecordAt = pos;
    return kTableField;
  }
  return kRunTime;
}

// The structure-backed table a table-field record names, 0 when its table is no structure.
LoggerAddr StructureTableOf(const uint32_t* record) {
  TableRecord* table = gFamilyServices.selectedTable(static_cast<int32_t>(record[kFieldTable] | kSelectorTableBit),
                                                     record[kFieldField]);
  return table != nullptr && (table->flags & kTableStructure) != 0 ? AddrOf(table) : 0;
}

// The structure table of a structure variable (or element) that the last parameter named whole with an
// index known only at run time; 0 otherwise.
LoggerAddr runTimeStructureTable = 0;

// A table-field code that evaluated to an address: a real field gives the type class of its data and
// must hold the repetitions from that address on; a table-information word answers only for a structure
// table.
LoggerAddr TableFieldResult(const uint32_t* record, LoggerAddr address, int32_t reps) {
  uint32_t field = record[kFieldField];
  if (field != 0 && TableInfoFieldWords(field) == 0) {
    gParamField = field;
    LoggerAddr fieldEnd = 0;
    LoggerAddr runEnd = 0;
    const auto* f = HostPtr<const FieldRecord>(FindTableFieldByAddress(address, &fieldEnd, &runEnd));
    if (f == nullptr) return 0;
    int64_t unit = 4;
    switch (f->type) {
      case kTypeUint1: ParamTypeFlags = kParamLong | kParamByteElement; unit = 1; break;
      case kTypeLong: ParamTypeFlags = kParamLong; break;
      case kTypeString: ParamTypeFlags = kParamString; unit = std::max(1, InnermostDimension(f)); break;
      case kTypeDouble: ParamTypeFlags = kParamDouble; unit = 8; break;
      case kTypeBoolean: ParamTypeFlags = kParamLong | kParamBoolean; break;
      default: ParamTypeFlags = 0; break;
    }
    int64_t available = runEnd > address ? (static_cast<int64_t>(runEnd) - address) / unit : 0;
    if (runEnd != 0 && reps > available)
      ReportError("%d reps is too large; %d are availabe in %s", static_cast<int>(reps),
                  static_cast<int>(available), FieldName(f));
    return address;
  }
  // A table-information word, or no field at all: a structure variable named whole. Either answers only
  // for a structure table, which the handler then knows as the parameter's table.
  gParamTable = StructureTableOf(record);
  return gParamTable != 0 ? address : 0;
}

// Compiles a deferred expression on its first use and gives the word that stands for its code; later
// uses get the same word. Bits 30 and 31 of the parameter word stay.
uint32_t CompileDeferred(uint32_t word, int32_t reps) {
  int32_t index = HandleIndex(word);
  auto known = compiledDeferred.find(index);
  if (known != compiledDeferred.end()) {
    return known->second == 0 ? 0 : known->second | (word & (kParamMultiElement | kParamIndexVariable));
  }
  LoggerAddr entry = CodeBlockEntry(index);
  if (entry == 0) return 0;
  // The deferred block: the ExprMode word, then the text.
  uint32_t mode = HostPtr<uint32_t>(entry)[0];
  std::string text = HostPtr<const char>(entry + 4);
  if (reps > 1) gRepsCompile = 1;
  gRepsCount = reps;
  uint32_t words[3] = {0, 0, 0};
  int result = CompileParamExpression(text.c_str(), words, mode);
  gRepsCompile = 0;
  uint32_t compiled = result == 0 && !HandleIsDeferred(words[0]) ? words[0] : 0;
  compiledDeferred[index] = compiled;
  SetCodeBlockEntry(index, compiled == 0 ? 0 : CodeBlockEntry(HandleIndex(compiled)));
  MemFree(HostPtr<void>(entry));
  return compiled == 0 ? 0 : compiled | (word & (kParamMultiElement | kParamIndexVariable));
}

}  // namespace

LoggerAddr GetParamReps(LoggerAddr* code, uint32_t word, int32_t reps) {
  *code = 0;
  if (word == 0) return 0;
  gParamTable = 0;
  gParamField = 0;
  gExprStructureType = 0;
  runTimeStructureTable = 0;
  if (word != kOmittedParam && HandleIsDeferred(word)) {
    word = CompileDeferred(word, reps);
    if (word == 0) {
      ParamTypeFlags = 0;
      return 0;
    }
  }
  ParamTypeFlags = word;
  *code = CodeBlockEntry(HandleIndex(word));
  if ((word & kParamDirectValue) != 0) return *code;
  if (word == kOmittedParam || *code == 0) return 0;

  const uint32_t* ops = HostPtr<const uint32_t>(*code);
  CodeShape shape = ShapeOf(ops);
  if (shape == kRunTime) {
    // The compile just made names the structure whole when it set the structure type; its code then
    // ends in the table-field record of the structure's table.
    if (gExprStructureType != 0 && gExprFieldRecord != 0)
      runTimeStructureTable = StructureTableOf(HostPtr<const uint32_t>(gExprFieldRecord));
    return 0;
  }
  LoggerAddr address = EvaluateExpression(*code, reps, 0);
  if (address == 0) return 0;
  if (shape == kTableField) return TableFieldResult(ops + fieldRecordAt, address, reps);
  return address;
}

LoggerAddr GetParam(LoggerAddr* code, uint32_t word) { return GetParamReps(code, word, 0); }

LoggerAddr ParamStructureTable() { return gParamTable != 0 ? gParamTable : runTimeStructureTable; }

LoggerAddr GetParamSized(LoggerAddr* code, uint32_t word, int32_t size) {
  gRepsCompile = size;
  LoggerAddr address = GetParam(code, word);
  gRepsCompile = 0;
  return address;
}

LoggerAddr GetParamRepsType(LoggerAddr* code, uint32_t word, int32_t reps, uint32_t* typeClass) {
  LoggerAddr address = GetParamReps(code, word, reps);
  *typeClass = ParamTypeFlags & kParamTypeClassMask;
  return address;
}

LoggerAddr GetParamType(LoggerAddr* code, uint32_t word, uint32_t* typeClass) {
  LoggerAddr address = GetParam(code, word);
  *typeClass = ParamTypeFlags & kParamTypeClassDeferredMask;
  return address;
}

namespace {

// A code that names a variable or element whole: the load of a variable followed by an element address
// (with a conversion between), or an element short form whose indices are constants or the repetition
// number of a multi-element operand.
bool NamesPlainElement(const uint32_t* ops) {
  int pos = 0;
  if (BaseOp(ops[0]) == kOpLoad0) {
    pos = OperandWords(ops[0]);
    if (BaseOp(ops[pos]) == 68) pos += 1;
    return BaseOp(ops[pos]) == kOpShort1;
  }
  for (int indices = 0; indices <= 3; ++indices) {
    uint32_t op = BaseOp(ops[pos]);
    if (op == kElementShortOps[indices]) return true;
    if (op != kOpPushConstant && op != kOpRepetitionIndex) return false;
    pos += op == kOpRepetitionIndex ? 1 : OperandWords(ops[pos]);
    if (BaseOp(ops[pos]) == kOpRepetitionAdjust) pos += 2;
  }
  return false;
}

}  // namespace

LoggerAddr GetParamCheckReps(LoggerAddr* code, uint32_t word, int32_t* several, int32_t reps) {
  bool stepped = (word & kParamMultiElement) != 0 && word != kOmittedParam;
  LoggerAddr address = GetParamReps(code, word, stepped ? reps : 0);
  if (!stepped) {
    *several = 0;
    return address;
  }
  *several = 1;
  bool plain = (ParamTypeFlags & kParamNotConstant) != 0 &&
               (address != 0 || (*code != 0 && NamesPlainElement(HostPtr<const uint32_t>(*code))));
  if (!plain) ReportError("Reps syntax () illegal within an expression.");
  return address;
}

LoggerAddr TextElementAddress(LoggerAddr code) {
  if (code == 0) return 0;
  const uint32_t* ops = HostPtr<const uint32_t>(code);
  int pos = 0;
  int indices = 0;
  while (BaseOp(ops[pos]) == kOpPushConstant && indices < 3) {
    pos += OperandWords(ops[pos]);
    ++indices;
  }
  // The text load and its variable record (whose first word is the load).
  if (BaseOp(ops[pos]) != (kLoadOps[indices] | kOpText)) return 0;
  pos += kVarRecordWords;
  if (BaseOp(ops[pos]) != kOpEnd) return 0;
  return EvaluateExpression(code, 0, 0);
}

bool ElementFormKnownNow(LoggerAddr code) {
  return code != 0 && ShapeOf(HostPtr<const uint32_t>(code)) != kRunTime;
}

LoggerAddr FirstElementAddress(LoggerAddr code) {
  if (code == 0) return 0;
  const uint32_t* ops = HostPtr<const uint32_t>(code);
  // A compiled block is its result slot and its code; the element's operand ends the code. A structure
  // element is a table-field record and the end operation; a variable's element is its short form,
  // which has no end operation after it (its record's count is the product of its dimensions).
  int32_t words = MemBlockSize(ops - kBlockHeaderWords) / 4 - kBlockHeaderWords;
  const uint32_t* end = ops + words;
  int32_t indices = 0;
  int32_t recordWords = 0;
  if (words > kFieldRecordWords && BaseOp(end[-1]) == kOpEnd &&
      BaseOp(end[-1 - kFieldRecordWords]) == kOpFieldRead) {
    indices = 2;
    recordWords = kFieldRecordWords + 1;
  } else if (words > kVarRecordWords) {
    const uint32_t* record = end - kVarRecordWords;
    uint64_t elements = static_cast<uint64_t>(record[kVarD1]) * record[kVarD2] * record[kVarD3];
    for (int32_t n = 1; n <= 3 && elements == record[kVarCount]; ++n)
      if (BaseOp(record[kVarOp]) == kElementShortOps[n]) indices = n;
    recordWords = kVarRecordWords;
  }
  if (indices == 0) return 0;
  // The same operand with every index 1, evaluated in a block of its own.
  int32_t total = kBlockHeaderWords + 2 * indices + recordWords;
  auto* block = static_cast<uint32_t*>(MemAlloc(total * 4));
  uint32_t* at = block + kBlockHeaderWords;
  for (int32_t i = 0; i < indices; ++i) {
    *at++ = kOpPushConstant | kOpLong;
    *at++ = 1;
  }
  std::memcpy(at, end - recordWords, static_cast<size_t>(recordWords) * sizeof(uint32_t));
  LoggerAddr address = EvaluateExpression(AddrOf(block + kBlockHeaderWords), 0, 0);
  MemFree(block);
  return address;
}

uint32_t HeldClass(uint32_t typeClass, LoggerAddr address) {
  if ((typeClass & (kParamString | kParamDouble)) != 0 || address == 0) return typeClass;
  return IsByteElementAddress(address) ? typeClass | kFieldClassByte : typeClass;
}

int IsConstParam(const uint32_t* word) {
  if (gErrorCount != 0) return 0;
  uint32_t w = *word;
  if (w == 0 || w == kOmittedParam || HandleIsDeferred(w) || (w & kParamDirectValue) != 0) return 0;
  LoggerAddr entry = CodeBlockEntry(HandleIndex(w));
  if (entry == 0) return 0;
  const uint32_t* ops = HostPtr<const uint32_t>(entry);
  if ((ops[0] & kOpBaseMask) == kOpConstantFollows) return 1;
  // A text constant keeps its push and the end operation, having no short form: a constant all the same.
  return OpOf(ops[0]) == kOpPushText && BaseOp(ops[2]) == kOpEnd ? 1 : 0;
}

void ReleaseParamCode(uint32_t word) {
  if (word == 0 || word == kOmittedParam || (word & kParamDirectValue) != 0) return;
  int32_t index = HandleIndex(word);
  LoggerAddr entry = CodeBlockEntry(index);
  if (entry == 0) return;
  SetCodeBlockEntry(index, 0);
  // A compiled block starts with its two result words; a deferred block starts at its entry.
  MemFree(HostPtr<void>(HandleIsDeferred(word) ? entry : BlockResultSlot(entry)));
}
