// The device settings: station identity, serial ports, network interfaces and services, cellular and
// Wi-Fi modems, radios, the satellite transmitter and the charger. A program sees them as the `Settings`
// table. Each setting is a SettingRecord (the FieldRecord layout) in the logger address space; its
// accessor word names the routine that the logger's settings service calls to print, set, serialise,
// compare or locate the value. The compiler reads only the descriptions (names, types, sizes, read-only)
// and never calls an accessor.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "values/setting_record.h"
#include "values/variables.h"

// Rows before the end row (whose name is empty).
constexpr int32_t kSettingCount = 249;
// Rows that other settings' accessors consult.
constexpr int32_t kSettingRowSecurity = 1;
constexpr int32_t kSettingRowNodixEncryptionKey = 3;

// What the accessor is asked to do.
enum SettingAccessMode : int32_t {
  kSettingPrint = 0,          // write the value as text to the print output; result 0
  kSettingSetElement = 1,     // index >= 0: store the new value; result 0
  kSettingSerialise = 2,      // append a 2-byte length and the value to the message; result 0
  kSettingSetFromBytes = 3,   // store the value read from received bytes (big-endian); result 0
  kSettingCompareAndSet = 4,  // store the new value; result 1 when the stored value changed
  kSettingAddress = 5,        // result: the address where the value can be read
};

// The settings print stream: a bounded text that every print appends to (always terminated).
struct SettingText {
  char* text;
  int32_t size;
  int32_t length;
};

// A settings message that serialise appends to. Bytes that do not fit are dropped and `overflow` is set.
struct SettingMessage {
  uint8_t* bytes;
  int32_t capacity;
  int32_t length;
  int32_t overflow;
};

// The argument list of an accessor call.
struct SettingAccessArgs {
  int32_t mode = kSettingPrint;
  // Set element: the element index (a negative index stores nothing).
  int32_t index = 0;
  // Set element and compare and set: the new value's address; set from bytes: the received bytes.
  // Set element of a text: the address of a word holding the text's address; of a float: the address
  // of a word holding the address of a DOUBLE. Compare and set of a text: the text's address.
  LoggerAddr value = 0;
  // Set from bytes: how many bytes were received.
  int32_t length = 0;
  // Serialise of a text: the window of the text to send (offset and most bytes).
  int32_t windowOffset = 0;
  int32_t windowMax = 0x7FFF;
  SettingMessage* message = nullptr;  // serialise
  SettingText* print = nullptr;       // print
};

// Calls accessor `id` on `storage` (size in bytes). Ids 0 and 1 and unknown ids do nothing and give 0.
uint32_t CallSettingAccessor(uint32_t id, LoggerAddr storage, SettingAccessArgs& args, int32_t size);
// Calls the accessor of a setting on its own storage and size.
uint32_t CallSettingRecordAccessor(const SettingRecord* setting, SettingAccessArgs& args);

// The first row of the table (its 250 records are built in the static segment on first use).
SettingRecord* SettingsTable();
// The row of `setting` in the table, or -1 when it is no entry of the table (the end row included).
int32_t SettingRowOf(const FieldRecord* setting);
// The setting's name (row 0 .. end row).
const char* SettingName(const SettingRecord* setting);

// The first setting named `name` (case ignored, trailing blanks and tabs ignored) before the end row,
// or null. Of two rows with one name only the first is ever found.
SettingRecord* FindSetting(const char* name);
int32_t FindSettingRow(const char* name);

// True for the settings whose value is a password or a key: no print path may show it in clear.
bool IsSecretSetting(const SettingRecord* setting);

// Groups of settings whose bounds IndexSettingsTable records: the first row and the row after the last.
enum SettingGroup : int32_t {
  kSettingGroupGeneral,    // UTCOffset ..
  kSettingGroupEthernet,   // EthernetEnable ..
  kSettingGroupQxio,       // QXIO1netEnable ..
  kSettingGroupPpp,        // pppInterface ..
  kSettingGroupServices,   // HTTPEnabled ..
  kSettingGroupTls,        // TLSConnections ..
  kSettingGroupNodix,      // Baudrate .. Neighbors
  kSettingGroupCellular,   // CellAPN .. CellPwrRepeat
  kSettingGroupMqtt,       // MQTTStatusInterval .. MQTTEnable
  kSettingGroupWifi,       // no bounds: stays {0, 0}
  kSettingGroupRadio,      // no bounds: stays {0, 0}
  kSettingGroupSatellite,  // GOESEnabled .. GOESCurrentTxState
  kSettingGroupCharger,    // PQ900EnableChargeA .. PQ900SerialNumber
  kSettingGroupCount,
};
struct SettingGroupBounds {
  int32_t first;
  int32_t end;
};
extern SettingGroupBounds gSettingGroups[kSettingGroupCount];
// The end row: the first row with an empty name (249). 0 until the table is indexed; every settings
// lookup stops there.
extern int32_t gSettingsEndRow;

// Indexes the table once, before the compile: the group bounds and the end row.
void IndexSettingsTable();

// The device settings table: {id, storage offset, size, accessor} entries ended by the id 0xFFFF. It
// holds only its end entry.
// -1 when no entry has that id; else its index in *index, and 18 when its accessor is the DOUBLE
// accessor, 9 when it is the float accessor, 0 otherwise.
int32_t FindDeviceSetting(int32_t id, int32_t* index);
// Calls the accessor of entry `index` on (base + the entry's storage offset, args, the entry's size).
// An index that names no entry does nothing and gives 0.
uint32_t CallDeviceSettingAccessor(int32_t index, LoggerAddr base, SettingAccessArgs& args);

// For each "%" in `format`: skips blanks, commas, tabs and parentheses in the text, then converts:
// "d" unsigned decimal digits into a uint32_t destination, "hd" into a uint16_t destination, "*" takes
// the width (int) from the arguments, "s" copies up to width - 1 characters, stopping at NUL, comma, tab
// or a parenthesis, and terminates the copy. After each number one further character is skipped (never
// the terminator). Returns the position reached in the text.
const char* ScanSettingText(const char* text, const char* format, ...);

// The route filters list: up to 16 filters of four 16-bit numbers; a filter whose first number is 0
// ends the list. Set from bytes loads the active list; compare and set fills the pending list, which
// the settings service makes active when the settings are applied.
constexpr int32_t kRouteFilterMax = 16;
const int16_t* ActiveRouteFilters();
const int16_t* PendingRouteFilters();
