// The layout of a setting's record, which the evaluator reads besides the settings table: the words of
// a setting and the accessor ids that its word 8 holds.
#pragma once

#include <cstdint>

#include "values/variables.h"

// Words of a setting: 0 element count (STRING: total bytes); 1-3 dimensions (count, 1, 1), for a STRING
// array (elements, string length, 1); 4 first index 1; 5 size in bytes; 6 storage (0 when the setting
// has only an accessor); 7 DataType; 8 accessor id (kAccessorNone: read-only); 9 name; 10 units text;
// 11 range text; 12 flags (BOOL8: the flag's mask in its shared byte; -1: holds a password or a key);
// 13-15 zero.
using SettingRecord = FieldRecord;

// Flags word of the settings that hold a password or a key.
constexpr int32_t kSettingSecretFlags = -1;

// Accessor ids: the index into the static table of accessor routines. 0 is never a routine; 1 means
// none, so the setting is read-only.
enum SettingAccessorId : uint32_t {
  kAccessorInvalid = 0,
  kAccessorNone = 1,
  kAccessorByte = 2,
  kAccessorShort = 3,
  kAccessorLong = 4,
  kAccessorFloat = 5,
  kAccessorText = 6,
  kAccessorIpAddress = 7,
  kAccessorEmpty = 8,
  kAccessorSecurity = 9,
  kAccessorMaxPacketSize = 10,
  kAccessorCommsMemAlloc = 11,
  kAccessorRouteFilters = 12,
  // The text accessor of a setting that holds a password or a key: as the text accessor, but what it
  // prints or serialises is a mask, never the stored text.
  kAccessorSecretText = 13,
  kAccessorCount = 14,
};
