// Local analog measurements, calibration, panel temperature, battery, current, thermistor, thermocouple,
// period averaging and multiplexers.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileCalibrate(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileCurrentSe(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileWR830(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileMX32T(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileBrHalf(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileBrHalf3W(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileBrHalf4W(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileBrFull(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileVoltSe(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileVoltDiff(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileTCSe(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileTCDiff(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileTCCalc(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileTherm41(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompilePanelTemp(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileBattery(uint32_t* header) { return ReportNotSupportedYet(header); }
