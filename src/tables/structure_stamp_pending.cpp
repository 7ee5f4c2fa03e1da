// The structure types' record stamping until structure types are built. Only a lookup that hits the
// table of a structure variable stamps a record, and no such table is registered while structure
// variables cannot be declared, so a program never reaches this.
#include "tables/address_lookup.h"

void StampTableRecord(LoggerAddr, LoggerAddr) {}
