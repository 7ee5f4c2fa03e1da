// The handlers and parse hooks of driver/accepted_instructions.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

// None of these handlers shares its name with a constant in ExecutorIndex
// (statements/executors.h), and ORLC_ADDED_EXECUTORS is defined empty, so no executor matches any
// of them by name.
LoggerAddr CompileAddPrecise(uint32_t* header);
LoggerAddr CompileCANTableOut(uint32_t* header);
LoggerAddr CompileCardTest(uint32_t* header);
LoggerAddr CompileDHCPRenew(uint32_t* header);
LoggerAddr CompileEncryptExempt(uint32_t* header);
LoggerAddr CompileEthernetPower(uint32_t* header);
LoggerAddr CompileIPNetPower(uint32_t* header);
LoggerAddr CompileLogIP(uint32_t* header);
LoggerAddr CompileMemoryTest(uint32_t* header);
LoggerAddr CompileMonitorComms(uint32_t* header);
LoggerAddr CompileMovePrecise(uint32_t* header);
LoggerAddr CompileNodixNodes(uint32_t* header);
LoggerAddr CompileRS232LoopBack(uint32_t* header);
// Each handler here takes a pointer to a uint32_t header and returns a LoggerAddr, the type the
// executors use for record addresses.
LoggerAddr CompileSetSecurity(uint32_t* header);
