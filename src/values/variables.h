// Variables and the symbol table.
//
// All variables of a program (Public, Dim, the parameters and locals of Subs and Functions, aliases and
// the compiler's temporaries) live in one array of VariableRecords, gVariables. Their values live in two
// data areas (0 for Dim and locals, 1 for Public). A record's descriptor is a FieldRecord, the layout
// that table fields and settings share, so that lookups hand out variables and table fields alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/memory.h"
#include "values/statement_record.h"
#include "values/data_types.h"

// 16 words, shared by table fields, the descriptor of every variable, settings and the static field
// definitions of the system tables.
struct FieldRecord {
  uint32_t count;          // element count (STRING: total bytes); 0 marks an absent entry
  uint32_t d1, d2, d3;     // dimensions, 1 for a dimension not given
  uint32_t firstIndex;     // 1
  uint32_t bytes;          // size in bytes
  uint32_t offset;         // variables: word offset x 4; table fields: offset in the record;
                           // settings: storage address
  DataType type;
  uint32_t access;         // 0 normal, 1 read-only; in settings the accessor (1 means none)
  LoggerAddr name;         // owned copy
  LoggerAddr units;        // the empty text until Units sets it
  LoggerAddr description;  // table fields: processing name; settings: range text; variables: empty
  int32_t aliasLink;       // variables: alias chain (below); settings: flags and BOOL8 mask
  uint32_t word13;         // variables: 0
  uint32_t word14;         // variables: 0
  uint32_t word15;         // variables: the low byte is the data area
};
static_assert(sizeof(FieldRecord) == 64);
static_assert(offsetof(FieldRecord, firstIndex) == 16);
static_assert(offsetof(FieldRecord, type) == 28);
static_assert(offsetof(FieldRecord, name) == 36);
static_assert(offsetof(FieldRecord, aliasLink) == 48);
static_assert(offsetof(FieldRecord, word15) == 60);

using VariableDescriptor = FieldRecord;

// Flags bit 15: declared but not yet referenced (what -u reports). Bits 0-14 hold the pointer form of a
// pointer variable.
constexpr uint16_t kVariableNotReferenced = 0x8000;

// The kinds a record is made with.
constexpr uint8_t kKindDim = 9;
constexpr uint8_t kKindPublic = 10;
constexpr uint8_t kKindLocal = 12;  // parameter or local of a Sub or Function

struct VariableRecord {
  // The first six words are the operand head that FindVariable copies out and that the expression code
  // carries for a variable operand.
  uint16_t flags;
  uint8_t area;           // 1 for Public, 0 for everything else
  uint8_t byteInWord;     // an alias of a byte (UINT1) element: its byte within the word at wordOffset
  uint32_t wordOffset;    // position of the value in its data area, in 4-byte words
  uint32_t count;         // element count (STRING: total bytes)
  uint32_t d1, d2, d3;
  VariableDescriptor descriptor;
  LoggerAddr initialValues;  // the declaration's initial values, 0 when none
  int32_t aliasOf;           // index of the aliased variable, -1 for none
  uint32_t option;           // 0, or the option given at creation (a Function pointer's SubRecord)
  int32_t pointerState[2];   // the evaluator's; the second starts at -1
  uint32_t declarationLine;  // gCurrentLine at creation, 0 inside a StructureType declaration
  uint8_t kind;              // kKindDim, kKindPublic, kKindLocal, or 0
  uint8_t dimCount;          // dimensions written in the declaration (0..3)
  uint8_t oneCharFlag;       // declared as a STRING of length 1
  uint8_t unused;
};
static_assert(sizeof(VariableRecord) == 116);
static_assert(offsetof(VariableRecord, wordOffset) == 4);
static_assert(offsetof(VariableRecord, d3) == 20);
static_assert(offsetof(VariableRecord, descriptor) == 24);
static_assert(offsetof(VariableRecord, initialValues) == 88);
static_assert(offsetof(VariableRecord, pointerState) == 100);
static_assert(offsetof(VariableRecord, declarationLine) == 108);
static_assert(offsetof(VariableRecord, kind) == 112);

constexpr int kOperandHeadWords = 6;
constexpr int kVariableNameLimit = 39;
constexpr int kMaxDimensions = 3;

// The table never moves: it grows in place, 100 records at a time, inside a span of this many records.
constexpr int32_t kVariableGrowth = 100;
constexpr int32_t kVariableCapacityLimit =
    static_cast<int32_t>(kMaxAllocation / sizeof(VariableRecord)) / kVariableGrowth * kVariableGrowth;

extern VariableRecord* gVariables;
extern int32_t gVariableCount;

// Next free word of each data area, plus 4 (the word offset of a new variable is the counter minus 4;
// the 4 words are the area's 12-byte header and 4-byte footer). A counter stops at kDataAreaWordsRefused,
// one word past what one allocation holds: the area is refused when pass 1 ends, and no declaration can
// wrap it to a small area before that.
extern uint32_t gDataAreaNext[2];
// Where the values of each area start, and where they end. During pass 1 both bases are a dummy word and
// both ends the largest signed 32-bit value; base <= address < end tells a variable address.
extern LoggerAddr gDataAreaBase[2];
extern LoggerAddr gDataAreaEnd[2];
constexpr int32_t kDataAreaHeaderBytes = 12;
constexpr int32_t kDataAreaFooterBytes = 4;
constexpr LoggerAddr kDataAreaOpenEnd = 0x7FFFFFFF;
constexpr uint32_t kDataAreaWordsRefused = static_cast<uint32_t>(kMaxAllocation / 4) + 1;

// Set by FindVariable from the record found: its dimension count (plus one for a STRING) and its
// one-character flag. The expression compiler reads them right after the call.
extern uint8_t gFoundDimCount;
extern uint8_t gFoundCharFlag;

// The routine whose declaration or body is being compiled, null otherwise: FindVariable looks at its
// parameters and locals first. Kept by the statement parser and the parameter access.
extern SubRecord* gCurrentSub;
// The StructureType declaration that is open, 0 otherwise (its members get declaration line 0). Kept by
// the structure-type declarations.
extern LoggerAddr gCurrentStructureType;

// The pass-1 reset of the symbol table: no variables, both counters 4, both bases the dummy word with
// the open end. Releases the table, so a test that resets the heap calls this first.
void ResetVariables();
// End of pass 1: allocates both data areas, zeroed, each gDataAreaNext words laid out as a 12-byte
// header, the values and a 4-byte footer; the base is the first value byte. An area past 128 MiB is
// "Out of memory." at the current line, which ends the run.
void AllocateDataAreas();

// `out` of CreateVariable: null puts the record into gVariables; OutsideTable() allocates it on its own.
inline uint32_t* OutsideTable() { return reinterpret_cast<uint32_t*>(~uintptr_t{0}); }

// Creates a variable; returns its descriptor, or null when the name is too long or the table cannot
// grow. Its size is not refused here, however large: the area holding it is, when pass 1 ends. A count
// or byte size past 32 bits is kept as INT32_MAX, larger than any area.
//   dims: d1, d2, d3 (rewritten for a STRING, whose length becomes an extra innermost dimension)
//   out: null, OutsideTable(), or a buffer: with option 1 the record is marked not yet referenced and
//        out[0] receives the record's address; with any other option out receives the operand head
//   kindWord: kind in bits 0-7, dimension count in bits 24-31
//   size: element size, or the stored length of a STRING
//   wordOffset: used only for an alias; otherwise the area's counter decides
//   aliasOf: index of the aliased variable, or a negative number
//   byteInWord: an alias of a byte array's element: the element's byte within the word at wordOffset
FieldRecord* CreateVariable(uint32_t dims[3], const char* name, uint32_t* out, uint32_t kindWord,
                            uint32_t size, uint32_t wordOffset, DataType type, int32_t aliasOf,
                            uint32_t option, uint32_t byteInWord = 0);

// Finds a variable by name (the current routine's locals first); null when none. With `head`, copies the
// operand head there, writes the record's index to `index` (when given) and sets gFoundDimCount and
// gFoundCharFlag.
FieldRecord* FindVariable(const char* name, uint32_t* head, int32_t* index);
// The first variable of that name that is no routine local, or -1. `exact` compares the whole texts
// (blanks too); otherwise the name ends at its first blank or tab and only blanks and tabs may follow.
int32_t FindGlobalVariableIndex(const char* name, bool exact);
// The indexes of the variables that are no aliases, per data area in table order (their word offsets
// grow with it), and of the aliases.
const std::vector<int32_t>& VariablesOfArea(int area);
const std::vector<int32_t>& AliasVariables();

inline VariableRecord* VariableRecordOf(FieldRecord* descriptor) {
  return reinterpret_cast<VariableRecord*>(reinterpret_cast<uint8_t*>(descriptor) -
                                           offsetof(VariableRecord, descriptor));
}
inline const VariableRecord* VariableRecordOf(const FieldRecord* descriptor) {
  return reinterpret_cast<const VariableRecord*>(reinterpret_cast<const uint8_t*>(descriptor) -
                                                 offsetof(VariableRecord, descriptor));
}
inline const char* FieldName(const FieldRecord* field) { return HostPtr<const char>(field->name); }

// Where the variable's value lives: base of its area + word offset x 4, and for an alias of a byte
// element its byte within that word.
inline LoggerAddr VariableValueAddress(const VariableRecord& v) {
  return gDataAreaBase[v.area & 1] + v.wordOffset * 4 + v.byteInWord;
}


// The name of the variable whose storage starts at `wordOffset` of data area `area` (the first such in
// declaration order), or " " when none does; bounds messages name variables by it.
const char* VariableNameAt(uint32_t wordOffset, uint32_t area);

// The step between the elements of that variable when an element is passed by its address: 8 for a
// DOUBLE, 1 for a byte (UINT1) variable, 4 for every other kind. A variable record in compiled code
// keeps its area and offset but not its type once it becomes an address form.
uint32_t AddressedElementBytes(uint32_t wordOffset, uint32_t area);
