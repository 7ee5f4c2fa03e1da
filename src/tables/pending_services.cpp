// Services of the data tables whose own code is not built yet.
// Each answers exactly what the full code answers for a program that has none of the statements it
// serves; where that cannot be said, it fails loudly instead.
#include "comms/comms_services.h"
#include "core/diagnostics.h"
#include "tables/address_lookup.h"
#include "tables/data_table.h"
#include "tables/structure_types.h"
#include "tables/tables_services.h"
#include "tables/variables.h"

LoggerAddr gPublicFieldArray = 0;

// The Public table's fields come from the field naming of the output instructions.
int32_t BuildPublicTable() {
  gPublicFieldArray = 0;
  for (int32_t i = 0; i < gVariableCount; ++i) {
    if (gVariables[i].kind == kKindPublic && gVariables[i].aliasOf < 0) {
      ReportError("The Public table is not supported yet.");
      return 0;
    }
  }
  return 0;
}

// Card tables are declared with the data tables; until those exist no table has a card file to flush.
void FlushTablesToCard(int32_t) {}
// Only a table with a card file reaches these, and no table has one yet.
void RestartCardFile(TableRecord*) {}
int32_t LocateCardRecords(uint32_t*, uint8_t*, int32_t, TableRecord*, int32_t, int32_t) { return 0; }

// Only the wireless instructions make instances to start, and those are refused until built.
void InitWirelessInstances() {}
