// Voice modem.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileVoiceBeg(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileEndVoice(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileVoiceSpeak(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileVoiceHangup(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileVoiceSetup(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileVoicePhrases(uint32_t* header) { return ReportNotSupportedYet(header); }
