// Pass 1: reads the program file and leaves every statement as a StatementRecord in gStatementBuffer.
#pragma once

#include <cstdint>

void CompilePass1();

// The program signature over the program file's bytes (printed by -s).
extern uint16_t gProgSignature;
