// Values of parameters that the port and output handlers read while compiling, and the values their
// executors read at run time, whatever the parameter's type class.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "statements/run_values.h"  // StoreNumber

// True when the parameter word is a constant whose value GetParam fixed at `address`; `value` then
// receives it truncated to an integer (saturated).
bool ConstantIntValue(uint32_t word, LoggerAddr address, uint32_t typeClass, int32_t* value);
// The value of an operand pair as an integer (truncated, saturated): the address's value, or the code
// evaluated now; 0 when there is neither.
int32_t OperandIntValue(LoggerAddr address, LoggerAddr code, uint32_t typeClass);
// The class that StoreNumber takes for a destination that holds an integer or a FLOAT: a LONG class
// stays LONG (a byte element keeps its byte mark), every other class stores a FLOAT.
uint32_t IntegerClass(uint32_t typeClass);
