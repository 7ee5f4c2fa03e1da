// The settings table: 249 rows in a fixed order and an end row with an empty name. The rows are built
// from the descriptions below into the static segment on first use, with their names, units and range
// texts and their storage. Every storage starts zeroed: no setting has a stored default.
#include "tables/settings.h"

#include <cstring>
#include <iterator>

#include "base/text_util.h"
#include "values/data_types.h"

// One pair per group, filled by IndexSettingsTable: `first` is the group's first row and `end` the
// row after its last, which is also the next group's `first`. A bound whose search failed reads 0,
// and every pair is reset to {0, 0} at each indexing.
SettingGroupBounds gSettingGroups[kSettingGroupCount] = {};
// Row index of the end row once IndexSettingsTable has run. It stays 0 until then, which is how
// FindSettingRow knows it must index first.
int32_t gSettingsEndRow = 0;

namespace {

// Where a row's value lives. Most rows have their own storage; some share one.
enum Storage : int8_t {
  // Gets its own zeroed block from StaticAlloc, sized by OwnStorageBytes.
  kOwn,
  kNoStorage,  // the accessor alone produces the value
  kFlagsA,     // one BOOL8 byte: DeleteCardFilesOnMismatch, USBEnumerate, DisableLithium, SkipNodixRing
  kFlagsB,     // EthernetEnable, QXIO1netEnable, QXIO2netEnable
  kFlagsC,     // HTTPEnabled, NodixWebEnabled, FTPEnabled, TelnetEnabled, PingEnabled, HTTPSEnabled
  // All rows naming this storage get one and the same address, so they read and write the same
  // text. Each row's own `bytes` (600 for EthernetInfo, 380 for WiFiStatus) keeps its accessor
  // inside the buffer.
  kInfoText,   // the 600-byte information text buffer
  // Shared like kInfoText, by RouteFilters, NodixTCPClients, TrustedHosts, TLSstatus and
  // RadioStats, each declared 1200 bytes long.
  kListText,   // the 1200-byte list text buffer
  kCellular,   // the one storage of the cellular settings
  // The row's offset is the block address plus its chargerOffset, so the charger rows sit side by
  // side in one 64-byte block.
  kCharger,    // the charger settings block, at the row's charger offset
};

// The shared storages and their sizes.
constexpr int32_t kInfoTextBytes = 600;
// Each shared buffer is exactly as large as the largest row that names it, so no row's declared
// size runs past its buffer.
constexpr int32_t kListTextBytes = 1200;
// The cellular settings all name one storage; it holds the largest of them (CellState, 600 bytes).
constexpr int32_t kCellularBytes = 600;
// The charger settings block as the charger's 64-byte record holds it: the values from
// PQ900BatteryACapacity to PQ900SerialNumber, then the 16-bit signature word at byte 60.
constexpr int32_t kChargerBlockBytes = 64;

// The compile-time description of one setting; BuildTable turns each one into a SettingRecord in
// the static segment.
struct SettingRow {
  const char* name;
  DataType type;
  // For a STRING the record's count becomes elements × length. DNS, with 2 strings of 24, gets a
  // count of 48.
  uint16_t elements;  // element count; for a STRING the number of strings
  uint16_t length;    // STRING: the length of one string
  // Only read for non-STRING rows: a STRING's byte size is always its count.
  uint16_t bytes;     // an explicit byte size where it differs from the type's, else 0
  // A SettingAccessorId, later passed to CallSettingAccessor with the row's storage and byte size.
  uint8_t accessor;
  Storage storage;
  // Copied into the record's aliasLink. For a BOOL8 it is the bit within the shared byte, for
  // example 32 for QXIO1netEnable in kFlagsB. IndexSettingsTable also searches for the value 32,
  // and IsSecretSetting compares it with kSettingSecretFlags.
  int32_t flags;  // BOOL8: the mask
  const char* units;
  // Becomes the record's description text, for example "300..1460" for TCPMSS; an empty range
  // becomes the shared empty text.
  const char* range;
  // Byte offset inside the charger block; read only for kCharger rows.
  uint8_t chargerOffset;
};

// One string of `length` bytes, which is also its whole size.
constexpr SettingRow Str(const char* name, uint16_t length, SettingAccessorId accessor, int32_t flags,
                         Storage storage = kOwn) {
  return {name, kTypeString, 1, length, 0, static_cast<uint8_t>(accessor), storage, flags, "", "", 0};
}
// `elements` strings of `length` bytes each, kept as a two-dimensional STRING.
constexpr SettingRow Strs(const char* name, uint16_t elements, uint16_t length, SettingAccessorId accessor,
                          int32_t flags) {
  return {name, kTypeString, elements, length, 0, static_cast<uint8_t>(accessor), kOwn, flags, "", "", 0};
}
// One value; `range` is kept as the description, and `storage` lets a row use no storage or a
// shared one.
constexpr SettingRow Num(const char* name, DataType type, SettingAccessorId accessor, int32_t flags,
                         const char* range = "", Storage storage = kOwn) {
  return {name, type, 1, 0, 0, static_cast<uint8_t>(accessor), storage, flags, "", range, 0};
}
// An array of `elements` values with optional units; it always gets its own storage.
constexpr SettingRow Nums(const char* name, DataType type, uint16_t elements, SettingAccessorId accessor,
                          int32_t flags, const char* units = "") {
  return {name, type, elements, 0, 0, static_cast<uint8_t>(accessor), kOwn, flags, units, "", 0};
}
// One value with a units text and no range.
constexpr SettingRow WithUnits(const char* name, DataType type, SettingAccessorId accessor, int32_t flags,
                               const char* units) {
  return {name, type, 1, 0, 0, static_cast<uint8_t>(accessor), kOwn, flags, units, "", 0};
}
// A BOOL8 bit in one of the shared flag bytes. Its accessor is the empty one, which answers 0 in
// every mode.
constexpr SettingRow Flag(const char* name, int32_t mask, Storage byte) {
  return {name, kTypeBool8, 1, 0, 0, static_cast<uint8_t>(kAccessorEmpty), byte, mask, "", "", 0};
}
// A cellular value. Every Cell and CellText row gets the same 600-byte storage, so these rows
// overlay one another from its first byte.
constexpr SettingRow Cell(const char* name, DataType type, int32_t flags, const char* range = "") {
  return {name, type, 1, 0, 0, static_cast<uint8_t>(kAccessorEmpty), kCellular, flags, "", range, 0};
}
// A cellular text overlaid on that same storage; CellState, at 600 bytes, is the largest of them.
constexpr SettingRow CellText(const char* name, uint16_t length, int32_t flags) {
  return {name, kTypeString, 1, length, 0, static_cast<uint8_t>(kAccessorEmpty), kCellular, flags, "", "", 0};
}
// `length` matters only when `type` is STRING (PQ900OSVersion, PQ900OSDate); the others pass 0.
constexpr SettingRow Charger(const char* name, DataType type, uint16_t length, SettingAccessorId accessor,
                             int32_t flags, uint8_t offset) {
  return {name, type, 1, length, 0, static_cast<uint8_t>(accessor), kCharger, flags, "", "", offset};
}
// The four MQTT intervals and ports are UINT2 values moved by the 2-byte short accessor: their size is
// 2 bytes, so that neither the accessor nor an element offset reaches past the setting.
constexpr SettingRow MqttShort(const char* name, const char* range) {
  return {name, kTypeUint2, 1, 0, 2, static_cast<uint8_t>(kAccessorShort), kOwn, 0, "", range, 0};
}

// kAccessors holds no routine at kAccessorNone, so CallSettingAccessor returns 0 for these rows
// without calling anything.
constexpr auto R = kAccessorNone;
constexpr auto b = kAccessorByte;
constexpr auto s = kAccessorShort;
constexpr auto l = kAccessorLong;
constexpr auto f = kAccessorFloat;
constexpr auto t = kAccessorText;
constexpr auto i = kAccessorIpAddress;
// EmptyAccessor: the row has storage, but every access through the accessor returns 0 and changes
// nothing.
constexpr auto e = kAccessorEmpty;
// Passwords and keys.
constexpr auto k = kAccessorSecretText;

// Shorthands for the data types used in the row table.
constexpr DataType U1 = kTypeUint1;
constexpr DataType U2 = kTypeUint2;
constexpr DataType L = kTypeLong;
constexpr DataType F = kTypeFloat;

// clang-format off
constexpr SettingRow kRows[] = {
    Str("StationName", 64, e, 1),
    {"Security", L, 3, 0, 0, kAccessorSecurity, kOwn, 1, "", "", 0},
    Num("NodixAddress", L, e, 1),
    Str("NodixEncryptionKey", 64, k, -1),
    Str("NodixTCPPassword", 64, k, -1),
    WithUnits("CPUDriveFree", L, R, 0, "bytes"),                                          // 5
    WithUnits("CardBytesFree", F, R, 0, "bytes"),
    Num("USRDriveSize", L, l, 1),
    Num("ConfigComC5", U1, b, 1),
    Num("ConfigComC7", U1, b, 1),
    Str("VBLInfo", 128, e, -2),                                                           // 10
    Num("UTCOffset", L, l, 1),
    Str("NodixWebURL", 64, t, 1),
    Str("NodixWebHost", 64, t, 1),
    Num("NodixWebHandle", L, l, -2),
    Str("CloudConfigURL", 64, t, 1),                                                      // 15
    Str("NTPServer", 64, t, 1),
    Strs("DNS", 2, 24, e, -3),
    Num("IsRouter", kTypeBoolean, e, 1),
    Num("CommsMemAlloc", L, kAccessorCommsMemAlloc, 1),
    Str("RouteFilters", 1200, kAccessorRouteFilters, 1, kListText),                       // 20
    Nums("CentralRouters", L, 8, e, 1),
    WithUnits("USRDriveFree", L, R, -2, "bytes"),
    Str("FilesManager", 1200, e, 1),
    Str("IncludeFile", 64, t, 1),
    Num("MaxPacketSize", L, kAccessorMaxPacketSize, 1),                                   // 25
    Num("RS232Power", U1, b, 1),
    Num("RS232Handshaking", U2, s, 1),
    Num("RS232Timeout", U2, s, 1),
    Num("UDPBroadcastFilter", U2, e, 1),
    Str("HTTPHeader", 256, t, 1),                                                         // 30
    Num("IPTraceComport", U2, e, 1),
    Num("IPTraceCode", U2, e, 1),
    Flag("DeleteCardFilesOnMismatch", 128, kFlagsA),
    Str("PCAP", 1200, e, 1),
    Flag("USBEnumerate", 64, kFlagsA),                                                    // 35
    Flag("DisableLithium", 32, kFlagsA),
    Str("IPAddressUSB", 16, i, 2),
    Flag("SkipNodixRing", 16, kFlagsA),
    Flag("EthernetEnable", 128, kFlagsB),
    Str("EthernetInfo", 600, e, 0, kInfoText),                                            // 40
    Num("EthernetPower", U1, e, 1),
    Str("IPAddressEth", 16, i, 2),
    Str("IPMaskEth", 16, i, 2),
    Str("IPGateway", 16, i, 2),
    Flag("QXIO1netEnable", 32, kFlagsB),                                                  // 45
    Flag("QXIO2netEnable", 16, kFlagsB),
    Str("QXIOInfo", 600, e, 2, kInfoText),
    Strs("IPAddressQXIO", 2, 48, i, 2),
    Strs("IPMaskQXIO", 2, 48, i, 2),
    Strs("IPGatewayQXIO", 2, 48, i, 2),                                                   // 50
    Num("pppInterface", L, l, 2),
    Str("PPPInfo", 600, e, 1, kInfoText),
    Str("pppIPAddr", 16, t, 1),
    Str("pppIPMask", 16, t, 1),
    Str("pppUsername", 64, t, 1),                                                         // 55
    Str("pppPassword", 64, k, -1),
    Str("pppDial", 80, t, 1),
    Str("pppDialResponse", 80, t, 1),
    Str("KeepAliveURL", 64, t, 1),
    Num("KeepAliveMin", U2, s, 1, "0,5,10,15,30,60,120,180,240,300,360,480,720"),         // 60
    Flag("HTTPEnabled", 1, kFlagsC),
    Flag("NodixWebEnabled", 64, kFlagsC),
    Flag("FTPEnabled", 4, kFlagsC),
    Flag("TelnetEnabled", 2, kFlagsC),
    Flag("PingEnabled", 8, kFlagsC),                                                      // 65
    Num("NodixPort", U2, s, 1),
    Num("FTPPort", U2, s, 1),
    Num("HTTPPort", U2, s, 1),
    Str("FTPUserName", 64, t, 1),
    Str("FTPPassword", 64, k, -1),                                                        // 70
    Str("NodixTCPClients", 1200, e, 1, kListText),
    Str("TrustedHosts", 1200, e, 1, kListText),
    Num("TCPMSS", U2, s, 1, "300..1460"),
    Num("TLSConnections", U1, b, 2),
    Flag("HTTPSEnabled", 16, kFlagsC),                                                    // 75
    Num("HTTPSPort", U2, s, 2),
    Str("TLSstatus", 1200, e, -2, kListText),
    Str("TLSPassword", 64, k, -1),
    Nums("Baudrate", L, 14, l, -5),
    Nums("Beacon", L, 15, l, -5, "secs"),                                                 // 80
    Nums("Verify", L, 15, l, -5, "secs"),
    Strs("Neighbors", 14, 64, e, -4),
    CellText("CellAPN", 128, 1),
    Cell("CellStateInt", U1, -2),
    CellText("CellState", 600, -2),                                                       // 85
    Cell("CellRSSI", L, -2),
    Cell("CellRSRP", L, -2),
    Cell("CellECIO", F, -2),
    Cell("CellRSRQ", F, -2),
    Str("CellInfo", 600, e, -2, kInfoText),                                               // 90
    Str("CellStatus", 600, e, 1, kInfoText),
    Cell("CellUsageToday", F, -2),
    Cell("CellUsageYesterday", F, -2),
    Cell("CellUsageMonth", F, -2),
    Cell("CellUsageLastMonth", F, -2),                                                    // 95
    Cell("CellBillingDay", U1, 1, "1..28"),
    Cell("CellDiversity", U1, 1, "0..1"),
    Cell("CellIPProtocol", U1, 1, "0..2"),
    Cell("CellRoaming", U1, 1, "0..1"),
    Str("CellOSUpdate", 600, e, 1, kInfoText),                                            // 100
    Str("CellModOTAUpdate", 600, e, 1, kInfoText),
    CellText("CellNetCellID", 24, -2),
    Cell("CellNetBand", U2, -2),
    WithUnits("CellPwrStartTime", U2, s, 1, "Min"),
    WithUnits("CellPwrDuration", U2, s, 1, "Min"),                                        // 105
    WithUnits("CellPwrRepeat", U2, s, 1, "Min"),
    MqttShort("MQTTStatusInterval", "0..1440"),
    MqttShort("MQTTStateInterval", "0..1440"),
    Str("MQTTBaseTopic", 257, t, 0),
    Str("MQTTAccountID", 64, e, 0, kNoStorage),                                           // 110
    Str("MQTTEndpoint", 256, t, 0),
    MqttShort("MQTTPortNumber", "0..65535"),
    Str("MQTTClientID", 64, t, 0),
    Str("MQTTUserName", 256, t, 0),
    Str("MQTTPassword", 256, k, 0),                                                       // 115
    Str("MQTTWillTopic", 64, t, 0),
    Str("MQTTWillMessage", 256, t, 0),
    Num("MQTTWillQoS", U1, b, 0, "0,1"),
    Num("MQTTWillRetain", U1, b, 0, "0,1"),
    Num("MQTTCleanSession", U1, b, 0, "0,1"),                                             // 120
    MqttShort("MQTTKeepAlive", "0..65535"),
    Num("MQTTEnable", U1, b, 0, "0..3"),
    Num("MorvaneCloudEnable", U1, e, 0, "0..1", kNoStorage),
    Num("MQTTState", U1, e, 0, "", kNoStorage),
    Num("WiFiConfig", U1, b, 0, "0,1,4,5,6,7"),                                           // 125
    Str("WiFiStatus", 380, e, 4, kInfoText),
    Str("IPAddressWiFi", 16, i, 2),
    Str("IPMaskWiFi", 16, i, 2),
    Str("IPGatewayWiFi", 16, i, 2),
    Str("WLANDomainName", 64, t, 0),                                                      // 130
    Str("WiFiSSID", 36, t, 0),
    Str("WiFiPassword", 64, k, -1),
    Num("WiFiRegion", U1, b, 0, "1..3"),
    Num("WiFiTxPowerLevel", U1, b, 0, "0..2"),
    Num("WiFiPowerMode", U1, b, 0, "0..2,88"),                                            // 135
    Num("WiFiEapMethod", U1, b, 0, "2,4"),
    Str("WiFiEapUser", 64, t, 0),
    Str("WiFiEapPassword", 128, k, -1),
    Num("WiFiChannel", U2, s, 0, "0..11"),
    Str("WiFiNetworks", 600, e, -2),                                                      // 140
    Num("WiFiFwdCode", U2, s, 0, "0..65535"),
    Num("RadioCarrier", U1, b, 0),
    Str("RadioVersion", 12, R, 0),
    Str("RadioSerialNum", 12, R, 0),
    Str("RadioModOS", 16, R, 0),                                                          // 145
    Num("RadioEnable", U1, b, 0, "0,1"),
    Num("RadioOpMode", U1, b, 0, "2,3,7"),
    Num("RadioFreqKey", U1, b, 0, "0..14"),
    Num("RadioHopVersion", U1, b, 0, "0..6"),
    Num("RadioHopSize", U1, b, 0, "50..112"),                                             // 150
    Num("RadioMaxPacket", U1, b, 0, "0..9"),
    Num("RadioMinPacket", U1, b, 0, "0..9"),
    Num("RadioDataRate", U1, b, 0, "2,3"),
    Num("RadioTxPwr", U1, b, 0, "0..10"),
    Num("RadioRetryTimeout", U1, b, 0, "8..255"),                                         // 155
    Num("RadioLowPwr", U1, b, 0, "0..31"),
    Num("RadioRepeaters", U1, b, 0, "0,1"),
    Num("RadioPacketRepeat", U1, b, 0, "0..9"),
    Num("RadioSlaveRetry", U1, b, 0, "1..9"),
    Num("RadioFreqRepeat", U1, b, 0, "0,1"),                                              // 160
    Num("RadioMMSync", U1, b, 0, "0,1"),
    Num("RadioSlaveRepeat", U1, b, 0, "0,1"),
    Num("RadioRxSubID", U1, b, 0, "0..15"),
    Num("RadioTxSubID", U1, b, 0, "0..15"),
    Num("RadioDiag", U1, b, 0, "0..128"),                                                 // 165
    Num("RadioRetryOdds", U1, b, 0, "0..9"),
    Num("RadioTxRate", U1, b, 0, "0,1"),
    Num("RadioNetID", U2, s, -6, "0..254,256..4095"),
    Num("RadioFreqZone", U2, s, 0, "0..65535"),
    Str("RadioModel", 6, R, 0),                                                           // 170
    Str("RadioStats", 1200, e, -2, kListText),
    Str("RadioOS", 16, R, 0),
    Str("RadioMAC", 20, R, 0),
    Num("RadioFirmwareVer", L, R, 0),
    Num("RadioModuleVer", L, R, 0),                                                       // 175
    {"RadioRSSI", L, 1, 0, 2, kAccessorEmpty, kOwn, -2, "", "", 0},
    Num("RadioRSSIAddr", U2, R, 0),
    Str("RadioAvailFreq", 20, R, 0),
    Str("RadioChanMask", 20, e, 0),
    Num("RadioNetID", U2, s, -7, "0..32767"),                                             // 180
    Num("RadioHopSeq", U1, b, 0, "0..9"),
    Num("RadioTxLevel", U1, b, 0, "0..4"),
    Num("RadioPwrMode", U1, b, 0, "0..3"),
    Num("RadioRetries", U1, b, 0, "0..3"),
    Num("RadioProtocol", U1, b, 0, "0,1"),                                                // 185
    Num("RadioEnable", U1, b, 0, "0,1"),
    Num("GOESEnabled", U1, b, 0),
    Num("GOESComport", U1, b, 0),
    Num("GOESMsgWindow", U1, b, 0),
    Num("GOESRepeatCount", U1, b, 0),                                                     // 190
    Num("GOESGainSetting", U1, b, 0),
    Str("GOESPlatformID", 12, t, 0),
    Num("GOESRTBaudRate", U2, s, 0),
    Num("GOESRTChannel", U2, s, 0),
    Num("GOESSTBaudRate", U2, s, 0),                                                      // 195
    Num("GOESSTChannel", U2, s, 0),
    Str("GOESRTInterval", 12, t, 0),
    Str("GOESSTInterval", 12, t, 0),
    Str("GOESSTOffset", 12, t, 0),
    Str("GOESid", 12, t, -2),                                                             // 200
    Str("GOESdateTime", 24, t, -2),
    Str("GOESversion", 28, t, -2),
    Num("GOESAntennaGain", U1, b, -2),
    Num("GOESCurrentbattery", F, f, -2),
    Num("GOESCurrenttemperature", U1, b, -2),                                             // 205
    Num("GOESbatteryBeforeTx", F, f, -2),
    Num("GOEStemperatureBeforeTx", U1, b, -2),
    Num("GOESbatteryDuringTx", F, f, -2),
    Num("GOESLatitude", kTypeDouble, e, -2),
    Num("GOESLongitude", kTypeDouble, e, -2),                                             // 210
    Num("GOESAltitude", F, f, -2),
    Str("GOESTimeLastGPSPosition", 20, t, -2),
    Num("GOESNumberOfMissedGPS", U1, b, -2),
    Str("GOESTimeLastMissedGPSFix", 20, t, -2),
    Num("GOESGPSAcquisitionStatus", U1, b, -2),                                           // 215
    Num("GOESGPSAntennaStatus", U1, b, -2),
    Num("GOESFailSafeIndicator", U1, b, -2),
    Num("GOESDurationOfTransmit", L, l, -2),
    Num("GOESForwardTxPower", F, f, -2),
    Num("GOESReflectedRfPower", F, f, -2),                                                // 220
    Num("GOESVSWR", F, f, -2),
    Num("GOESLastTxControlFlags", U1, b, -2),
    Str("GOESLastTxStartTime", 20, t, -2),
    Num("GOESLastTxChannel", U2, s, -2),
    Num("GOESLastTypeCode", U1, b, -2),                                                   // 225
    Num("GOESLastDatalength", U2, s, -2),
    Num("GOESLastHDRFlagWord", U1, b, -2),
    Num("GOESTxResultCode", U1, b, -2),
    Num("GOESCurrentTxState", U1, b, -2),
    Num("PQ900EnableChargeA", U1, b, 1),                                                  // 230
    Num("PQ900EnableChargeB", U1, b, 1),
    Num("PQ900EnableBatteryA", U1, b, 1),
    Num("PQ900EnableBatteryB", U1, b, 1),
    Num("PQ900BatteryAFamily", U1, b, 1),
    Charger("PQ900BatteryACapacity", F, 0, f, 1, 0),                                      // 235
    Charger("PQ900BatteryBFamily", U1, 0, b, 1, 4),
    Charger("PQ900BatteryBCapacity", F, 0, f, 1, 8),
    Charger("PQ900EnableChargeAMPPT", U1, 0, b, 1, 12),
    Charger("PQ900EnableChargeBMPPT", U1, 0, b, 1, 13),
    Charger("PQ900BatteryAParallel", U1, 0, b, 1, 14),                                    // 240
    Charger("PQ900BatteryBParallel", U1, 0, b, 1, 15),
    Charger("PQ900InputCurrentLimit", F, 0, f, 1, 16),
    Charger("PQ900BatteryADoDReset", U1, 0, b, 1, 20),
    Charger("PQ900BatteryBDoDReset", U1, 0, b, 1, 21),
    Charger("PQ900OSVersion", kTypeString, 16, t, -2, 22),                                // 245
    Charger("PQ900OSDate", kTypeString, 16, t, -2, 38),
    Charger("PQ900BoardRev", U2, 0, s, -2, 54),
    Charger("PQ900SerialNumber", U2, 0, s, -2, 56),
};
// clang-format on
static_assert(std::size(kRows) == kSettingCount);

// Null until the first SettingsTable call builds it: kSettingCount rows followed by the end row.
SettingRecord* gTable = nullptr;

// Copies `length` characters and returns the logger address of the copy; names, units and ranges
// are kept this way.
LoggerAddr StaticText(const char* text) {
  auto length = static_cast<uint32_t>(std::strlen(text));
  auto* copy = static_cast<char*>(StaticAlloc(length + 1));
  std::memcpy(copy, text, length);
  return AddrOf(copy);
}

// Storage bytes for a row of its own: never less than its values need, so that a read of the whole
// value stays inside the storage even where the declared size is smaller.
uint32_t OwnStorageBytes(const SettingRecord& r) {
  // A STRING's count is already in bytes. A value row needs count × TypeSize bytes, so RadioRSSI,
  // a LONG declared with 2 bytes, still gets a whole LONG of storage, because the larger of the
  // two sizes wins.
  uint32_t values = r.type == kTypeString ? r.count : r.count * static_cast<uint32_t>(TypeSize(r.type));
  return values > r.bytes ? values : r.bytes;
}

// Allocates the table and each shared storage exactly once, then fills every row from kRows in
// order. The end row is left as allocated apart from its three texts.
void BuildTable() {
  gTable = static_cast<SettingRecord*>(StaticAlloc((kSettingCount + 1) * sizeof(SettingRecord)));
  LoggerAddr empty = StaticText("");
  // Indexed by Storage; the kOwn and kNoStorage slots stay 0 and are never read.
  LoggerAddr shared[kCharger + 1] = {};
  shared[kFlagsA] = AddrOf(StaticAlloc(1));
  shared[kFlagsB] = AddrOf(StaticAlloc(1));
  shared[kFlagsC] = AddrOf(StaticAlloc(1));
  shared[kInfoText] = AddrOf(StaticAlloc(kInfoTextBytes));
  shared[kListText] = AddrOf(StaticAlloc(kListTextBytes));
  shared[kCellular] = AddrOf(StaticAlloc(kCellularBytes));
  shared[kCharger] = AddrOf(StaticAlloc(kChargerBlockBytes));

  for (int32_t n = 0; n < kSettingCount; ++n) {
    const SettingRow& row = kRows[n];
    SettingRecord& r = gTable[n];
    if (row.type == kTypeString) {
      // DNS: 2 × 24 = 48 bytes, stored as d1 = 2 strings of d2 = 24.
      r.count = static_cast<uint32_t>(row.elements) * row.length;
      if (row.elements > 1) {
        r.d1 = row.elements;
        r.d2 = row.length;
      } else {
        // A single string is one dimension of `count` characters: StationName gets d1 = 64 and d2
        // = 1.
        r.d1 = r.count;
        r.d2 = 1;
      }
      r.bytes = r.count;
    } else {
      r.count = row.elements;
      r.d1 = row.elements;
      r.d2 = 1;
      // The explicit size wins where it is given: the MQTT shorts get 2 and RadioRSSI gets 2.
      // Otherwise the size is elements × TypeSize.
      r.bytes = row.bytes != 0 ? row.bytes : row.elements * static_cast<uint32_t>(TypeSize(row.type));
    }
    r.d3 = 1;
    r.firstIndex = 1;
    r.type = row.type;
    r.access = row.accessor;
    // Each row gets its own copy of its name; RowName and the lookups read it back through
    // HostPtr.
    r.name = StaticText(row.name);
    // Rows without units or range all point at the one empty text made above.
    r.units = row.units[0] != 0 ? StaticText(row.units) : empty;
    r.description = row.range[0] != 0 ? StaticText(row.range) : empty;
    // The flags word is kept as aliasLink; the group search and IsSecretSetting read it there.
    r.aliasLink = row.flags;
    switch (row.storage) {
      // OwnStorageBytes is computed from the record just filled in, so it must come after count,
      // bytes and type are set.
      case kOwn: r.offset = AddrOf(StaticAlloc(OwnStorageBytes(r))); break;
      case kNoStorage: r.offset = 0; break;
      // PQ900OSDate, for example, is block + 38, and its 16 bytes end at 54, where PQ900BoardRev
      // begins.
      case kCharger: r.offset = shared[kCharger] + row.chargerOffset; break;
      // Every row naming the same shared storage receives the same address.
      default: r.offset = shared[row.storage]; break;
    }
  }
  // The end row: an empty name, nothing else.
  gTable[kSettingCount].name = empty;
  // The name alone marks the end row (IsEndRow); units and description get the empty text so that
  // readers of those fields find a text too.
  gTable[kSettingCount].units = empty;
  gTable[kSettingCount].description = empty;
}

// Goes through SettingsTable, so the first lookup of any row builds the table.
const char* RowName(int32_t row) { return HostPtr<const char>(SettingsTable()[row].name); }
// True only for the end row, as every row in kRows has a non-empty name.
bool IsEndRow(int32_t row) { return RowName(row)[0] == 0; }
// The first row with exactly this name, or the end row.
int32_t RowNamed(const char* name) {
  // Case-sensitive, from row 0. For duplicated names (RadioNetID at rows 168 and 180, RadioEnable
  // at 146 and 186) it finds the first.
  int32_t row = 0;
  while (!IsEndRow(row) && std::strcmp(RowName(row), name) != 0) ++row;
  return row;
}

// The group bounds are found walking forward from the previous bound. A search that meets the end row
// stops the walk: that row is the end.
struct Walk {
  // The cursor: each search starts where the last one matched, so the bounds must be searched in
  // table order.
  int32_t row = 0;
  // Once set, every later search returns 0 at once, so every remaining bound reads 0.
  bool stopped = false;

  template <typename Match>
  int32_t Find(Match match) {
    // Keeps a failed walk from resuming past the end row.
    if (stopped) return 0;
    for (; !IsEndRow(row); ++row) {
      // Returns with the cursor still on the match, so the next search starts on that same row.
      if (match(row)) return row;
    }
    // The cursor is left on the end row; IndexSettingsTable takes that as the end when the walk
    // has stopped.
    stopped = true;
    return 0;
  }
  // Exact, case-sensitive name match from the cursor on.
  int32_t Named(const char* name) {
    return Find([name](int32_t r) { return std::strcmp(RowName(r), name) == 0; });
  }
  // The row after the named one.
  int32_t After(const char* name) {
    // A failed search returns 0 and leaves the cursor on the end row.
    int32_t found = Named(name);
    if (stopped) return 0;
    // CellPwrRepeat is row 106, so this returns 107 (MQTTStatusInterval), which is both the
    // cellular end and the MQTT first.
    row = found + 1;
    return row;
  }
};

}  // namespace

// Builds the table on first call; every later call returns the same table.
SettingRecord* SettingsTable() {
  if (gTable == nullptr) BuildTable();
  return gTable;
}

// Pointer arithmetic against the table: a pointer outside the kSettingCount rows, the end row
// included, gives -1.
int32_t SettingRowOf(const FieldRecord* setting) {
  const SettingRecord* table = SettingsTable();
  if (setting < table || setting >= table + kSettingCount) return -1;
  return static_cast<int32_t>(setting - table);
}

// The setting's name text, read through HostPtr from its logger address.
const char* SettingName(const SettingRecord* setting) { return HostPtr<const char>(setting->name); }

// Builds the table if needed, then walks it once to set the group bounds and the end row.
void IndexSettingsTable() {
  SettingsTable();
  // A second indexing starts again from zero bounds.
  for (auto& group : gSettingGroups) group = {0, 0};
  Walk walk;
  auto& g = gSettingGroups;
  // UTCOffset is row 11 and EthernetEnable row 39, so General spans rows 11 to 38.
  g[kSettingGroupGeneral].first = walk.Named("UTCOffset");
  g[kSettingGroupGeneral].end = g[kSettingGroupEthernet].first = walk.Named("EthernetEnable");
  // The Ethernet group ends at the first row after its first whose flags word is 32.
  if (!walk.stopped) ++walk.row;
  // The walk steps past EthernetEnable (flags 128). The first later row with flags 32 is
  // QXIO1netEnable at row 45. DisableLithium also has 32, but at row 36 it is never reached.
  g[kSettingGroupEthernet].end = g[kSettingGroupQxio].first =
      walk.Find([](int32_t r) { return SettingsTable()[r].aliasLink == 32; });
  // pppInterface, row 51, closes the QXIO group and opens PPP.
  g[kSettingGroupQxio].end = g[kSettingGroupPpp].first = walk.Named("pppInterface");
  // HTTPEnabled, row 61, closes PPP and opens the services group.
  g[kSettingGroupPpp].end = g[kSettingGroupServices].first = walk.Named("HTTPEnabled");
  // TLSConnections, row 74, closes services and opens TLS.
  g[kSettingGroupServices].end = g[kSettingGroupTls].first = walk.Named("TLSConnections");
  // Baudrate, row 79, closes TLS and opens the peer-network group.
  g[kSettingGroupTls].end = g[kSettingGroupNodix].first = walk.Named("Baudrate");
  // The peer-network group ends after the first row with the accessor of Neighbors.
  uint32_t neighbours = SettingsTable()[RowNamed("Neighbors")].access;
  // Neighbors uses the empty accessor. From Baudrate (79), rows 79 to 81 use the long accessor, so
  // the match is Neighbors at 82 and the group ends at 83.
  int32_t last = walk.Find([neighbours](int32_t r) { return SettingsTable()[r].access == neighbours; });
  if (!walk.stopped) walk.row = last + 1;
  // A walk that stopped leaves this bound 0, like every other failed bound.
  g[kSettingGroupNodix].end = g[kSettingGroupCellular].first = walk.stopped ? 0 : walk.row;
  // CellPwrRepeat, row 106, makes 107 the cellular end and the MQTT first.
  g[kSettingGroupCellular].end = g[kSettingGroupMqtt].first = walk.After("CellPwrRepeat");
  // MQTTEnable is row 122, so MQTT ends at 123.
  g[kSettingGroupMqtt].end = walk.After("MQTTEnable");
  // No Wi-Fi or radio group bounds in this system; the satellite search starts again from row 0.
  if (!walk.stopped) walk.row = 0;
  // GOESEnabled is found at row 187 after the restart from row 0.
  g[kSettingGroupSatellite].first = walk.Named("GOESEnabled");
  // GOESCurrentTxState is row 229, so the charger group begins at 230.
  g[kSettingGroupSatellite].end = g[kSettingGroupCharger].first = walk.After("GOESCurrentTxState");
  // PQ900SerialNumber is row 248, so the charger end is 249, the end row.
  g[kSettingGroupCharger].end = walk.After("PQ900SerialNumber");

  // A stopped walk already sits on the end row; otherwise the end row is counted up to from row 0.
  int32_t end = walk.stopped ? walk.row : 0;
  if (!walk.stopped) {
    while (!IsEndRow(end)) ++end;
  }
  // Nonzero once any row exists, which stops FindSettingRow from indexing again.
  gSettingsEndRow = end;
}

int32_t FindSettingRow(const char* name) {
  // Indexes on first use. The match is case-insensitive, unlike RowNamed, and the first of any
  // duplicated names wins.
  if (gSettingsEndRow == 0) IndexSettingsTable();
  for (int32_t row = 0; row < gSettingsEndRow; ++row) {
    if (StrCmpNoCase(name, RowName(row)) == 0) return row;
  }
  return -1;
}

SettingRecord* FindSetting(const char* name) {
  int32_t row = FindSettingRow(name);
  // Null when no row matches; otherwise points into the table built by SettingsTable.
  return row < 0 ? nullptr : SettingsTable() + row;
}

bool IsSecretSetting(const SettingRecord* setting) {
  // Either test is enough: MQTTPassword has flags 0 but uses the secret-text accessor, so it still
  // counts.
  return setting->aliasLink == kSettingSecretFlags || setting->access == kAccessorSecretText;
}

uint32_t CallSettingRecordAccessor(const SettingRecord* setting, SettingAccessArgs& args) {
  // The accessor gets the row's storage address and its byte size: 2 for the MQTT shorts, 48 for
  // DNS.
  return CallSettingAccessor(setting->access, setting->offset, args, static_cast<int32_t>(setting->bytes));
}

// ---- the device settings table ----

namespace {

// `offset` is relative to the base handed to CallDeviceSettingAccessor; `size` and `accessor` are
// passed on as for a settings row.
struct DeviceSetting {
  uint16_t id;
  int16_t offset;
  int32_t size;
  uint32_t accessor;
};
// Marks the last entry; the lookups stop on it and never match it.
constexpr uint16_t kDeviceSettingsEnd = 0xFFFF;
// Holds only the end entry, so DeviceSettingCount is 0.
constexpr DeviceSetting kDeviceSettings[] = {
    {kDeviceSettingsEnd, 0, 0, kAccessorInvalid},
};
// The entries before the end entry.
int32_t DeviceSettingCount() {
  // Counts entries up to the end marker.
  int32_t n = 0;
  while (kDeviceSettings[n].id != kDeviceSettingsEnd) ++n;
  return n;
}

}  // namespace

// -1 when no entry has `id`; on a match it writes the entry's position to `index`, then returns 9
// for a float accessor and 0 for any other.
int32_t FindDeviceSetting(int32_t id, int32_t* index) {
  for (int32_t n = 0; kDeviceSettings[n].id != kDeviceSettingsEnd; ++n) {
    if (kDeviceSettings[n].id != id) continue;
    *index = n;
    // No entry uses a DOUBLE accessor: only the float accessor is told apart.
    return kDeviceSettings[n].accessor == kAccessorFloat ? 9 : 0;
  }
  return -1;
}

uint32_t CallDeviceSettingAccessor(int32_t index, LoggerAddr base, SettingAccessArgs& args) {
  // An index outside the entries returns 0 without calling an accessor.
  if (index < 0 || index >= DeviceSettingCount()) return 0;
  const DeviceSetting& entry = kDeviceSettings[index];
  // The offset is signed, so a negative one lands before `base`: an offset of -4 gives base - 4
  // through unsigned wrap-around.
  return CallSettingAccessor(entry.accessor, base + static_cast<uint32_t>(static_cast<int32_t>(entry.offset)),
                             args, entry.size);
}
