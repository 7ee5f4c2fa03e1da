// The constant table: the logger's predefined constants, the station-name constant and the program's
// own constants, with the reading of numeric literals and constant names.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "values/statement_record.h"

// Records in use, the records allocated, and how many of the first records are built in.
extern ConstRecord* gConstTable;
extern int32_t gConstCount;
extern int32_t gConstCapacity;
extern int32_t gBuiltinConstCount;

constexpr int32_t kConstTableStep = 100;
constexpr int32_t kPredefinedConstCount = 144;
constexpr int32_t kProtectedConstCount = 100;
constexpr int32_t kConstNameSize = 40;  // 39 characters and the terminator
// The station-name setting's storage: a text of 64 bytes, empty until the setting is set.
constexpr int32_t kStationNameSize = 64;

struct PredefinedConst {
  const char* name;
  int32_t value;          // also the FLOAT value
  const char* text;       // null but for OSVERSION
  bool isProtected;       // refused as the name of a program constant
};
extern const PredefinedConst kPredefinedConstants[kPredefinedConstCount];

// The sorted (as signed numbers) Crc32NoCase values of the protected names.
const int32_t* PredefinedConstHashes();

// Fills the table afresh: the predefined constants, then "StationNameSetting", whose text is the
// station-name storage (`stationName`; null gives an empty text of kStationNameSize bytes).
void InitConstTable(LoggerAddr stationName = 0);

// Makes room for one more record and returns the zeroed record at the cursor; CommitConstRecord then
// adds it to the table. A record that is not committed is overwritten by the next NewConstRecord.
ConstRecord* NewConstRecord();
void CommitConstRecord();
// Copies at most 39 characters of `name` and the terminator into the record's name field; returns
// false when the name was longer.
bool SetConstName(ConstRecord* record, const char* name);
// Copies `text` into a new block of the logger address space and returns its address.
LoggerAddr StoreConstText(const char* text);

// The first record of that name (without regard to case), or null.
ConstRecord* FindConst(const char* name);

// The kinds ParseNumber is asked for.
enum NumberKind : int32_t {
  kNumberLong = 0,
  kNumberFloat = 1,
  kNumberOwnType = 2,
  kNumberDouble = 3,
};
// Token codes of what ParseNumber read.
constexpr int32_t kTokenLongLiteral = 308;
constexpr int32_t kTokenFloatLiteral = 270;
constexpr int32_t kTokenDoubleLiteral = 319;
constexpr int32_t kTokenTextConstant = 305;

// A text of 1 to 15 decimal digits and nothing else: its value lies below 2^53, so a double holds it
// exactly and strtod and strtoll read it as the sum of its digits does. False for any other text.
bool ReadShortDigits(const char* text, long long* value);

// Reads a number or a constant name into `value` (4 bytes; 8 for a DOUBLE result; a text constant
// stores its text's LoggerAddr) and returns the token code of what it read, or 0 when the text is no
// number and no constant. A constant read with the LONG kind answers 270 (not 308): callers only test
// for non-zero.
int32_t ParseNumber(const char* text, void* value, int32_t kind);

// 0 when a new constant may take the name; -1 after reporting "%s is a predefined CONST." or
// "%s is already declared as a CONST.".
int CheckConstName(const char* name);

// The text of the first constant of that name that has a text, else the name itself. The User form
// looks among the program's own constants only.
const char* ConstSubstitute(const char* name);
const char* ConstSubstituteUser(const char* name);

// 0 when key lies in the sorted table[first..last], -1 otherwise.
int FindSortedInt(const int32_t* table, int32_t first, int32_t last, int32_t key);
