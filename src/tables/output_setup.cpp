#include "tables/output_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "statements/param_constants.h"
#include "statements/run_values.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "expr/expr_compiler.h"
#include "program/program_services.h"
#include "values/address_lookup.h"
#include "values/data_types.h"
#include "tables/field_naming.h"
#include "tables/tables_services.h"
#include "statements/instruction_index.h"

const char* const ProcessSuffixTable[kProcessSuffixCount] = {
    "Tot", "Avg", "Max", "Min", "SMM", "Std", "MMT",  "Smp", "Hst", "H4D", "FFT",
    "Cov", "RFH", "LCr", "WVc", "Med", "RFs", "ETXs", "Rso", "",    "TMx", "TMn",
};

namespace {

// Names the expressions that Sample and the others accept as sources: Anonymous1, Anonymous2, ... The
// counter is one byte, as on the logger.
uint8_t gAnonymousCounter = 0;

void ResetOutputSetup() { gAnonymousCounter = 0; }
CompileStateReset gOutputSetupReset(&ResetOutputSetup);

bool AnyStructureOpen() {
  return gOpenIfSelect != 0 || gOpenDo != 0 || gOpenFor != 0 || gOpenConditionalCount > 0;
}

// The data area that holds the address, or -1.
int DataAreaOf(LoggerAddr address) {
  for (int area = 0; area < 2; ++area)
    if (address >= gDataAreaBase[area] && address < gDataAreaEnd[area]) return area;
  return -1;
}

bool AcceptedOutputType(int32_t type) {
  switch (type) {
    case kTypeUint1:
    case kTypeUint2:
    case kTypeUint4:
    case kTypeLong:
    case kTypeFp2:
    case kTypeFloat:
    case kTypeString:
    case kTypeNsec:
    case kTypeBool8:
    case kTypeDouble:
    case kTypeLongL:
    case kTypeIeee4L:
    case kTypeIeee8L:
    case kTypeBoolean:
      return true;
    default:
      // Structure instances: bit 7 of the code, or the structure mark of a declared type.
      return (type & 0x80) != 0 || IsStructureType(static_cast<DataType>(type));
  }
}

// Bytes of one source element.
int64_t SourceElementSize(LoggerAddr sourceField) {
  if (sourceField == 0 || IsTableInfoCode(sourceField)) return 4;
  return std::max(1, ElementSize(HostPtr<const FieldRecord>(sourceField)));
}

// Bytes of one output element.
int64_t OutputElementSize(int32_t dataType, LoggerAddr sourceField) {
  if (dataType != static_cast<int32_t>(kTypeString)) return TypeSize(static_cast<DataType>(dataType));
  if (sourceField != 0 && !IsTableInfoCode(sourceField)) {
    const auto* f = HostPtr<const FieldRecord>(sourceField);
    if (f->type == kTypeString) return InnermostDimension(f);
  }
  return 24;
}

int32_t GrowOpenRecord(int64_t bytes) {
  int32_t offset = gOpenRecordBytes;
  gOpenRecordBytes = ClampToInt(static_cast<int64_t>(gOpenRecordBytes) + bytes);
  return offset;
}

// The text of a FieldNames statement that follows the instruction's statement in the buffer.
void TakeFieldNames(OutputCommon* common, const uint32_t* statement) {
  common->fieldNames = common->fieldNamesEnd = 0;
  auto at = reinterpret_cast<uintptr_t>(statement);
  auto bufferStart = reinterpret_cast<uintptr_t>(gStatementBuffer);
  auto bufferEnd = bufferStart + static_cast<uintptr_t>(std::max(gStatementCursor, 0));
  if (at < bufferStart || at >= bufferEnd) return;
  const uint32_t* next = NextStatementHeader(const_cast<uint32_t*>(statement));
  auto nextAt = reinterpret_cast<uintptr_t>(next);
  if (nextAt <= at || nextAt + 8 > bufferEnd || HeaderIndex(next[0]) != instr::kFieldNames) return;
  uint32_t word = next[1];
  LoggerAddr code = 0;
  LoggerAddr text = GetParam(&code, word);
  bool variable = (word & kParamNotConstant) != 0;
  if (!variable && text == 0 && code != 0) text = EvaluateExpression(code, 0, 0);
  if (variable || text == 0) {
    ReportError("FieldNames cannot be a variable.");
    return;
  }
  const char* names = HostPtr<const char>(text);
  auto length = static_cast<int32_t>(strnlen(names, kMaxAllocation - 1));
  if (length == 0) ReportError("FieldNames canot be NULL");
  // A copy: the text must outlive the evaluator's buffers until EndTable names the fields.
  auto* copy = static_cast<char*>(MemAlloc(length + 1));
  std::memcpy(copy, names, static_cast<size_t>(length));
  common->fieldNames = AddrOf(copy);
  common->fieldNamesEnd = common->fieldNames + static_cast<LoggerAddr>(length);
}

// The DisableVar (statement word 3) of an instruction with working storage.
void TakeDisable(OutputCommon* common) {
  const uint32_t* statement = HostPtr<const uint32_t>(common->statement);
  uint32_t word = statement[3];
  common->disable = GetParam(&common->disableCode, word);
  common->disablePerRep = (word & kParamMultiElement) != 0 ? 1 : 0;
}

// The variable that names the fields of an expression source: a scalar typed from the expression.
LoggerAddr CreateAnonymousSource(uint32_t typeClass) {
  char name[16];
  std::snprintf(name, sizeof name, "%s%d", "Anonymous", static_cast<int>(++gAnonymousCounter));
  DataType type = kTypeFloat;
  uint32_t size = 4;
  if ((typeClass & kParamByteElement) != 0) {
    type = kTypeUint1;
    size = 1;
  } else if ((typeClass & kParamString) != 0) {
    type = kTypeString;
    size = static_cast<uint32_t>(std::max(gExprTextSize, 0)) / 4 * 4 + 4;
  } else if ((typeClass & kParamLong) != 0) {
    type = kTypeLong;
  } else if ((typeClass & kParamDouble) != 0) {
    type = kTypeDouble;
    size = 8;
  }
  uint32_t dims[3] = {1, 1, 1};
  uint32_t head[kOperandHeadWords] = {};
  return AddrOf(CreateVariable(dims, name, head, kKindLocal, size, 0, type, -1, 1));
}

// The table and field of the last table name the source compiled, when it named one.
struct TableReference {
  int32_t table = -1;  // none
  LoggerAddr field = 0;
};

TableReference SourceTableReference() {
  TableReference r;
  if (gExprLastFieldTable < 0 || gExprLastFieldTable >= gTableCount) return r;
  r.table = gExprLastFieldTable;
  r.field = gExprLastFieldWord;
  return r;
}

}  // namespace

LoggerAddr ProcessSuffixText(int32_t kind) {
  static LoggerAddr texts[kProcessSuffixCount] = {};
  static const LoggerAddr empty = StaticText("");
  if (kind < 0 || kind >= kProcessSuffixCount) return empty;
  if (texts[kind] == 0) texts[kind] = StaticText(ProcessSuffixTable[kind]);
  return texts[kind];
}

void InitProcessHead(ProcessHead* head, uint32_t executor, uint32_t builder) {
  head->executor = executor;
  head->line = static_cast<uint32_t>(gCurrentLine);
  head->builder = {builder, 0, AddrOf(head)};
}

void AppendProcessBuilder(ProcessHead* head) { AppendFinaliser(&head->builder); }

namespace {

// What the source parameter leaves for the rest of an output instruction's setup.
struct OutputSource {
  TableReference reference;
  uint32_t typeClass = 0;
  LoggerAddr textElement = 0;  // the element a text source names, which its fields are named from
  LoggerAddr located = 0;      // the address the source's variable and first index are found from
  int64_t elementSize = 4;
};

// The source text in place, then the data type: the statement words after the text are read from where
// the text ends. Null when the text does not end inside its words.
const char* TakeSourceTextAndType(OutputCommon* common, uint32_t* statement) {
  const auto* text = reinterpret_cast<const char*>(statement + 2);
  int32_t room = (HeaderLength(statement[0]) - 3) * 4;
  if (room <= 0) return nullptr;
  auto length = static_cast<int32_t>(strnlen(text, static_cast<size_t>(room)));
  if (length == room) return nullptr;
  statement += TextParamWords(length);
  common->statement = AddrOf(statement);
  common->dataType = static_cast<int32_t>(statement[2]);
  if ((common->dataType == static_cast<int32_t>(kTypeBool8) ||
       common->dataType == static_cast<int32_t>(kTypeUint1)) &&
      common->reps % 2 != 0)
    ReportError("Reps %d illegal; with BOOL8 and UINT1 data types, reps must be evenly divisible by 2",
                common->reps);
  return text;
}

// Compiles the source text as a repeated parameter: the processes up to Sample accept text and LONG
// sources (and DOUBLE for a DOUBLE output), Median accepts LONG, the rest take a floating-point value.
// False when the source cannot be used.
bool CompileOutputSource(OutputCommon* common, const char* text, OutputSource& src) {
  int32_t reps = common->reps;
  uint32_t flags = 0;
  if (common->kind >= 0 && common->kind <= kKindSample)
    flags = common->dataType == static_cast<int32_t>(kTypeDouble) ? 0x380 : 0x180;
  else if (common->kind == kKindMedian)
    flags = 0x100;
  else if (common->dataType == static_cast<int32_t>(kTypeNsec))
    ReportError("NSEC type is legal only with Sample().");

  uint32_t words[3] = {0, 0, 0};
  gRepsCompile = reps > 1 ? 1 : 0;
  gRepsCount = reps;
  int compiled = CompileParamExpression(text, words, flags);
  gRepsCompile = 0;
  if (compiled != 0) return false;
  src.reference = SourceTableReference();
  common->source = GetParamRepsType(&common->sourceCode, words[0], reps, &src.typeClass);
  if (flags == 0 && common->source != 0 && DataAreaOf(common->source) < 0 &&
      (reps > 1 || common->kind == kKindCovariance))
    ReportError("Source array out of bounds");
  return common->sourceCode != 0;
}

// A whole table or structure record as the source: its record joins the open table as it stands.
int32_t TakeWholeRecordSource(OutputCommon* common, int32_t table) {
  if (common->kind > kKindSample) {
    ReportError("Illegal source variable, can only sample a structure or table record");
    return -1;
  }
  TableRecord* source = TableAt(table);
  common->recordSource = AddrOf(source);
  int64_t bytes = static_cast<int64_t>(source->recordBytes) * common->reps;
  common->outputBytes = ClampToInt(bytes);
  common->recordOffset = GrowOpenRecord(bytes);
  gOpenFieldCount = ClampToInt(gOpenFieldCount + static_cast<int64_t>(source->fieldCount) * common->reps);
  if (common->workBytes != 0) TakeDisable(common);
  return kWholeRecordSource;
}

// The variable or field that the source's fields are named from; an expression gets an anonymous one.
// A text written as a variable or an element with constant indices is located by the element written,
// so that an Alias names its array and S(3) starts at element 3. Returns a result when the setup ends here.
std::optional<int32_t> LocateSourceField(OutputCommon* common, const char* text, OutputSource& src) {
  if (common->source == 0 && (src.typeClass & kParamString) != 0)
    src.textElement = TextElementAddress(common->sourceCode);
  src.located = common->source != 0 ? common->source : src.textElement;
  common->firstIndex = kUnsetIndex;
  if (src.reference.table >= 0) {
    common->source = 0;
    common->sourceField = src.reference.field;
    if (IsTableInfoCode(src.reference.field) && common->fieldNames == 0) {
      ReportError("Must use FieldNames with reserved field .%s.", std::strchr(text, '.') + 1);
      return kReservedFieldWithoutNames;
    }
  } else if (DataAreaOf(src.located) >= 0) {
    common->sourceField = FindVariableByAddress(src.located);
  } else if (common->source == 0) {
    std::string name(text, strcspn(text, "("));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    common->sourceField = AddrOf(FindVariable(name.c_str(), nullptr, nullptr));
  }
  if (common->sourceField == 0) {
    if (common->reps != 1) ReportError("Reps must be 1 when the source is an expression.");
    common->sourceField = CreateAnonymousSource(src.typeClass);
    if (common->sourceField == 0) return -1;
  }
  return std::nullopt;
}

// The first index of the source within its variable, counted in elements from the field's start.
void TakeFirstIndex(OutputCommon* common, const OutputSource& src) {
  if (common->firstIndex != kUnsetIndex) return;
  int area = DataAreaOf(src.located);
  common->firstIndex = 1;
  if (area >= 0 && !IsTableInfoCode(common->sourceField)) {
    const auto* f = HostPtr<const FieldRecord>(common->sourceField);
    int64_t distance = static_cast<int64_t>(src.located) - gDataAreaBase[area] - f->offset;
    common->firstIndex = ClampToInt(distance / src.elementSize + 1);
  }
}

// The work area of a process that keeps one per repetition (SampleMaxMin's is one source element).
void TakeWorkArea(OutputCommon* common, int64_t elementSize) {
  if (common->workBytes == 0) return;
  if (common->kind == kKindSampleMaxMin) common->workBytes = static_cast<int32_t>(elementSize);
  int64_t bytes = static_cast<int64_t>(common->workBytes) * common->reps;
  common->work = AddrOf(MemAlloc(bytes > kMaxAllocation ? -1 : static_cast<int32_t>(bytes)));
  TakeDisable(common);
}

// Reps from the first index must stay inside the source variable's elements.
bool RepsWithinSource(const OutputCommon* common) {
  if (common->reps < 2 || IsTableInfoCode(common->sourceField)) return true;
  const auto* f = HostPtr<const FieldRecord>(common->sourceField);
  int64_t elements = f->type == kTypeString ? f->count / std::max(1, InnermostDimension(f)) : f->count;
  if (static_cast<int64_t>(common->firstIndex) + common->reps - 1 <= elements) return true;
  ReportError("Variable %s, index %d, reps %d, out of bounds.", FieldName(f), common->firstIndex,
              common->reps);
  return false;
}

// Reps, the source and the data type of every output instruction but FieldCal's sample. Returns a
// result when the setup ends here.
std::optional<int32_t> SetUpOutputSource(OutputCommon* common, uint32_t* statement, int index,
                                         OutputSource& src) {
  TakeFieldNames(common, statement);
  common->reps = static_cast<int32_t>(statement[1]);
  if (common->reps <= 0) {
    ReportError("Illegal Reps %d", common->reps);
    return -1;
  }
  const char* text = TakeSourceTextAndType(common, statement);
  if (text == nullptr || !CompileOutputSource(common, text, src)) return -1;
  if (src.reference.table >= 0 && std::strchr(text, '.') == nullptr)
    return TakeWholeRecordSource(common, src.reference.table);
  if (std::optional<int32_t> stop = LocateSourceField(common, text, src)) return stop;
  if (!AcceptedOutputType(common->dataType))
    ReportError("Illegal data type parameter %d in %s instruction.", common->dataType,
                InstructionTable[index].name);
  src.elementSize = SourceElementSize(common->sourceField);
  TakeFirstIndex(common, src);
  TakeWorkArea(common, src.elementSize);
  if (!RepsWithinSource(common)) return -1;
  return std::nullopt;
}

// The instruction's room in the open record and the source range it reads from.
void ReserveOutput(OutputCommon* common, const OutputSource& src) {
  int64_t perElement = std::abs(static_cast<int64_t>(common->valuesPerElement));
  int64_t bytes = (perElement * OutputElementSize(common->dataType, common->sourceField) +
                   (common->valuesPerElement < 0 ? 8 : 0)) *
                  common->reps;
  common->outputBytes = ClampToInt(bytes);
  common->recordOffset = GrowOpenRecord(bytes);
  common->sourceStart = common->source != 0 ? common->source : src.textElement;
  int64_t end = static_cast<int64_t>(common->sourceStart) + perElement * common->reps * src.elementSize;
  common->sourceEnd = static_cast<LoggerAddr>(std::min<int64_t>(end, UINT32_MAX));
}

}  // namespace

int32_t SetupOutputInstruction(uint32_t* outputBlock) {
  return SetupOutputInstruction(reinterpret_cast<OutputCommon*>(outputBlock));
}

int32_t SetupOutputInstruction(OutputCommon* common) {
  if (AnyStructureOpen()) ReportError("Data Processing instruction is inside of conditional statement.");
  if (gOpenTableDepth == 0) ReportError("Data Processing instruction is outside of DataTable declaration.");
  auto* statement = HostPtr<uint32_t>(common->statement);
  int index = HeaderIndex(statement[0]);
  common->kind = index - kFirstOutputInstruction;
  OutputSource src;
  if (index == instr::kSampleFieldCal) {
    common->reps = 1;
    common->source = 0;
  } else if (std::optional<int32_t> stop = SetUpOutputSource(common, statement, index, src)) {
    return *stop;
  }
  ReserveOutput(common, src);

  ProcessFieldRequest request = ProcessFieldRequestOf(*common, static_cast<uint32_t>(common->kind));
  request.outputType = 0;
  request.recordOffset = 0;
  request.firstIndex = 0;
  request.processSuffix = 0;
  int32_t n = CreateProcessFields(nullptr, request);
  if (n < 0) return n;
  gOpenFieldCount = ClampToInt(static_cast<int64_t>(gOpenFieldCount) + n);
  return n;
}

void StepOutputSource(OutputCommon* common) {
  if (common->source != 0) return;
  common->sourceCode = SteppedCode(SteppedTextCode(common->sourceCode));
}

bool PresetFieldDimensions(int32_t tableIndex, uint32_t d1, uint32_t d2, uint32_t d3) {
  TableRecord* t = TableAt(tableIndex);
  if (t == nullptr) return false;
  auto* slot = HostPtr<FieldRecord>(t->fieldCursor);
  const auto* fields = HostPtr<const FieldRecord>(t->fields);
  if (slot == nullptr || fields == nullptr || slot >= fields + std::max(t->fieldCount, 0)) return false;
  slot->d1 = d1;
  slot->d2 = d2;
  slot->d3 = d3;
  return true;
}

uint8_t* OutputPositionOf(int32_t tableIndex) {
  if (gTables == nullptr || tableIndex < 0 || tableIndex >= gTableCount) return nullptr;
  TableRecord* t = TableAt(tableIndex);
  if (t == nullptr || t->outputPosition == 0xFFFFFFFFu || t->outputPosition == 0) return nullptr;
  return HostPtr<uint8_t>(t->outputPosition);
}

void AdvanceOutputPosition(int32_t tableIndex, int64_t bytes) {
  TableRecord* t = TableAt(tableIndex);
  t->outputPosition = static_cast<LoggerAddr>(t->outputPosition + bytes);
}
