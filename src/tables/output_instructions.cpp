// Output processing inside data tables.
// Not built yet: each handler reports that its instruction is not supported. Sample and SampleFieldCal
// are in sample.cpp, what all of them share in output_setup.cpp and field_naming.cpp.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileTotalize(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileAverage(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileMaxMin(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSampleMaxMin(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileStdDev(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileMoment(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileCovariance(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileWindVector(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileMedian(uint32_t* header) { return ReportNotSupportedYet(header); }
