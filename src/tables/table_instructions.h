// The records of the table declaration and table instructions, and the routines that EndTable runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/memory.h"
#include "values/statement_record.h"
#include "tables/data_table.h"

// Reads the parameters of a statement record in order. A parameter beyond the record reads as omitted.
class StatementParams {
 public:
  explicit StatementParams(const uint32_t* header)
      : header_(header), length_(HeaderLength(*header)), pos_(1) {}

  // A text in place (kind 6); the empty text when the record ends first.
  const char* Text() {
    if (pos_ >= length_) return "";
    const auto* text = reinterpret_cast<const char*>(header_ + pos_);
    auto room = static_cast<size_t>(length_ - pos_) * 4;
    size_t n = strnlen(text, room);
    if (n == room) {
      pos_ = length_;
      return "";
    }
    pos_ += TextParamWords(static_cast<int32_t>(n));
    return text;
  }
  uint32_t Word(uint32_t omitted = kOmittedParam) {
    if (pos_ >= length_) return omitted;
    return header_[pos_++];
  }
  int32_t Long(uint32_t omitted = kOmittedParam) { return static_cast<int32_t>(Word(omitted)); }

 private:
  const uint32_t* header_;
  int32_t length_;
  int32_t pos_;
};

// A value operand: the value's address, or 0 and the code the executor evaluates.
struct Operand {
  LoggerAddr value;
  LoggerAddr code;
};
static_assert(sizeof(Operand) == 8);

// An operand the executor takes as a LONG (a record number, a time stamp, a count): with the type class of
// what gives it, since an expression's result is a LONG word and a variable is read by its own type.
struct LongOperand {
  LoggerAddr value;
  LoggerAddr code;
  uint32_t typeClass;
};
static_assert(sizeof(LongOperand) == 12);

struct EndTableRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  FinaliserEntry finaliser;
  int32_t tableNumber;
};
static_assert(sizeof(EndTableRecord) == 28);

struct TableNumberRecord {  // FileMark
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  int32_t tableNumber;
};

struct TableCallRecord {  // CallTable, EditTable
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  int32_t tableNumber;
  uint32_t stamp[2];
  LoggerAddr node;
  uint32_t keptExecutor;
  LongOperand recordNumber;
  LongOperand timeStamp;
};
static_assert(sizeof(TableCallRecord) == 56);

struct ResetTableRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  int32_t tableNumber;
  LongOperand count;
};

struct DataEventRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  FinaliserEntry finaliser;
  Operand startTrigger;
  Operand stopTrigger;
  int32_t tableNumber;
  int32_t postTrigger;
  int32_t preTrigger;
  uint32_t runState[4];
  TableRing ring;  // the pre-trigger records
  uint8_t state;
  uint8_t pad[3];
};
static_assert(offsetof(DataEventRecord, ring) % 4 == 0);
// The ring of the table's DataEvent (its pre-trigger records), null when the table has none.
TableRing* DataEventRing(int32_t tableNumber);

struct WorstCaseRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr currentCase;
  Operand rankVar;
  Operand change;
  LoggerAddr slotStart, slotHighest, slotLowest, slotEnd, slotFree;
  int32_t maxMin;
  int32_t numCases;
  int32_t sourceTable;
  int32_t firstCaseTable;
  int32_t frameCounter;
  uint8_t sequence;
  uint8_t pad[3];
};

struct MetaDataRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr link;  // the next MetaData record of the program
  Operand value;
  LoggerAddr entries;  // n entries of {first record, end record, text}
  int32_t entryCount;
  int32_t cursor;
  int32_t used;
  uint16_t textSizeLess1;
  uint16_t tableNumber;
  uint8_t kind;
  uint8_t pad[3];
};

struct DataTableNamesRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  Operand destination;
  int32_t stringLength;
  int32_t firstElementBytes;
  LoggerAddr rowEnd;
};

struct PlainRecord {  // OpenInterval, FillStop, DataTime, CardOut, ApplyAndRestartSequence
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  uint8_t flag;
  uint8_t pad[3];
};

// The program's MetaData records, in statement order.
extern LoggerAddr gMetaDataList;
// ApplyAndRestartSequence has created its task.
extern uint8_t gRestartTaskCreated;

// The finaliser routines EndTable runs; each returns the next entry.
LoggerAddr FinishDataTableNode(LoggerAddr node);
LoggerAddr FinishTableFields(LoggerAddr endTableRecord);
LoggerAddr FinishDataEvent(LoggerAddr dataEventRecord);

// Finds the table and makes its TableCall record (check 1 applies the scan rules); -1 (kStopPass2)
// when the table cannot be called. With `flags` the table's flags are stored there and a missing table
// is reported.
LoggerAddr ResolveCallTable(const char* name, int32_t check, uint32_t* flags);
