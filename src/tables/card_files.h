// Card files and table files: the drives of the data-file side, the TableFile instruction and the record
// it compiles into, the per-table callback list through which a table tells its outputs about each new
// record, and the checks that run when the data tables are finished.
//
// A TableFile writes a table's records to a series of numbered files on the card, the user drive or a
// USB stick; a CardOut table keeps a second ring of its records in one file on the card. The compiler
// builds the records and checks them; the logger's card task and file task run them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/memory.h"
#include "tables/data_table.h"

// ---- drives ----
enum DriveCode : uint8_t {
  kDriveCpu = 0,  // internal drive (no TableFile output)
  kDriveCard = 1,
  kDriveUser = 2,
  kDriveUsb = 3,
  kDriveSystem = 4,  // internal system drive (no TableFile output)
};
constexpr int kDriveCount = 5;
extern const char* const DriveNameTable[kDriveCount];
// The drive's name, "" for a code that names none.
const char* DriveName(uint32_t code);

// Where a drive's files live when the logger's file side runs on the host: one directory per drive,
// none by default. Without a directory a drive opens, lists and removes no file, so the compiler, which
// sets none, never touches a data file.
void SetDriveDirectory(uint32_t code, const char* directory);
// The drive of a logger file name that starts with a drive name ("USR:Out3.dat"), and the rest of the
// name after it. False when the name starts with no drive name, or the rest is empty or would leave the
// drive's directory (it holds a separator, another drive colon, or is "." or "..").
bool SplitDriveFileName(const char* name, uint32_t* drive, const char** rest);
// The host path of a logger file name on a drive that has a directory; false when there is none.
bool DriveFilePath(const char* name, std::string* path);
// Deletes a logger file by its name: the host file on a drive that has a directory, otherwise through
// the platform's file release.
void DeleteDriveFile(const char* name);

// The card file of a CardOut table: "C:\crd\<name>.dat". `destination` holds at least kCardPathSize.
constexpr int32_t kCardPathSize = 40;
void CardFilePath(char* destination, const char* tableName);

// ---- table callbacks ----
// Called after a table has stored a record, in registration order, with the node's argument.
struct TableCallback {
  uint32_t routine;  // index into TableCallbackTable
  LoggerAddr argument;
  LoggerAddr next;
};
static_assert(sizeof(TableCallback) == 12);

using TableCallbackRoutine = void (*)(LoggerAddr argument);
enum TableCallbackIndex : uint32_t {
  kCallbackInvalid = 0,
  kCallbackReserved = 1,
  kCallbackTableFileRecordAdded = 2,
  kCallbackMqttRecordAdded = 3,
  kCallbackGoesTableRecordAdded = 4,
  kCallbackCount
};
extern const TableCallbackRoutine TableCallbackTable[kCallbackCount];
// Calls every callback of the table in order (the table storage does this after each stored record).
void RunTableCallbacks(const TableRecord* table);

// ---- the TableFile record ----
// Options after the on-demand sign and the unflushable 100 are taken off.
constexpr uint32_t kFileNoRecordColumn = 1;
constexpr uint32_t kFileNoTimeColumn = 2;
constexpr uint32_t kFileNoHeader = 4;
constexpr uint32_t kFileLym4 = 8;
constexpr uint32_t kFileXml = 16;
constexpr uint32_t kFileJson = 32;
constexpr uint32_t kFileLyn6 = 64;
constexpr uint32_t kFileNamesOnly = 256;
constexpr uint32_t kFileLym7 = 512;

// The interval of a count-mode TableFile that outputs only when the program flushes, and of one that
// outputs at the end of each data event.
constexpr int32_t kIntervalOnFlush = -1;
constexpr int32_t kIntervalDataEvent = -2;

// The free space a TableFile assumes until the file task has read the drive's.
constexpr float kAssumedFreeSpace = 4194304.0f;

struct TableFileRecord {
  uint32_t executor;  // TableFileExecute
  LoggerAddr next;
  uint32_t line;
  // The callback part: its address is the TableCallback argument.
  uint32_t outputRoutine;  // kCallbackTableFileRecordAdded
  uint32_t clock;          // a time-source word: the scan clock of the sequence, or ownClock
  // Type flags (0 = none); with no fixed address the parameter's code instead.
  uint32_t nameVarFlags;
  uint32_t outcomeFlags;
  uint32_t intervalFlags;
  uint32_t countFlags;
  LoggerAddr intervalValue;
  LoggerAddr countValue;
  LoggerAddr outcomeVar;
  LoggerAddr nameVar;
  uint32_t outcomeClass;  // type class bits of the outcome parameter
  uint32_t lastClock[2];
  uint32_t nextOutput[2];  // seconds or hours; 100-microsecond units within the hour (0 in seconds units)
  uint32_t ownClock[2];
  LoggerAddr link;      // next record of gTableFileList
  LoggerAddr fileName;  // the name, with room for a file number and ".dat"
  uint32_t freeSpace;   // FLOAT bits
  uint32_t optionWord;  // NOT of the option value
  int32_t tableNumber;
  int32_t fileLimitCounter;
  int32_t fileLimit;       // negative: the files are allocated automatically
  uint32_t statusBit;      // 1 << position in gTableFileList
  int32_t recordsPerFile;  // count mode
  int32_t interval;        // 100-microsecond units, seconds, or the count-mode value 0, -1, -2
  int32_t timeInto;
  uint32_t estimatedSize;
  int32_t handedRecords;
  int32_t writerResult;  // 0 = written
  uint8_t nameLength;
  uint8_t flushOutcome;  // a flush wrote this output; its outcome is still to be reported
  uint8_t writeOutcome;  // a write was posted; its outcome is still to be reported
  uint8_t drive;
  uint8_t timeMode;
  uint8_t secondsUnits;  // interval of 3601 s or more
  uint8_t constantTiming;
  uint8_t unitsCode;
  uint8_t flushable;
  uint8_t cardLyn6;
  uint8_t onDemand;
  uint8_t fileOpen;
  uint8_t dataEvent;
  uint8_t pad0[3];
  uint32_t message[2];  // the write message: kind 0, argument = the address of `link`
  int32_t lastInterval;
  int32_t lastCount;
  uint32_t usbHoldOff;  // milliseconds
  uint8_t outputRequested;
  uint8_t ownClockFlag;
  uint8_t pad1[2];
};
static_assert(sizeof(TableFileRecord) == 44 * 4);
static_assert(offsetof(TableFileRecord, outputRoutine) == 12);
static_assert(offsetof(TableFileRecord, link) == 20 * 4);
static_assert(offsetof(TableFileRecord, nameLength) == 34 * 4);
static_assert(offsetof(TableFileRecord, message) == 38 * 4);

inline TableFileRecord* TableFileOfCallback(LoggerAddr callbackPart) {
  return HostPtr<TableFileRecord>(callbackPart - offsetof(TableFileRecord, outputRoutine));
}
inline TableFileRecord* TableFileOfLink(LoggerAddr link) {
  return HostPtr<TableFileRecord>(link - offsetof(TableFileRecord, link));
}
// The option value O (the record keeps its complement).
inline uint32_t TableFileOptions(const TableFileRecord& r) { return ~r.optionWord; }

// The TableFile records of the program in compile order.
extern LoggerAddr gTableFileList;
constexpr int32_t kMaxTableFiles = 30;
constexpr int32_t kMaxCardTables = 30;

// Per-table state of the data-file side, kept in the table's run-time words.
inline uint32_t& TableFileCounter(TableRecord& t) { return t.runState[0]; }
inline uint32_t& TableWrittenMark(TableRecord& t) { return t.runState[1]; }
inline uint32_t& TableNextFileMark(TableRecord& t) { return t.runState[2]; }
// The drive of a table's card file.
inline uint8_t& TableCardDrive(TableRecord& t) { return t.cardFlag; }

// Table flags of the card-file code.
constexpr uint32_t kTableCardSuspended = 0x800;
constexpr uint32_t kTableCardCloseRequest = 0x10000;
constexpr uint32_t kTablePartialFrameWritten = 0x40000;
constexpr uint32_t kTableLyn6File = kTableFileOutput;

// Calls f(record) for each TableFile in list order.
template <typename F>
void ForEachTableFile(F f) {
  for (LoggerAddr link = gTableFileList; link != 0;) {
    TableFileRecord* r = TableFileOfLink(link);
    link = r->link;
    f(*r);
  }
}

// ---- compile and finishing ----
LoggerAddr CompileTableFile(uint32_t* header);
// The TableFile outputs are sized and checked against each other and the drives.
void FinishTableFiles();
// Bytes one file of the output is expected to take.
uint32_t EstimateTableFileSize(TableFileRecord* record);
// Each TableFile's table starts at file number 0, or after the highest number found on its drive.
void ResetTableFileNumbers();
// The card tables are counted and their card flags cleared.
void CheckCardOutTables();

// ---- run-time services of the file side ----
// Sets the table's file counter to the highest number n of the files "<name><n>.dat" of the output found
// in its drive's directory; leaves it unchanged when there is none.
void FindLastTableFileNumber(TableFileRecord* record, TableRecord* table);
// Reports that a drive (0 card, 1 user drive) lacks room for `bytes` of table files.
void ReportDriveShortage(int32_t drive, uint32_t bytes);
