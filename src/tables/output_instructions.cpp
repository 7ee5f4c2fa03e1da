// Output processing inside data tables.
// Not built yet: each handler reports that its instruction is not supported. Sample and SampleFieldCal
// are in sample.cpp, what all of them share in output_setup.cpp and field_naming.cpp.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileHistogram(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileHistogram4D(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileFFT(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileRainFlow(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileLevelCrossing(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileETsz(uint32_t* header) { return ReportNotSupportedYet(header); }
