/*
 * Supplies do-nothing functions for every entry of the FamilyServices table, each answering as if
 * nothing was found or done. The constant kStandIns lists them in the table's field order.
 * gFamilyServices starts out equal to kStandIns, and StandInFamilyServices returns a copy of it.
 */
#include "expr/family_services.h"

namespace {

uint32_t NoStructureType(const char*, int32_t) { return 0; }
void NoStructureVariable(uint32_t, const char*, int32_t, uint8_t, int32_t) {}
FieldRecord* NoStructureField(TableRecord*, const FieldRecord*, const void*) { return nullptr; }
FieldRecord* NoFieldNamed(const char*) { return nullptr; }
// One function serves both isStructureVariable and wirelessArrayIndex.
int32_t NoneNamed(const char*) { return 0; }
int32_t NoStructureTable(const char*, uint32_t*) { return 0; }
uint32_t NoStructureInstance(LoggerAddr, int32_t, LoggerAddr) { return 0; }
// -3: no such table (nothing was reported).
int32_t NoRecordParam(uint32_t*, int32_t, int32_t) { return -3; }
void NoFieldRead(uint32_t*, uint32_t*, bool) {}
TableRecord* NoSelectedTable(int32_t, uint32_t) { return nullptr; }
LoggerAddr NoRecordValues(TableRecord*, int32_t, uint32_t*) { return 0; }
const char* NoName() { return nullptr; }
TableRecord* NoTable() { return nullptr; }
FieldRecord* NoFields() { return nullptr; }
int32_t NoCount() { return 0; }
void Nothing() {}
int32_t NoArgumentSlots(const SubRecord*) { return 0; }
LoggerAddr NoFunctionRun(uint32_t*, const uint32_t*, LoggerAddr) { return 0; }
void NoModeWord(int) {}
int32_t NoPort(int32_t, uint32_t, const char*, int32_t) { return 1; }
// Passes every port through unchanged.
int32_t PortAsGiven(int32_t port) { return port; }
LoggerAddr NoSerialOpenStep(int32_t, int32_t) { return 0; }
LoggerAddr NoXmlParser(int32_t, int32_t) { return 0; }
// Hands back the accumulated list untouched, so callers keep what they already collected.
char* NoVoiceWord(const char*, char* accumulated) { return accumulated; }
void NoDeclaration(int32_t) {}
void NoTextDeclaration(const char*) {}
// Serves all three run entries; it leaves the stack reference unmoved and returns 0.
uint32_t NoSlot(uint32_t*&) { return 0; }

constexpr FamilyServices kStandIns = {
    NoStructureType,  NoStructureVariable, NoStructureField, NoFieldNamed,      NoneNamed,
    NoStructureTable, NoStructureInstance, NoRecordParam,    NoFieldRead,       NoSelectedTable,
    NoRecordValues,   NoName,              NoTable,          NoFields,          NoCount,
    Nothing,          NoArgumentSlots,     NoFunctionRun,    NoModeWord,        NoPort,
    PortAsGiven,      NoSerialOpenStep,    NoXmlParser,      NoVoiceWord,       NoDeclaration,
    NoTextDeclaration, NoSlot,             NoSlot,           NoSlot,            NoneNamed,
};

}  // namespace

FamilyServices StandInFamilyServices() { return kStandIns; }

constinit FamilyServices gFamilyServices = kStandIns;
