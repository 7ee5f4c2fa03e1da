// The argument checks of the built-in functions: the code each call compiles to, the records handed to
// the run-time side, and the messages of faulty calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/checksums.h"
#include "values/constants.h"
#include "base/diagnostics.h"
#include "base/memory.h"
#include "base/process_exit.h"
#include "driver/statement_splitter.h"
#include "comms/xml_reader.h"
#include "expr/builtin_checks.h"
#include "expr/expr_code.h"
#include "expr/expr_compiler.h"
#include "program/program_services.h"
#include "values/variables.h"
#include "expr_test_setup.h"

namespace {

constexpr uint32_t kAny = 0xA5A5A5A5u;  // matches any word (addresses of work areas)
constexpr ExprMode kKeep = kModeLongAccepted | kModeDoubleAccepted | kModeTextAllowed;
uint32_t L(int32_t v) { return static_cast<uint32_t>(v); }

class BuiltinChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetExpressionTestState();
    ResetBuiltinCheckState();
    gOpenScanCount = 0;
    gScanInterval = {};
    Declare("X", kTypeFloat, 4);
    Declare("L", kTypeLong, 4);
    Declare("D", kTypeDouble, 8);
    Declare("S", kTypeString, 24);
    Declare("B", kTypeUint1, 1);
    AllocateDataAreas();
  }
  void TearDown() override {
    ResetVariables();
    gOpenScanCount = 0;
    gScanInterval = {};
  }

  static void Declare(const char* name, DataType type, uint32_t size) {
    uint32_t dims[3] = {1, 1, 1};
    ASSERT_NE(CreateVariable(dims, name, nullptr, kKindDim, size, 0, type, -1, 0), nullptr);
  }

  // Compiles the text; the code from word 2 with every variable record folded to its opcode, and the
  // error code in `error`.
  std::vector<uint32_t> Shape(const char* text, int32_t* error = nullptr, ExprMode mode = kKeep) {
    ResetDiagnostics();
    uint32_t result[3] = {0, 0, 0};
    int32_t code = CompileExpression(text, result, mode, nullptr);
    if (error != nullptr) *error = code;
    words.clear();
    std::vector<uint32_t> shape;
    if (code != 0 || HandleIndex(result[0]) == 0) return shape;
    const uint32_t* block = HostPtr<const uint32_t>(HandleEntry(result[0])) - 2;
    int32_t count = MemBlockSize(block) / 4;
    for (int32_t i = 2; i < count; ++i) words.push_back(block[i]);
    for (size_t i = 0; i < words.size();) {
      uint32_t op = words[i] & 0xFFFF;
      shape.push_back(op);
      uint32_t base = op & 0x7F;
      bool record = base == 36 || base == 46 || base == 51 || base == 53 || (op >= 83 && op <= 86) ||
                    (op >= 71 && op <= 74) || (op >= 583 && op <= 586) || (op >= 595 && op <= 598) ||
                    op == 231 || op == 244;
      if (record) {
        i += 6;
      } else if (op == 547) {
        i += 3;
      } else if (op == 35 || op == 291 || op == 38 || op == 3 || op == 259 || op == 515 || op == 283 ||
                 op == 27 || op == 296) {
        shape.push_back(words[i + 1]);
        i += 2;
      } else if (op == 166) {
        shape.push_back(kAny);
        i += 2;
      } else {
        i += 1;
      }
    }
    return shape;
  }

  static bool Matches(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want) {
    if (got.size() != want.size()) return false;
    for (size_t i = 0; i < got.size(); ++i)
      if (want[i] != kAny && got[i] != want[i]) return false;
    return true;
  }
  static std::string Dump(const std::vector<uint32_t>& v) {
    std::string s;
    for (uint32_t w : v) s += std::to_string(static_cast<int32_t>(w)) + " ";
    return s;
  }
  // The inline word that follows the n-th 38 of the code (0-based).
  uint32_t InlineWord(int n) const {
    for (size_t i = 0; i + 1 < words.size(); ++i) {
      uint32_t op = words[i] & 0xFFFF;
      uint32_t base = op & 0x7F;
      if (base == 36 || base == 46 || base == 51 || base == 53 || (op >= 83 && op <= 86)) {
        i += 5;
        continue;
      }
      if (op == 35 || op == 291 || op == 166 || op == 259 || op == 3 || op == 283 || op == 27) {
        ++i;
        continue;
      }
      if (op == 38 && n-- == 0) return words[i + 1];
      if (op == 38) ++i;
    }
    ADD_FAILURE() << "no inline word";
    return 0;
  }
  template <typename T = uint32_t>
  T* InlineRecord(int n) const {
    return HostPtr<T>(InlineWord(n));
  }

  std::vector<uint32_t> words;
};

TEST_F(BuiltinChecksTest, CallShapes) {
  struct Case {
    const char* text;
    std::vector<uint32_t> shape;
  } cases[] = {
      // ABS takes its slot and call from the argument's type.
      {"ABS(L)", {292, 259, 96, 295}},
      {"ABS(X)", {36, 3, 6, 39}},
      {"ABS(D)", {548, 515, 6, 551}},
      {"ABSLONG(L)", {292, 259, 96, 295}},
      {"AVE(X, 3)", {36, 38, 3, 38, kAny, 3, 5, 39}},
      {"TIMER(2, 1, 4)", {38, kAny, 3, 14, 39}},
      {"TIMER(L, 2, 0)", {292, 38, kAny, 3, 10, 39}},
      {"CHECKPORT(101)", {38, 101, 259, 45, 295}},
      {"CHECKSUM(S, 1, 0)", {164, 291, 1, 291, 0, 38, L(-1), 259, 50, 295}},
      {"CHECKSUM(S, 1, 0, S)", {164, 291, 1, 291, 0, 164, 38, L(-2), 38, L(-2), 259, 50, 295}},
      {"CHECKSUM(S, 1, 0, S, X, 2)", {164, 291, 1, 291, 0, 164, 83, 291, 2, 259, 50, 295}},
      {"ARRAYLENGTH(X)", {83, 38, L(-1), 259, 86, 295}},
      {"TYPEOF(3)", {291, 3, 283, 0, 38, L(-1), 259, 95, 295}},
      {"JSONVALUE(S, L)", {164, 83, 38, L(-1), 38, 0, 259, 104, 295}},
      {"MQTTPUBLISH(\"t\", S, 1, X)", {166, kAny, 164, 291, 1, 36, 324, 259, 98, 295}},
      {"IPTRACE(X)", {36, 231, 259, 64, 295}},
      {"NETWORKTIMEPROTOCOL(\"h\", 1, 2)", {166, kAny, 291, 1, 291, 2, 38, kAny, 259, 68, 295}},
      {"PINGIP(\"h\", 1)", {166, kAny, 291, 1, 38, 0, 259, 74, 295}},
      {"PINGIP(\"h\", 1, L)", {166, kAny, 291, 1, 292, 259, 74, 295}},
      {"GZIP(S, \"b\")", {164, 166, kAny, 38, kAny, 259, 102, 295}},
      {"PPPOPEN", {38, 0, 244, 39}},
      {"PPPOPEN()", {38, 0, 244, 39}},
      {"PPPOPEN(X)", {36, 324, 244, 39}},
      {"DIALVOICE(S)", {38, kAny, 164, 259, 43, 295}},
      // SERIALOPEN keeps the baud rate as its run-time value; the state is the inline word.
      {"SERIALOPEN(1, 9600, 0, 0, 100)", {291, 9600, 38, kAny, 259, 36, 295}},
      {"SERIALOPEN(9, L, 0, 0, 100, 1)", {292, 38, kAny, 259, 36, 295}},
      {"DIALMODEM(9, 1, \"a\", S)", {38, kAny, 291, 1, 166, kAny, 164, 259, 40, 295}},
      {"UDPOPEN(\"h\", 1, 100)", {166, kAny, 291, 1, 38, 0, 38, 0, 38, kAny, 259, 72, 295}},
      {"UDPOPEN(\"h\", 1, 100, 7)", {166, kAny, 291, 1, 38, 7, 38, 0, 38, kAny, 259, 72, 295}},
      {"TCPOPEN(\"h\", 1, 100, 30, L, 4)", {166, kAny, 291, 1, 83, 38, 30, 38, 4, 38, 0, 259, 65, 295}},
      {"HTTPGET(\"u\", S, S)", {166, kAny, 164, 164, 38, 75000, 38, 0, 259, 75, 295}},
      {"HTTPGET(\"u\", S, S, 5)", {166, kAny, 164, 164, 38, 50, 38, 0, 259, 75, 295}},
      {"ENCRYPTION(S, S, 1, \"key\", S, 2, 3)", {164, 164, 291, 1, 164, 291, 2, 291, 3, 259, 87, 295}},
      {"EMAILRELAY(\"a\", \"b\", \"c\", X)", {166, kAny, 166, kAny, 166, kAny, 36, 38, 0, 259, 94, 295}},
      // Optional words the routine does not take (relay host and timeout, a host group, a further
      // destination) are counted in the high half of the slot word.
      {"EMAILRELAY(\"a\", \"b\", \"c\", X, \"h\")",
       {166, kAny, 166, kAny, 166, kAny, 36, 166, kAny, 38, 75000, 38, 0, 259, 94 | (2u << 16), 295}},
      {"HTTPPOST(\"u\", S, S, S, 1, 2, 3, L, 4)",
       {166, kAny, 164, 164, 164, 291, 1, 291, 2, 291, 3, 292, 38, 40, 38, 0, 259, 76 | (4u << 16), 295}},
      {"EMAILRECV(\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\", S, S)",
       {166, kAny, 166, kAny, 166, kAny, 166, kAny, 166, kAny, 166, kAny, 166, kAny, 166, kAny, 164, 164, 38,
        75000, 259, 69 | (1u << 16), 295}},
      {"CTYPE(X, 6)", {36, 324, 295}},
      {"CTYPE(L, 18)", {292, 606, 551}},
      {"CTYPE(X, 11)", {36, 231, 39}},
      {"CTYPE(2.5, 6)", {296, 2}},
      {"SPRINTF(S, \"%d\", L, X, D)",
       {38, 24, 164, 166, kAny, 292, 36, 548, 38, 3 + 1 + (1u << 30) + (3u << 26), 259, 90, 295}},
      {"SPRINTF(X, \"%d\")", {38, L(-1), 36, 231, 166, kAny, 38, 0, 259, 90, 295}},
  };
  for (const Case& c : cases) {
    int32_t error = -1;
    std::vector<uint32_t> shape = Shape(c.text, &error);
    EXPECT_EQ(error, 0) << c.text << " " << gMessageBuffer;
    EXPECT_TRUE(Matches(shape, c.shape)) << c.text << ": " << Dump(shape);
    EXPECT_STREQ(gMessageBuffer, "") << c.text;
  }
}

TEST_F(BuiltinChecksTest, WorkAreasAndRecords) {
  Shape("AVE(X, 3)");
  EXPECT_EQ(MemBlockSize(InlineRecord<void>(1)), 3 * 4 + 8);

  // TIMER sizes the timer table for the highest number seen and clears it; an expression counts as 16.
  Shape("TIMER(2, 1, 4)");
  EXPECT_EQ(InlineRecord(0)[0], 2u);
  EXPECT_EQ(InlineRecord(0)[1], 1u);
  EXPECT_EQ(gTimerCount, 3);
  gTimerTable[2].milliseconds = 55;
  Shape("TIMER(0, 2, 0)");
  EXPECT_EQ(gTimerCount, 3);
  EXPECT_EQ(gTimerTable[2].milliseconds, 55);
  EXPECT_EQ(gTimerTable[0].milliseconds, 0);
  Shape("TIMER(L, 2, 0)");
  EXPECT_EQ(InlineRecord(0)[0], 0x80000000u);
  EXPECT_EQ(InlineRecord(0)[1], 2u);
  EXPECT_EQ(gTimerCount, 17);
  EXPECT_EQ(gTimerTable[2].milliseconds, 0);

  Shape("DIALVOICE(\"12\")");
  const uint32_t* dial = InlineRecord(0);
  EXPECT_EQ(MemBlockSize(dial), 204);
  EXPECT_EQ(dial[kDialPort], 1u);
  EXPECT_EQ(MemBlockSize(HostPtr<void>(dial[kDialSubRecord])), 212);
  EXPECT_EQ(HostPtr<uint32_t>(dial[kDialSubRecord])[kDialPort], 1u);

  Shape("GZIP(S, S)");
  EXPECT_EQ(MemBlockSize(InlineRecord<void>(0)), 2 * 16384);

  gLineSignature = 0x1234;
  gLineSignatureOn = 0;
  EXPECT_TRUE(Matches(Shape("SIGNATURE"), {38, 0x1234, 259, 78, 295}));
  EXPECT_EQ(gLineSignature, kSignatureSeed);
  EXPECT_EQ(gLineSignatureOn, 1);

  gCurrentLine = 42;
  EXPECT_TRUE(Matches(Shape("LINENUM() + 1"), {38, 42, 259, 92, 291, 1, 261, 295}));
  gCurrentLine = 0;

  // A datagram socket with a seventh argument gets a client; the constant 1 marks it as broadcast.
  Shape("UDPDATAGRAM(S, 1, S, 2, S, 3, L, 1)");
  EXPECT_EQ(*InlineRecord<uint8_t>(0), kClientStateBroadcast);
  Shape("UDPDATAGRAM(S, 1, S, 2, S, 3, L)");
  EXPECT_EQ(*InlineRecord<uint8_t>(0), kClientStateNormal);
  EXPECT_TRUE(Matches(Shape("UDPDATAGRAM(S, 1, S, 2, S, 3)"),
                      {164, 291, 1, 164, 291, 2, 164, 291, 3, 38, 0, 259, 71, 295}));
}

TEST_F(BuiltinChecksTest, TimeUntilTransmitReadsPastTheCall) {
  int32_t error = -1;
  // Outside a Scan the call is still compiled.
  EXPECT_TRUE(Matches(Shape("TIMEUNTILTRANSMIT + 1", &error), {259, 44, 291, 1, 261, 295}));
  EXPECT_NE(std::strstr(gMessageBuffer, "TimeUntilTransmit must be inside Scan/NextScan."), nullptr);
  gOpenScanCount = 1;
  EXPECT_TRUE(Matches(Shape("TIMEUNTILTRANSMIT + 1", &error), {259, 44, 291, 1, 261, 295}));
  EXPECT_TRUE(Matches(Shape("(TimeUntilTransmit() * 2)", &error), {259, 44, 291, 2, 263, 295}));
  EXPECT_STREQ(gMessageBuffer, "");
  Shape("TimeUntilTransmit(1)", &error);
  EXPECT_EQ(error, kExprCloseParen);
}

TEST_F(BuiltinChecksTest, IfTimeRecords) {
  // Constant arguments: the record is computed now; words 8 and 9 in 100-microsecond units up to an
  // hour, in seconds above.
  struct Case {
    const char* text;
    int32_t scanSeconds;
    std::vector<uint32_t> record;
  } cases[] = {
      {"IFTIME(5, 10, 2)", 1, {5, 0, 10, 0, 0, 0, 0, 0, 100000, 50000}},
      {"IFTIME(-1, 10, 2)", 0, {9, 0, 10, 0, 0, 0, 0, 0, 100000, 90000}},
      {"IFTIME(9, 10, 2)", 0, {9, 0, 10, 0, 0, 0, 0, 0, 100000, 90000}},
      {"IFTIME(-500, 10000, 1)", 0, {9, 500000, 10, 0, 0, 0, 0, 0, 100000, 95000}},
      {"IFTIME(250, 1000, 1)", 0, {0, 250000, 1, 0, 0, 0, 0, 0, 10000, 2500}},
      {"IFTIME(60, 7200, 2)", 60, {60, 0, 7200, 0, 0, 0, 0, 0, 7200, 60}},
      {"TIMEINTOINTERVAL(3, 2, 6)", 0, {0x80000001u, 0, 2, 3, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    gScanInterval = {c.scanSeconds, 0, c.scanSeconds, 2};
    int32_t error = -1;
    EXPECT_TRUE(Matches(Shape(c.text, &error), {38, kAny, 3, 33, 39})) << c.text;
    EXPECT_STREQ(gMessageBuffer, "") << c.text;
    const uint32_t* record = InlineRecord(0);
    std::vector<uint32_t> got(record, record + kIfTimeRecordWords);
    EXPECT_EQ(got, c.record) << c.text;
  }
  // Arguments computed at run time stay in the code, the constants put back in their places.
  gScanInterval = {};
  EXPECT_TRUE(Matches(Shape("IFTIME(L, 10, 2)"), {292, 291, 10, 291, 2, 38, kAny, 3, 33, 39}));
  EXPECT_EQ(InlineRecord(0)[0], 0x80000000u);
  EXPECT_TRUE(Matches(Shape("IFTIME(5, L, 2)"), {291, 5, 292, 291, 2, 38, kAny, 3, 33, 39}));
  EXPECT_TRUE(Matches(Shape("IFTIME(5, 10, L)"), {291, 5, 291, 10, 292, 38, kAny, 3, 33, 39}));
  // A computed FLOAT argument truncates with a warning.
  EXPECT_TRUE(Matches(Shape("IFTIME(X, 10, 2)"), {36, 324, 291, 10, 291, 2, 38, kAny, 3, 33, 39}));
  EXPECT_NE(std::strstr(gMessageBuffer, "Parameter will truncate to the nearest integer."), nullptr);
}

TEST_F(BuiltinChecksTest, XmlParseHandsItsReaderContext) {
  // Six texts, then the level and attribute limits as constants: the reader's context is the inline
  // word, laid out for those limits.
  std::vector<uint32_t> shape = Shape("XMLPARSE(\"<a/>\", S, S, S, S, S, 3, 2)");
  ASSERT_FALSE(shape.empty());
  EXPECT_EQ(gErrorCount, 0u) << gMessageBuffer;
  const auto* context = InlineRecord<XmlParserContext>(0);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->levelLimit, 3);
  EXPECT_EQ(context->attributeLimit, 2);
  EXPECT_EQ(MemBlockSize(context), (2 * 152 + 168) * 3 + 564);
  // No level: the fixed part alone.
  ASSERT_FALSE(Shape("XMLPARSE(\"<a/>\", S, S, S, S, S, 0, 2)").empty());
  EXPECT_EQ(gErrorCount, 0u) << gMessageBuffer;
  EXPECT_EQ(MemBlockSize(InlineRecord<XmlParserContext>(0)), 564);
  int32_t error = 0;
  Shape("XMLPARSE(S, S, S, S, S, S, L, 2)", &error);
  EXPECT_NE(error, 0);
}

TEST_F(BuiltinChecksTest, Messages) {
  struct Case {
    const char* text;
    int32_t scanSeconds;
    const char* message;
  } cases[] = {
      {"TIMER(1, 1, 5)", 0, "Legal options are 0..4"},
      {"IFTIME(0, 0, 2)", 0, "Interval (0) must be > 0 and TimeInto Interval (0) must be < Interval."},
      {"IFTIME(10, 10, 2)", 0, "Interval (10) must be > 0 and TimeInto Interval (10) must be < Interval."},
      {"IFTIME(-11, 10, 2)", 0, "Interval (10) must be > 0 and TimeInto Interval (-11) must be < Interval."},
      {"IFTIME(5, 10, 2)", 3, "Scan interval must be integrally divisible into interval."},
      {"IFTIME(0, 7200500, 1)", 0, "Illegal sub seconds in time into and/or interval when interval > 3600 secs."},
      {"IFTIME(2.5, 10, 2)", 0, "Parameter must be integral."},
      {"CHECKPORT(5)", 0, "Port must be C1..C8."},
      {"CTYPE(X, 7)", 0, "Illegal type"},
      {"SPRINTF(S, \"%d\", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)", 0, "Too many parameters, max is 10"},
      {"TCPOPEN(\"h\", 1, -2)", 0, "Size -2 cannot be negative"},
      {"TCPOPEN(\"h\", 1, 100, 214748365)", 0, "Timeout 214748365 out of range"},
      {"TCPOPEN(\"h\", 1, 100, -1)", 0, "Timeout -1 out of range"},
      {"TCPOPEN(\"h\", 1, 100, 5, L, 0)", 0, "Max number of concurrent connections must be > 0"},
      {"TCPOPEN(\"h\", 1, 100, 5, X, 1)", 0, "Parameter must be a variable of type long"},
      {"UDPDATAGRAM(S, 1, S, 2, S, 3, X)", 0, "Parameter must be a variable of type long"},
      // A byte variable would take four bytes written back into its one.
      {"TCPOPEN(\"h\", 1, 100, 5, B, 1)", 0, "Parameter must be a variable of type long"},
      {"UDPDATAGRAM(S, 1, S, 2, S, 3, B)", 0, "Parameter must be a variable of type long"},
      {"ENCRYPTION(S, S, 1, S, S, 2, 3)", 0, "Encrytion Key must be a constant of type STRING."},
      {"JSONPARSE(S, S, S, 1)", 0, "Name must be a constant String"},
      {"EMAILSEND(\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\", X)", 0,
       "A string variable destination is required"},
      {"EMAILRECV(\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\", S, S, 1)", 0,
       "A string variable destination is required"},
      {"SERIALOPEN(20, 9600, 0, 0, 100)", 0, "ComPort 20 illegal."},
      {"SERIALOPEN(1, 300, 0, 0, 100)", 0, "300 is illegal baud rate."},
      {"DIALMODEM(16, 9600, \"a\", \"b\")", 0, "Invalid COM port, must be COMC1..COMC7."},
  };
  for (const Case& c : cases) {
    gScanInterval = {c.scanSeconds, 0, c.scanSeconds, 2};
    Shape(c.text);
    EXPECT_NE(std::strstr(gMessageBuffer, c.message), nullptr) << c.text << ": " << gMessageBuffer;
    EXPECT_GT(gErrorCount, 0u) << c.text;
  }
}

TEST_F(BuiltinChecksTest, ExpressionErrorCodes) {
  struct Case {
    const char* text;
    int32_t error;
  } cases[] = {
      {"AVE(X, L)", kExprNotConstantInteger},
      {"AVE(X, 0)", kExprOutOfRange},
      {"AVE(X, 1000000000)", kExprNoMemory},
      {"AVE(X 3)", kExprExpectsComma},
      {"TIMER(-1, 1, 0)", kExprOutOfRange},
      {"TIMER(1, L, 0)", kExprNotConstantInteger},
      {"CHECKPORT(L)", kExprNotConstantInteger},
      {"ABS(X", kExprCloseParen},
      {"SPRINTF(S, \"x\", 1", kExprCloseParen},
      // Only the code 12 of the constant before an optional argument is withdrawn.
      {"UDPOPEN(\"h\", 1, L, 5)", kExprNotConstantInteger},
      {"UDPOPEN(\"h\", 1, 100, 5, 6)", kExprCloseParen},
      {"HTTPGET(\"u\", S, S, L)", kExprNotConstantInteger},
      {"HTTPGET(\"u\", S, S X)", kExprCloseParen},
      {"SERIALOPEN(1, 9600, 0, 0)", kExprExpectsComma},
      {"SERIALOPEN(1, 9600, 0, 0, 100, 1, 2)", kExprCloseParen},
      // After a refused port the baud rate closes the list: the format may follow, the rest may not.
      {"SERIALOPEN(20, 9600, 0, 0, 100)", kExprCloseParen},
      {"EMAILRECV(\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\", S, S, S, S, S)",
       kExprCloseParen},
      // A host group needs a host text: EMAILRELAY's fifth argument must be a literal for it.
      {"EMAILRELAY(\"a\", \"b\", \"c\", X, S, 1, 2, 3, 4)", kExprInvalid},
      {"FTPCLIENT(S, S, S, S, S, 1, 2, 3)", kExprExpectsComma},
  };
  // Calls cut short fail without reading past the text.
  for (const char* text : {"IFTIME(", "SPRINTF(", "EMAILSEND(", "TIMER(1,", "CHECKSUM(S, 1, 0,", "CTYPE(X,",
                           "HTTPPOST(S, S, S, S, ,", "TCPOPEN(\"h\", 1, 2, 3,", "PPPOPEN(", "ENCRYPTION(S, S, 1,"}) {
    int32_t error = 0;
    Shape(text, &error);
    EXPECT_TRUE(error != 0 || gErrorCount > 0) << text;
  }
  for (const Case& c : cases) {
    int32_t error = 0;
    Shape(c.text, &error);
    EXPECT_EQ(error, c.error) << c.text << ": " << gMessageBuffer;
  }
}

TEST_F(BuiltinChecksTest, HostGroupsAndTimeouts) {
  // A literal host with four group arguments links a host record; the timeout is ten times its value.
  std::vector<uint32_t> shape = Shape(
      "EMAILSEND(\"a\", \"b\", \"c\", \"d\", \"e\", \"mail.example\", \"g\", \"h\", S, 1, 2, 3, 4, 3)");
  EXPECT_STREQ(gMessageBuffer, "");
  ASSERT_FALSE(shape.empty());
  ASSERT_NE(gHostList, 0u);
  const uint32_t* host = HostPtr<uint32_t>(gHostList);
  EXPECT_EQ(MemBlockSize(host), 88);
  EXPECT_STREQ(HostPtr<const char>(host[kHostText]), "mail.example");
  EXPECT_EQ(host[kHostEmptyName], 0u);
  EXPECT_EQ(InlineWord(0), 30u);
  LoggerAddr first = gHostList;

  // An empty host literal gets an empty 64-byte text of its own; the record goes to the head.
  Shape("HTTPPOST(\"u\", \"\", S, S, 1, 2, 3, 4)");
  EXPECT_STREQ(gMessageBuffer, "");
  host = HostPtr<uint32_t>(gHostList);
  EXPECT_EQ(host[kHostNext], first);
  EXPECT_EQ(host[kHostEmptyName], 1u);
  EXPECT_EQ(MemBlockSize(HostPtr<void>(host[kHostText])), 64);
  EXPECT_EQ(InlineWord(0), 75000u);

  // An empty group (four commas) links nothing; a timeout may follow it.
  LoggerAddr before = gHostList;
  EXPECT_TRUE(Matches(Shape("FTPCLIENT(S, S, S, \"h\", S, 1, , , , , 2)"),
                      {164, 164, 164, 166, kAny, 164, 291, 1, 38, 20, 38, 0, 38, 0, 259, 67, 295}));
  EXPECT_EQ(gHostList, before);
  // A host that is no literal is remembered as an empty text.
  Shape("FTPCLIENT(S, S, S, S, S, 1, 5, 6, 7, 8)");
  EXPECT_STREQ(gMessageBuffer, "");
  EXPECT_EQ(HostPtr<uint32_t>(gHostList)[kHostEmptyName], 1u);
}

}  // namespace
