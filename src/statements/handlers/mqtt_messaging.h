// The handlers and parse hooks of comms/mqtt_messaging.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileMQTTConnect(uint32_t* header);
LoggerAddr CompileMQTTPublishConstTable(uint32_t* header);
LoggerAddr CompileMQTTPublishTable(uint32_t* header);
LoggerAddr CompileSMSSend(uint32_t* header);
