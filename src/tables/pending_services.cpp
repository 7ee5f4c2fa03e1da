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

// Only the peer-network and wireless instructions make records to link or instances to start, and
// those are refused until built.
void LinkPeerRecordsToTables() {}
void InitWirelessInstances() {}

// A structure table answers from its own records. The records of every other table are written by the
// table-storage executors, which this build does not carry yet: no record is ever stored in their rings,
// so none is found.
void LocateTableRecord(int32_t result[4], uint8_t* destination, uint32_t number, uint32_t tableArgument,
                       int32_t startOffset, int32_t bytes, int32_t) {
  result[0] = result[1] = result[2] = result[3] = 0;
  uint32_t tableNumber = tableArgument & 0x3FFFFFFF;
  if (tableNumber >= static_cast<uint32_t>(gTableCount)) return;
  TableRecord* t = TableAt(static_cast<int32_t>(tableNumber));
  if (t == nullptr || (t->flags & kTableStructure) == 0) return;
  uint32_t out[4];
  auto back = static_cast<int32_t>(t->ring.recordNumber - number);
  ReadStructureRecords(out, t, destination, back, tableArgument & 0x40000000u, startOffset, bytes);
  for (int i = 0; i < 4; ++i) result[i] = static_cast<int32_t>(out[i]);
}
