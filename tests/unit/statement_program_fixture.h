// A test fixture for the program-structure handlers: a few variables with their data areas, statements
// parsed into records as pass 1 leaves them (their parse hooks run), compiled by their handlers and linked
// as the compile driver links them, and the record chain run.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/compile_state.h"
#include "values/constants.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/instruction_table.h"
#include "base/memory.h"
#include "base/process_exit.h"
#include "driver/statement_parser.h"
#include "values/statement_record.h"
#include "driver/statement_splitter.h"
#include "expr/expr_code.h"
#include "expr/expr_compiler.h"
#include "parse_statement.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "values/variables.h"

class StatementProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    ResetCompileState();
    ResetStatementBuffer();
    InitConstTable();
    ResetSelectTypes();
    gCurrentSub = nullptr;
    gVariableMemoryPending = false;
    for (const char* name : {"X", "Y", "F"}) Declare(name, kTypeFloat, 4);
    for (const char* name : {"L", "N", "I"}) Declare(name, kTypeLong, 4);
    Declare("D", kTypeDouble, 8);
    Declare("B", kTypeUint1, 1);
    uint32_t five[3] = {5, 1, 1};
    ASSERT_NE(CreateVariable(five, "A", nullptr, kKindDim | 1u << 24, 4, 0, kTypeFloat, -1, 0), nullptr);
    DeclareMoreVariables();
    AllocateDataAreas();
  }
  void TearDown() override {
    ResetSelectTypes();
    ResetCompileState();
  }

  // A fixture that needs further variables declares them here, before the data areas are laid out.
  virtual void DeclareMoreVariables() {}

  static void Declare(const char* name, DataType type, uint32_t size) {
    uint32_t dims[3] = {1, 1, 1};
    ASSERT_NE(CreateVariable(dims, name, nullptr, kKindDim, size, 0, type, -1, 0), nullptr);
  }
  static LoggerAddr AddressOf(const char* name) {
    return VariableValueAddress(*VariableRecordOf(FindVariable(name, nullptr, nullptr)));
  }
  static float FloatOf(const char* name) { return LoadAt<float>(HostPtr(AddressOf(name))); }
  static int32_t LongOf(const char* name) { return LoadAt<int32_t>(HostPtr(AddressOf(name))); }
  static void SetFloat(const char* name, float v) { StoreAt<float>(HostPtr(AddressOf(name)), v); }
  static void SetLong(const char* name, int32_t v) { StoreAt<int32_t>(HostPtr(AddressOf(name)), v); }
  static std::string Messages() { return gMessageBuffer; }

  // Pass 1 (each statement parsed, its parse hook run), the reset between the passes, then pass 2: each
  // handler in order, the records linked as the compile driver links them. Returns the first record; the
  // program's line n is statement n. With `inScan` pass 2 compiles as inside an open Scan.
  LoggerAddr Compile(const std::vector<std::string>& program, bool inScan = false) {
    std::vector<int32_t> starts = Pass1(program);
    gScanDepth = 0;
    gOpenScanCount = inScan ? 1 : 0;
    gOpenIfSelect = gOpenDo = gOpenFor = 0;
    LoggerAddr head = 0, previous = 0;
    stopped = false;
    for (size_t i = 0; i < starts.size(); ++i) {
      uint32_t* header = gStatementBuffer + starts[i] / 4 + 1;
      gCurrentLine = static_cast<int32_t>(i + 1);
      gCurrentInstruction = HeaderIndex(*header);
      LoggerAddr r = InstructionTable[HeaderIndex(*header)].handler(header);
      if (r == 0) continue;
      if (r == kStopPass2) {
        stopped = true;
        break;
      }
      HostPtr<uint32_t>(r)[2] = static_cast<uint32_t>(i + 1);
      if (previous == 0)
        head = r;
      else
        HostPtr<uint32_t>(previous)[1] = r;
      previous = r;
      records.push_back(r);
    }
    if (previous != 0) HostPtr<uint32_t>(previous)[1] = 0;
    gCurrentLine = 0;
    return head;
  }

  // Parses each statement (its parse hook runs); returns where each record starts.
  std::vector<int32_t> Pass1(const std::vector<std::string>& program) {
    std::vector<int32_t> starts;
    for (size_t i = 0; i < program.size(); ++i) {
      gCurrentLine = static_cast<int32_t>(i + 1);
      starts.push_back(gStatementCursor);
      ParseStatement(program[i]);
    }
    return starts;
  }

  // Runs a chain; the number of records run, or -1 when it did not end within the limit.
  static int Run(LoggerAddr first, int limit = 100000) {
    int steps = 0;
    for (LoggerAddr r = first; r != 0; r = RunExecutor(r))
      if (++steps > limit) return -1;
    return steps;
  }

  void ParseStatement(const std::string& statement) { ParseStatementText(text, statement); }

  std::vector<char> text;
  std::vector<LoggerAddr> records;
  bool stopped = false;
};
