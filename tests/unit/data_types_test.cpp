/*
 * Checks the data-type helpers against fixed tables of expected results. For each named type,
 * TypeSize and IsPlainDataType are checked together. The same pair is checked for codes that name
 * no type yet still have a size entry. Codes past the table must have size 0. Structure codes are
 * built with StructureTypeCode and split with StructureTypeId, and StringStorageLength is checked
 * for rounding, negative input and a length near 2^32.
 */
#include "values/data_types.h"

#include <gtest/gtest.h>

namespace {

TEST(DataTypesTest, ElementSizesOfThePlainTypes) {
  struct Case {
    DataType code;
    int32_t size;
  } cases[] = {
      {kTypeUint1, 1},  {kTypeUint2, 2},   {kTypeUint4, 4},    {kTypeLong, 4},    {kTypeFp2, 2},
      {kTypeFloat, 4},  {kTypeBool, 1},    {kTypeString, 1},   {kTypeNsec, 8},    {kTypeAsciiz, 0},
      {kTypeBool8, 1},  {kTypeDouble, 8},  {kTypeLongL, 4},    {kTypeUshort, 2},  {kTypeUlong, 4},
      {kTypeSecNano, 8}, {kTypeIeee4L, 4}, {kTypeIeee8L, 8},   {kTypeBoolean, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TypeSize(c.code), c.size) << c.code;
    EXPECT_TRUE(IsPlainDataType(c.code)) << c.code;
  }
}

TEST(DataTypesTest, CodesThatNameNoTypeKeepTheirTableEntries) {
  struct Case {
    DataType code;
    int32_t size;
  } cases[] = {{0, 0}, {4, 1}, {5, 2}, {8, 4}, {12, 4}, {13, 6}, {15, 3}, {19, 2}, {26, 4}, {27, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(TypeSize(c.code), c.size) << c.code;
    EXPECT_FALSE(IsPlainDataType(c.code)) << c.code;
  }
}

TEST(DataTypesTest, CodesPastTheTableHaveNoSize) {
  EXPECT_EQ(TypeSize(29), 0);
  // A structure code lies past the size table, so it gets size 0 like any unknown code.
  EXPECT_EQ(TypeSize(StructureTypeCode(3)), 0);
  EXPECT_EQ(TypeSize(0xFFFFFFFFu), 0);
}

TEST(DataTypesTest, StructureCodes) {
  EXPECT_EQ(StructureTypeCode(1), 0x17Fu);
  EXPECT_TRUE(IsStructureType(0x27F));
  EXPECT_EQ(StructureTypeId(0x27F), 2u);
  EXPECT_FALSE(IsStructureType(kTypeStructureMark));  // below 256 every code is plain
  // 0x180, one above the code built for id 1, is not a structure code.
  EXPECT_FALSE(IsStructureType(0x180));
}

// Storage is the length plus a terminator, rounded up to a multiple of 4: 10 characters need 11
// bytes, stored as 12, and a negative length counts as 0.
TEST(DataTypesTest, DeclaredStringStorage) {
  struct Case {
    int64_t chars;
    int64_t bytes;
  } cases[] = {{0, 4}, {1, 4}, {3, 4}, {4, 8}, {10, 12}, {11, 12}, {24, 28}, {-5, 4},
               // a huge declared length stays huge (no 32-bit wrap to a small size)
               {0xFFFFFFFFll, 0x100000000ll}};
  for (const Case& c : cases) EXPECT_EQ(StringStorageLength(c.chars), c.bytes) << c.chars;
}

}  // namespace
