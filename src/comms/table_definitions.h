// The table-definition stream: every data table's name, size, time base and fields in the binary form
// that the peer network uses for table definitions (numbers most significant byte first). The compiler
// writes it to the -z file; the same writer computes each table's 16-bit definition signature and keeps
// it in the table record, where the record exchange and the data-file formats read it.
//
// The writer can stop in the middle of any item when its sink takes no more bytes and go on later from
// the same place. The file sink never refuses; a message sink (a peer-network message to fill) may.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/memory.h"

struct TableRecord;
struct TableDefWriter;

// A sink for a message target: takes the bytes and answers 0, or refuses (non-zero). A sink that
// refuses may keep the bytes it took in the writer's pending pointer and length; they are handed to it
// again before anything else when the writer resumes.
using TableDefSink = int32_t (*)(TableDefWriter* writer, const uint8_t* data, int32_t length);

// Mode bytes: full definitions (with the version byte in message mode), full definitions without the
// version byte, and (any other value) the signature-only form.
constexpr uint8_t kTableDefFull = 0;
constexpr uint8_t kTableDefFullNoVersion = '{';
constexpr uint8_t kTableDefSignatureOnly = 0x11;

// The writer's place, as kept across calls: the state of the write that follows the one refused.
enum TableDefResume : uint8_t {
  kResumeStart = 0,
  kResumeAfterSignatureVersion = 1,
  kResumeAfterVersion = 3,
  kResumeAfterName = 4,
  kResumeAfterSignature = 5,
  kResumeAfterTimeType = 6,
  kResumeAfterZeroTimes = 7,
  kResumeAfterFieldType = 8,
  kResumeAfterFieldName = 9,
  kResumeAfterFieldZero = 10,
  kResumeAfterProcessing = 11,
  kResumeAfterUnits = 12,
  kResumeAfterDescription = 13,
  kResumeAfterDimensions = 14,
  kResumeAfterClosingZero = 15,
  kResumeAfterSize = 16,
  kResumeAfterTimeIntoSec = 17,
  kResumeAfterTimeIntoNsec = 18,
  kResumeAfterIntervalSec = 19,
  kResumeAfterIntervalNsec = 20,
  kResumeAfterFirstIndex = 21,
  kResumeAfterCount = 22,
};

// One listing's state. A host-side structure: it lives for one listing and never goes into a word.
struct TableDefWriter {
  LoggerAddr target = 0;        // 0: the -z file; otherwise the message to fill
  TableDefSink sink = nullptr;  // the message sink of a message target
  uint8_t work[16] = {};        // big-endian form of the number (or dimension list) being written
  const uint8_t* pendingData = nullptr;
  int32_t pendingLength = 0;
  uint32_t signature = 0;  // running signature, 16 bits
  int32_t fieldSlot = 0;   // current field slot of the current table
  uint8_t includeHidden = 0;
  uint32_t visibleCounter = 0;  // 0xFFFF when a single table is listed
  int32_t emptySlots = 0;       // empty slots met so far in the current table
  int16_t listingEnd = 0;
  int32_t messageWords[2] = {0, 0};
  uint8_t position = 0;  // current table position
  uint8_t mode = kTableDefFull;
  uint8_t flushPending = 0;
  uint8_t resumeState = kResumeStart;
  uint8_t skipTo = 0;  // while resuming: the state whose write is passed over last
};

constexpr uint32_t kSingleTableListing = 0xFFFF;

// Prepares a writer: message words 1000 and 0, the target stored (its length word cleared), mode full,
// resume state 0, nothing pending.
void InitTableDefWriter(TableDefWriter* writer, LoggerAddr target);

// Lists the definitions: table number 0 all tables, n only the table at position n - 1. Hidden tables
// are listed only with includeHidden (and always in the all-tables file listing). A null writer makes a
// fresh file writer for this call. Answers 0 when the listing is complete, 1 when the sink refused
// (the writer then holds the place to resume).
int32_t WriteTableDefinitions(uint8_t tableNumber, TableDefWriter* writer, int32_t includeHidden);

// The -z stream, or null when -z was not given or its file was not created.
std::FILE* GetRecordDumpFile();
void SetRecordDumpFile(std::FILE* f);

// The listing of the compiler: every table, hidden ones included, into the -z file.
void WriteAllTableDefinitions();

// Hands bytes to the writer's sink: 0 when taken, non-zero when refused. The file sink adds the bytes
// to the running signature and appends them to the -z file when it is open; it never refuses. Null data
// does nothing.
int32_t WriteTableDefBytes(TableDefWriter* writer, const void* data, int32_t length);

// The table's position field (two bytes of the lock word), written by the all-tables file listing.
uint16_t TablePosition(const TableRecord& table);

// The size in records that the stream gives for the table.
int32_t TableSizeForDefinitions(const TableRecord* table);
