// The handlers and parse hooks of program/hydra_probe.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileHydraProbe(uint32_t* header);
