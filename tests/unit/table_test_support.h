// Statement records and table declarations for the data-table tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/instruction_table.h"
#include "base/process_exit.h"
#include "values/statement_record.h"
#include "tables/data_table.h"
#include "tables/tables_services.h"

namespace table_test {

// A parameter: a text in place or one word.
using Param = std::variant<std::string, uint32_t>;

// A statement record: line word, header, the parameters. Kept alive by the caller.
struct Statement {
  std::vector<uint32_t> words;
  Statement(int index, const std::vector<Param>& params) {
    words = {1, 0};
    for (const Param& p : params) {
      if (const auto* text = std::get_if<std::string>(&p)) {
        size_t n = TextParamWords(static_cast<int32_t>(text->size()));
        size_t at = words.size();
        words.resize(at + n, 0);
        std::memcpy(&words[at], text->data(), text->size());
      } else {
        words.push_back(std::get<uint32_t>(p));
      }
    }
    words[1] = MakeHeader(index, static_cast<int>(words.size()));
  }
  uint32_t* header() { return &words[1]; }
};

inline uint32_t Long(int32_t v) { return static_cast<uint32_t>(v); }

inline LoggerAddr Compile(int index, const std::vector<Param>& params) {
  Statement s(index, params);
  return InstructionTable[index].handler(s.header());
}

// Instruction indexes of the table instructions.
constexpr int kDataTable = 191;
constexpr int kCardOut = 195;
constexpr int kFillStop = 197;
constexpr int kDataTime = 198;
constexpr int kOpenInterval = 199;
constexpr int kDataInterval = 200;
constexpr int kWorstCase = 201;
constexpr int kFileMark = 202;
constexpr int kEndTable = 206;
constexpr int kCallTable = 207;
constexpr int kEditTable = 208;
constexpr int kResetTable = 209;
constexpr int kDataEvent = 255;
constexpr int kTableHide = 356;
constexpr int kApplyAndRestart = 370;
constexpr int kEndApplyAndRestart = 371;
constexpr int kMetaData = 383;

// DataTable (name, 0, size).
inline LoggerAddr OpenTable(const std::string& name, int32_t size) {
  return Compile(kDataTable, {name, uint32_t{0}, Long(size)});
}
// Stands for the output instructions: the open table gets `fields` fields of `recordBytes` in all.
inline void AddOutput(int32_t fields, int32_t recordBytes) {
  gOpenFieldCount += fields;
  gOpenRecordBytes += recordBytes;
}
inline LoggerAddr CloseTable() { return Compile(kEndTable, {}); }
// A whole table of one field of `recordBytes`.
inline TableRecord* DeclareTable(const std::string& name, int32_t size, int32_t recordBytes = 4) {
  OpenTable(name, size);
  AddOutput(1, recordBytes);
  CloseTable();
  return TableAt(gTableCount - 1);
}

inline std::string Messages() { return gMessageBuffer; }

class TablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    ResetCompileState();
    InitDataTables();
  }
  void TearDown() override { ResetCompileState(); }
};

}  // namespace table_test
