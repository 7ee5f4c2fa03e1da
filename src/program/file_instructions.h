// FileManage, RunProgram, CalFile, NewFile and CardFlush: the instructions that touch the logger's file
// system. Drive names are checked while compiling when the file name is a constant; the executors reach
// files only through the host's logger-file operations, which touch no host file.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "program/scan.h"

struct FileManageRecord {
  RecordHead head;
  LoggerAddr name;
  LoggerAddr nameCode;
  uint32_t nameIsVariable;
  uint32_t failures;
  uint8_t attribute;
  uint8_t pad[3];
};
static_assert(sizeof(FileManageRecord) == 32);

struct CalFileRecord {
  RecordHead head;
  LoggerAddr optionCode, variableCode, nameCode;
  LoggerAddr option, variable, name;
  int32_t count;
  uint8_t nameIsVariable;
  uint8_t warned;
  uint8_t sequence;
  uint8_t pad;
};
static_assert(sizeof(CalFileRecord) == 44);

struct NewFileRecord {
  RecordHead head;
  uint32_t drive;  // 1 + the position of the drive found in the NewFile drive list, 0 when none
  LoggerAddr flag;
  LoggerAddr flagCode;
  uint32_t flagClass;
  LoggerAddr name;
};
static_assert(sizeof(NewFileRecord) == 32);

// The FileManage and RunProgram drive and extension checks on a record: the record, or -1 after a
// failure; with `quiet` set nothing is reported.
LoggerAddr CheckFileManage(LoggerAddr record, int32_t quiet);
// 1 when the first four characters of `name` are one of the drive names of `drives` (case ignored).
bool HasDrive(const char* name, const char* const* drives, int count);
// The calibration file of `bytes` bytes: the bytes, then their signature least significant byte first.
// Returns the file's length; `file` must hold bytes + 2.
int32_t BuildCalibrationFile(const uint8_t* values, int32_t bytes, uint8_t* file);

LoggerAddr ExecFileManage(LoggerAddr record);
LoggerAddr ExecCalFile(LoggerAddr record);
LoggerAddr ExecNewFile(LoggerAddr record);
LoggerAddr ExecCardFlush(LoggerAddr record);
