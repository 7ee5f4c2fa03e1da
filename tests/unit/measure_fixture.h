// The fixture of the measurement tests: a fresh compile state for each test and the messages reported
// since the last look.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "base/process_exit.h"
#include "values/statement_record.h"

class MeasureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    ResetCompileState();
  }
  void TearDown() override { ResetCompileState(); }
  // The messages so far; the buffer and the counts start again empty.
  std::string TakeMessages() {
    std::string m = gMessageBuffer;
    ResetDiagnostics();
    gMessageBuffer[0] = 0;
    return m;
  }
  // A statement record of instruction `index` with these parameter words.
  static uint32_t* Statement(int index, const std::vector<uint32_t>& params) {
    auto* w = static_cast<uint32_t*>(MemAlloc(static_cast<int32_t>((params.size() + 1) * 4)));
    w[0] = MakeHeader(index, static_cast<int>(params.size()) + 2);
    for (size_t i = 0; i < params.size(); ++i) w[i + 1] = params[i];
    return w;
  }
};
