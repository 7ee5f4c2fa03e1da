// Services of the data tables whose own code is not built yet.
// Each answers exactly what the full code answers for a program that has none of the statements it
// serves; where that cannot be said, it fails loudly instead.
#include "comms/comms_services.h"
#include "base/diagnostics.h"
#include "values/address_lookup.h"
#include "tables/data_table.h"
#include "tables/structure_types.h"
#include "tables/tables_services.h"
#include "values/variables.h"

// Run time only: a card table's file restart and its record search on the card are not built yet;
// the compiler never runs them.
void RestartCardFile(TableRecord*) {}
int32_t LocateCardRecords(uint32_t*, uint8_t*, int32_t, TableRecord*, int32_t, int32_t) { return 0; }

