// The handlers and parse hooks of measure/xmd_analog.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileXMD_BrFull(uint32_t* header);
// Serves two rows, XMD_BrFull6W and XMD_BrHalf4W, whose parameter letters are the same.
LoggerAddr CompileXMD_BrFull6W(uint32_t* header);
LoggerAddr CompileXMD_BrHalf(uint32_t* header);
LoggerAddr CompileXMD_BrHalf3W(uint32_t* header);
// Serves both the XMD_CurrentDiff and the XMD_VoltDiff rows.
LoggerAddr CompileXMD_CurrentDiff(uint32_t* header);
LoggerAddr CompileXMD_PanelTemp(uint32_t* header);
LoggerAddr CompileXMD_Resistance(uint32_t* header);
LoggerAddr CompileXMD_Resistance3W(uint32_t* header);
LoggerAddr CompileXMD_TCDiff(uint32_t* header);
LoggerAddr CompileXMD_TCSe(uint32_t* header);
// Serves the XMD_Therm41, XMD_Therm42 and XMD_Therm43 rows, all with the same parameter letters.
LoggerAddr CompileXMD_Therm41(uint32_t* header);
LoggerAddr CompileXMD_VoltSe(uint32_t* header);
