// The Sub table: every Sub and Function of the program, found by name while statements and expressions
// are compiled and by address when a Function pointer is called.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "values/statement_record.h"

// Every Sub and Function in declaration order (SubRecord addresses), and their number.
extern LoggerAddr* gSubTable;
extern int32_t gSubCount;
// Appends a zeroed SubRecord to the table and returns it.
SubRecord* NewSub();
// Makes the newest Sub findable by its name, unless a routine of that name (without regard to case)
// came before it.
void NameNewestSub();
// The Sub or Function of that name (without regard to case), or null.
SubRecord* FindSub(const char* name);
// Whether `address` is the SubRecord of a declared Function (a Function pointer's value).
bool IsFunctionRecord(LoggerAddr address);
