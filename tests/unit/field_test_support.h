// User tables with hand-made fields and stored records, for the qualified-name and table-field tests.
#pragma once

#include <cstring>
#include <vector>

#include "base/clock.h"
#include "base/numeric.h"
#include "base/text_util.h"
#include "table_test_support.h"
#include "tables/data_table.h"
#include "values/variables.h"

namespace field_test {

struct FieldSpec {
  const char* name;
  DataType type;
  uint32_t count;  // elements (STRING: bytes)
  uint32_t first = 1;
  uint32_t d1 = 0;  // 0: the count
  uint32_t d2 = 1;
};

inline uint32_t BytesOf(const FieldSpec& s) {
  return s.type == kTypeString ? s.count : s.count * TypeSize(s.type);
}

// A user table of the fields, laid out one after another, with a memory ring of `frames` one-record
// frames.
inline TableRecord* MakeTable(const char* name, const std::vector<FieldSpec>& specs, int32_t frames = 4,
                              uint32_t flags = 0) {
  auto* t = static_cast<TableRecord*>(MemAlloc(sizeof(TableRecord)));
  StrCopyBounded(t->name, name, kTableNameLimit + 1);
  auto* fields =
      static_cast<FieldRecord*>(MemAlloc(static_cast<int32_t>(sizeof(FieldRecord) * specs.size())));
  uint32_t offset = 0;
  for (size_t i = 0; i < specs.size(); ++i) {
    const FieldSpec& s = specs[i];
    FieldRecord& f = fields[i];
    f.count = s.count;
    f.d1 = s.d1 != 0 ? s.d1 : s.count;
    f.d2 = s.d2;
    f.d3 = 1;
    f.firstIndex = s.first;
    f.bytes = BytesOf(s);
    f.offset = offset;
    f.type = s.type;
    f.name = StaticText(s.name);
    f.units = f.description = StaticText("");
    offset += f.bytes;
  }
  t->fields = AddrOf(fields);
  t->fieldCount = static_cast<int32_t>(specs.size());
  t->recordBytes = static_cast<int32_t>(offset);
  t->frameBytes = t->recordBytes + 16;
  t->recordsPerFrame = 1;
  t->flags = flags;
  t->outputPosition = 0xFFFFFFFFu;
  t->intervalSec = 10;
  auto* buffer = static_cast<uint8_t*>(MemAlloc(t->frameBytes * frames));
  TableRing& r = t->ring;
  r.start = r.write = r.frameStart = r.frameEnd = AddrOf(buffer);
  r.bytes = t->frameBytes * frames;
  r.end = r.start + static_cast<LoggerAddr>(r.bytes);
  r.size = frames;
  GrowTableSlots(gTableCount + 1);
  gTables[gTableCount++] = AddrOf(t);
  gUserTableLimit = gTableCount;
  return t;
}

// Stores one record at second `seconds` as the table storage does: a frame header {time, record
// number}, the values, a footer.
inline void AppendRecord(TableRecord* t, uint32_t seconds, const void* values) {
  TableRing& r = t->ring;
  LoggerAddr frame = r.recordNumber == 0 ? r.start : r.frameStart + static_cast<LoggerAddr>(t->frameBytes);
  if (frame >= r.end) {
    frame = r.start;
    r.wrapped = 1;
  }
  uint8_t* p = HostPtr<uint8_t>(frame);
  StoreAt<uint32_t>(p, seconds);
  StoreAt<uint32_t>(p + 4, 0);
  StoreAt<uint32_t>(p + 8, r.recordNumber);
  std::memcpy(p + 12, values, static_cast<size_t>(t->recordBytes));
  r.frameStart = frame;
  r.write = r.frameEnd = frame + 12 + static_cast<LoggerAddr>(t->recordBytes);
  ++r.recordNumber;
}

}  // namespace field_test
