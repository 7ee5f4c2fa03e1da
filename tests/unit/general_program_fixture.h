// The statement fixture (whose X, Y, F, L, N, I, D, B and A it keeps) with the arrays that the general
// instructions need: float arrays R(10) and P(10), a LONG array M(10), a two-element float array V(2), a text
// S of 40 characters and a text array T(4) of 16 characters each.
#pragma once

#include "statement_program_fixture.h"

class GeneralProgramTest : public StatementProgramTest {
 protected:
  void DeclareMoreVariables() override {
    DeclareArray("R", kTypeFloat, 10, 4);
    DeclareArray("P", kTypeFloat, 10, 4);
    DeclareArray("M", kTypeLong, 10, 4);
    DeclareArray("V", kTypeFloat, 2, 4);
    uint32_t one[3] = {1, 1, 1};
    ASSERT_NE(CreateVariable(one, "S", nullptr, kKindDim, 40, 0, kTypeString, -1, 0), nullptr);
    DeclareArray("T", kTypeString, 4, 16);
  }

  static void DeclareArray(const char* name, DataType type, uint32_t n, uint32_t size) {
    uint32_t dims[3] = {n, 1, 1};
    ASSERT_NE(CreateVariable(dims, name, nullptr, kKindDim | 1u << 24, size, 0, type, -1, 0), nullptr);
  }
  static float ElementOf(const char* name, int i) { return LoadAt<float>(HostPtr(AddressOf(name) + i * 4u)); }
  static int32_t LongElementOf(const char* name, int i) {
    return LoadAt<int32_t>(HostPtr(AddressOf(name) + i * 4u));
  }
  static void SetElement(const char* name, int i, float v) {
    StoreAt<float>(HostPtr(AddressOf(name) + i * 4u), v);
  }
  static void SetText(const char* name, const char* text) {
    std::strcpy(HostPtr<char>(AddressOf(name)), text);
  }
  static std::string TextOf(const char* name, int i = 0, int size = 16) {
    return HostPtr<const char>(AddressOf(name) + static_cast<uint32_t>(i * size));
  }
};
