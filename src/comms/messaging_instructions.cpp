// MQTT, e-mail and SMS.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileMQTTPublishTable(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileMQTTConnect(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileMQTTPublishConstTable(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSMSSend(uint32_t* header) { return ReportNotSupportedYet(header); }
