// Table-field operands in the evaluator: reads of Table.Field, Public, Settings and table-information
// words, the fused conversions that compare a number with a text field, the destination of a field
// assignment and the stores into a field. Every field access has pushed two LONG values before its
// 8-word record: the element index and the records-back number.
#include "expr/eval_fields.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "expr/family_services.h"
#include "expr/table_field_operand.h"
#include "expr/eval_machine.h"
#include "expr/evaluator.h"
#include "values/table_record.h"
#include "values/set_conversions.h"
#include "values/value_conversions.h"

namespace {

bool EnsureFieldBuffer(uint32_t* field);

// An operation word ends the evaluation (39 with any numeric type flags).
bool IsEndOp(uint32_t op) { return (op & ~(kOpLong | kOpDouble | kOpByte)) == kOpEnd; }

// The number two slots below the top (below the index and records-back slots) as text in the record's
// 20-byte buffer, whose address takes its place.
void NumberBelowToText(EvalState& s, uint32_t* record, bool isLong) {
  char* buffer = HostPtr<char>(record[kFieldText2]);
  if (buffer == nullptr) return;
  uint32_t value = s.stk[-2];
  if (!isLong)
    std::snprintf(buffer, 20, "%.7g", static_cast<double>(AsFloat(value)));
  else if (value == kLongNan)
    std::snprintf(buffer, 20, "NAN");
  else
    std::snprintf(buffer, 20, "%d", static_cast<int32_t>(value));
  s.stk[-2] = record[kFieldText2];
}

void ReadField(EvalState& s) {
  uint32_t* record = s.pc - 1;
  uint32_t base = s.op & ~(kOpText | kOpLong | kOpDouble);
  if (base == kOpLongBelowToFloatField) {
    if ((s.op & kOpText) == 0)
      s.stk[-2] = FloatWord(static_cast<float>(static_cast<int32_t>(s.stk[-2])));
    else
      NumberBelowToText(s, record, (s.op & kOpLong) != 0);
  }
  // The index slot on top, the records-back number just above it.
  --s.stk;
  if (OpOf(record[kFieldRecordWords]) == kOpFieldCompoundSave) {
    // The compound store at the end of the statement finds the record and the indices below the value.
    uint32_t index = s.stk[0];
    uint32_t back = s.stk[1];
    s.stk[2] = AddrOf(record);
    s.stk[3] = index;
    s.stk[4] = back;
    s.stk += 3;
  }
  // A structure element that the expression goes on computing with is wanted as a value on the stack;
  // one that ends the expression, or that a function writes into, is its result where it lies.
  const bool inPlace =
      IsEndOp(OpOf(record[kFieldRecordWords])) || (record[kFieldBufferSize] & kCopyInPlaceFlag) != 0;
  // A time-stamp destination takes the value from the record's value buffer, which a read compiled for
  // one repetition has not been given: it gets one now, or the time would never arrive.
  if (s.timeStampDestination != 0 && record[kFieldBuffer] == 0) EnsureFieldBuffer(record);
  gFamilyServices.readTableFieldOperand(record, s.stk, !inPlace);
  s.pc = record + kFieldRecordWords;
  if (s.timeStampDestination != 0) {
    const uint32_t* pair = HostPtr<const uint32_t>(s.timeStampDestination);
    const void* value = HostPtr<const void>(record[kFieldBuffer]);
    if (value != nullptr) StoreTimeStampValue(pair[0], HostPtr<uint8_t>(pair[1]), value);
    End(s, 0);
    return;
  }
  if (record[kFieldBuffer] != 0) {
    if (IsEndOp(NextOp(s))) {
      End(s, record[kFieldBuffer]);
      return;
    }
    *s.stk = record[kFieldBuffer];
    return;
  }
  if ((s.op & kOpText) != 0) {
    TextEnd(s);
  } else if ((s.op & kOpDouble) != 0) {
    // A compound save passes the DOUBLE on: the operation after it decides where stk stays.
    if (NextOp(s) != kOpFieldCompoundSave) FinishDouble(s);
    else if ((OpOf(s.pc[1]) & kOpDouble) == 0) ++s.stk;
  }
}

// ---- stores ----

// One value of the source type into the element at `at` (room bytes up to the field's end) of field f,
// converted as a set converts it: a value of the field's own type as it is, a text kept within the
// element, any other by the set's conversions.
void StoreElement(const FieldRecord& f, uint8_t* at, int64_t room, DataType source, const void* value) {
  if (room <= 0) return;
  const int32_t size = std::max(1, FieldElementSize(f));
  const char* text = source == kTypeString ? TextAt(LoadAt<LoggerAddr>(value)) : nullptr;
  if (text != nullptr && f.type == kTypeString) {
    int64_t n = std::min<int64_t>(size, room);
    std::memset(at, 0, static_cast<size_t>(n));
    int64_t copy = std::min<int64_t>(static_cast<int64_t>(std::strlen(text)), n - 1);
    if (copy > 0) std::memcpy(at, text, static_cast<size_t>(copy));
    return;
  }
  if (source == f.type) {
    std::memcpy(at, value, static_cast<size_t>(std::min<int64_t>(size, room)));
    return;
  }
  const auto* from =
      text != nullptr ? reinterpret_cast<const uint8_t*>(text) : static_cast<const uint8_t*>(value);
  const int32_t available = text != nullptr ? static_cast<int32_t>(std::strlen(text)) + 1 : TypeSize(source);
  // A FLOAT lies here as the logger holds it, not as a peer's message carries it.
  if (room >= size) {
    SetConverted(f, at, source, from, available, FloatBytes::kAsHeld);
    return;
  }
  // An element cut short by the end of what may be written is converted whole and kept in part.
  std::vector<uint8_t> element(static_cast<size_t>(size));
  std::memcpy(element.data(), at, static_cast<size_t>(room));
  SetConverted(f, element.data(), source, from, available, FloatBytes::kAsHeld);
  std::memcpy(at, element.data(), static_cast<size_t>(room));
}

// Element `index` (from 1) of a field whose storage runs from `start` to `end`.
void StoreIntoStorage(const FieldRecord& f, int64_t start, int64_t end, int32_t index, DataType source,
                      const void* value) {
  int64_t offset = (static_cast<int64_t>(index) - 1) * std::max(1, FieldElementSize(f));
  int64_t fieldEnd = std::min<int64_t>(end, start + f.bytes);
  if (offset < 0 || start + offset >= fieldEnd) return;
  StoreElement(f, HostPtr<uint8_t>(static_cast<LoggerAddr>(start + offset)), fieldEnd - start - offset,
               source, value);
}

}  // namespace

void StoreTableFieldOperand(uint32_t* record, uint32_t op, const uint32_t* pair, const uint32_t* value) {
  auto selector = static_cast<int32_t>(record[kFieldTable]);
  uint32_t fieldWord = record[kFieldField];
  // Table-information words are never stored; the bus status table has no record to store into.
  if ((fieldWord != 0 && fieldWord < kFieldCodeLimit) || selector == kSelectorBusStatus) return;
  // A device setting belongs to the logger, not to the program: a store by name (or through a pointer to
  // the setting) leaves it as it is, as SetSetting does, so that the program and every instruction that
  // reads the setting (SolarPosition's UTC offset, the data files' time forms, StationNameSetting) see
  // one value.
  if (selector == kSelectorSettings) return;
  auto index = static_cast<int32_t>(pair[0]);
  auto back = static_cast<int32_t>(pair[1]);
  DataType source = (op & kOpLong) != 0     ? kTypeLong
                    : (op & kOpText) != 0   ? kTypeString
                    : (op & kOpDouble) != 0 ? kTypeDouble
                                            : kTypeFloat;
  const FieldRecord* field = HostPtr<const FieldRecord>(fieldWord);

  if (selector == kSelectorPublic) {
    // A Public variable is stored where it lives.
    if (field == nullptr) return;
    int64_t start = VariableValueAddress(*VariableRecordOf(field));
    StoreIntoStorage(*field, start, start + field->bytes, index, source, value);
    return;
  }
  TableRecord* table = gFamilyServices.selectedTable(selector, fieldWord);
  if (table == nullptr) return;
  bool structure = (table->flags & kTableStructure) != 0;
  if (structure) {
    if (back > table->ring.size || static_cast<int64_t>(table->frameBytes) * back < 1) return;
    int64_t frame = static_cast<int64_t>(table->ring.end) - static_cast<int64_t>(table->frameBytes) * back;
    if (frame < table->ring.start) return;
    if (fieldWord == 0) {
      // A whole structure: the record's values from the address in the value slot.
      const uint8_t* from = HostPtr<const uint8_t>(value[0]);
      if (from != nullptr && table->recordBytes > 0)
        std::memmove(HostPtr<uint8_t>(static_cast<LoggerAddr>(frame + 12)), from,
                     static_cast<size_t>(table->recordBytes));
      StampTableRecord(AddrOf(table), static_cast<LoggerAddr>(frame));
      return;
    }
  }
  if (field == nullptr) return;
  uint32_t time[2];
  LoggerAddr values = gFamilyServices.tableRecordValues(table, back, time);
  if (values == 0) return;
  // A text for Status's Messages goes to the log; that field's one element is never stored from one.
  if (source == kTypeString && index == 1) {
    const char* text = TextAt(LoadAt<LoggerAddr>(value));
    if (text != nullptr && LogStatusMessage(table, *field, reinterpret_cast<const uint8_t*>(text),
                                            static_cast<int64_t>(std::strlen(text))))
      return;
  }
  int64_t start = static_cast<int64_t>(values) + field->offset;
  StoreIntoStorage(*field, start, RecordValuesEnd(*table, values), index, source, value);
  if (structure) StampTableRecord(AddrOf(table), values - 12);
  // Setting ApplyAndRestart brings the ConstTable's texts up to date.
  const FamilyServices& tables = gFamilyServices;
  if (table == tables.constTableRecord() && tables.constTableFieldCount() > 0 &&
      field == &tables.constTableFields()[tables.constTableFieldCount() - 1] &&
      LoadAt<int32_t>(HostPtr<uint8_t>(static_cast<LoggerAddr>(start))) != 0)
    tables.refreshConstTableText();
}

namespace {

// A field record's value buffer, large enough for the field it names now (a field named by a text may
// change); an FP2 field is decoded into it.
bool EnsureFieldBuffer(uint32_t* field) {
  uint32_t word = field[kFieldField];
  const FieldRecord* f = word >= kFieldCodeLimit ? HostPtr<const FieldRecord>(word) : nullptr;
  int64_t need = f != nullptr ? std::max<int64_t>(f->bytes, 30) : 30;
  need = std::min<int64_t>(need, kMaxAllocation - 1);
  if (field[kFieldBuffer] == 0 || (field[kFieldBufferSize] & kCopyBytesMask) < need) {
    if (field[kFieldBuffer] != 0) MemFree(HostPtr<void>(field[kFieldBuffer]));
    // One byte more than is copied, so that a text that fills its field still ends.
    field[kFieldBuffer] = AddrOf(MemAlloc(static_cast<int32_t>(need) + 1));
    field[kFieldBufferSize] = static_cast<uint32_t>(need);
  }
  if (f != nullptr && f->type == kTypeFp2) field[kFieldBufferSize] |= kCopyDecodeFlag;
  return field[kFieldBuffer] != 0;
}

}  // namespace

// The name of a field pointer's table and field.
void FieldPointerName(const uint32_t* field, int32_t index, int32_t back, char* out, size_t size) {
  auto selector = static_cast<int32_t>(field[kFieldTable]);
  const char* table = "";
  if (selector == kSelectorPublic) table = "Public";
  else if (selector == kSelectorSettings) table = "Settings";
  else if (selector == kSelectorConstTable)
    table = gFamilyServices.constTableName() != nullptr ? gFamilyServices.constTableName() : "";
  else if (selector > 0) table = "DataTableInfo";
  else if (const TableRecord* t = gFamilyServices.selectedTable(selector, field[kFieldField])) table = t->name;
  uint32_t word = field[kFieldField];
  const char* name = word >= kFieldCodeLimit ? FieldName(HostPtr<const FieldRecord>(word)) : TableInfoFieldName(word);
  if (name == nullptr) name = "";
  if (index == 1 && back == 1) std::snprintf(out, size, "%s.%s", table, name);
  else std::snprintf(out, size, "%s.%s(%d,%d)", table, name, index, back);
}

// A name that is no variable, resolved as a table field into the field record that follows the 349
// record: its name buffer (word 5, word 7 its size) receives the name.
bool ResolveNamedFieldPointer(uint32_t* field, const char* name) {
  char* buffer = HostPtr<char>(field[kFieldText]);
  auto room = static_cast<int32_t>(field[kFieldSpare]);
  if (buffer == nullptr || room < 1) return false;
  CopyStringBounded(buffer, name, room - 1);
  field[kFieldTable] = kSelectorTableBit;
  field[kFieldField] = 0;
  if (gFamilyServices.findRecordParam(field, kNoElementIndex, kFindCheck) < 0 || field[kFieldField] == 0)
    return false;
  return EnsureFieldBuffer(field);
}

bool ReadFieldForPointer(uint32_t* field, const uint32_t pair[2], FieldValue* out) {
  if (!EnsureFieldBuffer(field)) return false;
  uint32_t destination[2] = {pair[0], pair[1]};
  gFamilyServices.readTableFieldOperand(field, destination, false);
  uint32_t word = field[kFieldField];
  out->address = field[kFieldBuffer];
  if (word < kFieldCodeLimit) {
    // A table-information word: a LONG (the time stamp's seconds).
    out->type = kTypeLong;
    out->elements = 1;
    return true;
  }
  const auto* f = HostPtr<const FieldRecord>(word);
  out->type = f->type == kTypeFp2 ? kTypeFloat : f->type;
  out->textLength = f->type == kTypeString ? std::max(1, InnermostDimension(f)) : 0;
  out->elements = std::max<int64_t>(1, f->count);
  return true;
}

void RunFieldOp(EvalState& s) {
  switch (s.op) {
    case kOpFieldDestination: {
      uint32_t* record = s.pc - 1;
      --s.stk;
      s.stk[2] = AddrOf(record);
      s.stk += 2;
      s.pc = record + kFieldRecordWords;
      return;
    }
    case kOpFieldStore:
    case kOpFieldStore | kOpLong:
    case kOpFieldStore | kOpDouble:
    case kOpFieldStore | kOpText: {
      // From the top down: the value, the record's address, the records-back number and the index.
      uint32_t* record = HostPtr<uint32_t>(s.stk[-1]);
      if (record != nullptr) StoreTableFieldOperand(record, s.op, s.stk - 3, s.stk);
      End(s, 0);
      return;
    }
    default:
      ReadField(s);
      return;
  }
}
