// Services of the data tables whose own code is not built yet.
// Each answers exactly what the full code answers for a program that has none of the statements it
// serves; where that cannot be said, it fails loudly instead.
#include "comms/comms_services.h"
#include "core/diagnostics.h"
#include "tables/address_lookup.h"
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

// Only records of structure-variable tables are stamped; no program can declare a structure type yet.
void StampTableRecord(LoggerAddr, LoggerAddr) {}

// Only the peer-network and wireless instructions make records to link or instances to start, and
// those are refused until built.
void LinkPeerRecordsToTables() {}
void InitWirelessInstances() {}
