// The handlers and parse hooks of measure/current_thermistor.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileCurrentSe(uint32_t* header);
LoggerAddr CompileTCCalc(uint32_t* header);
LoggerAddr CompileTherm41(uint32_t* header);
