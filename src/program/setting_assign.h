// SetStatus and SetSetting: an assignment to a device setting, a field of the ConstTable, or (SetStatus
// only) a field of the Status table, named by a constant text "Name", "Name(index)" or "Table.Field". A
// constant value assigned in the declaration area takes effect while compiling and leaves no record. A
// device setting is only announced (SettingChanged), never changed, and no message shows a value.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "program/scan.h"
#include "values/variables.h"

struct SettingAssignRecord {
  RecordHead head;
  LoggerAddr value;
  LoggerAddr valueCode;
  LoggerAddr field;   // SettingRecord or FieldRecord
  LoggerAddr target;  // the field's storage plus the element offset
  uint32_t kind;      // kAssign* below
};
static_assert(sizeof(SettingAssignRecord) == 32);

constexpr uint32_t kAssignStatus = 0;
constexpr uint32_t kAssignSetting = 1;
constexpr uint32_t kAssignConstTable = 2;

// Returns the record, 0 (no record) or, after some errors, the unfinished record.
LoggerAddr CompileStatusSettingAssign(uint32_t* header, int32_t statusAllowed);
// The size of one element of a field by its DataType.
int32_t AssignElementSize(const FieldRecord* field);
// Where an assignment to a device setting or a Status field is announced; it changes nothing here.
void SettingChanged(LoggerAddr record, LoggerAddr field, LoggerAddr destination, LoggerAddr source);

LoggerAddr ExecSetFloat(LoggerAddr record);
LoggerAddr ExecSetLong(LoggerAddr record);
LoggerAddr ExecSetString(LoggerAddr record);
