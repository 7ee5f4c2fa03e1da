/*
 * TableOutputStep ignores both its node and table arguments and always returns 0.
 */
#include "tables/data_table.h"
LoggerAddr TableOutputStep(DataTableNode*, TableRecord*) { return 0; }
