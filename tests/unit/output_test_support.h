// Whole programs compiled in-process, and the fields of their tables, for the output-instruction tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/compile_state.h"
#include "driver/compile_driver.h"
#include "base/diagnostics.h"
#include "base/process_exit.h"
#include "driver/entry.h"
#include "tables/data_table.h"
#include "values/variables.h"

namespace output_test {

// The words of a field that the naming decides.
struct Field {
  std::string name;
  DataType type;
  uint32_t count, d1, d2, d3, firstIndex, bytes, offset;
  std::string units = "";
  std::string process = "Smp";
  uint32_t access = 1;
};

inline std::string Text(LoggerAddr text) {
  const char* p = HostPtr<const char>(text);
  return p != nullptr ? p : "<null>";
}

inline void ExpectField(const FieldRecord& f, const Field& e) {
  SCOPED_TRACE(e.name);
  EXPECT_EQ(Text(f.name), e.name);
  EXPECT_EQ(f.type, e.type);
  EXPECT_EQ(f.count, e.count);
  EXPECT_EQ(f.d1, e.d1);
  EXPECT_EQ(f.d2, e.d2);
  EXPECT_EQ(f.d3, e.d3);
  EXPECT_EQ(f.firstIndex, e.firstIndex);
  EXPECT_EQ(f.bytes, e.bytes);
  EXPECT_EQ(f.offset, e.offset);
  EXPECT_EQ(Text(f.units), e.units);
  EXPECT_EQ(Text(f.description), e.process);
  EXPECT_EQ(f.access, e.access);
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    ResetCompileState();
  }
  void TearDown() override {
    ResetCompileState();
    std::remove(path_.c_str());
  }
  // Compiles the program through both passes (not the end of the run); the messages are returned.
  std::string CompileProgram(const std::string& text) {
    ResetCompileState();
    // Tests run in parallel processes: each has a file of its own.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = ::testing::TempDir() + "output_test_" + test->test_suite_name() + "_" + test->name() + "_" +
            std::to_string(getpid()) + ".ORL";
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::snprintf(gProgramPath, sizeof gProgramPath, "%s", path_.c_str());
    try {
      CompileDriver();
    } catch (const ProcessExit&) {
    }
    return gMessageBuffer;
  }
  // The table declared first and its fields.
  static TableRecord* Table() { return gTableCount > 1 ? TableAt(1) : nullptr; }
  static const FieldRecord* Fields() {
    return Table() != nullptr ? HostPtr<FieldRecord>(Table()->fields) : nullptr;
  }
  void ExpectFields(std::initializer_list<Field> expected) {
    ASSERT_NE(Table(), nullptr);
    ASSERT_EQ(Table()->fieldCount, static_cast<int32_t>(expected.size()));
    const FieldRecord* f = Fields();
    for (const Field& e : expected) ExpectField(*f++, e);
  }

 private:
  std::string path_;
};

}  // namespace output_test
