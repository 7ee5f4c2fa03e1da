// The table declaration instructions (DataTable ... EndTable and the table options), the instructions
// that call or change a table from the program, and ApplyAndRestartSequence. The card and table-file
// outputs and GetRecord belong to the table-storage code.

#include "tables/table_instructions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/compile_state.h"
#include "values/constants.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "base/format.h"
#include "statements/handlers/table_instructions.h"
#include "statements/instruction_table.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "base/text_util.h"
#include "base/host_platform.h"
#include "program/program_services.h"
#include "values/address_lookup.h"
#include "values/data_types.h"
#include "tables/table_runtime.h"
#include "tables/table_sizing.h"
#include "tables/tables_services.h"

// Head of the singly linked MetaData list, chained through each record's `link` field; the
// compile-state reset clears it, so each compile starts with an empty list.
LoggerAddr gMetaDataList = 0;
// Set once ApplyAndRestartSequence has made its task; a second declaration is refused, and
// EndApplyAndRestartSequence needs it set.
uint8_t gRestartTaskCreated = 0;

namespace {

// GetParam fills the code word and returns the address, so an operand holds either a value address
// or the code to evaluate.
Operand FetchOperand(uint32_t word) {
  Operand o{};
  o.value = GetParam(&o.code, word);
  return o;
}

// Like FetchOperand, but GetParamType also gives the type class, so the executor can read a
// variable by its own type.
LongOperand FetchLongOperand(uint32_t word) {
  LongOperand o{};
  o.value = GetParamType(&o.code, word, &o.typeClass);
  return o;
}

// Allocates a request computed in 64 bits; one past the allocation limit ends the compile as MemAlloc
// does for any request over the limit.
void* AllocSized(int64_t bytes) {
  // The comparison is made in 64 bits before narrowing, so a product above kMaxAllocation reaches
  // MemAlloc as -1 rather than as a truncated int32.
  return MemAlloc(bytes > kMaxAllocation ? -1 : static_cast<int32_t>(bytes));
}

// The table being declared.
TableRecord* OpenTable() { return TableAt(gTableCount); }

// The clock pair a table is timed by, when it lies where a word can name it.
LoggerAddr MainSecondClock() { return InRegion(&gScanClocks[0]) ? AddrOf(&gScanClocks[0].second) : 0; }

// Any open If/Select, Do, For or conditional counts; table options are refused inside any of them.
bool AnyStructureOpen() {
  return gOpenIfSelect != 0 || gOpenDo != 0 || gOpenFor != 0 || gOpenConditionalCount > 0;
}

// The source name cut to 6 characters followed by `suffix`.
void CaseTableName(char* destination, const char* source, const char* suffix) {
  // Seven bytes hold six characters and the terminator; for example "Temperature" with suffix "03"
  // gives "Temper03", and with "WC" gives "TemperWC".
  char stem[7];
  StrCopyBounded(stem, source, sizeof stem);
  FormatBounded(destination, kTableNameLimit + 1, "%s%s", stem, suffix);
}

// The index table of a WorstCase ranking: a Time and a RankVar field of NumCases elements each.
LoggerAddr WorstCaseIndexFields(int32_t numCases) {
  // The texts are made on the first call only and shared by every WorstCase index table.
  static const LoggerAddr kTime = StaticText("Time");
  static const LoggerAddr kRankVar = StaticText("RankVar");
  static const LoggerAddr kDate = StaticText("date");
  static const LoggerAddr kEmpty = StaticText("");
  // The Time block takes 8 bytes per case at offset 0 and the RankVar block 4 bytes per case right
  // after it; with 3 cases that is 24 + 12 = 36 bytes, matching the index table's numCases * 12
  // record size.
  auto* f = static_cast<FieldRecord*>(MemAlloc(2 * static_cast<int32_t>(sizeof(FieldRecord))));
  auto n = static_cast<uint32_t>(numCases);
  f[0] = FieldRecord{n, n, 1, 1, 1, 8 * n, 0, kTypeNsec, 0, kTime, kDate, kEmpty, 0, 0, 0, 0};
  f[1] = FieldRecord{n, n, 1, 1, 1, 4 * n, 8 * n, kTypeFloat, 0, kRankVar, kEmpty, kEmpty, 0, 0, 0, 0};
  return AddrOf(f);
}

// Registered with the compile-state reset, so each compile starts with no MetaData records and no
// restart task.
void ResetTableInstructionState() {
  gMetaDataList = 0;
  gRestartTaskCreated = 0;
}
CompileStateReset gTableInstructionReset(&ResetTableInstructionState);

}  // namespace

// Reports and returns 1 outside a DataTable or inside an open structure. Callers differ on what
// follows: some return 0 (no record), FillStop and DataTime stop pass 2.
int32_t CheckInTableDeclaration(const char* instructionName) {
  if (gOpenTableDepth == 0) {
    ReportError("%s must be used inside a table declaration.", instructionName);
    return 1;
  }
  if (AnyStructureOpen()) {
    ReportError("%s cannot be used within a conditional statement.", instructionName);
    return 1;
  }
  return 0;
}

// ---- DataTable ... EndTable ----

LoggerAddr CompileDataTable(uint32_t* header) {
  StatementParams params(header);
  // The node is made before the nesting check, so a nested DataTable still gets its record.
  auto* node = NewRecord<DataTableNode>(kExecutorDataTableNode);
  node->timeBase = MainSecondClock();
  // Starts a fresh finaliser chain headed by this node's entry. The tail holds the address of that
  // entry's next field, so entries added later by AppendFinaliser (DataEvent, EndTable) follow it.
  node->finaliser = {kFinishDataTableNode, 0, AddrOf(node)};
  gFinaliserHead = AddrOf(&node->finaliser);
  gFinaliserTail = gFinaliserHead + offsetof(FinaliserEntry, next);
  if (gOpenTableDepth != 0) {
    ReportError("DataTable without EndTable.");
    return kStopPass2;
  }
  // A depth of 1 is what CheckInTableDeclaration tests to accept table options.
  ++gOpenTableDepth;

  TableRecord& table = node->table;
  table = TableRecord{};
  // The table takes number gTableCount, and its slot is filled now, but gTableCount only advances
  // at EndTable; until then OpenTable() finds this table through that same index.
  node->tableNumber = gTableCount;
  // Covers the new table but never exceeds kMaxTableSlots.
  gUserTableLimit = std::min(gTableCount + 1, kMaxTableSlots);
  LayOutTableInfoFields(CountUserTables() + 1);
  GrowTableSlots(gTableCount + 1);
  gTables[gTableCount] = AddrOf(&table);
  // Per-table totals: the field instructions add to them, and EndTable copies them into the table.
  gOpenFieldCount = 0;
  gOpenRecordBytes = 0;
  gLastExtremeFlag = 0;
  table.outputPosition = 0xFFFFFFFFu;

  CheckTableName(table.name, params.Text());
  Operand trigger = FetchOperand(params.Word(0));
  node->triggerValue = trigger.value;
  node->triggerCode = trigger.code;
  // declaredSize keeps the size as written, while ring.size is raised at EndTable; MetaData later
  // reads declaredSize as its entry count.
  table.ring.size = table.declaredSize = params.Long();
  // The table's instruction chain starts at its node; ResolveCallTable walks this chain to find
  // the node.
  table.head = AddrOf(node);
  return AddrOf(node);
}

LoggerAddr CompileEndTable(uint32_t*) {
  auto* record = NewRecord<EndTableRecord>(kExecutorEndTable);
  if (gOpenTableDepth == 0) {
    ReportError("EndTable without DataTable.");
    return kStopPass2;
  }
  // Appended after the DataTable node's entry and any DataEvent entry, so the field totals are
  // finished after them.
  record->finaliser = {kFinishTableFields, 0, AddrOf(record)};
  AppendFinaliser(&record->finaliser);
  // The depth must fall back to exactly 0; anything else means DataTables were nested.
  --gOpenTableDepth;
  if (gOpenTableDepth != 0) {
    ReportError("EndTable without DataTable or nested DataTables.");
    return kStopPass2;
  }
  // gTableCount has not advanced yet, so it is still the number of the table being closed.
  record->tableNumber = gTableCount;
  TableRecord& table = *OpenTable();
  table.owner = 0;
  table.lastRecord = 0xFFFFFFFFu;
  // A size of 0 becomes one record; negative sizes are kept unchanged.
  if (table.ring.size == 0) table.ring.size = 1;
  table.fieldCount = gOpenFieldCount;
  table.recordBytes = gOpenRecordBytes;
  if (gOpenFieldCount == 0 || gOpenRecordBytes == 0) {
    ReportError("Table %s declared with no output fields.", table.name);
    return kStopPass2;
  }
  // Only fixed sizes get a minimum. With card output the ring holds at least 1025 / recordBytes +
  // 2 records: 40-byte records need 25 + 2 = 27.
  if (table.ring.size >= 0) {
    int32_t least = (table.flags & kTableCardOut) != 0 ? 1025 / table.recordBytes + 2 : 1;
    table.ring.size = std::max(table.ring.size, least);
  }
  // The byte count is computed in 64 bits, so a huge field count hits the allocation limit instead
  // of wrapping.
  auto* fields = static_cast<FieldRecord*>(
      AllocSized(static_cast<int64_t>(table.fieldCount) * static_cast<int64_t>(sizeof(FieldRecord))));
  table.fields = table.fieldCursor = AddrOf(fields);
  // Lock values cycle through 7..14 by table number: table 9 gets 7 + 1 = 8.
  TableLock(table) = static_cast<uint8_t>(7 + gTableCount % 8);
  // At the slot limit the table keeps its record but takes no new slot.
  if (gTableCount < kMaxTableSlots) ++gTableCount;
  // Runs the chain begun by DataTable: the node, DataEvent and field finalisers. This happens
  // after gTableCount has advanced.
  RunFinalisers();
  return AddrOf(record);
}

// Converts the time-into offset to 100-microsecond units: 2 s and 500000 µs give 20000 + 5000 =
// 25000, clamped to int32. A table already marked as called outside a scan switches its node to
// the other executor.
LoggerAddr FinishDataTableNode(LoggerAddr argument) {
  auto* node = HostPtr<DataTableNode>(argument);
  const TableRecord& t = node->table;
  node->timeIntoUnits = ClampToInt(static_cast<int64_t>(t.timeIntoSec) * 10000 + t.timeIntoUsec / 100);
  if ((t.flags & kTableOutsideScan) != 0) node->executor = kExecutorTableNode;
  return node->finaliser.next;
}

// The Sample test runs only when OpenInterval has not already set the flag. The first field whose
// description is not "Smp" clears it again; a null field list leaves it set.
LoggerAddr FinishTableFields(LoggerAddr argument) {
  auto* record = HostPtr<EndTableRecord>(argument);
  TableRecord& t = *TableAt(record->tableNumber);
  if ((t.flags & kTableOpenInterval) == 0) {
    // A table whose every field is a Sample is an open-interval table.
    t.flags |= kTableOpenInterval;
    auto* fields = HostPtr<FieldRecord>(t.fields);
    for (int32_t i = 0; fields != nullptr && i < t.fieldCount; ++i) {
      if (StrCmpNoCase(HostPtr<const char>(fields[i].description), "Smp") != 0) {
        t.flags &= ~kTableOpenInterval;
        break;
      }
    }
  }
  // With OS record output on, a non-card table that is auto-allocated and has lapses raises the
  // largest table buffer to at least 4096 bytes.
  if (OsRecordOutputEnabled() != 0 && (t.flags & kTableCardOut) == 0 && t.ring.size < 0 && t.lapses > 0)
    gMaxTableBytes = std::max(gMaxTableBytes, 4096);
  // These are running maxima over all tables, used to size shared buffers.
  gMaxTableBytes = std::max(gMaxTableBytes, gOpenRecordBytes);
  gMaxRecordBytes = std::max(gMaxRecordBytes, gOpenRecordBytes);
  // Rewinds the cursor that the field finalisers advanced.
  t.fieldCursor = t.fields;
  return record->finaliser.next;
}

// ---- table options ----

LoggerAddr CompileDataInterval(uint32_t* header) {
  if (CheckInTableDeclaration("DataInterval") != 0) return 0;
  StatementParams params(header);
  int32_t timeInto = params.Long();
  int32_t interval = params.Long();
  int32_t units = params.Long();
  int32_t lapses = params.Long();
  TableRecord& t = *OpenTable();
  t.lapses = lapses;
  // Units code 6 keeps the raw values: the interval in intervalSec and the time-into in
  // intervalUsec, with lapses dropped. ResolveCallTable later counts such an intervalSec as 30-day
  // periods.
  if (units == 6) {
    t.intervalSec = interval;
    t.intervalUsec = timeInto;
    t.lapses = 0;
  } else {
    // Every other unit code is converted into whole seconds and microseconds.
    SecUsec into = IntervalToSecUsec(timeInto, units);
    SecUsec every = IntervalToSecUsec(interval, units);
    t.timeIntoSec = into.seconds;
    t.timeIntoUsec = into.microseconds;
    t.intervalSec = every.seconds;
    t.intervalUsec = every.microseconds;
  }
  // A repeat is caught only through nonzero declared values of an earlier DataInterval, and the
  // later values still replace them.
  if (t.declaredInterval != 0 || t.declaredUnits != 0)
    ReportError("Only one DataInterval allowed within DataTable..EndTable.");
  t.declaredInterval = interval;
  t.declaredUnits = units;
  return 0;
}

LoggerAddr CompileOpenInterval(uint32_t*) {
  if (CheckInTableDeclaration("OpenInterval") != 0) return 0;
  OpenTable()->flags |= kTableOpenInterval;
  return AddrOf(NewRecord<PlainRecord>(kExecutorNextRecord));
}

LoggerAddr CompileFillStop(uint32_t*) {
  // Unlike OpenInterval, misuse here stops pass 2.
  if (CheckInTableDeclaration("FillStop") != 0) return kStopPass2;
  OpenTable()->flags |= kTableFillStop;
  return AddrOf(NewRecord<PlainRecord>(kExecutorNextRecord));
}

LoggerAddr CompileDataTime(uint32_t* header) {
  if (CheckInTableDeclaration("DataTime") != 0) return kStopPass2;
  StatementParams params(header);
  int32_t option = params.Long();
  TableRecord& t = *OpenTable();
  // Option 1 sets the flag, 0 clears it, and any other value leaves it unchanged.
  if (option == 1)
    t.flags |= kTableCallTime;
  else if (option == 0)
    t.flags &= ~kTableCallTime;
  return AddrOf(NewRecord<PlainRecord>(kExecutorNextRecord));
}

LoggerAddr CompileTableHide(uint32_t*) {
  // TableHide only sets a flag and adds no record to the program.
  if (CheckInTableDeclaration("TableHide") != 0) return 0;
  OpenTable()->flags |= kTableHidden;
  return 0;
}

LoggerAddr CompileCardOut(uint32_t* header) {
  // The record is made before the declaration check, so it exists even when the check fails.
  auto* record = NewRecord<PlainRecord>(kExecutorCardOut);
  if (CheckInTableDeclaration("CardOut") != 0) return 0;
  StatementParams params(header);
  int32_t stopRing = params.Long();
  int32_t size = params.Long();
  TableRecord& t = *OpenTable();
  if (stopRing != 0) t.flags |= kTableCardStopRing;
  t.cardRing.size = size;
  // cardMode is 0 for a size of zero or more, 2 for exactly -1000, and 1 for any other negative
  // size (for example -1). ResolveCallTable refuses mode 1 outside a scan.
  t.cardMode = size >= 0 ? 0 : (size == -1000 ? 2 : 1);
  t.flags |= kTableCardOut;
  // Card locks cycle through 15..22 by CardOut count.
  t.cardLock = static_cast<uint8_t>(15 + gCardOutCount % 8);
  t.cardFlag = 1;
  if ((t.flags & kTableFileOutput) != 0) ReportError("LYN6 TableFile output not allowed with CardOut.");
  ++gCardOutCount;
  // The count is raised before the test, so the 31st CardOut is the first one reported.
  if (gCardOutCount > 30) ReportError("Maximum CardOut() is %d.", 30);
  return AddrOf(record);
}

LoggerAddr CompileDataEvent(uint32_t* header) {
  if (CheckInTableDeclaration("DataEvent") != 0) return 0;
  TableRecord& t = *OpenTable();
  // Only one DataEvent is allowed per table, marked by kTableHasDataEvent.
  if ((t.flags & kTableHasDataEvent) != 0) {
    ReportError("DataEvent already declared for this Data Table.");
    return 0;
  }
  StatementParams params(header);
  int32_t preTrigger = params.Long();
  uint32_t startWord = params.Word(0);
  uint32_t stopWord = params.Word(0);
  int32_t postTrigger = params.Long();
  auto* record = NewRecord<DataEventRecord>(kExecutorDataEvent);
  record->startTrigger = FetchOperand(startWord);
  record->stopTrigger = FetchOperand(stopWord);
  record->tableNumber = gTableCount;
  record->postTrigger = postTrigger;
  // The record clamps the pre-trigger count to at least 0, while PreTriggerCount keeps the value
  // as written.
  record->preTrigger = std::max(preTrigger, 0);
  PreTriggerCount(t) = preTrigger;
  t.flags |= kTableHasDataEvent;
  record->state = 0;
  // The ring can only be sized once EndTable knows the record size, so the sizing waits for this
  // finaliser.
  record->finaliser = {kFinishDataEvent, 0, AddrOf(record)};
  AppendFinaliser(&record->finaliser);
  return AddrOf(record);
}

// Sizes the pre-trigger ring at max(preTrigger, 1024 / recordBytes, 1) plus the lapse allowance:
// 10 pre-trigger records of 64 bytes give max(10, 16, 1) = 16. The record then moves to the head
// of the table's chain, ahead of the node.
LoggerAddr FinishDataEvent(LoggerAddr argument) {
  auto* record = HostPtr<DataEventRecord>(argument);
  TableRecord& t = *TableAt(record->tableNumber);
  if (t.recordBytes != 0) {
    int32_t n = std::max({record->preTrigger, 1024 / t.recordBytes, 1});
    LayoutTableMemory(ClampToInt(static_cast<int64_t>(n) + LapseAllowance(t)), &record->ring, &t, 0);
  }
  UnlinkTableInstruction(record->tableNumber, kExecutorDataEvent);
  record->next = t.head;
  t.head = argument;
  return record->finaliser.next;
}

// Accepts table numbers 1..gTableCount-1. It walks the chain by word 0 (executor) and word 1
// (next), and returns the first DataEvent's ring.
TableRing* DataEventRing(int32_t tableNumber) {
  TableRecord* t = tableNumber > 0 && tableNumber < gTableCount ? TableAt(tableNumber) : nullptr;
  if (t == nullptr || (t->flags & kTableHasDataEvent) == 0) return nullptr;
  for (LoggerAddr at = t->head; at != 0; at = HostPtr<uint32_t>(at)[1])
    if (HostPtr<uint32_t>(at)[0] == kExecutorDataEvent) return &HostPtr<DataEventRecord>(at)->ring;
  return nullptr;
}

// Inspects only the successors of the head, so the head record itself is never removed. On a match
// it returns the predecessor's address; when nothing matches it returns 0.
LoggerAddr UnlinkTableInstruction(int32_t tableNumber, uint32_t executor) {
  TableRecord* t = TableAt(tableNumber);
  if (t == nullptr || t->head == 0) return 0;
  for (LoggerAddr previous = t->head; previous != 0;) {
    auto* p = HostPtr<uint32_t>(previous);
    LoggerAddr current = p[1];
    if (current == 0) break;
    auto* c = HostPtr<uint32_t>(current);
    if (c[0] == executor) {
      p[1] = c[1];
      return previous;
    }
    previous = current;
  }
  return 0;
}

LoggerAddr CompileWorstCase(uint32_t* header) {
  StatementParams params(header);
  auto* record = NewRecord<WorstCaseRecord>(kExecutorWorstCase);
  // The sequence number is taken before any check can refuse the statement.
  record->sequence = gSequenceNumber;
  if (RefuseNewTableSlots()) return kStopPass2;
  const char* name = params.Text();
  int32_t source = FindTableByName(name);
  if (source == 0) {
    ReportError("Could not find WorstCase table %s.", name);
    return kStopPass2;
  }
  int32_t numCases = params.Long();
  // The 1..99 range keeps the two-digit "%02d" suffix of the case-table names.
  if (numCases < 1 || numCases > 99) {
    ReportError("%d WorstCase events is illegal; legal is 1..99.", static_cast<int>(numCases));
    return kStopPass2;
  }
  // The case tables and the index table must fit below the slot limit.
  if (gTableCount + numCases + 1 > kMaxTableSlots) {
    ReportError("Maximum number of tables of %d exceeded.", kMaxTablesReported);
    return kStopPass2;
  }
  // Makes room for the case tables, the index table and five spare slots.
  GrowTableSlots(gTableCount + numCases + 1 + 5);
  // A single allocation holds the numCases case tables followed by the index table.
  auto* cases =
      static_cast<TableRecord*>(MemAlloc((numCases + 1) * static_cast<int32_t>(sizeof(TableRecord))));
  TableRecord& src = *TableAt(source);
  if ((src.flags & kTableCardOut) != 0) {
    ReportError("WorstCase(%s,...) is illegal with CardOut.", src.name);
    return kStopPass2;
  }
  if ((src.flags & kTableHasDataEvent) == 0) {
    ReportError("DataTable %s must have DataEvent() to work with WorstCase.", src.name);
    return kStopPass2;
  }
  // Marks the source as a WorstCase source and clears its event-wait flag.
  src.flags = (src.flags & ~kTableEventWaits) | kTableWorstCaseSource;
  record->maxMin = params.Long();
  record->change = FetchOperand(params.Word(0));
  record->rankVar = FetchOperand(params.Word(0));

  // Each case table copies every member of the source record, so its address members point at the
  // source's memory. The names are the source stem plus 01..NN: "Events" with 3 cases gives
  // Events01..Events03, and its index table is EventsWC.
  for (int32_t i = 0; i < numCases; ++i) {
    cases[i] = src;
    char suffix[4];
    FormatBounded(suffix, sizeof suffix, "%02d", static_cast<int>(i + 1));
    CaseTableName(cases[i].name, src.name, suffix);
    gTables[gTableCount + i] = AddrOf(&cases[i]);
  }
  TableRecord& index = cases[numCases];
  // The index table starts empty: 10 records, its two fields, and 12 bytes per case.
  index = TableRecord{};
  CaseTableName(index.name, src.name, "WC");
  index.fields = index.fieldCursor = WorstCaseIndexFields(numCases);
  index.ring.size = 10;
  index.fieldCount = 2;
  index.recordBytes = numCases * 12;
  gTables[gTableCount + numCases] = AddrOf(&index);
  for (int32_t i = 0; i <= numCases; ++i) cases[i].flags |= kTableCalled;

  record->numCases = numCases;
  record->sourceTable = source;
  // Case tables take numbers gTableCount..gTableCount+numCases-1 and the index table the next one:
  // with gTableCount 5 and 3 cases, the cases are 5..7, the index is 8, and the count becomes 9.
  record->firstCaseTable = gTableCount;
  gTableCount += numCases + 1;
  gUserTableLimit = gTableCount;
  LayOutTableInfoFields(CountUserTables());

  // Four words (16 bytes) per case. Every cursor starts at the first slot, and slotEnd is just
  // past the last.
  auto* slots = static_cast<uint32_t*>(MemAlloc(numCases * 16));
  record->slotStart = record->slotHighest = record->slotLowest = record->slotFree = AddrOf(slots);
  record->slotEnd = AddrOf(slots + 4 * numCases);
  record->currentCase = 0;
  record->frameCounter = 0;
  return AddrOf(record);
}

LoggerAddr CompileFileMark(uint32_t* header) {
  StatementParams params(header);
  auto* record = NewRecord<TableNumberRecord>(kExecutorFileMark);
  const char* name = params.Text();
  // The table is resolved at compile time; 0 means no such table.
  record->tableNumber = FindTableByName(name);
  if (record->tableNumber == 0) {
    ReportError("Could not find FileMark table %s.", name);
    return kStopPass2;
  }
  return AddrOf(record);
}

LoggerAddr CompileMetaData(uint32_t* header) {
  StatementParams params(header);
  auto* record = NewRecord<MetaDataRecord>(kExecutorMetaData);
  int32_t kind = params.Long();
  uint32_t valueWord = params.Word(0);
  int32_t count = params.Long();
  int32_t length = params.Long();
  record->value = FetchOperand(valueWord);
  record->kind = static_cast<uint8_t>(kind);
  // gTableCount is the open table's number inside a declaration.
  record->tableNumber = static_cast<uint16_t>(gTableCount);
  record->link = 0;
  // Walks to the tail so the list keeps statement order.
  LoggerAddr* link = &gMetaDataList;
  while (*link != 0) link = &HostPtr<MetaDataRecord>(*link)->link;
  *link = AddrOf(record);
  // Kinds below 4 need no entry table.
  if (kind < 4) return 0;

  // A count below 1 falls back to the table's declared size when that is 1..100, otherwise to 100:
  // a declared size of 500 gives 100.
  int32_t n = count;
  if (n < 1) {
    int32_t declared = OpenTable() != nullptr ? OpenTable()->declaredSize : 0;
    n = declared >= 1 && declared <= 100 ? declared : 100;
  }
  int32_t size = 0;
  // A constant value gets text size 0, and its entries point at the value itself. A variable gets
  // its innermost dimension, or 200 when no descriptor is found. An expression gets length + 1, or
  // 200 when no length is given.
  if ((valueWord & kParamNotConstant) != 0) {
    if (record->value.value != 0) {
      auto* descriptor = HostPtr<FieldRecord>(FindVariableByAddress(record->value.value));
      size = descriptor != nullptr ? InnermostDimension(descriptor) : 200;
    } else {
      // The largest length leaves no room for the terminator: the text size stops at the largest size.
      size = length > 0 ? static_cast<int32_t>(std::min<int64_t>(int64_t{length} + 1, INT32_MAX)) : 200;
    }
  }
  // Each entry is three words; the third is the text address.
  auto* entries = static_cast<uint32_t*>(AllocSized(static_cast<int64_t>(n) * 12));
  auto* texts = static_cast<uint8_t*>(AllocSized(static_cast<int64_t>(n) * size));
  for (int32_t i = 0; i < n; ++i)
    entries[3 * i + 2] = size == 0 ? record->value.value : AddrOf(texts + static_cast<int64_t>(i) * size);
  record->entries = AddrOf(entries);
  record->entryCount = n;
  // The text size is stored less 1, in 16 bits.
  record->textSizeLess1 = static_cast<uint16_t>(size == 0 ? 0 : size - 1);
  record->cursor = record->used = 0;
  return AddrOf(record);
}

// ---- calling and changing tables ----

LoggerAddr ResolveCallTable(const char* text, int32_t check, uint32_t* flagsOut) {
  // A constant substitution, when there is one, supplies the table name.
  const char* name = ConstSubstitute(text);
  if (name == nullptr) name = text;
  auto* record = NewRecord<TableCallRecord>(kExecutorCallTable);
  record->keptExecutor = kExecutorCallTable;
  int32_t number = 0;
  // Searches tables 1..gTableCount-1 without regard to case, skipping structure tables; the first
  // match wins.
  for (int32_t i = 1; i < gTableCount && number == 0; ++i) {
    TableRecord* t = TableAt(i);
    if (t != nullptr && (t->flags & kTableStructure) == 0 && StrCmpNoCase(t->name, name) == 0) number = i;
  }
  if (number == 0) {
    // A missing table is reported only when a flags pointer is given.
    if (flagsOut != nullptr) ReportError("Could not find DataTable %s.", name);
    return kStopPass2;
  }
  TableRecord& t = *TableAt(number);
  if (t.head == 0) {
    ReportError("Invalid reference to DataTable: %s.", name);
    return kStopPass2;
  }
  if (flagsOut != nullptr) *flagsOut = t.flags;
  record->tableNumber = number;
  // The chain is walked rather than taking its head, because FinishDataEvent may have put a
  // DataEvent record in front of the node.
  for (LoggerAddr r = t.head; r != 0; r = HostPtr<uint32_t>(r)[1]) {
    uint32_t executor = HostPtr<uint32_t>(r)[0];
    if (executor == kExecutorDataTableNode || executor == kExecutorTableNode) {
      record->node = r;
      break;
    }
  }

  // Outside any Scan, a timed table is refused when checking outside a Sub, and the table is
  // marked as run outside a scan.
  bool scanOpen = gOpenScanCount != 0;
  if (!scanOpen) {
    bool timed = t.intervalSec != 0 || t.intervalUsec != 0 || t.lapses != 0;
    if (check == 1 && gInSubBody == 0 && timed)
      ReportError("Table with DataInterval must be called within Scan..NextScan.");
    t.flags |= kTableOutsideScan;
  }
  t.flags |= kTableCalled;
  // A table with lapses but no interval takes the scan's interval and is marked scan-driven; calls
  // from scans with a different interval are then reported.
  if (t.lapses != 0) {
    if (t.intervalSec == 0 && t.intervalUsec == 0) {
      t.intervalSec = gScanInterval.seconds;
      t.intervalUsec = gScanInterval.microseconds;
      t.declaredInterval = gScanInterval.declaredValue;
      t.declaredUnits = gScanInterval.unitsCode;
      t.flags |= kTableScanInterval;
    } else if (check == 1 && (t.flags & kTableScanInterval) != 0 &&
               (t.intervalSec != gScanInterval.seconds || t.intervalUsec != gScanInterval.microseconds)) {
      ReportError("Cannot CallTable %s that is Scan Interval driven from Scans with different intervals.",
                  name);
    }
    if (gInSubBody != 0 && gCurrentSub != nullptr) gCurrentSub->flags |= 0x8000u;
  }

  // With no interval the scan's is used. Units 6 count seconds as 30-day periods: 2 gives 5184000
  // s. Otherwise 1 s and 500000 µs give 1.5 s.
  int64_t s = std::abs(static_cast<int64_t>(t.intervalSec));
  int64_t us = std::abs(static_cast<int64_t>(t.intervalUsec));
  if (s == 0 && us == 0) {
    s = gScanInterval.seconds;
    us = gScanInterval.microseconds;
  }
  float secs = t.declaredUnits == 6 ? static_cast<float>(s * 30 * 24 * 3600)
                                    : static_cast<float>(s) + static_cast<float>(us) * 1e-6f;
  t.secsPerRecord = FloatBits(secs);
  // Outside a scan, or with zero seconds per record, auto-allocated and card-mode-1 tables are
  // refused; other tables get the NaN pattern.
  if (!scanOpen || secs == 0.0f) {
    if (t.ring.size < 0 || t.cardMode == 1)
      ReportError("Cannot autoallocate memory for DataTable %s called outside of Scan, e.g., called by Sub.",
                  name);
    else
      t.secsPerRecord = kNanBits;
  }
  // For example, 2 s and 500000 µs give 2500 ms.
  t.intervalMs = ClampToInt(static_cast<int64_t>(t.intervalSec) * 1000 + t.intervalUsec / 1000);

  // The comparison is made in 100-µs units: a 1 s table (10000) called by a 300 ms scan (3000)
  // leaves 10000 % 3000 = 1000 and is reported. Above one hour, a sub-second scan must divide a
  // second evenly, and a whole-second scan must divide the table's seconds.
  if (check == 1 && t.declaredUnits != 6) {
    int64_t tUnits = static_cast<int64_t>(t.intervalSec) * 10000 + t.intervalUsec / 100;
    int64_t q = static_cast<int64_t>(gScanInterval.seconds) * 10000 + gScanInterval.microseconds / 100;
    if (q != 0) {
      if (std::abs(static_cast<int64_t>(t.intervalSec)) > 3600) {
        if (gScanInterval.microseconds != 0) {
          if (!(gScanInterval.seconds == 0 && 10000 % q == 0))
            ReportError(
                "DataTable with interval > 1 hour cannot be called by scan whose interval is not an "
                "integral second is not divisible into a second.");
        } else if (gScanInterval.seconds != 0 && t.intervalSec % gScanInterval.seconds != 0) {
          ReportError("DataTable interval %d Sec not integrally divisible by scan interval %d Sec.",
                      static_cast<int>(t.intervalSec), static_cast<int>(gScanInterval.seconds));
        }
      } else if (tUnits > 0 && tUnits % q != 0) {
        ReportError("DataTable interval %d00 uSec not integrally divisible by scan interval %d00 uSec.",
                    ClampToInt(tUnits), ClampToInt(q));
      }
    }
  }
  return AddrOf(record);
}

int32_t ResolveTableReference(const char* name, LoggerAddr* record, uint32_t* flags) {
  // Check 0 skips the scan rules; a refusal returns table number 0.
  LoggerAddr r = ResolveCallTable(name, 0, flags);
  *record = r;
  return r == kStopPass2 ? 0 : HostPtr<TableCallRecord>(r)->tableNumber;
}

LoggerAddr CompileCallTable(uint32_t* header) {
  StatementParams params(header);
  uint32_t flags = 0;
  // Check 1 applies the scan rules.
  LoggerAddr r = ResolveCallTable(params.Text(), 1, &flags);
  if (r == kStopPass2) return r;
  uint32_t stampWord = params.Word(0);
  // Both 0 and the omitted marker leave the time stamp as a zero operand.
  if (stampWord != 0 && stampWord != kOmittedParam)
    HostPtr<TableCallRecord>(r)->timeStamp = FetchLongOperand(stampWord);
  return r;
}

LoggerAddr CompileEditTable(uint32_t* header) {
  // EditTable reuses CallTable's parsing, then reads the parameters again from the start: after
  // the name, the word CallTable took as a time stamp becomes the record number.
  LoggerAddr r = CompileCallTable(header);
  if (r == kStopPass2) return r;
  auto* record = HostPtr<TableCallRecord>(r);
  record->executor = record->keptExecutor = kExecutorEditTable;
  StatementParams params(header);
  params.Text();
  record->recordNumber = FetchLongOperand(params.Word(0));
  // The record number is no time stamp: an edited record keeps its own time.
  record->timeStamp = LongOperand{};
  // Tables with lapses, which are interval-driven, are reported.
  if (TableAt(record->tableNumber)->lapses != 0) ReportError("Table cannot be interval driven");
  return r;
}

LoggerAddr CompileResetTable(uint32_t* header) {
  StatementParams params(header);
  auto* record = NewRecord<ResetTableRecord>(kExecutorResetTable);
  const char* name = params.Text();
  record->tableNumber = FindTableByName(name);
  if (record->tableNumber == 0) {
    ReportError("Could not find DataTable %s.", name);
    return kStopPass2;
  }
  uint32_t word = params.Word(0);
  // When the count is absent, the count operand stays zero.
  if (word != 0 && word != kOmittedParam) record->count = FetchLongOperand(word);
  return AddrOf(record);
}

LoggerAddr CompileDataTableNames(uint32_t* header) {
  StatementParams params(header);
  auto* record = NewRecord<DataTableNamesRecord>(kExecutorDataTableNames);
  record->destination = FetchOperand(params.Word(0));
  // A destination given only as code leaves the bounds at zero.
  if (record->destination.value != 0) {
    int32_t innermost = 0;
    int32_t bytesLeft = 0;
    record->rowEnd = ElementBoundsAtAddress(record->destination.value, &innermost, &bytesLeft);
    record->stringLength = innermost;
    record->firstElementBytes = bytesLeft;
  }
  return AddrOf(record);
}

// ---- ApplyAndRestartSequence ----

LoggerAddr CompileApplyAndRestartSequence(uint32_t*) {
  // A second declaration is reported and adds no record.
  if (gRestartTaskCreated != 0) {
    ReportError("ApplyAndRestartSequence already declared");
    return 0;
  }
  auto* record = NewRecord<PlainRecord>(kExecutorNextRecord);
  // The task is created at compile time and is handed this record's address.
  OsCreateTask(200, RestartTaskMain, 3072, AddrOf(record));
  gRestartTaskCreated = 1;
  return AddrOf(record);
}

LoggerAddr CompileEndApplyAndRestartSequence(uint32_t*) {
  // Requires ApplyAndRestartSequence to come first.
  if (gRestartTaskCreated == 0) {
    ReportError("ApplyAndRestartSequence not declared");
    return 0;
  }
  return AddrOf(NewRecord<PlainRecord>(kExecutorEndChain));
}

// ---- not built yet ----

