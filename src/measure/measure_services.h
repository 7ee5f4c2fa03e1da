// What the compiler core, the data tables and the expressions use of the measurement and peripheral
// subsystem. The module list is defined in measure_state.cpp; the functions are filled by the
// measurement code as its families land.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "expr/family_services.h"
#include "statements/pass1_counts.h"

// One peripheral-bus module that the program uses; the list is in registration order.
struct BusModuleRecord {
  LoggerAddr next;          // 0 ends the list
  uint32_t addressWord;     // bits 0-6 bus address, bits 7-8 bus port
  int32_t typeCode;         // ModuleTypeTable code
  int32_t imageLength;      // bytes; 0 while the module has no image
  int32_t receiveCount;     // receive records on the list in `receiveList`
  int32_t variableSwitchCount;
  LoggerAddr rateRangeUse;  // analog family work records
  LoggerAddr referenceReadCount;
  LoggerAddr image;         // the configuration image bytes
  LoggerAddr receiveList;
  LoggerAddr vibratingWireConfig;
  int32_t registeredTicks;
};
static_assert(sizeof(BusModuleRecord) == 48);

// Head of the module list (0 when the program uses no module).
extern LoggerAddr gBusModules;
inline constexpr uint32_t kBusAddressMask = 0x7F;

// Name of a module type code, or null when the code is not in the module type table.
const char* ModuleTypeName(int32_t typeCode);
// The name to show, `none` for a code not in the table: the messages show "(null)", the module image's
// line "NULL".
const char* ModuleTypeNameOr(int32_t typeCode, const char* none);
inline const char* ModuleNameText(int32_t typeCode) { return ModuleTypeNameOr(typeCode, "(null)"); }

// gCalibrateStatementCount, counted by pass 1, is in statements/pass1_counts.h.
// Compiles the built-in background slow sequence; called by the compile driver between the passes.
void CompileBackgroundSequence();
// Handlers of Calibrate, PanelTemp and Battery; pass 1 calls each once with a null statement.
LoggerAddr CompileCalibrate(uint32_t* header);
LoggerAddr CompilePanelTemp(uint32_t* header);
LoggerAddr CompileBattery(uint32_t* header);
// The analog range code for an expected signal in mV (parameter kind 38); marks its calibration range.
int32_t RangeCodeForMillivolts(float millivolts);
// Finishes the layout of a CAN block group hung on a scan's deferred items (at NextScan).
void FinishCanBlock(LoggerAddr item);
// Parse hooks.
void BuildPq900StatusTable(int index, uint32_t* header);
void CheckQrbBeginPort(int index, uint32_t* header);
// Run time: 1 when the charger answered a valid 64-byte record into `buffer`.
int32_t ReadChargerRecord(uint8_t* buffer);
// Books a terminal (0..7; a serial port index for kind 4) for a use kind, with the pulse-count option
// for pulse counting (else 0); reports a conflict when the name is given. Returns 0 when the use was
// granted, otherwise the number of conflicts (1 for an invalid terminal or port).
int32_t AllocPort(int32_t terminal, uint32_t useKind, const char* instructionName, int32_t option);
// kPortUseCom (a serial port's use kind) is in expr/family_services.h.
// Returns the port constant; reports "Port must be C1..C8." unless it lies in 101..108.
int32_t RequirePortC(int32_t port);
// "%s %s must be a declared %svariable that can be resolved during compilation."; returns the error count.
int ReportUnresolvedVariable(const char* parameterName, const char* instructionName, int32_t line,
                             int32_t isPublic);
// Registers a module of the peripheral bus (creates the bus status table with the first module).
void AddBusModule(uint32_t* moduleRecord);

