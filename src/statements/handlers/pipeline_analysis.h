// The handlers and parse hooks of program/pipeline_analysis.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

void PipeLineAnalysis(int index, uint32_t* header);
