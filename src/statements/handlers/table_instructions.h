// The handlers and parse hooks of tables/table_instructions.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

// Named only by the ApplyAndRestartSequence row; the EndApplyAndRestartSequence row names its own
// handler, declared below.
LoggerAddr CompileApplyAndRestartSequence(uint32_t* header);
LoggerAddr CompileCallTable(uint32_t* header);
LoggerAddr CompileCardOut(uint32_t* header);
LoggerAddr CompileDataEvent(uint32_t* header);
LoggerAddr CompileDataInterval(uint32_t* header);
// Named only by the DataTable row, whose parameter letters are "NEC"; the ENDTABLE row names
// CompileEndTable, declared here too.
LoggerAddr CompileDataTable(uint32_t* header);
LoggerAddr CompileDataTableNames(uint32_t* header);
LoggerAddr CompileDataTime(uint32_t* header);
LoggerAddr CompileEditTable(uint32_t* header);
LoggerAddr CompileEndApplyAndRestartSequence(uint32_t* header);
LoggerAddr CompileEndTable(uint32_t* header);
LoggerAddr CompileFileMark(uint32_t* header);
LoggerAddr CompileFillStop(uint32_t* header);
LoggerAddr CompileMetaData(uint32_t* header);
LoggerAddr CompileOpenInterval(uint32_t* header);
// Named by the ResetTable row, whose Params<"NL?"> match those of the CallTable row, which names
// CompileCallTable.
LoggerAddr CompileResetTable(uint32_t* header);
LoggerAddr CompileTableHide(uint32_t* header);
LoggerAddr CompileWorstCase(uint32_t* header);
