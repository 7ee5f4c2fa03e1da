#include "expr/table_field_operand.h"

#include <algorithm>
#include <unordered_map>

#include "base/compile_state.h"
#include "base/memory.h"
#include "base/text_util.h"
#include "expr/expr_code.h"
#include "values/variables.h"

namespace {
constexpr const char* kInfoNames[9] = {nullptr,     "OUTPUT",     "RECORD",    "TIMESTAMP", "EVENTEND",
                                       "TABLESIZE", "EVENTCOUNT", "TABLEFULL", "TABLEBYTES"};

// The field's own bytes that each record's last read left in its value buffer, by the record's address.
std::unordered_map<LoggerAddr, uint32_t> bufferElements;
void ForgetBufferElements() { bufferElements.clear(); }
CompileStateReset gBufferElementsReset(&ForgetBufferElements);
}  // namespace

void NoteFieldBufferElements(const uint32_t* record, uint32_t bytes) { bufferElements[AddrOf(record)] = bytes; }

uint32_t FieldBufferElementBytes(const uint32_t* record) {
  uint32_t buffer = record[kFieldBufferSize] & kCopyBytesMask;
  auto noted = bufferElements.find(AddrOf(record));
  return noted == bufferElements.end() ? buffer : std::min(noted->second, buffer);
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
