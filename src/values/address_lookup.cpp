#include "values/address_lookup.h"

#include <algorithm>

#include "values/data_types.h"
#include "values/table_record.h"

namespace {

const uint32_t* TableWords(int32_t number) {
  return gTables == nullptr ? nullptr : HostPtr<const uint32_t>(gTables[number]);
}

// Bytes per dimension step of a descriptor: a STRING's dimensions count characters, the others count
// elements of their stored size.
int64_t DimensionUnit(const FieldRecord* d) {
  if (d->count == 0) return 1;
  return std::max<int64_t>(1, d->bytes / d->count);
}

// Positive remainder of the byte distance e - a; `step` when the distance is a whole number of steps.
int64_t PartOf(int64_t distance, int64_t step) {
  if (step <= 0) return 0;
  int64_t rest = distance % step;
  return rest == 0 ? step : rest;
}

// The start of the values of the record of a structure table (its words) that holds the address; -1 when
// none of the table's records holds it.
int64_t StructureValuesStart(const uint32_t* t, LoggerAddr address) {
  int64_t frameBytes = static_cast<int32_t>(t[kTableFrameBytesWord]);
  int64_t start = t[kTableRingStartWord];
  if (frameBytes <= 0 || address < start || address >= t[kTableRingEndWord]) return -1;
  return start + (address - start) / frameBytes * frameBytes + kStructureRecordHeaderBytes;
}

}  // namespace

LoggerAddr StructureTableHolding(LoggerAddr address) {
  for (int32_t number = 1; number < gTableCount; ++number) {
    const uint32_t* w = TableWords(number);
    if (w == nullptr || (w[kTableFlagsWord] & kTableIsStructure) == 0) continue;
    if (w[kTableRingStartWord] <= address && address < w[kTableRingEndWord]) return gTables[number];
  }
  return 0;
}

LoggerAddr FindTableFieldByAddress(LoggerAddr address, LoggerAddr* fieldEnd, LoggerAddr* runEnd) {
  *fieldEnd = 0;
  *runEnd = 0;
  LoggerAddr table = StructureTableHolding(address);
  if (table == 0) return 0;
  const uint32_t* t = HostPtr<const uint32_t>(table);

  int64_t values = StructureValuesStart(t, address);
  if (values < 0) return 0;
  int64_t recordStart = values - kStructureRecordHeaderBytes;
  int64_t relative = static_cast<int64_t>(address) - values;

  auto* fields = HostPtr<const FieldRecord>(t[kTableFieldsWord]);
  int32_t fieldCount = static_cast<int32_t>(t[kTableFieldCountWord]);
  const FieldRecord* found = nullptr;
  for (int32_t i = 0; fields != nullptr && i < fieldCount; ++i) {
    const FieldRecord& f = fields[i];
    int64_t end = values + f.offset + f.bytes;
    if (found == nullptr) {
      if (f.offset <= relative && relative < static_cast<int64_t>(f.offset) + f.bytes) {
        found = &f;
        *fieldEnd = *runEnd = static_cast<LoggerAddr>(end);
      }
    } else {
      if (f.type != found->type) break;
      *runEnd = static_cast<LoggerAddr>(end);
    }
  }
  if (found == nullptr) return 0;
  gStampRecordService(table, static_cast<LoggerAddr>(recordStart));
  return AddrOf(found);
}

namespace {

bool Contains(const VariableRecord& v, LoggerAddr address) {
  int64_t start = VariableValueAddress(v);
  return start <= address && address < start + v.descriptor.bytes;
}

}  // namespace

// The first variable in table order whose storage holds the address. The variables of one area lie in
// table order at growing offsets, so the candidate of each area is found by halving; aliases, which
// share storage, are few and are checked one by one.
LoggerAddr FindVariableRecordByAddress(LoggerAddr address, LoggerAddr* record) {
  *record = 0;
  int32_t best = -1;
  for (int area = 0; area < 2; ++area) {
    const std::vector<int32_t>& list = VariablesOfArea(area);
    // The last variable of the area that starts at or below the address.
    auto after = std::upper_bound(list.begin(), list.end(), static_cast<int64_t>(address),
                                  [](int64_t a, int32_t i) { return a < VariableValueAddress(gVariables[i]); });
    // Variables of no size start where the next one starts: step back over them.
    for (auto it = after; it != list.begin();) {
      --it;
      const VariableRecord& v = gVariables[*it];
      if (Contains(v, address)) {
        if (best < 0 || *it < best) best = *it;
        break;
      }
      if (v.descriptor.bytes != 0 || VariableValueAddress(v) != address) break;
    }
  }
  for (int32_t i : AliasVariables()) {
    if (best >= 0 && i > best) break;
    if (Contains(gVariables[i], address)) {
      best = i;
      break;
    }
  }
  if (best < 0) return 0;
  const VariableRecord& v = gVariables[best];
  *record = AddrOf(&v);
  return static_cast<LoggerAddr>(VariableValueAddress(v) + v.descriptor.bytes);
}

LoggerAddr VariableBoundsByAddress(LoggerAddr address, LoggerAddr* runEnd, LoggerAddr* descriptor) {
  LoggerAddr fieldEnd;
  LoggerAddr field = FindTableFieldByAddress(address, &fieldEnd, runEnd);
  if (field != 0) {
    *descriptor = field;
    return fieldEnd;
  }
  *runEnd = 0;
  LoggerAddr record;
  LoggerAddr end = FindVariableRecordByAddress(address, &record);
  *descriptor = record == 0 ? 0 : AddrOf(&HostPtr<VariableRecord>(record)->descriptor);
  return end;
}

LoggerAddr StructureRecordEnd(LoggerAddr table, LoggerAddr address) {
  const uint32_t* t = table != 0 ? HostPtr<const uint32_t>(table) : nullptr;
  int64_t values = t != nullptr ? StructureValuesStart(t, address) : -1;
  if (values < 0) return 0;
  auto* fields = HostPtr<const FieldRecord>(t[kTableFieldsWord]);
  int32_t fieldCount = static_cast<int32_t>(t[kTableFieldCountWord]);
  int64_t bytes = 0;
  for (int32_t i = 0; fields != nullptr && i < fieldCount; ++i)
    bytes = std::max<int64_t>(bytes, int64_t{fields[i].offset} + fields[i].bytes);
  return bytes > 0 ? static_cast<LoggerAddr>(values + bytes) : 0;
}

LoggerAddr StructureEndAddress(LoggerAddr address, const char** name) {
  LoggerAddr table = StructureTableHolding(address);
  LoggerAddr end = StructureRecordEnd(table, address);
  if (end != 0) *name = HostPtr<const TableRecord>(table)->name;
  return end;
}

LoggerAddr FindVariableByAddress(LoggerAddr address) {
  if (address == 0) return 0;
  LoggerAddr runEnd, descriptor;
  VariableBoundsByAddress(address, &runEnd, &descriptor);
  return descriptor;
}

bool IsByteElementAddress(LoggerAddr address) {
  LoggerAddr descriptor = FindVariableByAddress(address);
  return descriptor != 0 && HostPtr<const FieldRecord>(descriptor)->type == kTypeUint1;
}

LoggerAddr ArrayEndAddress(LoggerAddr address) {
  LoggerAddr runEnd, descriptor;
  LoggerAddr end = VariableBoundsByAddress(address, &runEnd, &descriptor);
  return runEnd != 0 ? runEnd : end;
}

LoggerAddr VariableEndAddress(LoggerAddr address) {
  LoggerAddr runEnd, descriptor;
  return VariableBoundsByAddress(address, &runEnd, &descriptor);
}

LoggerAddr ElementBoundsAtAddress(LoggerAddr address, int32_t* innermost, int32_t* bytesLeft) {
  LoggerAddr runEnd, descriptor;
  LoggerAddr end = VariableBoundsByAddress(address, &runEnd, &descriptor);
  if (descriptor == 0) return 0;
  const FieldRecord* d = HostPtr<const FieldRecord>(descriptor);
  // Dimensions count elements and the distances are bytes: both are taken in bytes.
  int64_t unit = DimensionUnit(d);
  int64_t distance = static_cast<int64_t>(end) - address;
  *innermost = InnermostDimension(d);
  *bytesLeft = static_cast<int32_t>(PartOf(distance, *innermost * unit));
  if (d->d3 != 1) return static_cast<LoggerAddr>(address + PartOf(distance, int64_t{d->d3} * d->d2 * unit));
  return end;
}

LoggerAddr ElementEndAddress(LoggerAddr address) {
  int32_t innermost, bytesLeft;
  if (ElementBoundsAtAddress(address, &innermost, &bytesLeft) == 0) return 0;
  return address + static_cast<LoggerAddr>(bytesLeft);
}

int32_t LastDimension(int32_t d1, int32_t d2, int32_t d3) {
  if (d3 != 1) return d3;
  if (d2 != 1) return d2;
  return d1;
}

int32_t InnermostDimension(const FieldRecord* descriptor) {
  return LastDimension(static_cast<int32_t>(descriptor->d1), static_cast<int32_t>(descriptor->d2),
                       static_cast<int32_t>(descriptor->d3));
}

int32_t ElementSize(const FieldRecord* descriptor) {
  if (descriptor->type == kTypeString) return InnermostDimension(descriptor);
  return TypeSize(descriptor->type);
}

void (*gStampRecordService)(LoggerAddr table, LoggerAddr record) = StampTableRecord;
