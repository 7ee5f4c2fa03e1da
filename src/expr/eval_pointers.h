// The pointer routines that other evaluator operations share: the dereference of a pointer variable and
// the element address of a pointer value.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "values/variables.h"

// Dereferences the pointer variable named by word 1 of a 4-word pointer record (word 3 its access:
// 36 none, 46, 51 or 53 for one to three indices written on the pointer, the last of them at `stk`).
// Sets *f to the designated element's address and *element to the designated VariableRecord; returns
// its descriptor, or null when the pointer designates nothing (no variable, an offset outside it, or an
// index outside its dimensions unless clamping). `functionPointer` is kept for Function pointers.
const FieldRecord* dereferencePointer(LoggerAddr* f, const uint32_t* record, uint32_t** element, uint32_t* stk,
                                      LoggerAddr* functionPointer);

// The element that a pointer value designates: sets *address and *element and returns the designated
// VariableRecord's address, or 0 when the value designates no element of a variable.
LoggerAddr PointerElementAddress(uint32_t value, LoggerAddr* address, uint32_t** element);
