// The executors added after the list of statements/executors.h, the count of all of them and the table
// of routines. A new executor takes one line at the end of ORLC_ADDED_EXECUTORS (its index follows the
// last one before it) and one {index, routine} row in driver/executor_table.cpp, which fails to compile
// while an index has no row. The added indexes are defined here, so the files that size or walk the
// whole table and the family files that name an added executor include this header: a new executor
// rebuilds them, not every file that names one of the logger's executors (statements/executors.h).
#pragma once

#include <array>
#include <cstdint>

#include "statements/executors.h"

#define ORLC_ADDED_EXECUTORS(X)

enum AddedExecutorIndex : uint32_t {
  kExecutorBeforeAdded = kExecutorFirstAdded - 1,
#define ORLC_ADDED_EXECUTOR(name) kExecutor##name,
  ORLC_ADDED_EXECUTORS(ORLC_ADDED_EXECUTOR)
#undef ORLC_ADDED_EXECUTOR
  kExecutorCount
};

// Indexed by the executor index; every index but kExecutorInvalid and kExecutorReserved has a routine.
extern const std::array<Executor, kExecutorCount> ExecutorTable;
