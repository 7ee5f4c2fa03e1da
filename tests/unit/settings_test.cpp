/*
 * Tests the settings table and the accessor routine behind each row. They cover the row layout,
 * the group bounds, name lookup, shared storage and flag bits, then each accessor family in every
 * mode: compare and set, set element, set from bytes, print, serialise and address. The helpers
 * put each argument in the logger address space with MemAlloc and AddrOf, and they reach a row's
 * accessor through CallSettingRecordAccessor with a SettingAccessArgs. The setting storage stays
 * alive from one test to the next. A test that writes a secret or the encryption key therefore
 * zeroes it again, so later tests find zeroed storage.
 */
#include "tables/settings.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/clock.h"
#include "values/data_types.h"

namespace {

// Plain pointer arithmetic with no bounds check. Row 249, the end row, is reachable on purpose, so
// keep row within 0..249.
SettingRecord* Row(int32_t row) { return SettingsTable() + row; }
// Turns a logger address into a std::string for comparison, so the address must point to
// terminated text.
std::string Text(LoggerAddr addr) { return HostPtr<const char>(addr); }
// FindSetting gives nullptr for an unknown name, so only names that have rows are passed here.
uint8_t* Storage(const char* name) { return HostPtr<uint8_t>(FindSetting(name)->offset); }

// A value placed in the logger address space, as the settings service hands values over.
template <typename T>
LoggerAddr Put(T value) {
  // The allocation is exactly the size of the value. The caller gets the logger address, which is
  // the form the accessors take, not the host pointer.
  void* p = MemAlloc(static_cast<int32_t>(sizeof value));
  std::memcpy(p, &value, sizeof value);
  return AddrOf(p);
}
// Copies size()+1 bytes so the terminator goes along and a text accessor can find the end of the
// text.
LoggerAddr PutText(const std::string& text) {
  auto* p = static_cast<char*>(MemAlloc(static_cast<int32_t>(text.size()) + 1));
  std::memcpy(p, text.c_str(), text.size() + 1);
  return AddrOf(p);
}
LoggerAddr PutBytes(const std::vector<uint8_t>& bytes) {
  // Never null, even for no bytes: an empty message still has an address.
  auto* p = static_cast<uint8_t*>(MemAlloc(static_cast<int32_t>(bytes.size()) + 1));
  // The copy is skipped when there are no bytes, because data() of an empty vector may be null and
  // memcpy must not get a null pointer.
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  return AddrOf(p);
}

// The answer depends on the mode: a change flag for compare and set, an address for the address
// mode, and 0 or a status code otherwise, as the tests below check.
uint32_t Call(const char* name, int32_t mode, LoggerAddr value = 0, int32_t index = 0, int32_t length = 0) {
  SettingAccessArgs args;
  args.mode = mode;
  args.value = value;
  args.index = index;
  args.length = length;
  return CallSettingRecordAccessor(FindSetting(name), args);
}
// The length is the number of received bytes. The accessor reads exactly that many raw bytes at
// the value address.
uint32_t SetFromBytes(const char* name, const std::vector<uint8_t>& bytes) {
  return Call(name, kSettingSetFromBytes, PutBytes(bytes), 0, static_cast<int32_t>(bytes.size()));
}
// out.length counts the characters written into the 512-byte buffer. The print mode itself must
// answer 0.
std::string Printed(const char* name) {
  char buf[512];
  SettingText out{buf, sizeof buf, 0};
  SettingAccessArgs args;
  args.mode = kSettingPrint;
  args.print = &out;
  EXPECT_EQ(CallSettingRecordAccessor(FindSetting(name), args), 0u);
  return std::string(buf, static_cast<size_t>(out.length));
}
// windowOffset and windowMax choose a slice of a text setting, and 0x7FFF is large enough that
// nothing is cut. The message starts with a two-byte big-endian length word, then the value.
std::vector<uint8_t> Serialised(const char* name, int32_t offset = 0, int32_t most = 0x7FFF) {
  uint8_t bytes[2048];
  SettingMessage message{bytes, sizeof bytes, 0, 0};
  SettingAccessArgs args;
  args.mode = kSettingSerialise;
  args.message = &message;
  args.windowOffset = offset;
  args.windowMax = most;
  EXPECT_EQ(CallSettingRecordAccessor(FindSetting(name), args), 0u);
  return std::vector<uint8_t>(bytes, bytes + message.length);
}
// Adds no terminator. Tests that want the NUL on the wire build the string with an explicit
// length, for example std::string("abcdef", 7).
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
// a is taken by value so a caller can pass a braced byte list as the prefix.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class SettingsTest : public ::testing::Test {
 protected:
  // Each test indexes the table again, but this does not reset the stored values.
  void SetUp() override { IndexSettingsTable(); }
};

// ---- the table ----

TEST_F(SettingsTest, TwoHundredFortyNineRowsThenTheEndRowAndTheGroupBounds) {
  // Rows 0 to kSettingCount-1 all have names, and row 249 is the end marker with an empty name.
  EXPECT_EQ(gSettingsEndRow, 249);
  for (int32_t row = 0; row < kSettingCount; ++row) EXPECT_NE(Text(Row(row)->name), "") << row;
  EXPECT_EQ(Text(Row(249)->name), "");
  EXPECT_EQ(Text(Row(0)->name), "StationName");
  EXPECT_EQ(Text(Row(248)->name), "PQ900SerialNumber");

  struct Case {
    SettingGroup group;
    int32_t first, end;
  };
  // Each group covers the half-open range [first, end). Wifi and Radio answer 0,0, an empty range,
  // even though rows 123 to 186 lie between MQTT's end and Satellite's first.
  const Case cases[] = {
      {kSettingGroupGeneral, 11, 39},   {kSettingGroupEthernet, 39, 45},  {kSettingGroupQxio, 45, 51},
      {kSettingGroupPpp, 51, 61},       {kSettingGroupServices, 61, 74},  {kSettingGroupTls, 74, 79},
      {kSettingGroupNodix, 79, 83},     {kSettingGroupCellular, 83, 107}, {kSettingGroupMqtt, 107, 123},
      {kSettingGroupWifi, 0, 0},        {kSettingGroupRadio, 0, 0},       {kSettingGroupSatellite, 187, 230},
      {kSettingGroupCharger, 230, 249},
  };
  for (const Case& c : cases) {
    // The group enum is used as the index into gSettingGroups, and its number is printed when a
    // check fails.
    EXPECT_EQ(gSettingGroups[c.group].first, c.first) << c.group;
    EXPECT_EQ(gSettingGroups[c.group].end, c.end) << c.group;
  }
  // The rows the bounds are named after.
  EXPECT_EQ(Text(Row(39)->name), "EthernetEnable");
  // Each end bound is one past its group's last row. Neighbors (82) closes Nodix, CellPwrRepeat
  // (106) closes Cellular, MQTTEnable (122) closes MQTT and GOESCurrentTxState (229) closes
  // Satellite.
  EXPECT_EQ(Text(Row(82)->name), "Neighbors");
  EXPECT_EQ(Text(Row(106)->name), "CellPwrRepeat");
  EXPECT_EQ(Text(Row(122)->name), "MQTTEnable");
  EXPECT_EQ(Text(Row(187)->name), "GOESEnabled");
  EXPECT_EQ(Text(Row(229)->name), "GOESCurrentTxState");
}

TEST_F(SettingsTest, LookupsIgnoreCaseAndTakeTheFirstOfTwoNames) {
  // RadioEnable and RadioNetID each appear twice, at 146/186 and 168/180. The cases below show
  // that lookup gives the earlier row.
  EXPECT_EQ(Text(Row(186)->name), "RadioEnable");
  EXPECT_EQ(Text(Row(180)->name), "RadioNetID");
  struct Case {
    const char* name;
    int32_t row;
  };
  // Case is ignored and trailing blanks or tabs are dropped ("UTCOFFSET \t" finds 11). A shorter
  // or longer name, the empty name and an unknown name all give -1.
  const Case cases[] = {
      {"RadioEnable", 146},
      {"RadioNetID", 168},
      {"UTCOffset", 11},
      {"utcoffset", 11},
      {"UTCOFFSET \t", 11},
      {"StationName", 0},
      {"PQ900SerialNumber", 248},
      {"pppPassword", 56},
      {"UTCOffse", -1},
      {"UTCOffsets", -1},
      {"", -1},
      {"Nothing", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindSettingRow(c.name), c.row) << c.name;
    // The pointer lookup agrees with the row lookup: the row's record for a hit, nullptr for -1.
    EXPECT_EQ(FindSetting(c.name), c.row < 0 ? nullptr : Row(c.row)) << c.name;
  }
  // Maps a record pointer back to its row. The end row and nullptr both give -1.
  EXPECT_EQ(SettingRowOf(Row(146)), 146);
  EXPECT_EQ(SettingRowOf(Row(249)), -1);
  EXPECT_EQ(SettingRowOf(nullptr), -1);
}

TEST_F(SettingsTest, RecordWordsOfEachKindOfRow) {
  struct Case {
    const char* name;
    uint32_t count, d1, d2, bytes;
    DataType type;
    uint32_t accessor;
    int32_t flags;
    const char* units;
    const char* range;
  };
  // count is d1×d2 and bytes is count times the element size. For example, Security has 3 longs,
  // so 12 bytes, Neighbors has 14×64 characters, so 896, and DNS has 2×24, so 48. flags is
  // compared with aliasLink and range with description.
  const Case cases[] = {
      {"StationName", 64, 64, 1, 64, kTypeString, kAccessorEmpty, 1, "", ""},
      {"Security", 3, 3, 1, 12, kTypeLong, kAccessorSecurity, 1, "", ""},
      {"NodixEncryptionKey", 64, 64, 1, 64, kTypeString, kAccessorSecretText, -1, "", ""},
      {"CPUDriveFree", 1, 1, 1, 4, kTypeLong, kAccessorNone, 0, "bytes", ""},
      {"CardBytesFree", 1, 1, 1, 4, kTypeFloat, kAccessorNone, 0, "bytes", ""},
      {"ConfigComC5", 1, 1, 1, 1, kTypeUint1, kAccessorByte, 1, "", ""},
      {"DNS", 48, 2, 24, 48, kTypeString, kAccessorEmpty, -3, "", ""},
      {"IsRouter", 1, 1, 1, 4, kTypeBoolean, kAccessorEmpty, 1, "", ""},
      {"CommsMemAlloc", 1, 1, 1, 4, kTypeLong, kAccessorCommsMemAlloc, 1, "", ""},
      {"RouteFilters", 1200, 1200, 1, 1200, kTypeString, kAccessorRouteFilters, 1, "", ""},
      {"CentralRouters", 8, 8, 1, 32, kTypeLong, kAccessorEmpty, 1, "", ""},
      {"MaxPacketSize", 1, 1, 1, 4, kTypeLong, kAccessorMaxPacketSize, 1, "", ""},
      {"RS232Timeout", 1, 1, 1, 2, kTypeUint2, kAccessorShort, 1, "", ""},
      {"USBEnumerate", 1, 1, 1, 1, kTypeBool8, kAccessorEmpty, 64, "", ""},
      {"IPAddressEth", 16, 16, 1, 16, kTypeString, kAccessorIpAddress, 2, "", ""},
      {"IPMaskQXIO", 96, 2, 48, 96, kTypeString, kAccessorIpAddress, 2, "", ""},
      {"KeepAliveMin", 1, 1, 1, 2, kTypeUint2, kAccessorShort, 1, "",
       "0,5,10,15,30,60,120,180,240,300,360,480,720"},
      {"TCPMSS", 1, 1, 1, 2, kTypeUint2, kAccessorShort, 1, "", "300..1460"},
      {"Baudrate", 14, 14, 1, 56, kTypeLong, kAccessorLong, -5, "", ""},
      {"Verify", 15, 15, 1, 60, kTypeLong, kAccessorLong, -5, "secs", ""},
      {"Neighbors", 896, 14, 64, 896, kTypeString, kAccessorEmpty, -4, "", ""},
      {"CellECIO", 1, 1, 1, 4, kTypeFloat, kAccessorEmpty, -2, "", ""},
      {"CellBillingDay", 1, 1, 1, 1, kTypeUint1, kAccessorEmpty, 1, "", "1..28"},
      {"CellPwrDuration", 1, 1, 1, 2, kTypeUint2, kAccessorShort, 1, "Min", ""},
      {"MQTTStatusInterval", 1, 1, 1, 2, kTypeUint2, kAccessorShort, 0, "", "0..1440"},
      {"MQTTKeepAlive", 1, 1, 1, 2, kTypeUint2, kAccessorShort, 0, "", "0..65535"},
      {"MQTTBaseTopic", 257, 257, 1, 257, kTypeString, kAccessorText, 0, "", ""},
      {"WiFiStatus", 380, 380, 1, 380, kTypeString, kAccessorEmpty, 4, "", ""},
      {"WiFiPowerMode", 1, 1, 1, 1, kTypeUint1, kAccessorByte, 0, "", "0..2,88"},
      {"RadioNetID", 1, 1, 1, 2, kTypeUint2, kAccessorShort, -6, "", "0..254,256..4095"},
      {"RadioModel", 6, 6, 1, 6, kTypeString, kAccessorNone, 0, "", ""},
      {"RadioRSSI", 1, 1, 1, 2, kTypeLong, kAccessorEmpty, -2, "", ""},
      {"GOESLongitude", 1, 1, 1, 8, kTypeDouble, kAccessorEmpty, -2, "", ""},
      {"GOESVSWR", 1, 1, 1, 4, kTypeFloat, kAccessorFloat, -2, "", ""},
      {"GOESversion", 28, 28, 1, 28, kTypeString, kAccessorText, -2, "", ""},
      {"PQ900OSDate", 16, 16, 1, 16, kTypeString, kAccessorText, -2, "", ""},
  };
  for (const Case& c : cases) {
    const SettingRecord* r = FindSetting(c.name);
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ(r->count, c.count) << c.name;
    EXPECT_EQ(r->d1, c.d1) << c.name;
    EXPECT_EQ(r->d2, c.d2) << c.name;
    // The third dimension is 1 in every row checked.
    EXPECT_EQ(r->d3, 1u) << c.name;
    EXPECT_EQ(r->bytes, c.bytes) << c.name;
    EXPECT_EQ(r->type, c.type) << c.name;
    EXPECT_EQ(r->access, c.accessor) << c.name;
    EXPECT_EQ(r->aliasLink, c.flags) << c.name;
    EXPECT_EQ(Text(r->units), c.units) << c.name;
    EXPECT_EQ(Text(r->description), c.range) << c.name;
  }
  // Words common to every row; the word layout is the FieldRecord's.
  for (int32_t row = 0; row < kSettingCount; ++row) {
    // Reads each record as raw 32-bit words so the named members can be checked against their word
    // positions: word 6 is offset, word 8 access and word 9 name. Word 4 is always 1 and words 13
    // to 15 are always 0.
    const auto* w = reinterpret_cast<const uint32_t*>(Row(row));
    EXPECT_EQ(w[4], 1u) << row;
    EXPECT_EQ(w[6], Row(row)->offset) << row;
    EXPECT_EQ(w[8], Row(row)->access) << row;
    // Every accessor id lies in [kAccessorNone, kAccessorCount), so a dispatch by id never leaves
    // the accessor range.
    EXPECT_GE(w[8], kAccessorNone) << row;
    EXPECT_LT(w[8], kAccessorCount) << row;
    EXPECT_EQ(w[9], Row(row)->name) << row;
    EXPECT_EQ(w[13] | w[14] | w[15], 0u) << row;
  }
  // Only MQTTAccountID, MorvaneCloudEnable and MQTTState have no storage.
  std::vector<std::string> noStorage;
  // An offset of 0 marks a row with no storage, and exactly three rows have it.
  for (int32_t row = 0; row < kSettingCount; ++row) {
    if (Row(row)->offset == 0) noStorage.push_back(Text(Row(row)->name));
  }
  EXPECT_EQ(noStorage, (std::vector<std::string>{"MQTTAccountID", "MorvaneCloudEnable", "MQTTState"}));
}

TEST_F(SettingsTest, AccessorOneMakesExactlyTheReadOnlyRows) {
  std::vector<std::string> readOnly;
  // The rows whose accessor is kAccessorNone are the 13 read-only rows listed, in table order.
  for (int32_t row = 0; row < kSettingCount; ++row) {
    if (Row(row)->access == kAccessorNone) readOnly.push_back(Text(Row(row)->name));
  }
  EXPECT_EQ(readOnly, (std::vector<std::string>{"CPUDriveFree", "CardBytesFree", "USRDriveFree",
                                                "RadioVersion", "RadioSerialNum", "RadioModOS", "RadioModel",
                                                "RadioOS", "RadioMAC", "RadioFirmwareVer", "RadioModuleVer",
                                                "RadioRSSIAddr", "RadioAvailFreq"}));
  // "None" is no routine: nothing is stored and nothing is answered.
  StoreAt(Storage("CPUDriveFree"), int32_t{0});
  // Set element answers 0 and the stored 0 remains. The address mode answers 0 and not the storage
  // offset.
  EXPECT_EQ(Call("CPUDriveFree", kSettingSetElement, Put(int32_t{5})), 0u);
  EXPECT_EQ(Call("CPUDriveFree", kSettingAddress), 0u);
  EXPECT_EQ(LoadAt<int32_t>(Storage("CPUDriveFree")), 0);
  SettingAccessArgs args;
  args.mode = kSettingAddress;
  // Ids outside the table, kAccessorInvalid and kAccessorCount, also answer 0. The last argument
  // is the storage size in bytes.
  EXPECT_EQ(CallSettingAccessor(kAccessorInvalid, FindSetting("UTCOffset")->offset, args, 4), 0u);
  EXPECT_EQ(CallSettingAccessor(kAccessorCount, FindSetting("UTCOffset")->offset, args, 4), 0u);
}

TEST_F(SettingsTest, SharedStoragesAndFlagMasks) {
  struct Flag {
    const char* name;
    int32_t mask;
  };
  // Each inner list shares one byte of storage, and each row's aliasLink holds its bit mask within
  // that byte.
  const std::vector<std::vector<Flag>> bytes = {
      {{"DeleteCardFilesOnMismatch", 128},
       {"USBEnumerate", 64},
       {"DisableLithium", 32},
       {"SkipNodixRing", 16}},
      {{"EthernetEnable", 128}, {"QXIO1netEnable", 32}, {"QXIO2netEnable", 16}},
      {{"HTTPEnabled", 1},
       {"NodixWebEnabled", 64},
       {"FTPEnabled", 4},
       {"TelnetEnabled", 2},
       {"PingEnabled", 8},
       {"HTTPSEnabled", 16}},
  };
  // Collects the shared offsets so each byte can be checked as distinct from the ones before it.
  std::vector<LoggerAddr> seen;
  for (const auto& group : bytes) {
    LoggerAddr shared = FindSetting(group[0].name)->offset;
    for (const Flag& f : group) {
      EXPECT_EQ(FindSetting(f.name)->offset, shared) << f.name;
      EXPECT_EQ(FindSetting(f.name)->aliasLink, f.mask) << f.name;
      EXPECT_EQ(FindSetting(f.name)->type, kTypeBool8) << f.name;
    }
    for (LoggerAddr other : seen) EXPECT_NE(other, shared);
    seen.push_back(shared);
  }
  int32_t bool8Rows = 0;
  for (int32_t row = 0; row < kSettingCount; ++row) bool8Rows += Row(row)->type == kTypeBool8 ? 1 : 0;
  // The three groups hold 4+3+6 = 13 rows, so no Bool8 row exists outside them.
  EXPECT_EQ(bool8Rows, 13);

  // Checks every name against the first name's offset.
  auto sameStorage = [](std::vector<const char*> names) {
    for (const char* n : names) EXPECT_EQ(FindSetting(n)->offset, FindSetting(names[0])->offset) << n;
  };
  sameStorage({"EthernetInfo", "QXIOInfo", "PPPInfo", "CellInfo", "CellStatus", "CellOSUpdate",
               "CellModOTAUpdate", "WiFiStatus"});
  sameStorage({"RouteFilters", "NodixTCPClients", "TrustedHosts", "TLSstatus", "RadioStats"});
  sameStorage({"CellAPN", "CellStateInt", "CellState", "CellRSSI", "CellECIO", "CellUsageLastMonth",
               "CellRoaming", "CellNetCellID", "CellNetBand"});
  EXPECT_NE(FindSetting("CellAPN")->offset, FindSetting("CellInfo")->offset);
  EXPECT_NE(FindSetting("FilesManager")->offset, FindSetting("PCAP")->offset);
  EXPECT_NE(FindSetting("FilesManager")->offset, FindSetting("RouteFilters")->offset);
  EXPECT_NE(FindSetting("WiFiNetworks")->offset, FindSetting("WiFiStatus")->offset);
  // The charger settings block: its values, then the signature word at byte 60 of 64.
  LoggerAddr block = FindSetting("PQ900BatteryACapacity")->offset;
  EXPECT_EQ(FindSetting("PQ900BatteryBCapacity")->offset, block + 8);
  EXPECT_EQ(FindSetting("PQ900OSVersion")->offset, block + 22);
  EXPECT_EQ(FindSetting("PQ900SerialNumber")->offset, block + 56);
  // Storage lies in the logger address space and starts zeroed (nothing here writes these rows).
  for (const char* n : {"StationName", "NodixTCPPassword", "FTPPassword", "TLSPassword", "WiFiEapPassword",
                        "Neighbors", "PQ900SerialNumber", "GOESLatitude"}) {
    const SettingRecord* r = FindSetting(n);
    // kFirstAddr is the lowest logger address, and every byte up to r->bytes must still be 0. This
    // holds only while no earlier test leaves a value in these rows.
    EXPECT_GE(r->offset, kFirstAddr) << n;
    for (uint32_t k = 0; k < r->bytes; ++k) ASSERT_EQ(HostPtr<uint8_t>(r->offset)[k], 0) << n;
  }
}

// ---- the accessor families ----

TEST_F(SettingsTest, ByteShortAndLongAccessors) {
  // Byte: compare and set stores but never reports a change.
  EXPECT_EQ(Call("RS232Power", kSettingCompareAndSet, Put(uint8_t{7})), 0u);
  // Byte storage takes the value as is, and serialise sends a length of 1 and then the byte.
  EXPECT_EQ(*Storage("RS232Power"), 7);
  EXPECT_EQ(Printed("RS232Power"), "7");
  EXPECT_EQ(Serialised("RS232Power"), (std::vector<uint8_t>{0, 1, 7}));
  // Only the first received byte is used, so {200, 1} stores 200.
  EXPECT_EQ(SetFromBytes("RS232Power", {200, 1}), 0u);
  EXPECT_EQ(Printed("RS232Power"), "200");

  // Short: compare and set answers 1 only for a change, and an unchanged value leaves the storage alone.
  StoreAt(Storage("NodixPort"), uint16_t{6785});
  EXPECT_EQ(Call("NodixPort", kSettingCompareAndSet, Put(uint16_t{6785})), 0u);
  EXPECT_EQ(Call("NodixPort", kSettingCompareAndSet, Put(uint16_t{60000})), 1u);
  EXPECT_EQ(Printed("NodixPort"), "60000");
  // 60000 is 0xEA60 and goes high byte first after the length 2.
  EXPECT_EQ(Serialised("NodixPort"), (std::vector<uint8_t>{0, 2, 0xEA, 0x60}));
  EXPECT_EQ(SetFromBytes("NodixPort", {0x12, 0x34}), 0u);
  // Received bytes are read big-endian, so {0x12, 0x34} becomes 0x1234.
  EXPECT_EQ(LoadAt<uint16_t>(Storage("NodixPort")), 0x1234);
  // A negative element index stores nothing; any other index stores at the storage.
  EXPECT_EQ(Call("NodixPort", kSettingSetElement, Put(uint16_t{1}), -1), 0u);
  EXPECT_EQ(LoadAt<uint16_t>(Storage("NodixPort")), 0x1234);
  EXPECT_EQ(Call("NodixPort", kSettingSetElement, Put(uint16_t{1}), 3), 0u);
  EXPECT_EQ(LoadAt<uint16_t>(Storage("NodixPort")), 1);

  // Long: big-endian on the wire, signed in print.
  EXPECT_EQ(Call("UTCOffset", kSettingSetElement, Put(int32_t{-3600}), 0), 0u);
  EXPECT_EQ(Printed("UTCOffset"), "-3600");
  // -3600 in two's complement is 0xFFFFF1F0, sent high byte first after the length 4.
  EXPECT_EQ(Serialised("UTCOffset"), (std::vector<uint8_t>{0, 4, 0xFF, 0xFF, 0xF1, 0xF0}));
  SetFromBytes("UTCOffset", {0x01, 0x02, 0x03, 0x04});
  EXPECT_EQ(LoadAt<int32_t>(Storage("UTCOffset")), 0x01020304);
  // Too few received bytes store nothing.
  SetFromBytes("UTCOffset", {0x7F, 0x7F});
  EXPECT_EQ(LoadAt<int32_t>(Storage("UTCOffset")), 0x01020304);
  EXPECT_EQ(Call("UTCOffset", kSettingCompareAndSet, Put(int32_t{0x01020304})), 0u);
  EXPECT_EQ(Call("UTCOffset", kSettingCompareAndSet, Put(int32_t{-1})), 1u);
  // The long accessor's address mode answers the row's own storage offset.
  EXPECT_EQ(Call("UTCOffset", kSettingAddress), FindSetting("UTCOffset")->offset);
}

TEST_F(SettingsTest, FloatAccessor) {
  // Set element takes a DOUBLE through a pointer to it and narrows it.
  LoggerAddr value = Put(2.5);
  EXPECT_EQ(Call("GOESVSWR", kSettingSetElement, Put(value), 0), 0u);
  EXPECT_EQ(LoadAt<float>(Storage("GOESVSWR")), 2.5f);
  EXPECT_EQ(Printed("GOESVSWR"), "2.500000");
  // 2.5f is 0x40200000, sent big-endian.
  EXPECT_EQ(Serialised("GOESVSWR"), (std::vector<uint8_t>{0, 4, 0x40, 0x20, 0, 0}));
  // 0xBF800000 read big-endian is -1.0f.
  SetFromBytes("GOESVSWR", {0xBF, 0x80, 0, 0});
  EXPECT_EQ(LoadAt<float>(Storage("GOESVSWR")), -1.0f);
  EXPECT_EQ(Call("GOESVSWR", kSettingCompareAndSet, Put(-1.0f)), 0u);
  EXPECT_EQ(Call("GOESVSWR", kSettingCompareAndSet, Put(0.25f)), 1u);
  // A NaN always counts as a change, even over a NaN.
  EXPECT_EQ(Call("GOESVSWR", kSettingCompareAndSet, Put(std::nanf(""))), 1u);
  EXPECT_EQ(Call("GOESVSWR", kSettingCompareAndSet, Put(std::nanf(""))), 1u);
}

TEST_F(SettingsTest, TextAccessorCopiesBoundedAndComparesWithCase) {
  // GOESPlatformID holds 12 bytes: at most 11 characters are kept.
  EXPECT_EQ(Call("GOESPlatformID", kSettingSetElement, Put(PutText("ABCDEFGHIJKLMNOP")), 0), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Storage("GOESPlatformID"))), "ABCDEFGHIJK");
  // Answers 0 because the compare covers only what the storage can hold, and the first 11
  // characters match.
  EXPECT_EQ(Call("GOESPlatformID", kSettingCompareAndSet, PutText("ABCDEFGHIJKLMNOP")), 0u);
  // Upper and lower case differ, so this counts as a change. Repeating it then answers 0.
  EXPECT_EQ(Call("GOESPlatformID", kSettingCompareAndSet, PutText("abcdefghijk")), 1u);
  EXPECT_EQ(Call("GOESPlatformID", kSettingCompareAndSet, PutText("abcdefghijk")), 0u);
  EXPECT_EQ(Call("GOESPlatformID", kSettingCompareAndSet, PutText("abc")), 1u);
  EXPECT_EQ(Printed("GOESPlatformID"), "\"abc\"");
  // The print is a quoted JSON text.
  Call("NTPServer", kSettingCompareAndSet, PutText("a\"b\\c"));
  EXPECT_EQ(Printed("NTPServer"), "\"a\\\"b\\\\c\"");
  // Set from bytes: received bytes need no terminator.
  SetFromBytes("GOESPlatformID", Bytes("XYZ"));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Storage("GOESPlatformID"))), "XYZ");
  EXPECT_EQ(Call("GOESPlatformID", kSettingAddress), FindSetting("GOESPlatformID")->offset);
}

TEST_F(SettingsTest, TextWindowOfSerialise) {
  Call("KeepAliveURL", kSettingCompareAndSet, PutText("abcdef"));
  // The whole text with its terminator.
  EXPECT_EQ(Serialised("KeepAliveURL"), Cat({0, 7}, Bytes(std::string("abcdef", 7))));
  // From an offset, cut to a maximum: bit 15 tells that the text was cut.
  EXPECT_EQ(Serialised("KeepAliveURL", 2, 3), Cat({0x80, 3}, Bytes("cde")));
  // From offset 4, "ef" plus its NUL is exactly 3 bytes, so nothing was cut and bit 15 stays
  // clear.
  EXPECT_EQ(Serialised("KeepAliveURL", 4, 3), Cat({0, 3}, Bytes(std::string("ef", 3))));
  // An offset at or beyond the end sends an empty window, never bytes beyond the setting.
  EXPECT_EQ(Serialised("KeepAliveURL", 7, 100), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(Serialised("KeepAliveURL", 5000, 100), (std::vector<uint8_t>{0, 0}));
}

TEST_F(SettingsTest, IpAddressTakesOnlyValidTextsAndShowsZerosOtherwise) {
  // The host accepts no address text, so nothing is stored and an invalid stored text shows as 0.0.0.0.
  std::memcpy(Storage("IPGateway"), "junk", 5);
  // Both modes answer 0 and the storage keeps "junk".
  EXPECT_EQ(Call("IPGateway", kSettingSetElement, Put(PutText("10.0.0.1")), 0), 0u);
  EXPECT_EQ(Call("IPGateway", kSettingCompareAndSet, PutText("10.0.0.1")), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Storage("IPGateway"))), "junk");
  EXPECT_EQ(Printed("IPGateway"), "\"0.0.0.0\"");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Storage("IPGateway"))), "0.0.0.0");
  // The zero address goes on the wire with its terminator, 8 bytes.
  EXPECT_EQ(Serialised("IPMaskWiFi"), Cat({0, 8}, Bytes(std::string("0.0.0.0", 8))));
}

TEST_F(SettingsTest, EmptyAccessorDoesNothingInEveryMode) {
  StoreAt(Storage("NodixAddress"), int32_t{77});
  // Walks every mode value from kSettingPrint to kSettingAddress in enum order. Each one answers
  // 0.
  for (int32_t mode = kSettingPrint; mode <= kSettingAddress; ++mode) {
    EXPECT_EQ(Call("NodixAddress", mode, Put(int32_t{5}), 0, 4), 0u) << mode;
  }
  EXPECT_EQ(Printed("NodixAddress"), "");
  EXPECT_TRUE(Serialised("NodixAddress").empty());
  // None of the modes touched the 77 already stored.
  EXPECT_EQ(LoadAt<int32_t>(Storage("NodixAddress")), 77);
  // The settings without storage answer the same.
  EXPECT_EQ(Call("MQTTState", kSettingAddress), 0u);
}

TEST_F(SettingsTest, MaxPacketSizeIsClampedAfterEveryCall) {
  std::memset(Storage("NodixEncryptionKey"), 0, 64);
  // The stored value is clamped to 32..1000 after the call, so 2000 becomes 1000 and 10 becomes
  // 32.
  Call("MaxPacketSize", kSettingSetElement, Put(int32_t{2000}), 0);
  EXPECT_EQ(Printed("MaxPacketSize"), "1000");
  Call("MaxPacketSize", kSettingSetElement, Put(int32_t{10}), 0);
  EXPECT_EQ(Printed("MaxPacketSize"), "32");
  // With an encryption key the top is 980.
  Call("NodixEncryptionKey", kSettingCompareAndSet, PutText("k"));
  // With a key set the top is 980. The store moves the value from 32 to 980, so the call reports a
  // change.
  EXPECT_EQ(Call("MaxPacketSize", kSettingCompareAndSet, Put(int32_t{2000})), 1u);
  EXPECT_EQ(LoadAt<int32_t>(Storage("MaxPacketSize")), 980);
  // Sixteen bits on the wire.
  EXPECT_EQ(Serialised("MaxPacketSize"), (std::vector<uint8_t>{0, 2, 0x03, 0xD4}));
  // 0x0100 is 256, which lies inside the range and is stored unchanged.
  SetFromBytes("MaxPacketSize", {0x01, 0x00});
  EXPECT_EQ(LoadAt<int32_t>(Storage("MaxPacketSize")), 256);
  // Zeroes the key again so later tests see no key.
  std::memset(Storage("NodixEncryptionKey"), 0, 64);
}

TEST_F(SettingsTest, CommsMemAllocKeepsBlocksOf224Bytes) {
  // The storage holds bytes in blocks of 224, and 20 is raised to the 50-block floor: 50×224 =
  // 11200.
  Call("CommsMemAlloc", kSettingSetElement, Put(int32_t{20}), 0);
  EXPECT_EQ(LoadAt<int32_t>(Storage("CommsMemAlloc")), 11200);
  EXPECT_EQ(Printed("CommsMemAlloc"), "50");
  // 300 is lowered to the 200-block top, yet this accessor answers 0.
  EXPECT_EQ(Call("CommsMemAlloc", kSettingCompareAndSet, Put(int32_t{300})), 0u);
  EXPECT_EQ(Printed("CommsMemAlloc"), "200");
  EXPECT_EQ(Serialised("CommsMemAlloc"), (std::vector<uint8_t>{0, 2, 0, 200}));
  // Set from bytes refuses a number above 500 and clamps the others.
  EXPECT_EQ(SetFromBytes("CommsMemAlloc", {0x01, 0xF5}), 0x8001u);
  EXPECT_EQ(Printed("CommsMemAlloc"), "200");
  // 500 (0x01F4) is accepted but clamped to 200. 75 blocks are then stored as 75×224 = 16800
  // bytes.
  EXPECT_EQ(SetFromBytes("CommsMemAlloc", {0x01, 0xF4}), 0u);
  EXPECT_EQ(Printed("CommsMemAlloc"), "200");
  EXPECT_EQ(SetFromBytes("CommsMemAlloc", {0, 75}), 0u);
  EXPECT_EQ(LoadAt<int32_t>(Storage("CommsMemAlloc")), 75 * 224);
  // The address mode shows n in a scratch word; handed that word, compare and set leaves the setting.
  LoggerAddr scratch = Call("CommsMemAlloc", kSettingAddress);
  ASSERT_NE(scratch, 0u);
  ASSERT_NE(scratch, FindSetting("CommsMemAlloc")->offset);
  EXPECT_EQ(LoadAt<int32_t>(HostPtr<uint8_t>(scratch)), 75);
  StoreAt(HostPtr<uint8_t>(scratch), int32_t{100});
  EXPECT_EQ(Call("CommsMemAlloc", kSettingCompareAndSet, scratch), 0u);
  EXPECT_EQ(LoadAt<int32_t>(Storage("CommsMemAlloc")), 75 * 224);
}

TEST_F(SettingsTest, SecurityCodesFollowTheirOrder) {
  uint8_t* codes = Storage("Security");
  auto code = [codes](int n) { return LoadAt<int32_t>(codes + 4 * n); };
  // Set element: a code is kept only while the one before it is not 0.
  Call("Security", kSettingSetElement, Put(std::array<int32_t, 3>{5, 0, 7}), 0);
  EXPECT_EQ(Printed("Security"), "5,0,0");
  // Each code arrives as a 16-bit big-endian number, so six bytes give three codes, and serialise
  // sends them back the same way.
  SetFromBytes("Security", {0, 1, 0, 2, 0, 3});
  EXPECT_EQ(Printed("Security"), "1,2,3");
  EXPECT_EQ(Serialised("Security"), (std::vector<uint8_t>{0, 6, 0, 1, 0, 2, 0, 3}));

  // Compare and set on one code: setting code 1 to 0 clears codes 2 and 3.
  LoggerAddr base = FindSetting("Security")->offset;
  SettingAccessArgs args;
  args.mode = kSettingCompareAndSet;
  args.value = Put(int32_t{0});
  // The base address picks code 1. Setting it to 0 clears codes 2 and 3 as well, and the change
  // answers 1.
  EXPECT_EQ(CallSettingAccessor(kAccessorSecurity, base, args, 12), 1u);
  EXPECT_EQ(code(0) | code(1) | code(2), 0);
  // Code 3 cannot be set while code 2 is 0.
  args.value = Put(int32_t{9});
  // base + 8 is code 3. It is refused because code 2 is 0.
  EXPECT_EQ(CallSettingAccessor(kAccessorSecurity, base + 8, args, 12), 0u);
  EXPECT_EQ(code(2), 0);
  // Code 1 and then code 2 take 9, each reporting a change. Repeating code 2 answers 0.
  EXPECT_EQ(CallSettingAccessor(kAccessorSecurity, base, args, 12), 1u);
  EXPECT_EQ(CallSettingAccessor(kAccessorSecurity, base + 4, args, 12), 1u);
  EXPECT_EQ(CallSettingAccessor(kAccessorSecurity, base + 4, args, 12), 0u);
  EXPECT_EQ(Printed("Security"), "9,9,0");

  // The address: the codes themselves only to the program's sequences; anyone else learns whether the
  // code is set.
  SequenceIds saved = gSequenceIds;
  gSequenceIds = {};
  gSequenceIds.main = 1;
  gSequenceIds.current = 1;
  // When current equals main, the codes' own storage address is given.
  EXPECT_EQ(Call("Security", kSettingAddress), base);
  gSequenceIds.current = 42;
  // Any other sequence gets a scratch word instead. It holds -1 while code 1 is set and 0 once
  // code 1 is cleared.
  LoggerAddr shown = Call("Security", kSettingAddress);
  EXPECT_NE(shown, base);
  EXPECT_EQ(LoadAt<int32_t>(HostPtr<uint8_t>(shown)), -1);
  args.value = Put(int32_t{0});
  CallSettingAccessor(kAccessorSecurity, base, args, 12);
  EXPECT_EQ(LoadAt<int32_t>(HostPtr<uint8_t>(Call("Security", kSettingAddress))), 0);
  gSequenceIds = saved;
}

TEST_F(SettingsTest, RouteFiltersListsAndTexts) {
  // Set from bytes: 8-byte groups until the received bytes are used up.
  SetFromBytes("RouteFilters", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0xFF, 0xFF});
  EXPECT_EQ(Printed("RouteFilters"), "1,2,3,4,5,6,7,-1");
  EXPECT_EQ(Serialised("RouteFilters"),
            (std::vector<uint8_t>{0, 16, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0xFF, 0xFF}));
  // The address mode writes the active list into the storage as "(a, b, c, d)" groups and answers
  // that storage.
  LoggerAddr text = Call("RouteFilters", kSettingAddress);
  EXPECT_EQ(text, FindSetting("RouteFilters")->offset);
  EXPECT_EQ(Text(text), "(1, 2, 3, 4)(5, 6, 7, -1)");
  // Compare and set parses groups into the pending list and zeroes the rest of it.
  EXPECT_EQ(Call("RouteFilters", kSettingCompareAndSet, PutText("(9, 10, 11, 12)\t(13,14,15,16)")), 1u);
  EXPECT_EQ(Call("RouteFilters", kSettingCompareAndSet, PutText("(9, 10, 11, 12)\t(13,14,15,16)")), 0u);
  // The parsed groups go to the pending list. Its unused slots are zeroed, as the last four of the
  // first twelve show.
  const int16_t* pending = PendingRouteFilters();
  EXPECT_EQ(std::vector<int16_t>(pending, pending + 12),
            (std::vector<int16_t>{9, 10, 11, 12, 13, 14, 15, 16, 0, 0, 0, 0}));
  // The active list is what print shows; an empty list prints nothing.
  SetFromBytes("RouteFilters", {});
  EXPECT_EQ(Printed("RouteFilters"), "");
  // Sixteen filters at most, whatever arrives.
  std::vector<uint8_t> many;
  // 80 numbers make 20 groups, but only 16 are kept: 2 + 16×8 bytes serialised. Group 15 starts at
  // number 60, whose value is 61.
  for (int n = 0; n < 20 * 4; ++n) many.insert(many.end(), {0, static_cast<uint8_t>(n + 1)});
  SetFromBytes("RouteFilters", many);
  EXPECT_EQ(Serialised("RouteFilters").size(), 2u + 16 * 8);
  EXPECT_EQ(ActiveRouteFilters()[15 * 4], 61);
}

TEST_F(SettingsTest, ScanSettingTextSkipsSeparatorsAndBoundsCopies) {
  uint32_t a = 0;
  uint16_t h = 0;
  char word[6] = "xxxxx";
  const char* text = "  (12,\t7)name,rest";
  // %*s takes a width and then a buffer. Blanks, '(' and ',' are skipped before the numbers, and
  // the word stops at ',', which is where the returned pointer rests.
  const char* end = ScanSettingText(text, "%d%hd%*s", &a, &h, static_cast<int>(sizeof word), word);
  EXPECT_EQ(a, 12u);
  EXPECT_EQ(h, 7u);
  EXPECT_STREQ(word, "name");
  EXPECT_STREQ(end, ",rest");
  // A copy stops at width - 1; a number never skips the terminator.
  char small[3];
  // Width 3 leaves room for 2 characters and the NUL, and scanning resumes at "cdef".
  end = ScanSettingText("abcdef", "%*s", 3, small);
  EXPECT_STREQ(small, "ab");
  EXPECT_STREQ(end, "cdef");
  // After "5" the second %d finds nothing and stores 0 into a. The result points at the terminator
  // and never past it.
  end = ScanSettingText("5", "%d%d", &a, &a);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(*end, 0);
}

// ---- passwords and keys ----

TEST_F(SettingsTest, PasswordsAndKeysAreNeverPrintedOrSentInClear) {
  std::vector<std::string> secret;
  for (int32_t row = 0; row < kSettingCount; ++row) {
    // Every row flagged kSettingSecretFlags (-1) must use the masking text accessor.
    if (IsSecretSetting(Row(row))) secret.push_back(Text(Row(row)->name));
    // Every row flagged -1 has the masking accessor.
    if (Row(row)->aliasLink == kSettingSecretFlags) {
      EXPECT_EQ(Row(row)->access, kAccessorSecretText) << row;
    }
  }
  EXPECT_EQ(secret,
            (std::vector<std::string>{"NodixEncryptionKey", "NodixTCPPassword", "pppPassword", "FTPPassword",
                                      "TLSPassword", "MQTTPassword", "WiFiPassword", "WiFiEapPassword"}));
  for (const std::string& name : secret) {
    const char* n = name.c_str();
    // An empty secret prints as "".
    EXPECT_EQ(Printed(n), "\"\"") << n;
    EXPECT_EQ(Call(n, kSettingSetElement, Put(PutText("abc123")), 0), 0u) << n;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Storage(n))), "abc123") << n;
    // Any stored secret prints as eight asterisks, whatever its length. Serialise sends those
    // eight plus a NUL, 9 bytes.
    EXPECT_EQ(Printed(n), "\"********\"") << n;
    std::vector<uint8_t> sent = Serialised(n);
    EXPECT_EQ(sent, Cat({0, 9}, Bytes(std::string("********", 9)))) << n;
    // Compare and set still works on the real text: the same text answers 0 and a different one
    // answers 1.
    EXPECT_EQ(Call(n, kSettingCompareAndSet, PutText("abc123")), 0u) << n;
    EXPECT_EQ(Call(n, kSettingCompareAndSet, PutText("other")), 1u) << n;
    // Zeroes the storage so the zeroed-storage check and later tests are not affected by this
    // test.
    std::memset(Storage(n), 0, FindSetting(n)->bytes);
  }
}

TEST_F(SettingsTest, TheDeviceSettingsTableHoldsOnlyItsEnd) {
  int32_t index = 123;
  // The device table has no entries, so both ids miss and index keeps its 123.
  EXPECT_EQ(FindDeviceSetting(393, &index), -1);
  EXPECT_EQ(FindDeviceSetting(0xFFFF, &index), -1);
  EXPECT_EQ(index, 123);
  SettingAccessArgs args;
  args.mode = kSettingAddress;
  // Entry 0 and entry -1 both answer 0 in the address mode.
  EXPECT_EQ(CallDeviceSettingAccessor(0, FindSetting("UTCOffset")->offset, args), 0u);
  EXPECT_EQ(CallDeviceSettingAccessor(-1, FindSetting("UTCOffset")->offset, args), 0u);
}

}  // namespace
