// Shared set-up of the evaluator tests: a data area in the logger address space, hand-assembled code
// blocks, variable records, and the names and warnings of the neighbouring services.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/diagnostics.h"
#include "base/memory.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "expr/bounds_warning.h"
#include "program/program_services.h"
#include "values/variables.h"


namespace evaltest {

inline uint32_t F(float f) { return std::bit_cast<uint32_t>(f); }
inline float AsF(uint32_t w) { return std::bit_cast<float>(w); }
inline uint32_t L(int32_t v) { return static_cast<uint32_t>(v); }
inline uint32_t DLow(double d) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(d)); }
inline uint32_t DHigh(double d) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(d) >> 32); }

// Code words built up in order.
struct Code {
  std::vector<uint32_t> words;
  Code& Op(uint32_t op) {
    words.push_back(op);
    return *this;
  }
  Code& Word(uint32_t w) {
    words.push_back(w);
    return *this;
  }
  Code& Float(float f) { return Op(kOpPushConstant).Word(F(f)); }
  Code& Long(int32_t v) { return Op(kOpPushConstant | kOpLong).Word(L(v)); }
  Code& Double(double d) { return Op(kOpPushConstant | kOpDouble).Word(DLow(d)).Word(DHigh(d)); }
  Code& Text(const char* text) {
    auto* copy = static_cast<char*>(MemAlloc(static_cast<int32_t>(std::strlen(text)) + 1));
    std::strcpy(copy, text);
    return Op(kOpPushText).Word(AddrOf(copy));
  }
  // A 6-word variable record whose first word is the operation.
  Code& Var(uint32_t op, int32_t area, uint32_t offset, uint32_t count, uint32_t d1 = 1, uint32_t d2 = 1,
            uint32_t d3 = 1) {
    words.push_back(RecordWord0(op, area));
    for (uint32_t w : {offset, count, d1, d2, d3}) words.push_back(w);
    return *this;
  }
  // A 6-word text temporary record with a buffer of `size` bytes.
  Code& Temp(uint32_t op, int32_t size) {
    words.push_back(op);
    words.push_back(size > 0 ? AddrOf(MemAlloc(size)) : 0);
    words.push_back(static_cast<uint32_t>(size));
    for (int i = 0; i < 3; ++i) words.push_back(0);
    return *this;
  }
  // Copies the code behind a two-word result slot and returns the block's entry.
  LoggerAddr Block() const {
    auto* block = static_cast<uint32_t*>(MemAlloc(static_cast<int32_t>(4 * (words.size() + 2))));
    std::memcpy(block + 2, words.data(), 4 * words.size());
    return AddrOf(block + 2);
  }
};

class EvaluatorTest : public ::testing::Test {
 protected:
  static constexpr int32_t kAreaWords = 256;
  uint32_t* area = nullptr;

  void SetUp() override {
    ResetDiagnostics();
    gExprError = 0;
    gRunState = kRunStateCompiling;
    ResetVariables();
    gOutOfBoundsCount = 0;
    area = static_cast<uint32_t*>(MemAlloc(4 * kAreaWords));
    gDataAreaBase[0] = AddrOf(area);
    gDataAreaEnd[0] = gDataAreaBase[0] + 4 * kAreaWords;
    gDataAreaBase[1] = gDataAreaBase[0];
    gDataAreaEnd[1] = gDataAreaEnd[0];
    for (int32_t& r : gRepetitionNumber) r = 0;
  }
  void TearDown() override {
    gRunState = kRunStateCompiling;
    ResetVariables();  // the data areas pointed into this test's own block
  }

  static LoggerAddr Run(const Code& code, int32_t reps = 0) {
    return EvaluateExpression(code.Block(), reps, 0);
  }
  static uint32_t Word(LoggerAddr result) { return *HostPtr<uint32_t>(result); }
  static float FloatAt(LoggerAddr result) { return AsF(Word(result)); }
  static int32_t LongAt(LoggerAddr result) { return static_cast<int32_t>(Word(result)); }
  static double DoubleAt(LoggerAddr result) { return LoadAt<double>(HostPtr<uint8_t>(result)); }
  static std::string TextAtResult(LoggerAddr result) { return HostPtr<char>(result); }
  static std::string Messages() { return gMessageBuffer; }
};

}  // namespace evaltest
