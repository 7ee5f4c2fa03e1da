// Data-record transfer: a data table filled with whole records that come from elsewhere instead of from
// its own output processing — records fetched from a peer logger (GetDataRecord), records that peers push
// (AcceptDataRecords), and records another instruction delivers (the SDI-12 recorder). A RecordTransfer
// ties the receiving table to its source; the receiving table is stamped by the arriving records, so its
// interval-seconds word becomes -1.
//
// Also here: the table reader that GetRecord uses for a record read through the peer network.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "tables/data_table.h"

struct RecordTransfer {
  LoggerAddr next;          // 0: the copies of a table array; the accepted-record list
  LoggerAddr reference;     // 1: the table's TableCall record as resolved by name
  uint32_t state;           // 2
  LoggerAddr afterStore;    // 3: the record to run after a record is stored
  uint32_t work;            // 4
  uint32_t nextRecord;      // 5: next record number to ask for (run time; 0: the table's count)
  int32_t maxRecords;       // 6: per request
  int32_t intervalSeconds;  // 7: the receiving table's interval, taken over from it
  int32_t intervalSub;      // 8: its sub-second part x 100000
  LoggerAddr workBuffer;    // 9: one record (table arrays)
  uint32_t requestTime[2];  // 10: seconds, nanoseconds (run time)
  uint16_t remoteTable;     // 12: bits 0-13 the number; bit 14 GetDataRecord; bit 15 a table array
  uint16_t localTable;
  uint16_t acceptAnySignature;  // 13
  uint16_t sourceAddress;       //     0: any source
  uint8_t newRequest;       // 14
  uint8_t requestKind;      //     1 GetDataRecord, 0 accepted records
  uint8_t stateByte;        //     5 compiled; 7 while a record is handled; 255 a record sink
  uint8_t lastRecord;
  uint8_t sink;             // 15
  uint8_t hadOption;        //     the table name carried "(" and an array size
  uint8_t pad[2];
};
static_assert(sizeof(RecordTransfer) == 16 * 4);
static_assert(offsetof(RecordTransfer, remoteTable) == 12 * 4);
static_assert(offsetof(RecordTransfer, newRequest) == 14 * 4);

constexpr uint16_t kRemoteTableFromGet = 0x4000;
constexpr uint16_t kRemoteTableArray = 0x8000;
constexpr uint8_t kTransferCompiled = 5;
constexpr uint8_t kTransferHandling = 7;
constexpr uint8_t kTransferSink = 255;

// A RecordTransfer marked as a record sink for the table `name`, or null when there is no such table.
RecordTransfer* CreateTableRecordSink(const char* name);
// The record to run after a stored record: the table's TableFile record or its EndTable record.
LoggerAddr CheckTableFilePosition(TableRecord* table);
// The accepted-record list, newest first.
RecordTransfer* AcceptedRecordList();

// Run time: finds the accepting table of a record that arrived from `source` (`length` bytes at `data`);
// returns the transfer that took it, null when none did.
RecordTransfer* MatchArrivingRecord(uint16_t source, const uint8_t* data, int32_t length);
// Executor of a table-array GetDataRecord.
LoggerAddr RunGetDataRecordArray(LoggerAddr exchangeRecord);
// Run time: the pending peer exchanges, appended by the communication task.
void AppendPeerExchange(LoggerAddr exchangeRecord);
LoggerAddr PeerExchangeList();

// ---- the table reader of GetRecord ----

struct TableReaderRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  int32_t searchIndex;        // 3: counts up while the table is searched
  LoggerAddr first;           // 4: value address of the first parameter
  LoggerAddr firstEnd;        // 5
  LoggerAddr firstCode;       // 6
  uint32_t firstClass;        // 7
  LoggerAddr values[3];       // 8: the three parameters after the table name
  LoggerAddr codes[3];        // 11
  LoggerAddr valuesBuffer;    // 14: one slot per value of a record
  LoggerAddr messageBuffer;   // 15: mode 0 only
  LoggerAddr descriptionLengths;  // 16
  LoggerAddr recordBuffer;    // 17
  int32_t tableIndex;         // 18
  int32_t valueCount;         // 19
  uint8_t systemTable;        // 20
  uint8_t forGetRecord;       //     made for GetRecord: the worker runs at once
  uint8_t pad[2];
  uint32_t runState[4];       // 21: run-time working storage
};
static_assert(sizeof(TableReaderRecord) == 25 * 4);
static_assert(offsetof(TableReaderRecord, values) == 8 * 4);
static_assert(offsetof(TableReaderRecord, tableIndex) == 18 * 4);

// Binds `record` to the data table named by the statement's second parameter: the record, or -1
// (kStopPass2) after "Could not find DataTable %s". Modes 0 and 1 read the statement's first parameter and
// the three after the name; mode 2 reads none (the caller has filled them). A null record is returned.
LoggerAddr FindTableByName(uint32_t* header, TableReaderRecord* record, uint32_t executor, int32_t mode);
// GetRecord with a fourth parameter that is not the constant -1: a reader bound in mode 2; 0 on failure.
LoggerAddr CreateTableReader(uint32_t* header, LoggerAddr destination, LoggerAddr destinationCode,
                             LoggerAddr recordNumber, LoggerAddr recordNumberCode, LoggerAddr option,
                             LoggerAddr optionCode);
// Executor of a table reader: the worker takes the result and parameter values, then the chain goes on.
LoggerAddr RunTableReader(LoggerAddr record);
