/*
 * Points the lower floors' service hooks at the instruction families' functions: gInstructionName
 * gets a bounds-checked lookup into InstructionTable, and each slot of gFamilyServices gets the
 * matching structure, table, port, XML or wireless function. Only the global table is filled here.
 */
#include "driver/install_family_services.h"

#include "base/diagnostics.h"
#include "comms/com_ports.h"
#include "comms/comms_services.h"
#include "comms/wireless.h"
#include "comms/xml_reader.h"
#include "expr/family_services.h"
#include "measure/measure_services.h"
#include "program/pipeline_analysis.h"
#include "program/program_services.h"
#include "program/subroutines.h"
#include "statements/instruction_count.h"
#include "statements/instruction_table.h"
#include "tables/data_table.h"
#include "tables/qualified_names.h"
#include "tables/structure_types.h"
#include "tables/system_tables.h"

namespace {
// Both index 0 and any index at or past kInstructionCount give nullptr, so callers must handle a
// missing name. For example, index kInstructionCount - 1 returns the last entry's name.
const char* InstructionName(int32_t index) {
  return index > 0 && index < kInstructionCount ? InstructionTable[index].name : nullptr;
}
}  // namespace

void InstallFamilyServices() {
  gInstructionName = InstructionName;
  // The reference writes straight into the global table, so each assignment below changes
  // gFamilyServices itself. Running this again only stores the same functions.
  FamilyServices& s = gFamilyServices;
  s.findStructureType = FindStructureType;
  s.declareStructureVariable = DeclareStructureVariable;
  s.addStructureField = AddStructureField;
  s.findOpenStructureMember = FindOpenStructureMember;
  s.isStructureVariable = IsStructureVariable;
  s.findStructureVariable = FindStructureVariable;
  s.structureInstanceId = StructureInstanceId;
  s.findRecordParam = FindRecordParam;
  s.readTableFieldOperand = ReadTableFieldOperand;
  s.selectedTable = SelectedTable;
  s.tableRecordValues = TableRecordValues;
  s.constTableName = ConstTableName;
  s.constTableRecord = ConstTableRecord;
  s.constTableFields = ConstTableFields;
  s.constTableFieldCount = ConstTableFieldCount;
  s.refreshConstTableText = RefreshConstTableText;
  s.functionArgumentSlots = FunctionArgumentSlots;
  s.runUserFunction = RunUserFunction;
  s.pass1ModeWord = Pass1ModeWord;
  s.allocPort = AllocPort;
  s.requirePortC = RequirePortC;
  s.checkSerialOpenParameter = CheckSerialOpenParameter;
  s.createXmlParser = CreateXmlParser;
  s.loadVoiceWordList = LoadVoiceWordList;
  s.checkEssVariables = CheckEssVariables;
  s.parseSnmpVariable = ParseSnmpVariable;
  s.runSerialOpen = RunSerialOpen;
  s.runComPortIsActive = RunComPortIsActive;
  s.runXmlParse = RunXmlParse;
  s.wirelessArrayIndex = WirelessArrayIndex;
}
