// Sensor conversions, soil-probe computation, solar position and AC power.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileACPower(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompilePRT(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileRectPolar(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileStrainCalc(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompilePeakValley(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSatVP(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileVaporPressure(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileDewPoint(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileWetDryBulb(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileHydraProbe(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSolarPosition(uint32_t* header) { return ReportNotSupportedYet(header); }
