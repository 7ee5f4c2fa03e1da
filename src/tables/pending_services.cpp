// Services of the data tables whose own code is not built yet.
// Each answers exactly what the full code answers for a program that has none of the statements it
// serves; where that cannot be said, it fails loudly instead.
#include "core/diagnostics.h"
#include "tables/address_lookup.h"
#include "tables/tables_services.h"

// Pass 2 starts with no table state: no table has been declared anywhere yet.
void InitDataTables() {}

// Reached only by a compile without errors; until tables can be sized and stamped it must not pass.
void FinishDataTables() { ReportError("Data tables are not supported yet."); }

// Card tables are declared with the data tables; until those exist no table has a card file to flush.
void FlushTablesToCard(int32_t) {}

// Only records of structure-variable tables are stamped; no program can declare a structure type yet.
void StampTableRecord(LoggerAddr, LoggerAddr) {}
