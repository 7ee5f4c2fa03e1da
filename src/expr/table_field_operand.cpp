#include "expr/table_field_operand.h"

#include <algorithm>
#include <unordered_map>

#include "base/compile_state.h"
#include "base/memory.h"
#include "base/text_util.h"
#include "expr/expr_code.h"
#include "values/table_record.h"
#include "values/variables.h"

namespace {
constexpr const char* kInfoNames[9] = {nullptr,     "OUTPUT",     "RECORD",    "TIMESTAMP", "EVENTEND",
                                       "TABLESIZE", "EVENTCOUNT", "TABLEFULL", "TABLEBYTES"};

// What each record's last read left in its value buffer, by the record's address: the bytes of the
// name's elements there, the element named (its place in the field) and the fields they span.
struct BufferNote {
  uint32_t bytes;
  uint32_t first;
  int32_t fields;
};
std::unordered_map<LoggerAddr, BufferNote> bufferElements;
void ForgetBufferElements() { bufferElements.clear(); }
CompileStateReset gBufferElementsReset(&ForgetBufferElements);

// The elements of a field as a run of them counts them: a field sized at run time has one.
int64_t RunElements(const FieldRecord& f) { return std::max<int64_t>(1, static_cast<int32_t>(f.count)); }

// What a field's elements are to a run of a name: 1 numbers, 2 times (NSEC), 0 neither.
int RunKind(DataType type) { return type == kTypeNsec ? 2 : NumericTypeSize(type) > 0 ? 1 : 0; }
}  // namespace

int32_t ContinuingFields(const TableRecord* table, const FieldRecord* f) {
  if (table == nullptr || (table->flags & kTableStructure) != 0 || f == nullptr || RunKind(f->type) == 0)
    return 0;
  const auto* fields = HostPtr<const FieldRecord>(table->fields);
  const FieldRecord* end = fields != nullptr ? fields + std::max(table->fieldCount, 0) : nullptr;
  if (fields == nullptr || f < fields || f >= end) return 0;
  int32_t n = 0;
  for (const FieldRecord* g = f + 1; g < end; ++g, ++n) {
    const FieldRecord& before = g[-1];
    bool continues = RunKind(g->type) == RunKind(f->type) && static_cast<int32_t>(g->count) > 0 &&
                     StrCmpNoCase(FieldName(g), FieldName(f)) == 0 &&
                     int64_t{static_cast<int32_t>(g->firstIndex)} ==
                         int64_t{static_cast<int32_t>(before.firstIndex)} + RunElements(before) &&
                     int64_t{g->offset} == int64_t{before.offset} + before.bytes;
    if (!continues) break;
  }
  return n;
}

void NoteFieldBufferElements(const uint32_t* record, uint32_t bytes, uint32_t first, int32_t fields) {
  bufferElements[AddrOf(record)] = {bytes, first, std::max(fields, 1)};
}

const FieldRecord* FieldBufferElement(const uint32_t* record, int64_t index, uint32_t* offset) {
  if (index < 0 || record[kFieldField] < kFieldCodeLimit) return nullptr;
  const auto* f = HostPtr<const FieldRecord>(record[kFieldField]);
  int64_t buffer = record[kFieldBufferSize] & kCopyBytesMask;
  auto noted = bufferElements.find(AddrOf(record));
  if (noted == bufferElements.end()) {
    int64_t size = NumericTypeSize(f->type);
    if (size == 0 || (index + 1) * size > buffer) return nullptr;
    *offset = static_cast<uint32_t>(index * size);
    return f;
  }
  const BufferNote& n = noted->second;
  // The buffer starts with the element named; the fields after it lie on in the record as in the buffer.
  int64_t start = int64_t{f->offset} + int64_t{n.first} * NumericTypeSize(f->type);
  int64_t skip = n.first;
  for (int32_t j = 0; j < n.fields; ++j, skip = 0) {
    const FieldRecord& g = f[j];
    int64_t elements = RunElements(g) - skip;
    if (index >= elements) {
      index -= elements;
      continue;
    }
    int64_t size = NumericTypeSize(g.type);
    int64_t at = int64_t{g.offset} - start + (skip + index) * size;
    if (size == 0 || at + size > std::min<int64_t>(n.bytes, buffer)) return nullptr;
    *offset = static_cast<uint32_t>(at);
    return &g;
  }
  return nullptr;
}

uint32_t FieldBufferElementBytes(const uint32_t* record) {
  uint32_t buffer = record[kFieldBufferSize] & kCopyBytesMask;
  auto noted = bufferElements.find(AddrOf(record));
  if (noted == bufferElements.end()) return buffer;
  const BufferNote& n = noted->second;
  uint32_t bytes = std::min(n.bytes, buffer);
  // Up to the first field that continues the name in another type.
  const auto* f = HostPtr<const FieldRecord>(record[kFieldField]);
  for (int32_t j = 1; j < n.fields; ++j)
    if (f[j].type != f->type) {
      int64_t start = int64_t{f->offset} + int64_t{n.first} * NumericTypeSize(f->type);
      return static_cast<uint32_t>(std::clamp<int64_t>(int64_t{f[j].offset} - start, 0, bytes));
    }
  return bytes;
}

int32_t TableInfoFieldWords(uint32_t fieldWord) {
  if (fieldWord >= kFieldCodeLimit || fieldWord == 0) return 0;
  return fieldWord == kInfoTimeStamp ? 2 : 1;
}

const char* TableInfoFieldName(uint32_t code) { return code >= 1 && code <= 8 ? kInfoNames[code] : nullptr; }

uint32_t TableInfoFieldCode(const char* name) {
  for (uint32_t code = 1; code <= 8; ++code)
    if (StrCmpNoCase(name, kInfoNames[code]) == 0) return code;
  return 0;
}

bool ReadsNumberAsText(const uint32_t* record) {
  if ((OpOf(record[kFieldOp]) & kOpText) == 0 || record[kFieldField] < kFieldCodeLimit) return false;
  const auto* f = HostPtr<const FieldRecord>(record[kFieldField]);
  return f != nullptr && f->type != kTypeString;
}
