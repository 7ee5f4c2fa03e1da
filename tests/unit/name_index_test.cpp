#include "base/name_index.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NameIndexTest, NamesMatchWithoutCaseAndTheFirstNumberStays) {
  NameIndex index;
  EXPECT_EQ(index.Find("Temp"), -1);
  EXPECT_EQ(index.Add("Temp", 3), 3);
  EXPECT_EQ(index.Add("TEMP", 7), 3);  // the name has its number already
  EXPECT_EQ(index.Find("tEmP"), 3);
  EXPECT_EQ(index.Find("Temp2"), -1);
  EXPECT_EQ(index.Find("Tem"), -1);
  // Only ASCII letters change case: other bytes compare as they are.
  EXPECT_EQ(index.Add("_a\xE9", 4), 4);
  EXPECT_EQ(index.Find("_A\xE9"), 4);
  EXPECT_EQ(index.Find("_A\xC9"), -1);
  // A length takes the first bytes of a longer text.
  EXPECT_EQ(index.Find("temp(3)", 4), 3);
  EXPECT_EQ(index.Add("", 0, 9), 9);
  EXPECT_EQ(index.Find(""), 9);
  index.Clear();
  EXPECT_EQ(index.Find("Temp"), -1);
}

TEST(NameIndexTest, ManyNamesKeepTheirNumbersAsTheIndexGrows) {
  NameIndex index;
  constexpr int32_t kNames = 20000;
  for (int32_t i = 0; i < kNames; ++i) EXPECT_EQ(index.Add(("Var" + std::to_string(i)).c_str(), i), i);
  for (int32_t i = 0; i < kNames; ++i) ASSERT_EQ(index.Find(("VAR" + std::to_string(i)).c_str()), i) << i;
  EXPECT_EQ(index.Find("Var20000"), -1);
}

}  // namespace
