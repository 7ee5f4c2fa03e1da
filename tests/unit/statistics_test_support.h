// Runs the executors of a compiled table's output instructions by hand: the tests set the source
// variables, call the records one by one and read what each wrote into a record buffer.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "statements/executors.h"
#include "output_test_support.h"
#include "values/variables.h"

namespace output_test {

class StatisticsTest : public ProgramTest {
 protected:
  // Compiles `declarations`, a table Test holding `instructions`, and an empty program; no messages
  // are expected.
  void Compile(const std::string& declarations, const std::string& instructions) {
    std::string program =
        declarations + "\r\nDataTable (Test,1,100)\r\n" + instructions +
        "\r\nEndTable\r\nBeginProg\r\nScan (1,Sec,3,0)\r\nCallTable Test\r\nNextScan\r\nEndProg\r\n";
    ASSERT_EQ(CompileProgram(program), "");
    ASSERT_NE(Table(), nullptr);
    out_ = static_cast<uint8_t*>(MemAlloc(kOutBytes));
  }
  // The table Test (structure types take table slots of their own).
  static TableRecord* Table() {
    int32_t n = FindTableByName("Test");
    return n > 0 ? TableAt(n) : nullptr;
  }
  // The table's n-th output record (0 the first).
  static LoggerAddr Record(int n) {
    LoggerAddr r = Table()->head;
    for (int i = 0; i <= n && r != 0; ++i) r = LoadAt<uint32_t>(HostPtr<uint32_t>(r) + 1);
    return r;
  }
  template <typename T = float>
  static T* Var(const char* name) {
    const FieldRecord* d = FindVariable(name, nullptr, nullptr);
    EXPECT_NE(d, nullptr) << name;
    return HostPtr<T>(VariableValueAddress(*VariableRecordOf(d)));
  }
  // Runs the record once; with `output` the table outputs into `out_` on this call.
  void Call(LoggerAddr record, bool output = false) {
    std::memset(out_, 0xEE, kOutBytes);
    Table()->outputPosition = output ? AddrOf(out_) : 0xFFFFFFFFu;
    RunExecutor(record);
  }
  uint32_t Advanced() const { return Table()->outputPosition - AddrOf(out_); }
  template <typename T = float>
  T Out(int i) const {
    return LoadAt<T>(out_ + sizeof(T) * static_cast<size_t>(i));
  }
  uint32_t OutBits(int i) const { return LoadAt<uint32_t>(out_ + 4 * i); }

  static constexpr int32_t kOutBytes = 256;
  uint8_t* out_ = nullptr;
};

constexpr uint32_t kNanBits = 0xFFFFFFFFu;

}  // namespace output_test
