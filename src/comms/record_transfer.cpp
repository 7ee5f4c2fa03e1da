/*
 * Lets a data table take whole records from outside instead of from its own processing, and runs
 * those links at run time. CompileGetDataRecord, CompileAcceptDataRecords and
 * CreateTableRecordSink each resolve a table name and make a RecordTransfer for it. Each marks the
 * table as stamped by arrivals and finds the record to run after a store. Accepted transfers are
 * pushed onto gAcceptedRecords, which MatchArrivingRecord searches when a record arrives. Peer
 * exchanges queue on gPeerExchanges. The table reader binds a GetRecord statement to a table by
 * name and sizes its buffers from the table's fields.
 */
#include "comms/record_transfer.h"

#include <cstdlib>
#include <cstring>

#include "comms/comms_services.h"
#include "comms/peer_exchange.h"
#include "base/compile_state.h"
#include "values/constants.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/record_transfer.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "base/text_util.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "measure/status_fields.h"
#include "measure/terminal_usage.h"
#include "tables/record_lookup.h"
#include "tables/table_instructions.h"
#include "tables/table_storage.h"
#include "tables/tables_services.h"

namespace {

// Event code handed to OsPendingEvents before any arrived record is matched.
constexpr int32_t kArrivedRecordEvents = 18;
// Passed to StoreArrivedRecord with each accepted record's values.
constexpr int32_t kRecordStoreCode = 20;
// Bytes ahead of an arrived record's values: big-endian table number in bytes 0-1, definition
// signature in bytes 2-3.
constexpr int32_t kArrivedHeaderBytes = 8;

// Head of the accepted-record list; CompileAcceptDataRecords pushes to the front, so the newest
// declaration is matched first.
RecordTransfer* gAcceptedRecords = nullptr;
// Head of the pending peer exchanges, linked through listLink and appended at the tail.
LoggerAddr gPeerExchanges = 0;

// Clears both list heads so a new compile starts with no transfers and no exchanges; handed to
// CompileStateReset below.
void ResetRecordTransfer() {
  gAcceptedRecords = nullptr;
  gPeerExchanges = 0;
}
CompileStateReset gRecordTransferReset(&ResetRecordTransfer);

// Every transfer starts at one record per request; only a valid max-records parameter of
// GetDataRecord changes that.
RecordTransfer* NewTransfer() {
  auto* t = static_cast<RecordTransfer*>(MemAlloc(sizeof(RecordTransfer)));
  t->maxRecords = 1;
  return t;
}

// The receiving table no longer keeps time: the arriving records stamp it.
void StampedByArrivals(TableRecord& table) { table.intervalSec = -1; }

// Where arriving records are stored; nothing is stored in this program.
int32_t StoreArrivedRecord(const uint8_t*, int32_t, int32_t) { return 0; }

}  // namespace

RecordTransfer* AcceptedRecordList() { return gAcceptedRecords; }
LoggerAddr PeerExchangeList() { return gPeerExchanges; }

// Walks the table's statement records, word 0 being the executor and word 1 the next record. The
// first EndTable found is returned. A TableFile that comes first is returned instead, after an
// error unless the very next record is EndTable. With neither, the table's head comes back. For
// head, Sample, TableFile, EndTable the TableFile is returned quietly; for head, TableFile,
// Sample, EndTable it is returned after the error.
LoggerAddr CheckTableFilePosition(TableRecord* table) {
  for (LoggerAddr r = table->head; r != 0; r = HostPtr<uint32_t>(r)[1]) {
    uint32_t executor = HostPtr<uint32_t>(r)[0];
    if (executor == kExecutorEndTable) return r;
    if (executor != kExecutorTableFile) continue;
    LoggerAddr next = HostPtr<uint32_t>(r)[1];
    if (next == 0 || HostPtr<uint32_t>(next)[0] != kExecutorEndTable)
      ReportError("When using AcceptData or GetDateRecord, TableFile must be declared at the bottom of DataTable, "
                  "just prior to EndTable.");
    return r;
  }
  return table->head;
}

// Compiles GetDataRecord. The exchange from CheckPeerExchangeParameters gets a RecordTransfer
// tying the local table to the remote table number. A table name with '(' and a size makes a table
// array, with one chained transfer per element table. Returns 0, without a record, when the
// parameters or the table name are refused.
LoggerAddr CompileGetDataRecord(uint32_t* header) {
  PeerExchangeRecord* exchange = CheckPeerExchangeParameters(header, kPeerGetDataRecord, kPeerExchangeFlags);
  if (exchange == nullptr) return 0;
  TakeSecurityCode(exchange, header);
  // The low seven bits of word 7 are the try count, 0 meaning 1: word 7 = 0x85 gives 5 tries, word
  // 7 = 0 gives 1, each keeping the exchange's own bit 7.
  uint32_t tries = header[7] & 0x7Fu;
  exchange->tries = static_cast<uint8_t>((exchange->tries & 0x80u) | (tries == 0 ? 1u : tries));

  RecordTransfer* t = NewTransfer();
  t->remoteTable = static_cast<uint16_t>(header[8]);
  // Only the low 15 bits are the table number; zero there is reported but compiling goes on.
  if ((t->remoteTable & 0x7FFF) == 0) ReportError("Illegal table number %d.", static_cast<int>(header[8]));

  StatementParams params(header);
  // Passes the first eight parameter words so that Text() reads the table name.
  for (int i = 0; i < 8; ++i) params.Word();
  char name[kTableNameLimit + 32] = {};
  StrCopyBounded(name, params.Text(), static_cast<int32_t>(sizeof name));
  // Splits 'Name(3)' into the name 'Name' and the option '3)', which strtol below reads as 3.
  char* option = strchr(name, '(');
  if (option != nullptr) *option++ = 0;
  uint32_t flags = 0;
  int32_t number = ResolveTableReference(name, &t->reference, &flags);
  // No such table: nothing is compiled for the statement.
  if (number == 0) return 0;
  TableRecord& table = *TableAt(number);
  t->localTable = static_cast<uint16_t>(number);
  t->hadOption = option != nullptr ? 1 : 0;
  t->requestKind = 1;
  t->afterStore = CheckTableFilePosition(&table);
  t->stateByte = kTransferCompiled;

  // An absent or omitted max-records parameter keeps the default 1; any other must be a nonzero
  // constant long.
  uint32_t maxWord = params.Word(0);
  if (maxWord != 0 && maxWord != kOmittedParam) {
    LoggerAddr code = 0;
    LoggerAddr value = GetParam(&code, maxWord);
    bool isLong = (ParamTypeFlags & kParamLong) != 0;
    if (!IsConstParam(&maxWord) || !isLong || value == 0 || LoadAt<int32_t>(HostPtr(value)) == 0)
      ReportError("Max records parameter must be a constant of type long, and not = 0.");
    else
      t->maxRecords = LoadAt<int32_t>(HostPtr(value));
  }

  // A table that had its own interval hands it to the transfer and stops counting lapses. The
  // sub-second part goes from microseconds to units of 1e-5 s, so 500000 becomes 50000.
  if (table.lapses != 0) {
    table.lapses = 0;
    t->intervalSeconds = table.intervalSec;
    t->intervalSub = static_cast<int32_t>(static_cast<int64_t>(table.intervalUsec) * 100000 / 1000000);
  }
  StampedByArrivals(table);
  t->remoteTable |= kRemoteTableFromGet;
  // The transfer's address rides in the table-name operand; LinkPeerRecordsToTables and
  // RunGetDataRecordArray read it back from there.
  exchange->tableName.value = AddrOf(t);
  exchange->localTable = static_cast<uint16_t>(number);

  if (option != nullptr) {
    // Holds one record while RunGetDataRecordArray locates stored records; at least 4 bytes even
    // for an empty record.
    t->workBuffer = AddrOf(MemAlloc(table.recordBytes > 0 ? table.recordBytes : 4));
    exchange->executor = kExecutorGetDataRecordArray;
    // The array size may be a named constant: its substituted text is read when there is one, the
    // raw option text otherwise.
    const char* sizeText = ConstSubstitute(option);
    int32_t size = static_cast<int32_t>(strtol(sizeText != nullptr ? sizeText : option, nullptr, 10));
    t->remoteTable |= kRemoteTableArray;
    int32_t before = gTableCount;
    CreateTableArray(&table, size);
    // The result operand needs one 4-byte element per table of the array.
    if (exchange->result.value != 0) {
      LoggerAddr end = VariableEndAddress(exchange->result.value);
      if (end != 0 && (static_cast<int64_t>(end) - exchange->result.value) / 4 < size)
        ReportError("Result array not large enough, must be at least %d", static_cast<int>(size));
    }
    // Only when CreateTableArray added tables. The copies take local numbers number+1 to
    // number+size-1, so table 5 with size 3 chains transfers for tables 5, 6 and 7. Each is a copy
    // of the first with its own next link.
    if (gTableCount > before) {
      RecordTransfer* last = t;
      for (int32_t i = 1; i < size; ++i) {
        RecordTransfer* copy = NewTransfer();
        *copy = *t;
        copy->next = 0;
        copy->localTable = static_cast<uint16_t>(number + i);
        last->next = AddrOf(copy);
        last = copy;
      }
    }
  }
  return AddrOf(exchange);
}

// Compiles AcceptDataRecords, for records pushed by peers into the named table. Word 1 is the
// source address, 0 meaning any. The low 15 bits of word 2 plus one are the remote table number,
// so 0 gives 1, and bit 15 lets in records of any definition signature. Both returns give 0: the
// transfer lives only on the accepted list.
LoggerAddr CompileAcceptDataRecords(uint32_t* header) {
  RecordTransfer* t = NewTransfer();
  t->sourceAddress = static_cast<uint16_t>(header[1]);
  t->remoteTable = static_cast<uint16_t>((header[2] & 0x7FFFu) + 1u);
  t->acceptAnySignature = static_cast<uint16_t>(header[2] & 0x8000u);
  StatementParams params(header);
  // Passes the source and table-number words to reach the table name.
  params.Word();
  params.Word();
  uint32_t flags = 0;
  int32_t number = ResolveTableReference(params.Text(), &t->reference, &flags);
  if (number == 0) {
    ReportError("Illegal table name");
    return 0;
  }
  TableRecord& table = *TableAt(number);
  t->localTable = static_cast<uint16_t>(number);
  t->requestKind = 0;
  // Unlike GetDataRecord, an interval-driven receiving table is refused here rather than taken
  // over.
  if (table.lapses != 0) ReportError("Data Table cannot be interval driven.");
  StampedByArrivals(table);
  // Two declarations clash when they name the same remote table and their sources are equal or
  // either is 0.
  for (RecordTransfer* e = gAcceptedRecords; e != nullptr; e = HostPtr<RecordTransfer>(e->next)) {
    if (e->sourceAddress != 0 && t->sourceAddress != 0 && e->sourceAddress != t->sourceAddress) continue;
    if (e->remoteTable == t->remoteTable) ReportError("Duplicate source address and data table ID.");
  }
  t->next = AddrOf(gAcceptedRecords);
  gAcceptedRecords = t;
  t->afterStore = CheckTableFilePosition(&table);
  return 0;
}

// A transfer for records another instruction delivers; it is linked into neither list, so the
// returned pointer is the only reference made here. On an unknown name the transfer is freed and
// null returned.
RecordTransfer* CreateTableRecordSink(const char* name) {
  RecordTransfer* t = NewTransfer();
  uint32_t flags = 0;
  int32_t number = ResolveTableReference(name, &t->reference, &flags);
  if (number == 0) {
    MemFree(t);
    return nullptr;
  }
  TableRecord& table = *TableAt(number);
  t->localTable = static_cast<uint16_t>(number);
  t->nextRecord = 0;
  t->sink = 1;
  t->stateByte = kTransferSink;
  if (table.lapses != 0) ReportError("Data Table cannot be interval driven.");
  StampedByArrivals(table);
  t->afterStore = CheckTableFilePosition(&table);
  return t;
}

// For each GetDataRecord or record-pull exchange whose transfer has a negative max-records count,
// sets nextRecord to the local table's current record number. Only the first transfer of a table
// array is set; transfers whose local table number is out of range are skipped.
void LinkPeerRecordsToTables() {
  for (LoggerAddr e = gPeerExchanges; e != 0; e = HostPtr<PeerExchangeRecord>(e)->listLink) {
    const auto& exchange = *HostPtr<PeerExchangeRecord>(e);
    if (exchange.kind != kPeerGetDataRecord && exchange.kind != kPeerRecordPull) continue;
    auto* t = HostPtr<RecordTransfer>(exchange.tableName.value);
    if (t == nullptr || t->maxRecords >= 0 || t->localTable >= gTableCount) continue;
    if (TableRecord* table = TableAt(t->localTable)) t->nextRecord = table->ring.recordNumber;
  }
}

// Appends at the tail after walking the whole list, so exchanges keep the order they came in; the
// link and state are cleared first so the record ends the list.
void AppendPeerExchange(LoggerAddr record) {
  auto* r = HostPtr<PeerExchangeRecord>(record);
  r->listLink = 0;
  r->listState = 0;
  if (gPeerExchanges == 0) {
    gPeerExchanges = record;
    return;
  }
  LoggerAddr e = gPeerExchanges;
  while (HostPtr<PeerExchangeRecord>(e)->listLink != 0) e = HostPtr<PeerExchangeRecord>(e)->listLink;
  HostPtr<PeerExchangeRecord>(e)->listLink = record;
}

// Gives null at once unless the pending-event check reports something. The header's table number
// is compared with its bit 14 cleared, so bytes 0x40 0x03 give table 3. A transfer takes the
// record when its source is 0 or equal and its remote table matches. It also needs to accept any
// signature, or the low 16 bits of its table's definition signature must match. The first match
// gets the values after the header, and the store's result is not looked at.
RecordTransfer* MatchArrivingRecord(uint16_t source, const uint8_t* data, int32_t length) {
  if (OsPendingEvents(kArrivedRecordEvents) == 0) return nullptr;
  // A record shorter than its header carries no values.
  if (data == nullptr || length < kArrivedHeaderBytes) return nullptr;
  auto tableNumber = static_cast<uint16_t>(((data[0] << 8) | data[1]) & ~kRemoteTableFromGet);
  auto signature = static_cast<uint16_t>((data[2] << 8) | data[3]);
  for (RecordTransfer* e = gAcceptedRecords; e != nullptr; e = HostPtr<RecordTransfer>(e->next)) {
    if (e->sourceAddress != 0 && e->sourceAddress != source) continue;
    if (e->remoteTable != tableNumber) continue;
    if (e->acceptAnySignature == 0) {
      TableRecord* table = e->localTable < gTableCount ? TableAt(e->localTable) : nullptr;
      if (table == nullptr || static_cast<uint16_t>(table->definitionSignature) != signature) continue;
    }
    StoreArrivedRecord(data + kArrivedHeaderBytes, length - kArrivedHeaderBytes, kRecordStoreCode);
    return e;
  }
  return nullptr;
}

// Executor of a table-array GetDataRecord: runs the exchange once per element table. Before each
// run it points the TableCall reference at that table. The result address steps 4 bytes per table.
// Stops at the first transfer whose local table does not exist, then restores the result operand
// and points the reference back at the first table.
LoggerAddr RunGetDataRecordArray(LoggerAddr record) {
  auto& exchange = *HostPtr<PeerExchangeRecord>(record);
  Operand result = exchange.result;
  int32_t firstTable = -1;
  for (LoggerAddr a = exchange.tableName.value; a != 0; a = HostPtr<RecordTransfer>(a)->next) {
    auto& t = *HostPtr<RecordTransfer>(a);
    if (t.localTable >= gTableCount || TableAt(t.localTable) == nullptr) break;
    if (firstTable < 0) firstTable = t.localTable;
    uint32_t block[7] = {};
    if (t.reference != kStopPass2 && t.reference != 0)
      SetTableIndex(HostPtr<uint32_t>(t.reference), block, t.localTable);
    TableRecord& table = *TableAt(t.localTable);
    uint32_t count = table.ring.recordNumber;
    // Without a new request, or with an empty table, the exchange runs once as it is.
    if (t.newRequest == 0 || count == 0) {
      RunNextRecord(record);
    } else {
      // Hands over each stored record from nextRecord up to the count. nextRecord 7 and count 10
      // run records 7, 8 and 9, the last one flagged lastRecord; nextRecord 0 starts at the count
      // and runs none.
      uint32_t number = t.nextRecord != 0 ? t.nextRecord : count;
      for (uint32_t n = number; n != count; ++n) {
        int32_t found[4] = {};
        LocateTableRecord(found, HostPtr<uint8_t>(t.workBuffer), n, t.localTable, 0, table.recordBytes, 0);
        // A record that cannot be located ends the pass; nextRecord still moves up to the count.
        if (found[kLocateCount] <= 0) break;
        t.requestTime[0] = static_cast<uint32_t>(found[kLocateSeconds]);
        t.requestTime[1] = static_cast<uint32_t>(found[kLocateSubSecond]);
        t.stateByte = kTransferHandling;
        t.lastRecord = n + 1 == count ? 1 : 0;
        RunNextRecord(record);
      }
      t.nextRecord = count;
    }
    if (exchange.result.value != 0) exchange.result.value += 4;
  }
  exchange.result = result;
  if (firstTable >= 0) {
    auto& first = *HostPtr<RecordTransfer>(exchange.tableName.value);
    uint32_t block[7] = {};
    if (first.reference != kStopPass2 && first.reference != 0)
      SetTableIndex(HostPtr<uint32_t>(first.reference), block, firstTable);
  }
  return exchange.next;
}

// Copies fresh port and switched-output readings into the status table, then stamps it with a new
// record; no other status value is updated here.
void RefreshStatusTable() {
  TableRecord* status = StatusTable();
  if (OsSemaphoreOwner(TableLock(*status)) != OsCurrentTask()) {
    // The resynchronisation of the status values and the refresh after it do nothing in this program.
  }
  // The states of the eight control terminals and the two switched 12 V outputs go into their Status
  // fields.
  int32_t portStatus[8] = {};
  int32_t switched12V[2] = {};
  ReadPortStates(portStatus, switched12V);
  // A field whose address comes back 0 is skipped; the record is stamped in any case.
  for (int32_t n = 0; n < 8; ++n)
    if (LoggerAddr at = StatusFieldAddress("PortStatus", n, 4); at != 0) StoreAt<int32_t>(HostPtr(at), portStatus[n]);
  for (int32_t n = 0; n < 2; ++n)
    if (LoggerAddr at = StatusFieldAddress("SW12Volts", n, 4); at != 0) StoreAt<int32_t>(HostPtr(at), switched12V[n]);
  StampNewRecord(status);
}

// ---- the table reader ----

LoggerAddr FindTableByName(uint32_t* header, TableReaderRecord* r, uint32_t executor, int32_t mode) {
  // Binds a reader to a table found by name and sizes its buffers from the table's fields; a null
  // reader gives 0.
  if (r == nullptr) return 0;
  r->executor = executor;
  StatementParams params(header);
  uint32_t firstWord = params.Word(0);
  const char* name = params.Text();
  // Modes 0 and 1 take the first parameter's value address, code and type class and the three
  // words after the name; mode 2 keeps what the caller stored but clears codes[1].
  if (mode != 2) {
    r->first = GetParamType(&r->firstCode, firstWord, &r->firstClass);
    if (r->first != 0) r->firstEnd = VariableEndAddress(r->first);
    for (int i = 0; i < 3; ++i) r->values[i] = GetParam(&r->codes[i], params.Word(0));
  } else {
    r->codes[1] = 0;
  }
  // Case-insensitive search over every table; searchIndex is left on the match, or on gTableCount
  // when nothing matches.
  auto search = [r](const char* text) {
    for (r->searchIndex = 0; r->searchIndex < gTableCount; ++r->searchIndex) {
      TableRecord* t = TableAt(r->searchIndex);
      if (t != nullptr && StrCmpNoCase(t->name, text) == 0) return true;
    }
    return false;
  };
  bool found = search(name);
  // The name may be a constant whose text is a table name; that text is searched only when it
  // differs from the name.
  if (!found) {
    const char* substitute = ConstSubstitute(name);
    if (substitute != nullptr && strcmp(substitute, name) != 0) found = search(substitute);
  }
  if (!found) {
    ReportError("Could not find DataTable %s", name);
    // kStopPass2 tells the caller that binding failed; no buffers were allocated.
    return kStopPass2;
  }
  TableRecord& table = *TableAt(r->searchIndex);
  r->runState[0] = table.ring.recordNumber;  // the record number sent last
  r->tableIndex = r->searchIndex;
  r->systemTable = (table.flags & 0x3000000u) == kTableSystem ? 1 : 0;
  r->recordBuffer = AddrOf(MemAlloc(table.recordBytes > 0 ? table.recordBytes : 4));
  int64_t values = 0;
  int64_t stringBytes = 0;
  int64_t descriptionBytes = 0;
  auto* fields = HostPtr<const FieldRecord>(table.fields);
  // One byte per field: the length of its description text after the first ':', capped at 255, or
  // 0 without a colon.
  auto* lengths = static_cast<uint8_t*>(MemAlloc(table.fieldCount + 1));
  for (int32_t i = 0; fields != nullptr && i < table.fieldCount; ++i) {
    const FieldRecord& f = fields[i];
    // A string field counts one value per string: 96 bytes of 32-byte strings are 3 values.
    if (f.type == kTypeString) {
      int32_t length = InnermostDimension(&f);
      values += length > 0 ? f.count / static_cast<uint32_t>(length) : 0;
      stringBytes += f.bytes;
    } else {
      values += f.count;
    }
    const char* processing = HostPtr<const char>(f.description);
    const char* colon = processing != nullptr ? strchr(processing, ':') : nullptr;
    size_t length = colon != nullptr ? strlen(colon + 1) : 0;
    lengths[i] = static_cast<uint8_t>(length > 255 ? 255 : length);
    if (length != 0) descriptionBytes += lengths[i] + 1;
  }
  r->descriptionLengths = AddrOf(lengths);
  r->valueCount = ClampToInt(values);
  r->valuesBuffer = AddrOf(MemAlloc(ClampToInt(values * 4)));
  // Mode 0 also gets a message buffer: 8 bytes per value, the string bytes, 4 more bytes, and each
  // description plus one. For 10 values, 64 string bytes and one 19-character description that is
  // 80 + 64 + 4 + 20 = 168 bytes.
  if (mode == 0) r->messageBuffer = AddrOf(MemAlloc(ClampToInt(values * 8 + stringBytes + 4 + descriptionBytes)));
  return AddrOf(r);
}

LoggerAddr CreateTableReader(uint32_t* header, LoggerAddr destination, LoggerAddr destinationCode,
                             LoggerAddr recordNumber, LoggerAddr recordNumberCode, LoggerAddr option,
                             LoggerAddr optionCode) {
  // Filled from the caller's values before binding so that mode 2 keeps them; values[1] is not set
  // here, and its code is cleared by FindTableByName.
  auto* r = static_cast<TableReaderRecord*>(MemAlloc(sizeof(TableReaderRecord)));
  r->first = destination;
  r->firstCode = destinationCode;
  if (destination != 0) r->firstEnd = VariableEndAddress(destination);
  r->values[0] = recordNumber;
  r->codes[0] = recordNumberCode;
  r->values[2] = option;
  r->codes[2] = optionCode;
  r->forGetRecord = 1;
  LoggerAddr bound = FindTableByName(header, r, kExecutorTableReader, 2);
  // On failure the reader is freed and 0 returned; on success its own address.
  if (bound == kStopPass2 || bound == 0) {
    MemFree(r);
    return 0;
  }
  return bound;
}

LoggerAddr RunTableReader(LoggerAddr record) {
  auto& r = *HostPtr<TableReaderRecord>(record);
  // The worker runs at once for a reader of GetRecord; it takes the values and sends nothing.
  if (r.first == 0 && r.firstCode != 0) EvaluateExpression(r.firstCode, 0, 0);
  // A parameter with a code but no value address is evaluated on each run; one with a fixed
  // address is not.
  for (int i = 0; i < 3; ++i)
    if (r.values[i] == 0 && r.codes[i] != 0) EvaluateExpression(r.codes[i], 0, 0);
  return r.next;
}
