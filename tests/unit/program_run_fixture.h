// Compiles a whole program in this process and runs single records of it as the logger would: the
// fixture of the general-instruction tests (Move, the spatial and running statistics, scan triggers).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/compile_state.h"
#include "driver/compile_driver.h"
#include "values/constants.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "base/process_exit.h"
#include "expr/evaluator.h"
#include "driver/entry.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "tables/data_table.h"
#include "tables/tables_services.h"
#include "values/variables.h"

// Each process compiles in a directory of its own: the same test may run alone and in the all-in-one run
// at once.
class ProgramRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    ResetVariables();
    ResetCompileState();
    InitConstTable();
    gCurrentSub = nullptr;
    dir_ = std::filesystem::temp_directory_path() /
           ("orlc_run_" + std::to_string(getpid()) + "_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    gRunState = kRunStateCompiling;
    ResetVariables();
    ResetCompileState();
    std::filesystem::remove_all(dir_);
  }

  // Compiles the program and returns its messages.
  std::string Compile(const std::string& text) {
    std::ofstream(dir_ / "PROG.ORL", std::ios::binary) << text;
    std::snprintf(gProgramPath, sizeof gProgramPath, "%s", (dir_ / "PROG.ORL").string().c_str());
    ResetDiagnostics();
    CompileDriver();
    return gMessageBuffer;
  }
  // Compiles a program made of declarations and a main-sequence body without a scan.
  std::string CompileBody(const std::string& declarations, const std::string& body) {
    return Compile(declarations + "\r\nBeginProg\r\n" + body + "\r\nEndProg\r\n");
  }
  // The records of the main chain with executor `executor`, in order.
  static std::vector<LoggerAddr> Records(uint32_t executor) {
    std::vector<LoggerAddr> found;
    for (LoggerAddr r = gBeginProgRecord; r != 0; r = HostPtr<RecordHead>(r)->next)
      if (HostPtr<RecordHead>(r)->executor == executor) found.push_back(r);
    return found;
  }
  // Runs each record with `executor` once, in chain order; returns how many ran.
  static size_t RunAll(uint32_t executor) {
    gRunState = kRunStateRunning;
    std::vector<LoggerAddr> records = Records(executor);
    for (LoggerAddr r : records) RunExecutor(r);
    return records.size();
  }
  static uint8_t* ValueOf(const char* name) {
    FieldRecord* d = FindVariable(name, nullptr, nullptr);
    EXPECT_NE(d, nullptr) << name;
    return d == nullptr ? nullptr : HostPtr<uint8_t>(VariableValueAddress(*VariableRecordOf(d)));
  }
  template <typename T>
  static T Get(const char* name, int index = 0) {
    return LoadAt<T>(ValueOf(name) + sizeof(T) * index);
  }
  template <typename T>
  static void Set(const char* name, std::initializer_list<T> values) {
    uint8_t* p = ValueOf(name);
    for (T v : values) StoreAt<T>(p, v), p += sizeof(T);
  }
  static std::string Text(const char* name, int index, int size) {
    return std::string(reinterpret_cast<const char*>(ValueOf(name) + index * size));
  }
  // Table `name`'s newest record; its time goes to *time when asked for.
  static std::vector<uint8_t> NewestRecord(const char* name, LoggerSeconds* time = nullptr) {
    int32_t n = FindTableByName(name);
    EXPECT_GT(n, 0) << name;
    if (n <= 0) return {};
    const TableRecord* t = TableAt(n);
    EXPECT_GT(t->ring.recordNumber, 0u) << name;
    std::vector<uint8_t> values(static_cast<size_t>(t->recordBytes));
    int32_t found[4] = {};
    LocateTableRecord(found, values.data(), t->ring.recordNumber - 1, static_cast<uint32_t>(n), 0, t->recordBytes,
                      0);
    EXPECT_EQ(found[3], 1) << name;
    if (time != nullptr) *time = {static_cast<uint32_t>(found[0]), static_cast<uint32_t>(found[1])};
    return values;
  }
  // The value of type T at `offset` of a record; 0 past its end.
  template <typename T>
  static T At(const std::vector<uint8_t>& record, size_t offset) {
    T v{};
    if (offset + sizeof v <= record.size()) std::memcpy(&v, record.data() + offset, sizeof v);
    return v;
  }

  std::filesystem::path dir_;
};
