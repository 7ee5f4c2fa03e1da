// Instructions of the logger's hardware and services that the compiler accepts as they are: the statement
// has been checked against its parameters in pass 1, and there is nothing to build or run for it.

#include "statements/handlers/accepted_instructions.h"

LoggerAddr CompileAddPrecise(uint32_t*) { return 0; }
LoggerAddr CompileMovePrecise(uint32_t*) { return 0; }
LoggerAddr CompileCardTest(uint32_t*) { return 0; }
LoggerAddr CompileCANTableOut(uint32_t*) { return 0; }
LoggerAddr CompileMemoryTest(uint32_t*) { return 0; }
LoggerAddr CompileRS232LoopBack(uint32_t*) { return 0; }
LoggerAddr CompileSetSecurity(uint32_t*) { return 0; }
LoggerAddr CompileNodixNodes(uint32_t*) { return 0; }
LoggerAddr CompileEthernetPower(uint32_t*) { return 0; }
LoggerAddr CompileIPNetPower(uint32_t*) { return 0; }
LoggerAddr CompileDHCPRenew(uint32_t*) { return 0; }
LoggerAddr CompileEncryptExempt(uint32_t*) { return 0; }
LoggerAddr CompileMonitorComms(uint32_t*) { return 0; }
LoggerAddr CompileLogIP(uint32_t*) { return 0; }
