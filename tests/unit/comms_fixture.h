// The fixture of the communication instruction tests: the program-structure fixture with a text
// variable S, a text array SA(3), LONG arrays R(10) and Br(2,3), a BOOLEAN En and a BOOLEAN array
// Coil(8) besides its own variables.
#pragma once

#include "statement_program_fixture.h"

class CommsTest : public StatementProgramTest {
 protected:
  void DeclareMoreVariables() override {
    DeclareArray("S", kTypeString, 20, {1, 1, 1}, 0);
    DeclareArray("SA", kTypeString, 8, {3, 1, 1}, 1);
    DeclareArray("R", kTypeLong, 4, {10, 1, 1}, 1);
    DeclareArray("Br", kTypeLong, 4, {2, 3, 1}, 2);
    DeclareArray("En", kTypeBoolean, 4, {1, 1, 1}, 0);
    DeclareArray("Coil", kTypeBoolean, 4, {8, 1, 1}, 1);
  }

  static void DeclareArray(const char* name, DataType type, uint32_t size, std::vector<uint32_t> dims,
                           uint32_t dimensionCount) {
    uint32_t kindWord = kKindDim | dimensionCount << 24;
    ASSERT_NE(CreateVariable(dims.data(), name, nullptr, kindWord, size, 0, type, -1, 0), nullptr);
  }
  // The one record compiled from `statement` (inside a scan).
  template <typename T>
  T* One(const std::string& statement) {
    records.clear();
    Compile({statement}, true);
    return records.size() == 1 ? HostPtr<T>(records[0]) : nullptr;
  }
};
