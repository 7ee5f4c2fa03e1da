/*
 * Checks the JSON-side data-file writers: the text escaper, the XML header, the JSON header and
 * the GeoJSON header. Each test builds tables through the DataFileTest fixture, writes into its
 * temporary stream and compares the exact bytes that Written() reads back. Clear() swaps in a
 * fresh stream between two writes in one test. Status texts are set before a header is written,
 * because the headers take station, OS and program names from the Status table.
 */
#include "tables/data_file_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data_file_test_support.h"
#include "tables/data_file_headers.h"

using namespace data_file_test;

namespace {

using DataFileJsonTest = DataFileTest;

// Escapes into a 128-byte buffer and returns exactly the bytes written, cut at the end pointer
// EscapeJsonText returns rather than at a terminator; every call here passes null as the second
// argument.
std::string Escaped(const char* text) {
  char buffer[128];
  char* end = EscapeJsonText(text, nullptr, buffer, buffer + sizeof buffer);
  return std::string(buffer, end);
}

TEST(EscapeJsonTextTest, EscapesHeldBackslashesAndUtf8) {
  struct Case {
    const char* text;
    const char* escaped;
  };
  const Case cases[] = {
      {"a\\nb", "a\\\\nb"},    // a backslash before n: escaped, the letter kept
      {"\\u00e9", "\\u00e9"},  // a Unicode escape passes through
      {"x\"y", "x\\\"y"},
      {"t\tr\r", "t\\tr\\r"},
      {"\\\"", "\\\""},  // a backslash before a quote is dropped
      {"end\\", "end"},  // a backslash at the very end is not written
      {"\x01", "\\u0001"},
      {"\xc3\xa9", "\\u00e9"},        // two-byte UTF-8
      {"\xe2\x82\xac!", "\\u20ac!"},  // three-byte UTF-8
      {"\x80", "\\u003f"},            // a stray continuation byte stands for ?
      {"\xe2\x82", "\\u0082"},        // cut short at the end of the text: 2 x 64 + 2
  };
  for (const Case& c : cases) EXPECT_EQ(Escaped(c.text), c.escaped) << c.text;
  // Into a buffer: never past its end, always terminated.
  char small[5];
  // Three quotes need six escaped bytes plus a terminator. The 5-byte buffer fits two escaped
  // quotes (4 bytes) and the terminator, and the returned end points at that terminator, not past
  // it.
  char* end = EscapeJsonText("\"\"\"", nullptr, small, small + sizeof small);
  EXPECT_STREQ(small, "\\\"\\\"");
  EXPECT_EQ(end, small + 4);
}

TEST_F(DataFileJsonTest, XmlHeaderDescribesEachColumn) {
  SetStatusText("StationName", "Home");
  TableRecord* t =
      MakeTable("T", {{"S", kTypeString, 48, 2, 24}, {"B", kTypeBoolean, 1, 1, 1, 1, "", "Smp"}});
  // Only the station name is set, so serial number, OS version and program name come out as empty
  // elements and dld-sig as 0.
  EXPECT_EQ(WriteXmlHeader(nullptr, nullptr, stream_, t), 0);
  EXPECT_EQ(
      Written(),
      "<?xml version=\"1.0\" standalone=\"yes\"?>\n<zqvxml version=\"1.0\">\n<head>\n<environment>\n"
      "<station-name>Home</station-name>\n<table-name>T</table-name>\n<model>QL2400</model>\n"
      "<serial-no></serial-no>\n<os-version></os-version>\n<dld-name></dld-name>\n<dld-sig>0</dld-sig>\n"
      "</environment>\n<fields>\n"
      "<field name=\"S(1)\" type=\"xsd:string\" string_len=\"24\"/>\n"
      "<field name=\"S(2)\" type=\"xsd:string\" string_len=\"24\"/>\n"
      "<field name=\"B\" type=\"xsd:boolean\" process=\"Smp\"/>\n"
      "</fields>\n</head>\n<data>\n");
}

TEST_F(DataFileJsonTest, LongStatusTextsKeepTheirClosingTagsAndQuotes) {
  // The longest texts the Status fields hold: 63 characters of station and program name, 75 of OS version.
  const std::string station(63, 's'), program(63, 'p'), os(75, 'o');
  SetStatusText("StationName", station.c_str());
  SetStatusText("ProgName", program.c_str());
  SetStatusText("OSVersion", os.c_str());
  TableRecord* t = MakeTable("T", {{"N", kTypeLong, 1}});
  t->definitionSignature = 1;  // not the caller's: the JSON header is written whole
  WriteXmlHeader(nullptr, nullptr, stream_, t);
  std::string xml = Written();
  // Each search ties a full-length text to the tag or member that follows it, so a text cut short
  // or a lost closing tag makes the find fail.
  for (const std::string& line : {"<station-name>" + station + "</station-name>\n<table-name>",
                                  "<os-version>" + os + "</os-version>\n<dld-name>" + program + "</dld-name>\n"})
    EXPECT_NE(xml.find(line), std::string::npos) << line;
  Clear();
  WriteJsonHeader(0, nullptr, nullptr, stream_, t);
  std::string json = Written();
  // In JSON the program name follows os_version as prog_name; in the XML above it appears as
  // dld-name.
  for (const std::string& member : {"\"station_name\":  \"" + station + "\",\"table_name\"",
                                    "\"os_version\":  \"" + os + "\",\"prog_name\":  \"" + program + "\"},"})
    EXPECT_NE(json.find(member), std::string::npos) << member;
}

TEST_F(DataFileJsonTest, JsonHeaderKnownSignatureAndHeaderOnly) {
  // X carries units V, process Avg and access 1, which the header shows as settable false. N, with
  // access 0 and empty units and process, shows settable true and no units or process members.
  TableRecord* t = MakeTable("T", {{"X", kTypeFloat, 1, 1, 1, 1, "V", "Avg", 1}, {"N", kTypeLong, 1}});
  t->definitionSignature = 4660;
  // When the first argument matches definitionSignature, the environment and fields are left out:
  // the output closes the head object and opens the data array.
  WriteJsonHeader(4660, nullptr, nullptr, stream_, t);
  EXPECT_EQ(Written(), "\"signature\": 4660},\"data\": [");
  Clear();
  // kJsonHeaderOnly writes the environment and field list and closes the object, opening no data
  // array.
  WriteJsonHeader(kJsonHeaderOnly, nullptr, nullptr, stream_, t);
  EXPECT_EQ(
      Written(),
      "\"signature\": 4660,\"environment\":  {\"station_name\":  \"\",\"table_name\":  \"T\","
      "\"model\":  \"QL2400\",\"serial_no\":  \"\",\"os_version\":  \"\",\"prog_name\":  \"\"},"
      "\"fields\":  [{\"name\":  \"X\",\"type\":  \"xsd:float\",\"units\":  \"V\",\"process\":  \"Avg\","
      "\"settable\":  false},{\"name\":  \"N\",\"type\":  \"xsd:int\",\"settable\":  true}]}");
}

TEST_F(DataFileJsonTest, GeoJsonHeaderWithAMissingAltitude) {
  // A has count 2 and d1 2, so it is listed as two observation names, A(1) and A(2).
  TableRecord* t = MakeTable("T", {{"A", kTypeLong, 2, 2}});
  // A NaN third coordinate is written as null, while the other two print with six decimals.
  SetGeoJsonPosition(1.5, -2.25, std::nan(""));
  WriteGeoJsonHeader(nullptr, nullptr, stream_, t);
  // Resets the global position to all NaN so the value set for this test does not carry into later
  // ones.
  SetGeoJsonPosition(std::nan(""), std::nan(""), std::nan(""));
  EXPECT_EQ(
      Written(),
      "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[1.500000,-2.250000,null]},"
      "\"properties\":{\"loggerID\":\"\",\"observationNames\":[\"A(1)\",\"A(2)\"],\"observations\":{");
}

}  // namespace
