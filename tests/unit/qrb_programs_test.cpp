// Serial-device programs written as field programs are: compiled from program text and run through the
// logger's run loop, with the devices' answers queued byte by byte on the test bench's bus.
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/checksums.h"
#include "program_run_fixture.h"
#include "support/host_bench.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class QrbProgramsTest : public ProgramRunTest {
 protected:
  void TearDown() override {
    BenchEnd();
    ProgramRunTest::TearDown();
  }
  // The devices on the bus answer `replies` from now on; what the logger sends is kept.
  static void Answer(const Bytes& replies) {
    BenchBegin();
    BenchQueueInput("qrb", replies);
  }
};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
Bytes Repeat(const Bytes& b, int n) {
  Bytes all;
  for (int i = 0; i < n; ++i) all.insert(all.end(), b.begin(), b.end());
  return all;
}
// A device frame: the data, then their signature least significant byte first; Spoiled breaks the
// signature.
Bytes Framed(Bytes data) {
  uint16_t check = CalcSignature(kSignatureSeed, data.data(), data.data() + data.size());
  data.push_back(static_cast<uint8_t>(check));
  data.push_back(static_cast<uint8_t>(check >> 8));
  return data;
}
Bytes Spoiled(Bytes frame) {
  frame[frame.size() - 1] ^= 0x5A;
  return frame;
}

void ExpectValue(float got, float expected, const std::string& where) {
  if (std::isnan(expected))
    EXPECT_TRUE(std::isnan(got)) << where << ": " << got;
  else
    EXPECT_FLOAT_EQ(got, expected) << where;
}

// A chained device in a main scan of three passes. Its values of each pass are copied into Seen(pass, i).
struct DeviceCase {
  const char* name;
  const char* declarations;  // the destination `D` and what the statement needs
  const char* before;        // lines before the scan
  const char* inScan;        // lines of the scan before the statement
  const char* statement;
  int values;  // of D per pass
  Bytes replies;
  std::vector<float> expected;  // values x 3
  std::optional<Bytes> sent = std::nullopt;            // what the logger sends in PipeLine mode
  std::optional<Bytes> sentSequential = std::nullopt;  // in Sequential mode, when it differs
  bool pipeLine = true;    // the compiler accepts the statement in PipeLine mode
  bool sequential = true;  // ... and in Sequential mode
};

std::string DeviceProgram(const DeviceCase& c, bool sequential) {
  std::string p = sequential ? "SequentialMode\r\n" : "";
  p += "Public Pass As Long, I As Long";
  if (c.values > 0) p += ", Seen(3," + std::to_string(c.values) + ")";
  p += "\r\n" + std::string(c.declarations) + "\r\nBeginProg\r\n" + c.before +
       "  Scan (1,Sec,3,3)\r\n"
       "    Pass = Pass + 1\r\n" +
       c.inScan + "    " + c.statement + "\r\n";
  if (c.values > 0)
    p += "    For I = 1 To " + std::to_string(c.values) +
         "\r\n"
         "      Seen(Pass,I) = D(I)\r\n"
         "    Next I\r\n";
  return p + "  NextScan\r\nEndProg\r\n";
}

// Bus floats: sign, 7-bit exponent biased by 62 (the IEEE exponent less 62), 24-bit mantissa with its
// leading one, most significant byte first: 1.5 = 0x41C00000, -2 = 0xC2800000, 2.5 = 0x42A00000,
// -3 = 0xC2C00000, 3.5 = 0x42E00000, -4 = 0xC3800000.
const Bytes kBus1p5 = {0x41, 0xC0, 0, 0}, kBusMinus2 = {0xC2, 0x80, 0, 0}, kBus2p5 = {0x42, 0xA0, 0, 0},
            kBusMinus3 = {0xC2, 0xC0, 0, 0}, kBus3p5 = {0x42, 0xE0, 0, 0}, kBusMinus4 = {0xC3, 0x80, 0, 0};
// IEEE floats most significant byte first, and as stored (least significant first).
const Bytes kBe1p5 = {0x3F, 0xC0, 0, 0}, kBeMinus2 = {0xC0, 0, 0, 0}, kBe2p5 = {0x40, 0x20, 0, 0},
            kBeMinus3 = {0xC0, 0x40, 0, 0}, kBe0p5 = {0x3F, 0, 0, 0}, kBe1 = {0x3F, 0x80, 0, 0};
const Bytes kLe1p5 = {0, 0, 0xC0, 0x3F}, kLeMinus2 = {0, 0, 0, 0xC0}, kLe2p5 = {0, 0, 0x20, 0x40},
            kLeMinus3 = {0, 0, 0x40, 0xC0};

std::vector<DeviceCase> DeviceCases() {
  // The timer's configuration block after command 7 (address 2: 2 x 16 + 7 x 2 + 1 = 0x2F): configuration
  // word 0, function word 11, option 1, multiplier 1.0 (bus float 0x41800000), offset 0.
  const Bytes timerConfig = {0x2F, 0, 0, 0, 0, 0, 0, 0, 11, 0, 1, 0x41, 0x80, 0, 0, 0, 0, 0, 0};
  // SONX7 words (least significant byte first) 500, -250, 125, 1000, diagnostic 0; the device's option code
  // 14 follows the signature.
  const Bytes sonic = Join({Framed({0xF4, 0x01, 0x06, 0xFF, 0x7D, 0x00, 0xE8, 0x03, 0, 0}), {14}});
  Bytes spoiledSonic = sonic;
  spoiledSonic[10] ^= 0x5A;
  // GX520 words 1.5, -2, 2.5, -3, the integer 7, 0.5, 1, the integer -2.
  const Bytes gasValues =
      Join({kBe1p5, kBeMinus2, kBe2p5, kBeMinus3, {0, 0, 0, 7}, kBe0p5, kBe1, {0xFF, 0xFF, 0xFF, 0xFE}});
  return {
      // Function 2 (counts) of channels 1..3 at address 1: byte 1 x 16 + 2 x 2 + 1 = 0x15, then 3 channels
      // from 0: 3 x 16 + 0 + 1 = 0x31. Status "*" and three words low byte first; value = (word + O) x M:
      // (100 + 1) x 2 = 202, (200 + 2) x 3 = 606, (300 + 3) x 4 = 1212; then (1 + 1) x 2, (2 + 2) x 3,
      // (3 + 3) x 4. A status other than "*" leaves the words unread and gives NaN.
      {"QRBKC5B", "Public D(3), M(3), O(3)",
       "  M(1) = 2\r\n  M(2) = 3\r\n  M(3) = 4\r\n  O(1) = 1\r\n  O(2) = 2\r\n  O(3) = 3\r\n", "",
       "QRBKC5B (D(),3,1,2,1,M(),O())", 3,
       Bytes{0x2A, 100, 0, 200, 0, 0x2C, 1, 0x2A, 1, 0, 2, 0, 3, 0, 0x3F},
       {202, 606, 1212, 4, 12, 24, kNaN, kNaN, kNaN}, Repeat({0x15, 0x31}, 3)},
      // Two channels ("11") of 32-bit values, output option 1: the first run configures the device and
      // reads too; later runs send command 0 (0x21). Each value is two 16-bit words, high word first, of a
      // bus float.
      {"QRBTMZ5", "Public D(2)", "", "", "QRBTMZ5 (D(),2,0,0,0,11,1,0,1,0)", 2,
       Join({kBus1p5, kBusMinus2, kBus2p5, kBusMinus3, kBus3p5, kBusMinus4}), {1.5, -2, 2.5, -3, 3.5, -4},
       Join({timerConfig, {0x21, 0x21}})},
      // Address 3, command 0 (0x31), nothing sent, two 2-byte values received, low byte first and
      // sign-extended: 0x8001 = -32767, 16; 5, -1; 0x0100 = 256, 0x1234 = 4660.
      {"QRBGeneric", "Public D(2) As Long", "", "", "QRBGeneric (D(),3,0,0,0,2,2,0,0)", 2,
       Bytes{0x01, 0x80, 0x10, 0, 5, 0, 0xFF, 0xFF, 0, 1, 0x34, 0x12}, {-32767, 16, 5, -1, 256, 4660},
       Repeat({0x31}, 3)},
      // Range bits 0 scale each word by 8: 4000, -2000, 1000 x 0.00025 = 1, -0.5, 0.25 (wind); 8000 x
      // 0.000125 + 340 = 341 (speed of sound, command 0); diagnostic 0. A broken signature gives diagnostic
      // 0xF001 = 61441 and no values; an all-zero frame is no device at all.
      {"SONX7", "Public D(5)", "", "", "SONX7 (D(),1,4,0,60)", 5, Join({sonic, spoiledSonic, Bytes(13, 0)}),
       {1, -0.5, 0.25, 341, 0, kNaN, kNaN, kNaN, kNaN, 61441, kNaN, kNaN, kNaN, kNaN, kNaN},
       Repeat({0x41}, 3)},
      // Five words most significant byte first; the fifth (the diagnostic) is an integer.
      {"SONX7B", "Public D(5)", "", "", "SONX7B (D(),0,5,0)", 5,
       Join({Framed(Join({kBe1p5, kBeMinus2, kBe2p5, kBeMinus3, {0, 0, 0, 7}})),
             Spoiled(Framed(Join({kBe1p5, kBeMinus2, kBe2p5, kBeMinus3, {0, 0, 0, 7}}))),
             Framed(Join({kBe0p5, Bytes(8, 0), kBe1, {0, 0, 0, 16}}))}),
       {1.5, -2, 2.5, -3, 7, kNaN, kNaN, kNaN, kNaN, kNaN, 0.5, 0, 0, 1, 16}, Repeat({0x51}, 3)},
      // Mode 0: two floats as stored. A broken signature gives -99999 first, an all-zero frame NaN.
      {"GX640", "Public D(2)", "", "", "GX640 (D(),1,6,0)", 2,
       Join({Framed(Join({kLe1p5, kLeMinus2})), Spoiled(Framed(Join({kLe1p5, kLeMinus2}))), Bytes(10, 0)}),
       {1.5, -2, -99999, kNaN, kNaN, kNaN}, Repeat({0x61}, 3)},
      // Data list 1, scan mode 1: two floats as stored; the request is 7 x 16 + 1 and the scan mode byte 0.
      {"GXA", "Public D(2)", "", "", "GXA (D(),7,1,1)", 2,
       Join({Framed(Join({kLe2p5, kLeMinus3})), Bytes(10, 0), Spoiled(Framed(Join({kLe2p5, kLeMinus3})))}),
       {2.5, -3, kNaN, kNaN, -99999, kNaN}, Repeat({0x71, 0}, 3)},
      // Option 0: eight words most significant byte first, the fifth and the eighth integers. A broken
      // signature gives -99999 in the first and the sixth value.
      {"GX520", "Public D(8)", "", "", "GX520 (D(),8,0)", 8,
       Join({Framed(gasValues), Spoiled(Framed(gasValues)), Bytes(34, 0)}),
       {1.5,  -2,   2.5,  -3,   7,    0.5,    1,    -2,   -99999, kNaN, kNaN, kNaN,
        kNaN, -99999, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN},
       Repeat({0x81}, 3)},
      // An output: in PipeLine mode the chain sends at the start of each run what the run before left (0,
      // then 16, 32); in Sequential mode the statement sends its own run's value (16, 32, 48). Address 11:
      // 0xB1, then the low byte of the LONG.
      {"QRBHB5N", "Public Out As Long", "", "    Out = Pass * 16\r\n", "QRBHB5N (Out,11,1,0)", 0, {}, {},
       Bytes{0xB1, 0x00, 0xB1, 0x10, 0xB1, 0x20}, Bytes{0xB1, 0x10, 0xB1, 0x20, 0xB1, 0x30}},
      // The channel selector at address 12 steps through two channels every run: 0xC1, 0xC3.
      {"QRBY62", "", "", "", "QRBY62 (12,2)", 0, {}, {}, Repeat({0xC1, 0xC3}, 3)},
      // Set command 203 is chained: the executor prepares command (203 + 56) AND 255 = 3 for address 9 and
      // the chain sends it at the start of the next run: 9 x 16 + 15 = 0x9F, 3, the value 2.5 most
      // significant byte first and its signature (A6 13). The first run sends the record as compiled:
      // address 0 and command 0 (0x0F, 0) with V's 2.5. Then 0xAA gives status 1 and "U" status 0. The
      // compiler refuses the chained command in Sequential mode.
      {"GX520Configure", "Public D(1), V", "  V = 2.5\r\n", "", "GX520Configure (D(1),9,203,V)", 1,
       Bytes{0x55, 0xAA, 0x55}, {0, 1, 0},
       Join({{0x0F, 0, 0x40, 0x20, 0, 0, 0xA6, 0x13}, Repeat({0x9F, 3, 0x40, 0x20, 0, 0, 0xA6, 0x13}, 2)}),
       std::nullopt, true, false},
      // The reflectometer must run in Sequential mode (the compiler refuses it in PipeLine mode): wake-up
      // answer 0x1B, "E" for the configuration, the command 3, then the reading as a bus float:
      // 1.5 x 2 + 1 = 4, 2.5 x 2 + 1 = 6, all ones = NaN.
      {"RFL50", "Public D(1)", "", "", "RFL50 (D(),13,0,1,0,0,20,0,0,0,0,2,1)", 1,
       Join({{0x1B, 'E', 3}, kBus1p5, {0x1B, 'E', 3}, kBus2p5, {0x1B, 'E', 3, 0xFF, 0xFF, 0xFF, 0xFF}}),
       {4, 6, kNaN}, std::nullopt, std::nullopt, false, true},
  };
}

// Every chained device stores its own values in every run of a PipeLine main scan, and the same as in
// Sequential mode, where its statement does the transfer itself.
TEST_F(QrbProgramsTest, ChainedDevicesStoreEveryRunInBothModes) {
  for (const DeviceCase& c : DeviceCases()) {
    for (bool sequential : {false, true}) {
      if (!(sequential ? c.sequential : c.pipeLine)) continue;
      const std::string where = std::string(c.name) + (sequential ? " Sequential" : " PipeLine");
      TearDown();
      SetUp();
      ASSERT_EQ(Compile(DeviceProgram(c, sequential)), "") << where;
      ASSERT_EQ(gSequentialMode != 0, sequential) << where;
      Answer(c.replies);
      RunCompiledProgram(gBeginProgRecord);
      EXPECT_EQ(Get<int32_t>("Pass"), 3) << where;
      EXPECT_FALSE(BenchInputWaiting("qrb")) << where;
      const std::optional<Bytes>& sent = sequential && c.sentSequential ? c.sentSequential : c.sent;
      if (sent) {
        EXPECT_EQ(BenchTakeSent("qrb"), *sent) << where;
      }
      for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < c.values; ++i)
          ExpectValue(Get<float>("Seen", pass * c.values + i), c.expected[pass * c.values + i],
                      where + ", run " + std::to_string(pass + 1) + ", value " + std::to_string(i + 1));
    }
  }
}

// GX520Configure addresses the device its address names, whatever the address's type: 10 x 16 + 15 =
// 0xAF, the command 5, the value 2.5 most significant byte first (40 20 00 00) and its signature (A6 13).
// The device's 0xAA sets the status 1.
TEST_F(QrbProgramsTest, Gx520ConfigureAddressesTheDeviceOfAnyAddressType) {
  const char* addresses[] = {"10", "AddrL", "AddrF", "AddrL * 2 - 10", "AddrF / 2 + 5"};
  for (const char* address : addresses) {
    TearDown();
    SetUp();
    ASSERT_EQ(Compile(std::string("Public R, V, AddrL As Long, AddrF\r\n"
                                  "BeginProg\r\n"
                                  "  V = 2.5\r\n"
                                  "  AddrL = 10\r\n"
                                  "  AddrF = 10\r\n"
                                  "  Scan (1,Sec,3,1)\r\n"
                                  "    GX520Configure (R,") +
                      address +
                      ",5,V)\r\n"
                      "  NextScan\r\n"
                      "EndProg\r\n"),
              "")
        << address;
    Answer({0xAA});
    RunCompiledProgram(gBeginProgRecord);
    EXPECT_EQ(BenchTakeSent("qrb"), (Bytes{0xAF, 0x05, 0x40, 0x20, 0, 0, 0xA6, 0x13})) << address;
    EXPECT_EQ(Get<float>("R"), 1.0f) << address;
  }
}

// QRBPLX7 exchanges no bytes with its device: a receive that got nothing stores what a failed one stores,
// all-ones words (NaN in FLOAT data, -1 in LONG data), not 0 x 2 + 10 = 10 as a reading.
TEST_F(QrbProgramsTest, SerialInterfaceReceiveOfNothingStoresNoValues) {
  ASSERT_EQ(Compile("Public P(3), L(3) As Long, I As Long\r\n"
                    "BeginProg\r\n"
                    "  Scan (1,Sec,3,2)\r\n"
                    "    For I = 1 To 3\r\n"
                    "      P(I) = 7\r\n"
                    "      L(I) = 7\r\n"
                    "    Next I\r\n"
                    "    QRBPLX7 (P(),1,5,1,0,0,0,3,2,10)\r\n"
                    "    QRBPLX7 (L(),1,6,1,0,0,0,3,2,10)\r\n"
                    "  NextScan\r\n"
                    "EndProg\r\n"),
            "");
  Answer({});
  RunCompiledProgram(gBeginProgRecord);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::isnan(Get<float>("P", i))) << i << ": " << Get<float>("P", i);
    EXPECT_EQ(Get<int32_t>("L", i), -1) << i;
  }
  EXPECT_TRUE(BenchTakeSent("qrb").empty());
}

// QRBGP24 steps a multiplier and an offset given as arrays along with the values the device sends. How
// many it sends the device tells at run time: a value whose multiplier or offset would lie past the end
// of M() or O() is NaN, and M() and O() are not read past their ends (into O and After). The device
// reports status 0x13 (four 4-byte values from the device) and sends 10, 20, 30, 40:
// D(1) = 10 x 2 + 1 = 21, D(2) = 20 x 3 + 2 = 62, D(3) and D(4) NaN.
TEST_F(QrbProgramsTest, GeneralIoScalesOnlyAsFarAsItsMultipliersReach) {
  ASSERT_EQ(Compile("Public D(4), S, M(2), O(2), After(2), K As Long, I As Long\r\n"
                    "BeginProg\r\n"
                    "  M(1) = 2\r\n"
                    "  M(2) = 3\r\n"
                    "  O(1) = 1\r\n"
                    "  O(2) = 2\r\n"
                    "  After(1) = 5\r\n"
                    "  After(2) = 5\r\n"
                    "  K = 1\r\n"
                    "  Scan (1,Sec,3,1)\r\n"
                    "    For I = 1 To 4\r\n"
                    "      D(I) = -1\r\n"
                    "    Next I\r\n"
                    "    QRBGP24 (D(K),S,1,9,1,2,3,4,M(),O())\r\n"
                    "  NextScan\r\n"
                    "EndProg\r\n"),
            "");
  // The configuration frame's check covers command 9, instance 1, the mode words 1..4 and the status;
  // the exchange's covers command 9 and the sixteen bytes received, and comes high byte first.
  const Bytes configured = {9, 1, 0, 1, 0, 2, 0, 3, 0, 4, 0x13};
  const uint16_t c1 = CalcSignature(kSignatureSeed, configured.data(), configured.data() + configured.size());
  const Bytes values = {10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 40, 0, 0, 0};
  Bytes exchanged = Join({{9}, values});
  const uint16_t c2 = CalcSignature(kSignatureSeed, exchanged.data(), exchanged.data() + exchanged.size());
  Answer(Join({{0x13, static_cast<uint8_t>(c1), static_cast<uint8_t>(c1 >> 8)}, values,
                              {static_cast<uint8_t>(c2 >> 8), static_cast<uint8_t>(c2)}}));
  RunCompiledProgram(gBeginProgRecord);
  EXPECT_FALSE(BenchInputWaiting("qrb"));
  EXPECT_EQ(Get<float>("S"), 0.0f);
  EXPECT_EQ(Get<float>("D", 0), 21.0f);
  EXPECT_EQ(Get<float>("D", 1), 62.0f);
  EXPECT_TRUE(std::isnan(Get<float>("D", 2)));
  EXPECT_TRUE(std::isnan(Get<float>("D", 3)));
  EXPECT_EQ(Get<float>("After", 0), 5.0f);
}

}  // namespace
