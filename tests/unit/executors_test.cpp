/*
 * Checks how the executor dispatcher ends a run: RunExecutor returns 0 for address 0 and for
 * records whose first word is an invalid, reserved or out-of-range index. An end-of-program record
 * also returns 0. Only RunCompiledProgram sets gRunState to 1; RunRecordChain leaves it at 0.
 */
#include "statements/executors.h"

#include <gtest/gtest.h>

#include "statements/executor_count.h"
#include "base/compile_state.h"
#include "driver/entry.h"

namespace {

// A record whose executor index is `index`, followed by a next word.
LoggerAddr MakeRecord(uint32_t index) {
  auto* r = static_cast<uint32_t*>(MemAlloc(12));
  r[0] = index;
  return AddrOf(r);
}

TEST(ExecutorsTest, InvalidAndReservedIndexesEndTheChain) {
  EXPECT_EQ(RunExecutor(0), 0u);
  // kExecutorCount is the first index past the table, and 0xFFFFFFFF checks that the largest index
  // is refused too.
  for (uint32_t index : {uint32_t{kExecutorInvalid}, uint32_t{kExecutorReserved}, uint32_t{kExecutorCount},
                         0xFFFFFFFFu})
    EXPECT_EQ(RunExecutor(MakeRecord(index)), 0u) << index;
}

TEST(ExecutorsTest, EndOfProgramEndsTheRunAndRunningSetsTheRunState) {
  ResetCompileState();
  LoggerAddr end = MakeRecord(kExecutorEndOfProgram);
  EXPECT_EQ(RunRecordChain(end), 0u);
  EXPECT_EQ(gRunState, 0);
  EXPECT_EQ(RunCompiledProgram(end), 0u);
  EXPECT_EQ(gRunState, 1);
  // Puts the run state back to 0, so a later test that expects 0 is not affected.
  gRunState = 0;
}

}  // namespace
