// What the expressions and the statement floor ask of the instruction families above them: structure
// types and table fields (tables), Functions (program), terminals and ports (measure), serial ports,
// XML, voice words and the pass-1 declarations of the communications side (comms).
//
// The floors below the families cannot name the families' functions, so they call them through this
// table. Each entry starts as a stand-in that answers as if the family had nothing to say (nothing
// found, nothing done); InstallFamilyServices (driver/install_family_services.h) puts in the families'
// own functions before a compile starts. The entries carry the names of the functions they call.
#pragma once

#include <cstdint>

#include "base/memory.h"

struct FieldRecord;
struct SubRecord;
struct TableRecord;

struct FamilyServices {
  // ---- structure types (tables) ----
  uint32_t (*findStructureType)(const char* name, int32_t create);
  void (*declareStructureVariable)(uint32_t typeId, const char* name, int32_t count, uint8_t kind,
                                   int32_t position);
  FieldRecord* (*addStructureField)(TableRecord* record, const FieldRecord* field, const void* initial);
  FieldRecord* (*findOpenStructureMember)(const char* name);
  int32_t (*isStructureVariable)(const char* name);
  int32_t (*findStructureVariable)(const char* name, uint32_t* typeId);
  uint32_t (*structureInstanceId)(LoggerAddr owner, int32_t position, LoggerAddr value);

  // ---- qualified names and the system tables (tables) ----
  int32_t (*findRecordParam)(uint32_t* operand, int32_t index, int32_t mode);
  void (*readTableFieldOperand)(uint32_t* operand, uint32_t* destination, bool structureValue);
  TableRecord* (*selectedTable)(int32_t selector, uint32_t fieldWord);
  LoggerAddr (*tableRecordValues)(TableRecord* table, int32_t recordsBack, uint32_t time[2]);
  const char* (*constTableName)();
  TableRecord* (*constTableRecord)();
  FieldRecord* (*constTableFields)();
  int32_t (*constTableFieldCount)();
  void (*refreshConstTableText)();

  // ---- Functions and the mode words (program) ----
  int32_t (*functionArgumentSlots)(const SubRecord* sub);
  LoggerAddr (*runUserFunction)(uint32_t* argumentsEnd, const uint32_t* stackFloor, LoggerAddr subRecord);
  void (*pass1ModeWord)(int index);

  // ---- terminals and ports (measure) ----
  int32_t (*allocPort)(int32_t terminal, uint32_t useKind, const char* instructionName, int32_t option);
  int32_t (*requirePortC)(int32_t port);

  // ---- serial ports, XML, voice words, ESS and SNMP (comms) ----
  LoggerAddr (*checkSerialOpenParameter)(int32_t step, int32_t value);
  LoggerAddr (*createXmlParser)(int32_t levels, int32_t attributes);
  char* (*loadVoiceWordList)(const char* word, char* accumulated);
  void (*checkEssVariables)(int32_t declaringKind);
  void (*parseSnmpVariable)(const char* text);
  uint32_t (*runSerialOpen)(uint32_t*& stk);
  uint32_t (*runComPortIsActive)(uint32_t*& stk);
  uint32_t (*runXmlParse)(uint32_t*& stk);
  int32_t (*wirelessArrayIndex)(const char* name);
};
extern FamilyServices gFamilyServices;
// The stand-ins that gFamilyServices starts with.
FamilyServices StandInFamilyServices();

// The port-use kind of a serial port booked by AllocPort.
inline constexpr uint32_t kPortUseCom = 4;
