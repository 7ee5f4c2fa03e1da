// Keypad display menu.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileDisplayMenu(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSubMenu(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileMenuItem(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileMenuPick(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileEndSubMenu(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileEndMenu(uint32_t* header) { return ReportNotSupportedYet(header); }
