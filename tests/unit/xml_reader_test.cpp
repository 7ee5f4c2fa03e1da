// The XML reader: events, names, namespaces and values of documents given as text, the limits of the
// context, entity decoding, and the run-time call that fills the program's text variables.
#include "comms/xml_reader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/host_platform.h"
#include "base/process_exit.h"
#include "values/variables.h"

namespace {

struct Event {
  int32_t event;
  std::string elementNamespace, elementName, attributeName, value;
};
bool operator==(const Event& a, const Event& b) {
  return a.event == b.event && a.elementNamespace == b.elementNamespace && a.elementName == b.elementName &&
         a.attributeName == b.attributeName && a.value == b.value;
}
std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << "{" << e.event << " '" << e.elementNamespace << "' '" << e.elementName << "' '"
            << e.attributeName << "' '" << e.value << "'}";
}

const char* RegionText(const std::string& s) {
  auto* t = static_cast<char*>(MemAlloc(static_cast<int32_t>(s.size() + 1)));
  std::memcpy(t, s.c_str(), s.size() + 1);
  return t;
}

// Every event of the document up to the first that is not positive or ends it.
std::vector<Event> Events(const std::string& document, int32_t levels = 8, int32_t attributes = 2) {
  auto* c = HostPtr<XmlParserContext>(CreateXmlParser(levels, attributes));
  OpenXmlSource(c, levels, attributes, RegionText(document));
  std::vector<Event> events;
  for (int i = 0; i < 50; ++i) {
    int32_t e = XmlParseStep(c);
    events.push_back({e, XmlText(c->elementNamespace), XmlText(c->elementName), XmlText(c->attributeName),
                      XmlText(c->value)});
    if (e <= 0 || e == kXmlEndDocument) break;
  }
  ResetXmlContext(c, true);
  return events;
}

TEST(XmlReaderTest, EventsOfSmallDocuments) {
  EXPECT_EQ(Events("<a x='1'>t</a>"),
            (std::vector<Event>{{1, "", "a", "", ""}, {2, "", "a", "x", "1"}, {4, "", "a", "", "t"}}));
  // The end tag needs a second level.
  EXPECT_EQ(Events("<a x='1'>t</a>", 1),
            (std::vector<Event>{{1, "", "a", "", ""}, {2, "", "a", "x", "1"}, {-2, "", "", "", ""}}));
  EXPECT_EQ(Events("<?xml version=\"1.0\"?>\n<!-- note -->\n<a><b/></a>"),
            (std::vector<Event>{{1, "", "a", "", ""}, {1, "", "b", "", ""}, {3, "", "b", "", ""},
                                {4, "", "a", "", ""}}));
  EXPECT_EQ(Events("<a></b>"), (std::vector<Event>{{1, "", "a", "", ""}, {-1, "", "", "", ""}}));
  EXPECT_EQ(Events("<a><b><c/></b></a>", 2),
            (std::vector<Event>{{1, "", "a", "", ""}, {1, "", "b", "", ""}, {-2, "", "", "", ""}}));
  // Text of an element comes with its end; CDATA keeps markup characters as they are.
  EXPECT_EQ(Events("<r><v>  1.5 </v><![CDATA[<x>]]></r>"),
            (std::vector<Event>{{1, "", "r", "", ""}, {1, "", "v", "", ""}, {3, "", "v", "", "1.5 "},
                                {4, "", "r", "", "<x>"}}));
  // A document that stops early, or holds nothing, is a syntax error.
  EXPECT_EQ(Events("<a><b>"), (std::vector<Event>{{1, "", "a", "", ""}, {1, "", "b", "", ""}, {-1, "", "", "", ""}}));
  EXPECT_EQ(Events(""), (std::vector<Event>{{-1, "", "", "", ""}}));
  EXPECT_EQ(Events("junk"), (std::vector<Event>{{-1, "", "", "", ""}}));
}

TEST(XmlReaderTest, NamespacesAndDeclarationSlots) {
  EXPECT_EQ(Events("<p:a xmlns:p='urn:x'/>"),
            (std::vector<Event>{{1, "urn:x", "a", "", ""}, {4, "urn:x", "a", "", ""}}));
  // The default namespace of the outer element holds inside; declarations bring no attribute events.
  EXPECT_EQ(Events("<a xmlns=\"urn:d\" k=\"v\"><b/></a>"),
            (std::vector<Event>{{1, "urn:d", "a", "", ""}, {2, "urn:d", "a", "k", "v"},
                                {1, "urn:d", "b", "", ""}, {3, "urn:d", "b", "", ""}, {4, "urn:d", "a", "", ""}}));
  // More declarations in one tag than slots.
  EXPECT_EQ(Events("<a xmlns:p='1' xmlns:q='2'/>", 4, 1), (std::vector<Event>{{-3, "", "", "", ""}}));
}

TEST(XmlReaderTest, EntitiesAndUtf8) {
  EXPECT_EQ(Events("<a>&lt;&#65;&#x42;&foo;</a>").back(), (Event{4, "", "a", "", "<AB"}));
  auto* c = HostPtr<XmlParserContext>(CreateXmlParser(1, 0));
  auto decode = [&](const std::string& s) {
    EXPECT_TRUE(DecodeXmlEntities(&c->value, s.c_str(), static_cast<uint32_t>(s.size())));
    return std::string(XmlText(c->value));
  };
  EXPECT_EQ(decode("&amp;&apos;&quot;&gt;&#o101;"), "&'\">A");
  EXPECT_EQ(decode("&#233;&#x20AC;&#x1F600;"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // Beyond the last code point, a surrogate, a number too large for any integer, and no ";".
  EXPECT_EQ(decode("&#x110000;&#xD800;&#99999999999999;x&amp"), "???x");
  // A value longer than the inline buffer moves to a block of its own.
  std::string longText(300, 'z');
  EXPECT_EQ(Events("<a>" + longText + "</a>").back().value, longText);
}

TEST(XmlReaderTest, ContextSizeAndLimits) {
  EXPECT_EQ(XmlContextBytes(1, 0), 168 + 564);
  EXPECT_EQ(XmlContextBytes(3, 2), (2 * 152 + 168) * 3 + 564);
  // Negative counts (whose size falls below what the context lays out: 60 bytes for (-3, 0), 596 for
  // (2, -1)) and a context larger than any block end the run.
  SetEndProcessThrows(true);
  for (auto [levels, attributes] : {std::pair{-3, 0}, {2, -1}, {-1, 5}, {1000000, 1000}, {INT32_MAX, INT32_MAX}}) {
    ResetDiagnostics();
    EXPECT_THROW(CreateXmlParser(levels, attributes), ProcessExit) << levels << " " << attributes;
    EXPECT_NE(std::strstr(gMessageBuffer, "Out of memory."), nullptr);
  }
  ResetDiagnostics();
}

TEST(XmlReaderTest, NoLevelIsTheFixedPartAndReadsNothing) {
  // (2 x 152 + 168) x 0 + 564: the fixed part alone, with no room for even the prolog's state. Every
  // document is nested deeper than no level; the step reads none of it.
  auto* c = HostPtr<XmlParserContext>(CreateXmlParser(0, 2));
  EXPECT_EQ(MemBlockSize(c), 564);
  OpenXmlSource(c, 0, 2, RegionText("<a/>"));
  EXPECT_EQ(XmlParseStep(c), kXmlTooDeep);
  EXPECT_EQ(c->position, 0);
  EXPECT_EQ(Events("<a/>", 0, 2), (std::vector<Event>{{-2, "", "", "", ""}}));
  EXPECT_EQ(Events("", 0, 0), (std::vector<Event>{{-2, "", "", "", ""}}));
}

// The run-time call with the program's five text variables, the way slot 77 finds its arguments.
TEST(XmlReaderTest, RunXmlParseFillsVariablesAndFinishes) {
  ResetVariables();
  const char* names[] = {"V", "AN", "ANS", "EN", "ENS"};
  uint32_t sizes[] = {8, 16, 16, 16, 16};
  for (int i = 0; i < 5; ++i) {
    uint32_t dims[3] = {1, 1, 1};
    ASSERT_NE(CreateVariable(dims, names[i], nullptr, kKindPublic | 1u << 24, sizes[i], 0, kTypeString, -1, 0),
              nullptr);
  }
  AllocateDataAreas();
  LoggerAddr at[5];
  for (int i = 0; i < 5; ++i) at[i] = VariableValueAddress(gVariables[i]);
  LoggerAddr context = CreateXmlParser(4, 1);
  LoggerAddr source = AddrOf(RegionText("<a k='a long value here'>x</a>"));
  auto call = [&] {
    uint32_t stack[8] = {0, source, at[0], at[1], at[2], at[3], at[4], context};
    uint32_t* stk = stack + 7;
    auto event = static_cast<int32_t>(RunXmlParse(stk));
    EXPECT_EQ(stk, stack);
    return event;
  };
  auto text = [&](int i) { return std::string(HostPtr<const char>(at[i])); };
  EXPECT_EQ(call(), 1);
  EXPECT_EQ(text(3), "a");
  EXPECT_EQ(call(), 2);
  // The value is cut to what the 8-byte variable holds.
  EXPECT_EQ(text(0), "a long ");
  EXPECT_EQ(text(1), "k");
  EXPECT_EQ(text(3), "a");
  // The end of the document resets the reader: the next call starts again at the beginning.
  EXPECT_EQ(call(), 4);
  EXPECT_EQ(text(3), "");
  EXPECT_EQ(call(), 1);
  // "finished" in the element-namespace variable ends the reading at once.
  std::strcpy(HostPtr<char>(at[4]), "finished");
  EXPECT_EQ(call(), 4);
  EXPECT_EQ(text(4), "");
  EXPECT_EQ(call(), 1);
  ResetVariables();
}

TEST(XmlReaderTest, FileNameIsFoundBesideTheProgram) {
  // The program lies in a directory of its own; the working directory holds a file of the same name that
  // must not be read.
  std::string dir = "xml_beside_" + std::to_string(getpid());
  ::mkdir(dir.c_str(), 0755);
  auto write = [](const std::string& path, const char* text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
  };
  std::string name = "doc_" + std::to_string(getpid()) + ".xml";
  write(dir + "/" + name, "<beside/>");
  write(name, "<here/>");
  std::string saved = gProgramPath;
  std::snprintf(gProgramPath, sizeof gProgramPath, "%s/prog.ORL", dir.c_str());
  auto* c = HostPtr<XmlParserContext>(CreateXmlParser(2, 1));
  OpenXmlSource(c, 2, 1, RegionText(name));
  EXPECT_EQ(XmlParseStep(c), 1);
  EXPECT_EQ(std::string(XmlText(c->elementName)), "beside");
  ResetXmlContext(c, true);
  std::snprintf(gProgramPath, sizeof gProgramPath, "%s", saved.c_str());
  std::remove((dir + "/" + name).c_str());
  std::remove(name.c_str());
  std::remove(dir.c_str());
}

}  // namespace
