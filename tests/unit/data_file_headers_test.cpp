/*
 * Checks the header writer against exact expected text for each header format, plus
 * WriteFieldList, DataTypeName, EstimateHeaderSize and Bool8ToText. Each test builds tables with
 * MakeTable and calls the writer on the fixture's stream_. Written() reads the output back, and
 * Clear() empties it between calls. The card test also reads back the offsets the writer stores in
 * the table, patches the stream at those offsets and runs the verifier over the same file.
 */
#include "tables/data_file_headers.h"

#include <gtest/gtest.h>

#include <string>

#include "base/checksums.h"
#include "data_file_test_support.h"
#include "tables/settings.h"

using namespace data_file_test;

namespace {

class DataFileHeadersTest : public DataFileTest {
 protected:
  // The station status set here supplies the fixed station texts that every expected first line
  // below repeats.
  void SetUp() override {
    DataFileTest::SetUp();
    SetStationStatus();
  }
};

// Joins n copies of piece with the separator; n of 0 gives an empty string, and Repeat("\"\"", 2)
// gives "\"\",\"\"".
std::string Repeat(const std::string& piece, int n, const char* separator = ",") {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i != 0 ? separator : "") + piece;
  return out;
}

// The Bool8 field becomes 16 columns B(1) to B(16), and the string field becomes three columns
// S(1) to S(3). The unnamed Long adds no column. That leaves 19 columns with empty units and
// processing before X's "V" and "Avg".
TEST_F(DataFileHeadersTest, AsciiHeaderCountsBitsStringsAndColumns) {
  TableRecord* t = MakeTable("T", {{"B", kTypeBool8, 2, 2},
                                   {"S", kTypeString, 72, 3, 24},
                                   {"", kTypeLong, 0},
                                   {"X", kTypeFloat, 1, 1, 1, 1, "V", "Avg"}});
  ASSERT_EQ(WriteTableHeader(nullptr, nullptr, stream_, t,
                             kHeaderLym4 | kHeaderTimeColumn | kHeaderRecordColumn, 0),
            0);
  std::string names;
  for (int i = 1; i <= 16; ++i) names += "\"B(" + std::to_string(i) + ")\",";
  names += "\"S(1)\",\"S(2)\",\"S(3)\",\"X\"";
  std::string expected =
      "\"LYM4\",\"Home\",\"QL2400\",\"1234\",\"OS1\",\"CPU:P.ORL\",\"4321\",\"T\"\r\n"
      "\"TIMESTAMP\",\"RECORD\"," +
      names +
      "\r\n"
      "\"TS\",\"RN\"," +
      Repeat("\"\"", 19) +
      ",\"V\"\r\n"
      "\"\",\"\"," +
      Repeat("\"\"", 19) + ",\"Avg\"\r\n";
  EXPECT_EQ(Written(), expected);
}

// Only metadata added to t appears, escaped with backslashes. Kind 1 prints as #S and kind 3 as
// #F, and the ranged kind 4 entry is left out.
TEST_F(DataFileHeadersTest, Lym7HeaderEndsWithTypesAndMetaData) {
  TableRecord* other = MakeTable("U", {{"Y", kTypeLong, 1}});
  TableRecord* t = MakeTable("T", {{"X", kTypeFloat, 1, 1, 1, 1, "V", "Avg"}, {"S", kTypeString, 8, 8}});
  AddMetaData(t, 1, "site \"A\"");
  AddMetaData(other, 1, "not this table");
  AddMetaData(t, 4, "a run", {{0, 5, "a run"}});  // a range: written with the records, not here
  AddMetaData(t, 3, "f");
  ASSERT_EQ(WriteTableHeader(nullptr, nullptr, stream_, t,
                             kHeaderLym7 | kHeaderTimeColumn | kHeaderRecordColumn, 0),
            0);
  EXPECT_EQ(Written(),
            "\"LYM7\",\"Home\",\"QL2400\",\"1234\",\"OS1\",\"CPU:P.ORL\",\"4321\",\"T\"\r\n"
            "\"TIMESTAMP\",\"RECORD\",\"X\",\"S\"\r\n"
            "\"TS\",\"RN\",\"V\",\"\"\r\n"
            "\"\",\"\",\"Avg\",\"\"\r\n"
            "\"SecNano\",\"ULONG\",\"IEEE4\",\"ASCII(8)\"\r\n"
            "#S,\"site \\\"A\\\"\"\r\n"
            "#F,\"f\"\r\n");
  // Without the two columns the type line starts with the first field.
  Clear();
  // The table U, without the time and record flags, gets its own metadata line, which the first
  // call left out.
  ASSERT_EQ(WriteTableHeader(nullptr, nullptr, stream_, other, kHeaderLym7, 0), 0);
  EXPECT_EQ(Written(),
            "\"LYM7\",\"Home\",\"QL2400\",\"1234\",\"OS1\",\"CPU:P.ORL\",\"4321\",\"U\"\r\n"
            "\"Y\"\r\n\"\"\r\n\"\"\r\n\"LONG\"\r\n#S,\"not this table\"\r\n");
}

TEST_F(DataFileHeadersTest, NamesOnlyAndCutStationName) {
  TableRecord* t = MakeTable("T", {{"A", kTypeLong, 2, 2, 1, 1}, {"M", kTypeLong, 4, 1, 2, 2}});
  WriteTableHeader(nullptr, nullptr, stream_, t, kHeaderNamesOnly, 0);
  // The last index varies fastest: the four M elements in dimensions 1, 2, 2 run (1,1,1), (1,1,2),
  // (1,2,1), (1,2,2).
  EXPECT_EQ(Written(), "\"A(1)\",\"A(2)\",\"M(1,1,1)\",\"M(1,1,2)\",\"M(1,2,1)\",\"M(1,2,2)\"\r\n");
  Clear();
  std::string station(70, 's');
  // A station name of 70 characters appears cut to its first 64 in the LYN2 first line.
  SetStatusText("StationName", station.c_str());
  WriteTableHeader(nullptr, nullptr, stream_, t, kHeaderLyn2, 0);
  std::string got = Written();
  std::string start = "\"LYN2\",\"" + std::string(64, 's') + "\",\"QL";
  EXPECT_EQ(got.substr(0, start.size()), start);
  // LYN2: the type line ends without a line end; records follow at once.
  std::string types = "\r\n" + Repeat("\"LONG\"", 6);
  EXPECT_EQ(got.substr(got.size() - types.size()), types);
}

TEST_F(DataFileHeadersTest, Lyn6HeaderSignatureAndVerify) {
  TableRecord* t = MakeTable("Card", {{"X", kTypeFloat, 1, 1, 1, 1, "V", "Smp"}, {"S", kTypeString, 8, 8}});
  t->declaredInterval = 5;
  t->declaredUnits = 3;
  t->frameBytes = 32;
  t->cardRing.size = 100;
  t->stamp = 0x002A0000;
  ASSERT_EQ(WriteTableHeader(nullptr, nullptr, stream_, t,
                             kHeaderLyn6 | kHeaderTimeColumn | kHeaderRecordColumn, 0),
            0);
  std::string got = Written();
  std::string line2 =
      "\"Card\",\"5 MIN\",\"32\",\"100\",\"   42\",\"Sec100Usec\",\"           0\",\"           0\","
      "\"1000000000\"\r\n";
  std::string head =
      "\"LYN6\",\"Home\",\"QL2400\",\"1234\",\"OS1\",\"CPU:P.ORL\",\"4321\",\"2008-8-23 8:00:00\"\r\n";
  ASSERT_EQ(got.substr(0, head.size() + line2.size()), head + line2);
  // cardState keeps the stream offsets of the record field and the frame stamp, so those fields
  // can be rewritten in place.
  uint32_t recordAt = t->cardState[kCardStateRecordFieldOffset];
  EXPECT_EQ(got.substr(recordAt, 12), "           0");
  EXPECT_EQ(got.substr(t->cardState[kCardStateFrameStampOffset], 5), "   42");
  EXPECT_EQ(got.substr(recordAt + kSignatureFieldOffset, 10), "1000000000");
  EXPECT_EQ(recordAt + kFieldNameLineOffset, head.size() + line2.size());

  // The signed pieces: line 1 without the OS version and the program signature, then the names, units,
  // processing texts and types, with the commas between elements left out; then three words.
  std::string signedText =
      "\"LYN6\",\"Home\",\"QL2400\",\"1234\",\"CPU:P.ORL\","
      "\"TIMESTAMP\",\"RECORD\",\"X\"\"S\""
      "\"TS\",\"RN\",\"V\"\"\""
      "\"Smp\"\"\""
      "\"ULONG\",\"ULONG\",\"ULONG\",\"IEEE4B\"\"ASCII(8)\"";
  // The CRC runs over the signed text and then continues, seeded with that result, over the
  // interval, units and frame bytes words.
  uint32_t crc = Crc32(signedText.data(), static_cast<int32_t>(signedText.size()), 0);
  int32_t words[3] = {5, 3, 32};
  crc = Crc32(words, sizeof words, crc);
  // Before patching, verification succeeds only if the computed CRC happens to equal the
  // placeholder.
  EXPECT_EQ(VerifyCardFileHeader(stream_, t), crc == kHeaderSignaturePlaceholder ? 1 : 0);
  char digits[11];
  // Writes the CRC as ten zero-padded decimal digits over the placeholder, which makes the header
  // verify.
  std::snprintf(digits, sizeof digits, "%010u", crc);
  std::fseek(stream_, recordAt + kSignatureFieldOffset, SEEK_SET);
  std::fwrite(digits, 1, 10, stream_);
  EXPECT_EQ(VerifyCardFileHeader(stream_, t), 1);
  // Verify mode writes nothing.
  EXPECT_EQ(Written().size(), got.size());
}

TEST_F(DataFileHeadersTest, FiltersAndRenamableRoom) {
  TableRecord* t = MakeTable("T", {{"S", kTypeString, 72, 3, 24}, {"R", kTypeLong, 1}, {"X", kTypeLong, 1}});
  // Setting word14 on field R makes it the renamable field, whose name is later left out of the
  // signature.
  HostPtr<FieldRecord>(t->fields)[1].word14 = 1;
  FieldRecord* found = nullptr;
  // The filter matches case-insensitively: "s(2)" finds element 2 of S, returns 2 and points found
  // at S's record. Next, a bare "x" returns -1 and an unknown name returns 0.
  EXPECT_EQ(WriteFieldList("s(2)", &found, 0, nullptr, stream_, t, kFieldListAscii), 2);
  EXPECT_EQ(found, HostPtr<FieldRecord>(t->fields));
  EXPECT_EQ(Written(), "\"S(2)\"");
  Clear();
  EXPECT_EQ(WriteFieldList("x", &found, 0, nullptr, stream_, t, kFieldListAscii), -1);
  EXPECT_EQ(WriteFieldList("none", &found, 0, nullptr, stream_, t, kFieldListAscii), 0);
  Clear();
  // Without a filter: the blanks that the renamable field reserves; its name is not signed.
  uint32_t sig = 0;
  // In binary mode the return gives the blank room counted for the renamable field. The signature
  // covers the names without commas and without "R".
  EXPECT_EQ(WriteFieldList(nullptr, nullptr, 0, &sig, stream_, t, kFieldListBinary), 39 - 3);
  EXPECT_EQ(Written(), "\"S(1)\",\"S(2)\",\"S(3)\",\"R\",\"X\"");
  std::string signedText = "\"S(1)\"\"S(2)\"\"S(3)\"\"X\"";
  EXPECT_EQ(sig, Crc32(signedText.data(), static_cast<int32_t>(signedText.size()), 0));
}

TEST_F(DataFileHeadersTest, TypeNamesSizeEstimateAndBool8Text) {
  struct Case {
    uint32_t type, format;
    const char* name;
  };
  // Pairs with no name for the format leave the buffer untouched, so "keep" marks them; a Long is
  // INT4 under LYN6 but LONG under LYN2.
  const Case cases[] = {{kTypeLong, kHeaderLyn6, "INT4"},
                        {kTypeLong, kHeaderLyn2, "LONG"},
                        {kTypeFloat, kHeaderLyn6, "IEEE4B"},
                        {kTypeFloat, kHeaderLym7, "IEEE4"},
                        {kTypeNsec, kHeaderLyn6, "NSec"},
                        {kTypeNsec, kHeaderLym7, "SecNano"},
                        {kTypeUlong, kHeaderLyn2, "UINT4"},
                        {kTypeBoolean, kHeaderLyn6, "BOOL4"},
                        {kTypeUshort, kHeaderLyn2, "keep"},
                        {kTypeLong, kHeaderLym4, "keep"},
                        {99, kHeaderLyn6, "keep"}};
  for (const Case& c : cases) {
    char text[16] = "keep";
    DataTypeName(text, c.type, c.format);
    EXPECT_STREQ(text, c.name) << c.type << " " << c.format;
  }

  TableRecord* t = MakeTable("T", {{"Temp", kTypeFloat, 1, 1, 1, 1, "C", "Avg"}, {"A", kTypeLong, 5, 5}});
  // The expected size adds one sum for Temp and the sum for A five times, once for each of its
  // elements.
  EXPECT_EQ(EstimateHeaderSize(t), (7 + 4 + 6 + 9) + 5 * (8 + 3 + 3 + 7));

  char text[9];
  // For a field record the byte prints as eight 0/1 digits, high bit first: 0x05 gives "00000101".
  Bool8ToText(HostPtr<FieldRecord>(t->fields), text, 0x05);
  EXPECT_STREQ(text, "00000101");
  const SettingRecord* usb = FindSetting("USBEnumerate");
  ASSERT_NE(usb, nullptr);
  // For this setting the text follows bit 64 alone: ~64 sets every other bit yet still gives
  // "False".
  Bool8ToText(usb, text, 64);
  EXPECT_STREQ(text, "True");
  Bool8ToText(usb, text, static_cast<uint8_t>(~64));
  EXPECT_STREQ(text, "False");
}

}  // namespace
