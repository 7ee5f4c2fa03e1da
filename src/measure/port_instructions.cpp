// Pulse counting, digital ports, switched and excitation outputs and terminal functions.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

// Each handler gives the statement header to ReportNotSupportedYet and returns its result as the
// compiled record address, so none of them builds a record, claims a terminal or reads a
// parameter.
LoggerAddr CompilePulseCountReset(uint32_t* header) { return ReportNotSupportedYet(header); }
// Nothing in the header is read here, so PulseCount's channel, reps and configuration get none of
// the checks that a built handler would make.
LoggerAddr CompilePulsecount(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileReadIO(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileWriteIO(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompilePortsConfig(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompilePWM(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileTimerInput(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompilePortPairConfig(uint32_t* header) { return ReportNotSupportedYet(header); }
// Output and excitation statements such as SwVx, SetDac and ExciteV reserve no terminal here, so
// later statements do not see these terminals as taken.
LoggerAddr CompileSwVx(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSetDac(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileExciteV(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompilePulsePort(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompilePortGet(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompilePortSet(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileQuadrature(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSw12(uint32_t* header) { return ReportNotSupportedYet(header); }
// The I2C and SPI open, read and write handlers have the same one-line body; none of them opens a
// bus or books memory for the data it would move.
LoggerAddr CompileI2COpen(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileI2CRead(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileI2CWrite(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSPIOpen(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSPIRead(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSPIWrite(uint32_t* header) { return ReportNotSupportedYet(header); }
