// Web pages and HTTP output: the page record and the page list, the checks of the destination and the
// name, the open-page byte, the page chain at run time; the bit code of the web side's texts and the
// file-extension routine.
#include "comms/web_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "comms_fixture.h"
#include "statements/executors.h"
#include "program/general_instructions.h"

namespace {

using WebPageTest = CommsTest;

TEST_F(WebPageTest, PageRecordListAndChain) {
  LoggerAddr first = Compile({"WebPageBegin(\"index.html\", S)", "HttpOut(\"<p>\" + X + \"</p>\")", "WebPageEnd",
                              "X = 7"});
  EXPECT_EQ(Messages(), "");
  ASSERT_EQ(records.size(), 4u);
  auto* page = HostPtr<WebPageRecord>(records[0]);
  EXPECT_EQ(page->executor, kExecutorWebPageBegin);
  EXPECT_STREQ(page->name, "index.html");
  EXPECT_EQ(page->destination.value, AddressOf("S"));
  EXPECT_EQ(page->destinationSize, 20);
  EXPECT_EQ(HostPtr<HttpOutRecord>(records[1])->executor, kExecutorHttpOut);
  EXPECT_EQ(HostPtr<WebPageEndRecord>(records[2])->executor, kExecutorWebPageEnd);
  EXPECT_EQ(gDeclarationBlocks.webPage, 0);
  ASSERT_EQ(WebPageCount(), 1);
  EXPECT_EQ(WebPageAt(0), page);
  EXPECT_EQ(FindWebPage("index.html"), page);
  EXPECT_EQ(FindWebPage("INDEX.html"), nullptr);

  // The server fills the page text and runs the page: the text lands in the destination, cut to its
  // size, and WebPageEnd ends the chain before the statement after it.
  const char text[] = "0123456789abcdefghijKLMN";
  auto* copy = static_cast<char*>(MemAlloc(sizeof text));
  std::memcpy(copy, text, sizeof text);
  page->pageText = AddrOf(copy);
  SetFloat("X", 1.0f);
  EXPECT_EQ(Run(first), 3);
  EXPECT_STREQ(HostPtr<const char>(AddressOf("S")), "0123456789abcdefghi");
  EXPECT_EQ(FloatOf("X"), 1.0f);
  // Without a page text the destination is emptied.
  page->pageText = 0;
  EXPECT_EQ(Run(first), 3);
  EXPECT_STREQ(HostPtr<const char>(AddressOf("S")), "");
}

TEST_F(WebPageTest, PagesAreListedInOrderBeyondOneGrowthStep) {
  const char* names[] = {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8"};
  const char* destinations[] = {"SA(1)", "SA(2)", "SA(3)"};
  std::vector<std::string> program;
  for (int i = 0; i < 9; ++i) {
    program.push_back(std::string("WebPageBegin(\"") + names[i] + "\", " + destinations[i % 3] + ")");
    program.push_back("WebPageEnd");
  }
  Compile(program);
  EXPECT_EQ(Messages(), "");
  ASSERT_EQ(WebPageCount(), 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_STREQ(WebPageAt(i)->name, names[i]);
    EXPECT_EQ(WebPageAt(i)->destinationSize, 8);
  }
  EXPECT_EQ(WebPageAt(2)->destination.value, AddressOf("SA") + 16);
  EXPECT_EQ(WebPageAt(9), nullptr);
}

TEST_F(WebPageTest, DestinationAndNameChecks) {
  const std::string name39(39, 'n');
  struct Case {
    std::string statement;
    const char* messages;
  } cases[] = {
      {"WebPageBegin(\"" + name39 + "\", S)", ""},
      {"WebPageBegin(\"" + name39 + "x\", S)",
       "line 1: Webpage name must be a constant and cannot be greater than 39 characters.\r\n"},
      {"WebPageBegin(S, SA(1))",
       "line 1: Webpage name must be a constant and cannot be greater than 39 characters.\r\n"},
      {"WebPageBegin(\"a\", X)", "line 1: Dest must be defined as a string\r\n"},
      {"WebPageBegin(\"a\", L)", "line 1: Dest must be defined as a string\r\n"},
      {"WebPageBegin(\"a\", SA(I))", "line 1: Dest must have a constant index.\r\n"},
  };
  for (const Case& c : cases) {
    SetUp();
    records.clear();
    Compile({c.statement, "WebPageEnd"});
    EXPECT_EQ(Messages(), c.messages) << c.statement;
    ASSERT_EQ(records.size(), 2u) << c.statement;
  }
  EXPECT_EQ(HostPtr<WebPageRecord>(records[0])->destinationSize, 0);
}

TEST_F(WebPageTest, NestingAndAStrayEnd) {
  Compile({"WebPageBegin(\"a\", S)", "WebPageBegin(\"b\", S)", "WebPageEnd", "WebPageEnd"});
  // The second page still joins the list; the first end leaves one page open.
  EXPECT_EQ(Messages(),
            "line 2: Cannot nest web pages\r\n"
            "line 3: WebPageEnd without WebPageBegin\r\n");
  EXPECT_EQ(WebPageCount(), 2);
  EXPECT_EQ(gDeclarationBlocks.webPage, 0);

  SetUp();
  records.clear();
  Compile({"WebPageEnd"});
  EXPECT_EQ(Messages(), "line 1: WebPageEnd without WebPageBegin\r\n");
  EXPECT_EQ(records.size(), 1u);
}

// ---- the bit code ----

TEST(BitCodeTest, TableIsACanonicalCodeOfEachCharacterOnce) {
  uint32_t next = 0;  // the code after the last one of the lengths before, at the current length
  int seen[256] = {};
  for (int k = 0; k <= kBitCodeLongest - kBitCodeShortest; ++k) {
    const BitCodeEntry& e = BitCodeTable[k];
    int length = kBitCodeShortest + k;
    EXPECT_EQ(e.mask, (1u << length) - 1) << length;
    if (e.characters != nullptr) {
      EXPECT_GE(e.first, next) << length;
      EXPECT_EQ(e.last - e.first + 1, std::strlen(e.characters)) << length;
      // The all-ones code of each length stays free for the padding bits.
      EXPECT_LT(e.last, e.mask) << length;
      for (const char* c = e.characters; *c != '\0'; ++c) ++seen[static_cast<unsigned char>(*c)];
      next = e.last + 1;
    }
    next *= 2;
  }
  for (int c = 32; c < 127; ++c) EXPECT_EQ(seen[c], 1) << c;
}

TEST(BitCodeTest, EncodesByHand) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"", {0x80}},
      {"e", {0x81, 0x0F}},              // 00001, then three 1 bits
      {" t", {0x82, 0x00, 0xBF}},       // 00000 00010, then six 1 bits
      {"A", {0x81, 0xD5}},              // 1101010 (106), then one 1 bit
      {"e\te\xC3", {0x82, 0x08, 0x7F}},  // characters without a code add nothing
  };
  for (const Case& c : cases) {
    uint8_t out[kBitCodedMaxBytes + 1] = {};
    uint8_t* end = EncodeBitCodedText(out, c.text, static_cast<int32_t>(std::strlen(c.text)));
    EXPECT_EQ(std::vector<uint8_t>(out, end), c.bytes) << c.text;
  }
}

TEST(BitCodeTest, RoundTripAndLimits) {
  std::string all;
  for (int c = 32; c < 127; ++c) all += static_cast<char>(c);
  uint8_t coded[kBitCodedMaxBytes + 1];
  char text[512];
  EncodeBitCodedText(coded, all.c_str(), static_cast<int32_t>(all.size()));
  char* end = DecodeBitCodedText(coded, text, sizeof text);
  EXPECT_EQ(std::string(text), all);
  EXPECT_EQ(end, text + all.size());

  // Only the given length is coded.
  EncodeBitCodedText(coded, "Hello, World", 5);
  DecodeBitCodedText(coded, text, sizeof text);
  EXPECT_STREQ(text, "Hello");

  // 127 bytes hold 203 five-bit codes; the rest is dropped.
  std::string many(300, 'e');
  uint8_t* codedEnd = EncodeBitCodedText(coded, many.c_str(), 300);
  EXPECT_EQ(coded[0], 0xFF);
  EXPECT_EQ(codedEnd, coded + 128);
  DecodeBitCodedText(coded, text, sizeof text);
  EXPECT_EQ(std::string(text), std::string(203, 'e'));

  // The output is cut to its size, terminator included.
  EncodeBitCodedText(coded, "abcdef", 6);
  end = DecodeBitCodedText(coded, text, 4);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(end, text + 3);

  // Bits that are no code end the text.
  const uint8_t junk[] = {0x83, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(DecodeBitCodedText(junk, text, sizeof text), text);
  EXPECT_STREQ(text, "");
}

TEST(FileExtensionTest, AfterTheLastDot) {
  const char* names[] = {"page.min.html", "noext", ".hidden", "dir.d/file"};
  EXPECT_STREQ(FindFileExtension(names[0]), "html");
  EXPECT_EQ(FindFileExtension(names[1]), names[1] + 5);
  EXPECT_STREQ(FindFileExtension(names[2]), "hidden");
  EXPECT_STREQ(FindFileExtension(names[3]), "d/file");
}

}  // namespace
