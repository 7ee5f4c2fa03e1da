// The handlers and parse hooks of program/statement_keywords.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

// Returns 0: the statement is done in pass 1 or by the handler of another statement.
LoggerAddr DeclarationNoOp(uint32_t* header);
LoggerAddr CompileExpr(uint32_t* header);
