// Expression statements (assignments and other statements that are no instruction) and the declaration
// keywords whose work is done while the program is read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"

// The record of an expression statement: head, the statement's compiled code (its code-block entry) and,
// for the array form written with empty parentheses, the number of elements it runs over.
struct ExprRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr code;
  int32_t count;
};
static_assert(sizeof(ExprRecord) == 20);
static_assert(offsetof(ExprRecord, code) == 12);

LoggerAddr CompileExpr(uint32_t* header);

// Executors: evaluate the code once, or once per element of the array form with ArrayIndex counting
// from 1 (at least once).
LoggerAddr ExecExpression(LoggerAddr record);
LoggerAddr ExecExpressionSwath(LoggerAddr record);
