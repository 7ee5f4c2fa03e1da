// Control structures: If, Select Case, Do, While, For, Exit.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

// Each handler passes its whole header to ReportNotSupportedYet and returns that call's result
// unchanged, so none of these handlers builds a record or keeps any block state of its own.
LoggerAddr CompileIf(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileWHILE(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSELECT(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileCASE(uint32_t* header) { return ReportNotSupportedYet(header); }
// Do, While and For get no opening record from these handlers, so no later Loop, Wend or Next here
// has a block to link back to.
LoggerAddr CompileDo(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileLoop(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileElse(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileFOR(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileNEXT(uint32_t* header) { return ReportNotSupportedYet(header); }
// End, Exit and their keyword forms carry the block word in the header, but these handlers never
// read it.
LoggerAddr CompileEnd(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileEndIf(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileElseIf(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileWEND(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileExitDo(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileExitFor(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileExit(uint32_t* header) { return ReportNotSupportedYet(header); }
