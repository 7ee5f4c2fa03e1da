/*
 * Finds a Status field by name and turns an element index into an address inside the Status
 * table's record values, bounded by the field's byte size.
 */
#include "measure/status_fields.h"

#include <cstring>

#include "tables/qualified_names.h"
#include "tables/data_table.h"
#include "values/variables.h"

LoggerAddr StatusFieldAddress(const char* name, int32_t element, int32_t elementBytes) {
  uint32_t time[2];
  LoggerAddr values = TableRecordValues(StatusTable(), 1, time);
  if (values == 0 || element < 0) return 0;
  const FieldRecord* fields = StatusFields();
  for (int32_t i = 0; i < kStatusFieldCount; ++i) {
    const FieldRecord& f = fields[i];
    if (f.name == 0 || std::strcmp(HostPtr<const char>(f.name), name) != 0) continue;
    // The product is 64-bit so it cannot overflow. For example, element 6 of 12-byte elements
    // starts at 72 and needs at least 84 field bytes.
    auto at = static_cast<int64_t>(element) * elementBytes;
    if (f.count == 0 || at + elementBytes > f.bytes) return 0;
    return values + f.offset + static_cast<uint32_t>(at);
  }
  return 0;
}
