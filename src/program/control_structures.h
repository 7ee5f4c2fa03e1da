// Control structures: If ... ElseIf ... Else ... EndIf, Select ... Case ... EndSelect, Do ... Loop with
// While or Until at either end, While ... Wend, For ... Next, and the statements that leave them. Blocks are
// wired while compiling: an opening record keeps the address of the next field of the record to jump to
// (a link), so that at run time every executor returns the next record to run. The blocks open at a
// statement are kept in three lists (gOpenFor, gOpenDo, gOpenIfSelect) of nodes that live inside the
// opening records; gScanDepth counts the blocks opened since the last Scan.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "program/scan.h"

// The keyword words that pass 1 stores after End, Exit and NEXT.
constexpr uint32_t kBlockWordIfSelect = 0;
constexpr uint32_t kBlockWordSub = 3;   // SUB and FUNCTION
constexpr uint32_t kBlockWordProg = 4;  // also a bare End or Exit
constexpr uint32_t kBlockWordTable = 5;
constexpr uint32_t kBlockWordScan = 6;
constexpr uint32_t kBlockWordSubScan = 7;
constexpr uint32_t kBlockWordDo = 8;
constexpr uint32_t kBlockWordFor = 9;

// The condition kinds of Do and Loop: the keyword word (While 1, Until 0) or none.
constexpr uint32_t kLoopWhile = 1;
constexpr uint32_t kLoopUntil = 0;
constexpr uint32_t kLoopNoCondition = 0x80000000u;

// ---- For ... Next ----

// The loop node, kept inside the For record; the Next record and ExitFor point at it.
struct ForNode {
  LoggerAddr variable;    // the loop variable's address (set at Next; 0: evaluate the code)
  LoggerAddr step;        // step address, or 0
  LoggerAddr end;         // end address, or 0
  uint32_t variableWord;  // at For the parameter word, from Next on the variable's code
  LoggerAddr stepCode;    // 0: no step
  LoggerAddr endCode;
  uint32_t stepType;  // type classes (LONG, DOUBLE or 0 for FLOAT)
  uint32_t endType;
  LoggerAddr exitLink;  // the Next record's next field
  LoggerAddr bodyLink;  // the For record's next field
  LoggerAddr previous;  // the For node opened before this one
};
static_assert(sizeof(ForNode) == 44);

struct ForRecord {
  RecordHead head;
  LoggerAddr start;
  LoggerAddr startCode;
  uint32_t startType;
  ForNode node;
  uint8_t sequence;
  uint8_t oneByteVariable;  // the loop variable is a one-byte element
  uint8_t pad[2];
};
static_assert(sizeof(ForRecord) == 72);
static_assert(offsetof(ForRecord, node) == 24);

struct NextRecord {
  RecordHead head;
  LoggerAddr node;  // the For node, 0 for a Next without For
  uint8_t sequence;
  uint8_t pad[3];
};
static_assert(sizeof(NextRecord) == 20);

// ---- If and Select ----

struct IfSelectNode {
  LoggerAddr firstAlternative;  // the first ElseIf, Else or Case record (or the EndIf record)
  LoggerAddr endIf;             // the EndIf record
  LoggerAddr previous;          // the If or Select node opened before this one
  LoggerAddr savedPending;      // the pending alternative slot of this structure while an inner one is open
};
static_assert(sizeof(IfSelectNode) == 16);

struct IfSelectRecord {
  RecordHead head;
  LoggerAddr conditionCode;
  LoggerAddr conditionAddress;
  IfSelectNode node;
  LoggerAddr selectValue;  // run time: address of the Select value
  uint8_t flags;           // kIfSelectElseSeen, kIfSelectCaseSeen
  uint8_t state;           // kBranchNotTaken or kBranchTaken
  uint8_t kind;            // kStructureIf or kStructureSelect
  uint8_t sequence;
};
static_assert(sizeof(IfSelectRecord) == 44);
static_assert(offsetof(IfSelectRecord, node) == 20);

constexpr uint8_t kIfSelectElseSeen = 0x01;
constexpr uint8_t kIfSelectCaseSeen = 0x80;
constexpr uint8_t kBranchTaken = 1;
constexpr uint8_t kBranchNotTaken = 128;
constexpr uint8_t kStructureIf = 0;
constexpr uint8_t kStructureSelect = 1;

// ElseIf, Else and Case.
struct AlternativeRecord {
  RecordHead head;
  LoggerAddr node;             // the If or Select node
  LoggerAddr nextAlternative;  // the next alternative, or the EndIf record
  LoggerAddr conditionCode;    // 0: none
  uint8_t kind;                // kAlternativeCondition, kAlternativeCase or kAlternativeElse
  uint8_t sequence;
  uint8_t pad[2];
};
static_assert(sizeof(AlternativeRecord) == 28);

constexpr uint8_t kAlternativeCondition = 0;  // ElseIf
constexpr uint8_t kAlternativeCase = 1;       // Case with values
constexpr uint8_t kAlternativeElse = 128;     // Else, Case Else

struct EndIfRecord {
  RecordHead head;
  LoggerAddr node;  // 0 for an EndIf without If
};
static_assert(sizeof(EndIfRecord) == 16);

// ---- Do ... Loop and While ... Wend ----

struct DoNode {
  uint32_t kind;  // kLoopWhile, kLoopUntil or kLoopNoCondition
  LoggerAddr conditionCode;
  LoggerAddr conditionAddress;
  LoggerAddr bodyLink;  // the Do record's next field
  LoggerAddr exitLink;  // the Loop record's next field
  LoggerAddr previous;  // the Do node opened before this one
};
static_assert(sizeof(DoNode) == 24);

struct DoRecord {
  RecordHead head;
  DoNode node;
  uint8_t sequence;
  uint8_t pad[3];
};
static_assert(sizeof(DoRecord) == 40);

struct LoopRecord {
  RecordHead head;
  LoggerAddr nonZeroLink;  // taken when the condition holds
  LoggerAddr zeroLink;     // taken when it does not
  LoggerAddr conditionAddress;
  LoggerAddr conditionCode;
  uint32_t kind;  // as in DoNode
  uint8_t sequence;
  uint8_t pad[3];
};
static_assert(sizeof(LoopRecord) == 36);

// ExitDo and ExitFor.
struct ExitLoopRecord {
  RecordHead head;
  LoggerAddr node;  // the Do or For node; 0 outside one
};
static_assert(sizeof(ExitLoopRecord) == 16);

// The slot that the next alternative of the innermost If or Select fills (0 when none).
extern LoggerAddr gPendingBranch;

// ---- compile side ----
// The handlers of the instruction table (If, WHILE, SELECT, CASE, Do, Loop, Else, FOR, NEXT, End, EndIf and
// EndSelect, ElseIf, WEND, ExitDo, ExitFor, Exit) are declared in statements/handlers/control_structures.h.

// Opens an If (kStructureIf) or a Select (kStructureSelect) on the parameter word of its condition or value.
LoggerAddr OpenIfSelect(uint8_t kind, uint32_t conditionWord);
// Adds an alternative of `kind` to the innermost If or Select; `hasCondition` tells whether a condition or a
// Case list (`conditionWord`) is given. kStopPass2 when no structure is open.
LoggerAddr AddElseCase(uint8_t kind, bool hasCondition, uint32_t conditionWord);
// Closes the innermost If or Select (EndIf, EndSelect, End If, End Select).
LoggerAddr CloseIfSelect();
// Opens a Do or While loop with its condition kind and the parameter word of its condition.
LoggerAddr OpenDoWhile(uint32_t kind, uint32_t conditionWord);
// Closes the innermost Do or While loop (Loop, Wend); kLoopNoCondition takes the Do's condition.
LoggerAddr CloseLoopWend(uint32_t kind, uint32_t conditionWord);
// For from the four words of the FOR clause: variable, start, end, step (0 when not given).
LoggerAddr CompileFor(const uint32_t* clause);
LoggerAddr CloseFor();
LoggerAddr ExitDo();
LoggerAddr ExitFor();
// End and Exit with PROG: stops the program.
LoggerAddr MakeStopRecord();

// ---- run side ----
LoggerAddr ExecIf(LoggerAddr record);
LoggerAddr ExecSelect(LoggerAddr record);
LoggerAddr ExecAlternative(LoggerAddr record);
LoggerAddr ExecEndIf(LoggerAddr record);
LoggerAddr ExecDo(LoggerAddr record);
LoggerAddr ExecLoop(LoggerAddr record);
LoggerAddr ExecForLong(LoggerAddr record);
LoggerAddr ExecForFloat(LoggerAddr record);
LoggerAddr ExecForDouble(LoggerAddr record);
LoggerAddr ExecNextLong(LoggerAddr record);
LoggerAddr ExecNextFloat(LoggerAddr record);
LoggerAddr ExecNextDouble(LoggerAddr record);
LoggerAddr ExecExitDo(LoggerAddr record);
LoggerAddr ExecExitFor(LoggerAddr record);
LoggerAddr ExecStop(LoggerAddr record);
