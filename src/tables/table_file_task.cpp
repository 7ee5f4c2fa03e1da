#include "tables/table_file_task.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/clock.h"
#include "statements/executors.h"
#include "statements/run_values.h"
#include "base/format.h"
#include "base/numeric.h"
#include "values/statement_record.h"
#include "expr/builtin_time.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "program/program_services.h"
#include "values/address_lookup.h"
#include "values/data_types.h"
#include "tables/data_file_json.h"
#include "tables/data_file_records.h"
#include "tables/lyn6_card.h"
#include "tables/table_storage.h"
#include "tables/tables_services.h"

namespace {

constexpr int32_t kHoldOffMs = 60000;

struct ClockPair {
  uint32_t first;   // seconds, or hours
  uint32_t second;  // sub-second, or 100-microsecond units within the hour
};

bool operator==(ClockPair a, ClockPair b) { return a.first == b.first && a.second == b.second; }
bool Before(ClockPair a, ClockPair b) {
  return a.first < b.first || (a.first == b.first && a.second < b.second);
}

// A time in the units of the file's clock: {seconds, sub-second} or {hours, units within the hour}.
ClockPair InClockUnits(LoggerSeconds t, bool secondsUnits) {
  if (secondsUnits) return {t.seconds, t.subSecond};
  return {t.seconds / 3600, (t.seconds % 3600) * 10000 + t.subSecond};
}

ClockPair ReadClock(const TableFileRecord& r) {
  LoggerSeconds t = ReadTimeSource(r.clock);
  return {t.seconds, t.subSecond};
}

void ReadOwnClock(TableFileRecord& r) {
  ClockPair now = InClockUnits(OsGetSequenceTime(CurrentSequenceOrNone()), r.secondsUnits != 0);
  r.ownClock[0] = now.first;
  r.ownClock[1] = now.second;
}

// The next output time from the clock: the next point `timeInto` into the interval. A step that is
// negative (or, with `stepNotPositive`, zero) moves on by one interval.
void NextOutputFromClock(TableFileRecord& r, ClockPair clock, bool stepNotPositive) {
  int64_t interval = r.interval;
  if (r.secondsUnits != 0) {
    int64_t step = r.timeInto - (interval > 0 ? clock.first % interval : 0);
    if (step < 0 || (stepNotPositive && step == 0)) step += interval;
    r.nextOutput[0] = static_cast<uint32_t>(clock.first + step);
    r.nextOutput[1] = 0;
  } else {
    int64_t within = static_cast<int32_t>(clock.second);
    int64_t step = r.timeInto - (interval > 0 ? within % interval : 0);
    if (step < 0 || (stepNotPositive && step == 0)) step += interval;
    int64_t next = within + step;
    uint32_t hours = clock.first;
    if (next >= kUnitsPerHour) {
      next -= kUnitsPerHour;
      ++hours;
    }
    r.nextOutput[0] = hours;
    r.nextOutput[1] = static_cast<uint32_t>(next);
  }
  r.lastClock[0] = clock.first;
  r.lastClock[1] = clock.second;
}

// The value of an operand that has a fixed address, or whose code (kept in the flags word) is
// evaluated now; 0 when neither exists.
LoggerAddr OperandAddress(LoggerAddr value, uint32_t flagsOrCode) {
  if (value != 0) return value;
  return flagsOrCode != 0 ? EvaluateExpression(flagsOrCode, 0, 0) : 0;
}
int32_t OperandLong(LoggerAddr value, uint32_t flagsOrCode) {
  LoggerAddr at = OperandAddress(value, flagsOrCode);
  return at != 0 ? LoadAt<int32_t>(HostPtr(at)) : 0;
}

// The outcome variable: -1 (done) or 0, as text into a text and by the declared type of what holds a
// number (a two-byte structure member takes two bytes: a FLOAT word would reach into the next member).
void StoreOutcome(LoggerAddr outcome, uint32_t typeClass, bool done) {
  if (outcome == 0) return;
  if ((typeClass & kParamString) != 0)
    std::strcpy(HostPtr<char>(outcome), done ? "-1" : "0");
  else
    StoreNumber(outcome, typeClass, done ? -1.0 : 0.0);
}

bool StatusBitsClear(uint32_t mask) { return (OsGetStatusBits(kFileStatusWord) & mask) == 0; }

void WaitStatusBitsClear(uint32_t mask) {
  while (!StatusBitsClear(mask)) OsWaitStatusBits(kFileStatusWord, mask, 0);
}

int32_t NewRecords(TableRecord& t) {
  auto n = static_cast<int32_t>(t.ring.recordNumber - TableWrittenMark(t));
  if (n < 0) n = static_cast<int32_t>(static_cast<uint32_t>(n) + 2147483647u);
  return n;
}

// The LYN6 output closes the table's current frame, so that the card copy takes every record due.
// Answers false when the frame could not be committed now.
bool CloseFrameForCard(TableRecord& t) {
  t.flags |= kTableCloseFrame | kTableLapsed;
  TableOutputStep(nullptr, &t);
  if (t.work.end != t.ring.end) return false;
  --t.work.recordNumber;
  t.ring = t.work;
  TableNextFileMark(t) = t.work.write;
  return true;
}

}  // namespace

void NumberedFileName(char* destination, int32_t size, const TableFileRecord& record, int32_t n) {
  FormatBounded(destination, size, "%s%d.dat", HostPtr<const char>(record.fileName), static_cast<int>(n));
}

void SetTableFileInterval(LoggerAddr callbackPart, int32_t interval, int32_t value) {
  TableFileRecord& r = *TableFileOfCallback(callbackPart);
  TableRecord& t = *TableAt(r.tableNumber);
  r.lastInterval = interval;
  r.lastCount = value;
  if (interval < 1) {
    r.timeMode = 0;
    r.interval = interval;
    r.recordsPerFile = interval < 0 ? -std::abs(value) : value;
    r.nextOutput[0] = t.ring.recordNumber + static_cast<uint32_t>(r.recordsPerFile);
    return;
  }
  r.timeMode = 1;
  r.recordsPerFile = 0;
  if (t.intervalSec == 0 && t.intervalUsec == 0) r.estimatedSize = 10;
  SecUsec every = IntervalToSecUsec(interval, r.unitsCode);
  SecUsec into = IntervalToSecUsec(value, r.unitsCode);
  if (every.seconds <= kHourTimedSeconds) {
    r.interval = ClampToInt(static_cast<int64_t>(every.seconds) * 10000 + every.microseconds / 100);
    r.timeInto = ClampToInt(static_cast<int64_t>(into.seconds) * 10000 + into.microseconds / 100);
    r.secondsUnits = 0;
  } else {
    r.interval = every.seconds;
    r.timeInto = into.seconds;
    r.secondsUnits = 1;
  }
  int32_t sequence = CurrentSequenceOrNone();
  if (sequence >= 0 && gScanClocks[sequence].hasScan != 0) {
    r.ownClockFlag = 0;
    r.clock = r.secondsUnits != 0 ? SecondClockSource(sequence) : HourClockSource(sequence);
  } else {
    r.ownClockFlag = 1;
    r.clock = AddrOf(&r.ownClock[0]);
    ReadOwnClock(r);
  }
  NextOutputFromClock(r, ReadClock(r), false);
}

LoggerAddr TableFileExecute(LoggerAddr record) {
  auto& r = *HostPtr<TableFileRecord>(record);
  int32_t interval = OperandLong(r.intervalValue, r.intervalFlags);
  int32_t value = OperandLong(r.countValue, r.countFlags);
  SetTableFileInterval(AddrOf(&r.outputRoutine), interval, value);
  UnlinkTableInstruction(r.tableNumber, kExecutorTableFile);
  return r.next;
}

void ReportTableFileOutcome(TableFileRecord* record, uint32_t typeClass, LoggerAddr outcome,
                            LoggerAddr nameVariable, int32_t n) {
  // The name goes only into a text variable, and no further than its end.
  const auto* variable = HostPtr<const FieldRecord>(FindVariableByAddress(nameVariable));
  if (nameVariable != 0 && variable != nullptr && variable->type == kTypeString) {
    int32_t room = ClampToInt(static_cast<int64_t>(ElementEndAddress(nameVariable)) - nameVariable);
    if (room <= 0) room = InnermostDimension(variable);
    if (record->cardLyn6 != 0)
      NumberedFileName(HostPtr<char>(nameVariable), room, *record, ClampToInt(static_cast<int64_t>(n) - 1));
    else
      FormatBounded(HostPtr<char>(nameVariable), room, "%s", HostPtr<const char>(record->fileName));
  }
  StoreOutcome(outcome, typeClass, record->writerResult == 0);
}

void TableFileRecordAdded(LoggerAddr callbackPart) {
  TableFileRecord& r = *TableFileOfCallback(callbackPart);
  TableRecord& t = *TableAt(r.tableNumber);
  LoggerAddr outcome = OperandAddress(r.outcomeVar, r.outcomeFlags);
  LoggerAddr nameVariable = OperandAddress(r.nameVar, r.nameVarFlags);
  StoreOutcome(outcome, r.outcomeClass, false);
  auto report = [&]() {
    ReportTableFileOutcome(&r, r.outcomeClass, outcome, nameVariable,
                           ClampToInt(static_cast<int64_t>(static_cast<int32_t>(TableFileCounter(t))) - 1));
  };

  if (r.drive == kDriveUsb && (r.timeMode != 0 || r.recordsPerFile > 0)) {
    uint32_t bits = OsGetStatusBits(kFileStatusWord);
    uint32_t now = OsGetTicks();
    if ((bits & kFlushPosted) != 0 && static_cast<int32_t>(r.usbHoldOff - now) > 0) {
      r.usbHoldOff = now + kHoldOffMs;
      return;
    }
    if (OsCardBusy() != 0 && (bits & kFlushPending) == 0) OsClearStatusBits(kFileStatusWord, kFlushPosted);
  }
  if (r.flushOutcome != 0) {
    report();
    r.flushOutcome = 0;
    return;
  }
  if (r.constantTiming == 0) {
    int32_t interval = OperandLong(r.intervalValue, r.intervalFlags);
    int32_t value = OperandLong(r.countValue, r.countFlags);
    if (interval != r.lastInterval || (interval > 0 && value != r.lastCount))
      SetTableFileInterval(callbackPart, interval, value);
  }

  int32_t fresh = NewRecords(t);
  int32_t due = 0;
  bool found = false;
  if (r.timeMode != 0) {
    if (r.ownClockFlag != 0) ReadOwnClock(r);
    ClockPair clock = ReadClock(r);
    ClockPair next{r.nextOutput[0], r.nextOutput[1]};
    ClockPair last{r.lastClock[0], r.lastClock[1]};
    if (clock == next) {
      r.lastClock[0] = clock.first;
      r.lastClock[1] = clock.second;
      if (r.secondsUnits != 0) {
        r.nextOutput[0] += static_cast<uint32_t>(r.interval);
      } else {
        int64_t within = static_cast<int64_t>(r.nextOutput[1]) + r.interval;
        if (within >= kUnitsPerHour) {
          within -= kUnitsPerHour;
          ++r.nextOutput[0];
        }
        r.nextOutput[1] = static_cast<uint32_t>(within);
      }
      found = true;
    } else if (Before(next, clock) || Before(clock, last)) {
      NextOutputFromClock(r, clock, true);
      found = true;
    } else if (r.onDemand != 0) {
      found = fresh > 0 && StatusBitsClear(r.statusBit);
      r.fileOpen = r.outputRequested;
    }
    if (found) due = fresh;
  } else if (r.onDemand != 0) {
    if (fresh > 0 && StatusBitsClear(r.statusBit)) {
      found = true;
      due = fresh;
      if (static_cast<int32_t>(t.ring.recordNumber - TableNextFileMark(t)) >= 0)
        TableNextFileMark(t) = t.ring.recordNumber + static_cast<uint32_t>(r.recordsPerFile);
      else
        r.fileOpen = 1;
    }
  } else if (r.dataEvent != 0) {
    if ((t.flags & kTableEventWaits) != 0) {
      found = true;
      due = fresh;
    }
  } else if (r.recordsPerFile >= 1 && static_cast<int32_t>(t.ring.recordNumber - r.nextOutput[0]) >= 0) {
    r.nextOutput[0] += static_cast<uint32_t>(r.recordsPerFile);
    found = true;
    due = r.recordsPerFile;
    r.outputRequested = 0;
  }

  if (found) {
    r.outputRequested = 1;
    if (r.cardLyn6 != 0) {
      if (r.drive == kDriveCard && HwCardPresent() == 0) return;
      if (!CloseFrameForCard(t)) return;
    }
    if ((r.drive == kDriveCard || r.drive == kDriveUsb) &&
        (OsGetStatusBits(kFileStatusWord) & kFlushPosted) != 0)
      return;
    r.handedRecords = due;
    WaitStatusBitsClear(r.statusBit);
    if (r.writeOutcome != 0) report();
    r.writeOutcome = 1;
    OsSetStatusBits(kFileStatusWord, r.statusBit);
    r.message[0] = kFileMessageWrite;
    r.message[1] = AddrOf(&r.link);
    OsPostMessage(kFileTaskMailbox, AddrOf(&r.message[0]), kWritePriority);
    return;
  }
  if (r.onDemand != 0) {
    r.fileOpen = 0;
    r.outputRequested = 0;
  }
  if (r.writeOutcome != 0 && StatusBitsClear(r.statusBit)) {
    report();
    r.writeOutcome = 0;
  }
}

LoggerAddr NewDriveRequest(uint32_t drive, int32_t flagged) {
  auto* message = static_cast<uint32_t*>(MemAlloc(8));
  message[0] = kFileMessageFlush;
  message[1] = (drive & 0x7F) | (flagged != 0 ? kFlushFlagged : 0);
  return AddrOf(message);
}

void PostDriveRequest(uint32_t drive, int32_t wait, int32_t flagged) {
  OsSetStatusBits(kFileStatusWord, kFlushPosted | kFlushPending);
  OsPostMessage(kFileTaskMailbox, NewDriveRequest(drive, flagged), kFlushPriority);
  if (wait != 0)
    WaitStatusBitsClear(kFlushPending);
  else
    OsClearStatusBits(kFileStatusWord, kFlushPosted);
}

void FlushTableFileDrives() {
  if (gTableFileList == 0) return;
  PostDriveRequest(kDriveUsb, 1, 0);
  PostDriveRequest(kDriveCard, 1, 0);
}

namespace {

// The written mark of an output that writes only when flushed: every record the table still holds is
// due (records per file 0), or the newest -records per file.
void MarkRecordsForFlush(const TableFileRecord& r, TableRecord& t) {
  if (r.recordsPerFile != 0) {
    TableWrittenMark(t) = t.ring.recordNumber + static_cast<uint32_t>(r.recordsPerFile);
    return;
  }
  bool card = t.cardRing.size != 0 && t.cardRing.size >= t.ring.size;
  const TableRing& larger = card ? t.cardRing : t.ring;
  TableWrittenMark(t) = larger.wrapped != 0 ? t.ring.recordNumber - static_cast<uint32_t>(larger.size) : 0;
}

void FlushDrive(uint32_t argument) {
  uint32_t drive = argument & 0x7F;
  bool flagged = (argument & kFlushFlagged) != 0;
  ForEachTableFile([&](TableFileRecord& r) {
    if (r.drive != drive || (flagged && (r.cardLyn6 != 0 || r.flushable == 0))) return;
    TableRecord& t = *TableAt(r.tableNumber);
    if (r.interval == kIntervalOnFlush) MarkRecordsForFlush(r, t);
    auto due = static_cast<int32_t>(t.ring.recordNumber - TableWrittenMark(t));
    if (due == 0) return;
    int32_t handle = OsFileOpen(DriveName(drive), "r");
    r.freeSpace = FloatBits(static_cast<float>(OsDeviceFreeSpace(handle)));
    r.fileOpen = 0;
    OsFileClose(handle);
    if (due < 0) due = static_cast<int32_t>(static_cast<uint32_t>(due) + 2147483647u);
    r.handedRecords = due;
    r.writerResult = WriteTableFileRecords(&r);
    r.fileLimitCounter = r.fileLimit;
    r.flushOutcome = 1;
  });
  if (drive == kDriveUsb) OsClearStatusBits(kFileStatusWord, kFlushPosted);
  OsClearStatusBits(kFileStatusWord, kFlushPending);
}

}  // namespace

void ServeTableFileMessage(LoggerAddr message) {
  const auto* m = HostPtr<const uint32_t>(message);
  if (m == nullptr) return;
  if (m[0] == kFileMessageWrite) {
    TableFileRecord& r = *TableFileOfLink(m[1]);
    r.writerResult = WriteTableFileRecords(&r);
    r.fileOpen = 0;
    OsClearStatusBits(kFileStatusWord, r.statusBit);
    return;
  }
  FlushDrive(m[1]);
  MemFree(HostPtr(message));
}

void TableFileTask() {
  for (;;) {
    LoggerAddr message = OsReceiveMessage(kFileTaskMailbox, 0);
    if (message != 0) ServeTableFileMessage(message);
  }
}

int32_t RemoveOldTableFile(TableFileRecord* record, TableRecord* table) {
  if (record->fileLimit == -2 || record->fileLimit == 0) return -2;
  if (record->fileLimitCounter < 0) {
    FindLastTableFileNumber(record, table);
    return 0;
  }
  char name[300];
  auto counter = static_cast<int32_t>(TableFileCounter(*table));
  int32_t d = ClampToInt(static_cast<int64_t>(counter) - record->fileLimitCounter);
  if (d >= 0) {
    --record->fileLimitCounter;
    NumberedFileName(name, sizeof name, *record, d);
    DeleteDriveFile(name);
    return 0;
  }
  for (int32_t k = -d; k >= 1; --k) {
    NumberedFileName(name, sizeof name, *record, k);
    DeleteDriveFile(name);
  }
  record->fileLimitCounter = counter;
  NumberedFileName(name, sizeof name, *record, 0);
  DeleteDriveFile(name);
  return 0;
}

void CloseCardFiles() {
  for (int32_t i = 1; i < gTableCount && HwCardPresent() != 0; ++i) {
    TableRecord* t = TableAt(i);
    if (t == nullptr || (t->flags & kTableCardOut) == 0) continue;
    OsTakeSemaphore(t->cardLock, 0);
    CloseCardStreams(*t);
    char path[kCardPathSize];
    CardFilePath(path, t->name);
    OsFileRelease(path);
  }
}

namespace {

// A JSON file opens the document and its head before the head's members; XML and JSON files end in a
// closing text, which an appending write goes over and writes again after its records.
constexpr char kJsonOpening[] = "{\"head\": {";
constexpr char kXmlClosing[] = "</data>\n</zqvxml>\n";
constexpr char kJsonClosing[] = "]}";

std::FILE* OpenDriveFile(const char* name, const char* mode) {
  std::string path;
  return DriveFilePath(name, &path) ? OpenFile(path.c_str(), mode) : nullptr;
}

// Places an appending write: at the end of the file, or over the closing text that ends an XML or JSON
// document; a JSON record after others takes a comma first. A file that lacks the closing is continued at
// its end.
bool PositionForAppend(std::FILE* s, RecordFormat format) {
  if (std::fseek(s, 0, SEEK_END) != 0) return false;
  const char* closing = format == kRecordXml ? kXmlClosing : format == kRecordJson ? kJsonClosing : nullptr;
  if (closing == nullptr) return true;
  const long end = std::ftell(s);
  const auto n = static_cast<long>(std::strlen(closing));
  if (end <= n) return end >= 0;
  std::string tail(static_cast<size_t>(n + 1), '\0');
  if (std::fseek(s, end - n - 1, SEEK_SET) != 0 || std::fread(tail.data(), 1, tail.size(), s) != tail.size())
    return false;
  if (tail.compare(1, std::string::npos, closing) != 0) return std::fseek(s, 0, SEEK_END) == 0;
  if (std::fseek(s, end - n, SEEK_SET) != 0) return false;
  return format != kRecordJson || tail[0] == '[' || std::fputc(',', s) != EOF;
}

// A LYN6 output's records go to its card file through the table's card ring: the write commits the
// frames that the record callback closed, which completes the file, and starts the output's next one.
// 0 when the table had its card file open and the next one was made.
int32_t WriteLyn6Records(TableFileRecord& r, TableRecord& t) {
  if (CardStream(t.cardState[kCardWriteStream]) == nullptr) return -1;
  FlushTablesToCard(1);
  return PrepareTableFileCardFile(r, 0) == 0 ? 0 : -1;
}

}  // namespace

// The file counter names the output's newest file (0: none yet): a new file takes the next number, and
// an output on demand whose file is still open appends to the newest one. Records go from the table's
// written mark on, which moves past the last record written.
int32_t WriteTableFileRecords(TableFileRecord* record) {
  TableFileRecord& r = *record;
  if (r.tableNumber <= 0 || r.tableNumber >= gTableCount || TableAt(r.tableNumber) == nullptr) return -1;
  TableRecord& t = *TableAt(r.tableNumber);
  if (r.cardLyn6 != 0) return WriteLyn6Records(r, t);
  if (r.handedRecords <= 0) return 0;

  uint32_t& counter = TableFileCounter(t);
  const RecordFormat format = RecordFormatOf(TableFileOptions(r));
  char name[300];
  std::FILE* s = nullptr;
  bool append = r.fileOpen != 0 && counter > 0;
  if (append) {
    NumberedFileName(name, sizeof name, r, static_cast<int32_t>(counter));
    s = OpenDriveFile(name, "r+b");
    append = s != nullptr;
  }
  if (s == nullptr) {
    const uint32_t previous = counter;
    if (static_cast<int32_t>(counter) < INT32_MAX) ++counter;
    // A limited output keeps its newest files: the one that many numbers back makes room.
    if (r.fileLimit > 0 && static_cast<int32_t>(counter) > r.fileLimit) {
      r.fileLimitCounter = r.fileLimit;
      RemoveOldTableFile(&r, &t);
      r.fileLimitCounter = r.fileLimit;
    }
    NumberedFileName(name, sizeof name, r, static_cast<int32_t>(counter));
    s = OpenDriveFile(name, "wb");
    if (s == nullptr) {
      counter = previous;
      return -1;
    }
  }

  bool placed = append ? PositionForAppend(s, format) : format != kRecordJson || std::fputs(kJsonOpening, s) >= 0;
  // The file carries the whole JSON head: the signature handed over is never the table's own.
  uint32_t otherSignature = t.definitionSignature + 1;
  if (otherSignature == kJsonHeaderOnly) ++otherSignature;
  int32_t result = -1;
  if (placed) {
    // The record finder copies up to a frame's records at a time into the work buffer.
    auto* work = static_cast<uint8_t*>(MemAlloc(std::max({t.frameBytes - 16, t.recordBytes, 1})));
    uint32_t next = TableWrittenMark(t);
    result = FormatTableRecords(nullptr, append ? 0 : kStartWithHeader, otherSignature, AddrOf(work), nullptr,
                                &next, static_cast<uint32_t>(r.tableNumber), s, r.optionWord,
                                TableWrittenMark(t), r.handedRecords, {});
    MemFree(work);
    TableWrittenMark(t) = next;
  }
  if (std::fclose(s) != 0 && result == 0) result = -1;
  return result;
}
