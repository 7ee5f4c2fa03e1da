// The handlers and parse hooks of comms/voice_modem.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileEndVoice(uint32_t* header);
LoggerAddr CompileVoiceBeg(uint32_t* header);
LoggerAddr CompileVoiceHangup(uint32_t* header);
LoggerAddr CompileVoicePhrases(uint32_t* header);
LoggerAddr CompileVoiceSetup(uint32_t* header);
LoggerAddr CompileVoiceSpeak(uint32_t* header);
