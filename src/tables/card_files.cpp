/*
 * Keeps the drive names and per-drive host directories of the data-file side, compiles each
 * TableFile statement into a TableFileRecord, and runs the per-table callback lists a table walks
 * after storing a record. CompileTableFile reads the name, option, limit and timing words, appends
 * the record to gTableFileList and registers the record's callback part with AddTableCallback.
 * FinishTableFiles then walks that list in compile order to estimate each file's size, check names
 * and drive room, and hand out status bits. ResetTableFileNumbers and FindLastTableFileNumber
 * resume file numbering from the files already in a drive's directory. The compile-state reset
 * clears the list and the drive directories.
 */
#include "tables/card_files.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "comms/goes_tables.h"
#include "comms/mqtt_messaging.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "base/format.h"
#include "statements/handlers/card_files.h"
#include "statements/handlers/table_instructions.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "base/text_util.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "base/host_platform.h"
#include "values/address_lookup.h"
#include "tables/data_file_headers.h"
#include "values/data_types.h"
#include "tables/system_tables.h"
#include "tables/table_file_task.h"
#include "tables/tables_services.h"
#include "values/variables.h"

// Indexed by DriveCode, so its order must follow that enum; DriveName and SplitDriveFileName both
// read it.
const char* const DriveNameTable[kDriveCount] = {"CPU:", "CRD:", "USR:", "USB:", "ZQV:"};

// Head of the TableFile records chained through their link fields in compile order; 0 is the empty
// list, and each stored address is that of a record's link, not of the record.
LoggerAddr gTableFileList = 0;

namespace {

// Entry kCallbackTableFileRecordAdded of TableCallbackTable; its argument is the address of a
// record's callback part.
void RunTableFileRecordAdded(LoggerAddr argument) { TableFileRecordAdded(argument); }

// The room after a file name: a file number of up to ten digits, ".dat" and the terminator.
constexpr int32_t kFileNameRoom = 16;

// The text a file-name parameter gives now: its constant text, or its expression evaluated.
const char* FileNameText(uint32_t word) {
  // A parameter with no fixed address but with code is evaluated; with neither, the empty text
  // comes back, which CompileTableFile reports as an invalid name.
  LoggerAddr code = 0;
  LoggerAddr at = GetParam(&code, word);
  if (at == 0 && code != 0) at = EvaluateExpression(code, 0, 0);
  return at == 0 ? "" : HostPtr<const char>(at);
}

// The drive a TableFile name names anywhere in its text, without regard to case; 0 for none.
uint8_t DriveOfName(const char* name) {
  // Checked in this order, so a name holding both "CRD:" and "USB:" counts as the card; CPU: and
  // the system drive give 0 and are refused.
  if (StrFindNoCase(name, "CRD:") != nullptr) return kDriveCard;
  if (StrFindNoCase(name, "USB:") != nullptr) return kDriveUsb;
  if (StrFindNoCase(name, "USR:") != nullptr) return kDriveUser;
  return 0;
}

// A LYN6 output runs the CardOut set-up for its table: a card ring of 1000 records that does not stop.
void DeclareLyn6CardRing() {
  // Word 0 carries the current line and the header starts at word 1, which is the word
  // CompileCardOut is given.
  uint32_t statement[4] = {static_cast<uint32_t>(gCurrentLine), MakeHeader(195, 4), 0, 1000};
  CompileCardOut(&statement[1]);
}

// A count-or-offset or interval parameter: its value when constant; a variable stands for `standIn`
// now and clears the constant timing.
int32_t TimingValue(uint32_t word, LoggerAddr* value, uint32_t* flags, int32_t standIn, uint8_t* constant) {
  LoggerAddr code = 0;
  *value = GetParam(&code, word);
  *flags = *value != 0 ? ParamTypeFlags : code;
  // Flags hold the type flags when the parameter has a fixed address, otherwise its code. A
  // variable clears *constant, which the caller sets to 1 before the first call, so one variable
  // among count and interval makes the whole timing non-constant.
  if ((word & kParamNotConstant) != 0) {
    *constant = 0;
    return standIn;
  }
  // A parameter without an address reads as 0.
  return *value != 0 ? LoadAt<int32_t>(HostPtr(*value)) : 0;
}

bool IsParamAbsent(uint32_t word) { return word == 0 || word == kOmittedParam; }

// EstimateTableFileSize sizes these outputs as text; any other option is sized from the binary
// record.
bool HasTextFormat(uint32_t options) {
  return (options & (kFileLym4 | kFileXml | kFileJson | kFileNamesOnly)) != 0;
}

// The host directory of each drive; empty for none.
std::string gDriveDirectories[kDriveCount];

// Registered through gCardFileReset, so each compile starts with no TableFile records and no drive
// directory.
void ResetCardFileState() {
  gTableFileList = 0;
  for (std::string& d : gDriveDirectories) d.clear();
}
CompileStateReset gCardFileReset(&ResetCardFileState);

}  // namespace

// Indexed by TableCallback::routine; RunTableCallbacks skips the null entries at indices 0 and 1.
const TableCallbackRoutine TableCallbackTable[kCallbackCount] = {nullptr, nullptr, RunTableFileRecordAdded,
                                                                 RunMqttRecordAdded, RunGoesTableRecordAdded};

const char* DriveName(uint32_t code) { return code < kDriveCount ? DriveNameTable[code] : ""; }

// A null directory is stored as the empty one, which leaves the drive with no directory.
void SetDriveDirectory(uint32_t code, const char* directory) {
  if (code < kDriveCount) gDriveDirectories[code] = directory != nullptr ? directory : "";
}

bool SplitDriveFileName(const char* name, uint32_t* drive, const char** rest) {
  for (uint32_t code = 0; code < kDriveCount; ++code) {
    // StrPrefixNoCase gives 0 on a match, so drives whose name the text does not start with are
    // skipped, in any case: "usr:Out3" gives drive 2 and rest "Out3".
    if (StrPrefixNoCase(name, DriveNameTable[code]) != 0) continue;
    const char* after = name + std::strlen(DriveNameTable[code]);
    // A file stays inside its drive's directory: no path of its own, no second drive.
    if (std::strpbrk(after, "/\\:") != nullptr || std::strcmp(after, ".") == 0 || std::strcmp(after, "..") == 0)
      return false;
    *drive = code;
    *rest = after;
    // An empty rest passes here; DriveFilePath refuses it.
    return true;
  }
  return false;
}

bool DriveFilePath(const char* name, std::string* path) {
  uint32_t drive = 0;
  const char* rest = nullptr;
  // Needs a split name, a non-empty rest and a directory for that drive: "USR:Out3.dat" with the
  // user drive at "/data/usr" gives "/data/usr/Out3.dat".
  if (!SplitDriveFileName(name, &drive, &rest) || rest[0] == '\0' || gDriveDirectories[drive].empty())
    return false;
  *path = gDriveDirectories[drive] + "/" + rest;
  return true;
}

void DeleteDriveFile(const char* name) {
  std::string path;
  // The result of std::remove is not checked; a name with no host path goes to the platform
  // release whole, drive prefix included.
  if (DriveFilePath(name, &path))
    std::remove(path.c_str());
  else
    OsFileRelease(name);
}

void CardFilePath(char* destination, const char* tableName) {
  // The table name is cut to 20 characters, so the path takes at most 7 + 20 + 4 characters plus
  // the terminator, within kCardPathSize.
  FormatBounded(destination, kCardPathSize, "C:\\crd\\%.20s.dat", tableName);
}

void AddTableCallback(int32_t tableIndex, LoggerAddr routine, LoggerAddr argument) {
  TableRecord* t = TableAt(tableIndex);
  if (t == nullptr) return;
  // Each call adds a new node, so registering the same routine and argument twice runs it twice.
  auto* node = static_cast<TableCallback*>(MemAlloc(static_cast<int32_t>(sizeof(TableCallback))));
  node->routine = routine;
  node->argument = argument;
  node->next = 0;
  // Appending at the tail keeps the list in registration order, which RunTableCallbacks follows.
  LoggerAddr* tail = &t->callbacks;
  while (*tail != 0) tail = &HostPtr<TableCallback>(*tail)->next;
  *tail = AddrOf(node);
}

void RunTableCallbacks(const TableRecord* table) {
  for (LoggerAddr n = table->callbacks; n != 0;) {
    const auto* node = HostPtr<const TableCallback>(n);
    // The next link is read before the routine runs.
    n = node->next;
    // An index past the table or a null entry is passed over.
    if (node->routine < kCallbackCount && TableCallbackTable[node->routine] != nullptr)
      TableCallbackTable[node->routine](node->argument);
  }
}

// ---- TableFile ----

LoggerAddr CompileTableFile(uint32_t* header) {
  auto* r = static_cast<TableFileRecord*>(MemAlloc(static_cast<int32_t>(sizeof(TableFileRecord))));
  r->executor = kExecutorTableFile;
  r->outputRoutine = kCallbackTableFileRecordAdded;
  // Outside a table declaration the statement yields no record; inside one, gTableCount is the
  // table being declared.
  if (CheckInTableDeclaration("TableFile") != 0) return 0;
  r->tableNumber = gTableCount;
  TableRecord& table = *TableAt(gTableCount);

  const uint32_t* p = header + 1;
  int32_t words = HeaderLength(*header) - 2;
  // Words past the statement's length read as omitted, so a short statement leaves its trailing
  // parameters absent.
  auto param = [&](int i) -> uint32_t { return i < words ? p[i] : kOmittedParam; };

  const char* name = FileNameText(param(0));
  if (name[0] == '\0') {
    ReportError("Invalid filename.");
  } else {
    r->drive = DriveOfName(name);
    if (r->drive == 0) ReportError("Invalid drive or no drive specified in filename %s.", name);
  }
  // gErrorCount counts every error reported so far, not only these two, so any earlier error also
  // ends the statement here.
  if (gErrorCount != 0) return 0;

  r->freeSpace = FloatBits(kAssumedFreeSpace);
  auto length = static_cast<int32_t>(std::strlen(name));
  r->nameLength = static_cast<uint8_t>(length);
  // The copy leaves kFileNameRoom bytes after the name for a file number and ".dat".
  auto* copy = static_cast<char*>(MemAlloc(length + kFileNameRoom));
  std::memcpy(copy, name, static_cast<size_t>(length));
  r->fileName = AddrOf(copy);

  // A negative option marks on-demand output and is negated; then 100 is taken off when the value
  // is in 100 to 135 or 356 to 363, which marks the output unflushable. Example: -108 gives
  // onDemand 1, then 108 gives flushable 0 and option 8 (LYM4).
  uint32_t o = param(1);
  if (static_cast<int32_t>(o) < 0) {
    r->onDemand = 1;
    o = 0u - o;
  }
  if ((o >= 100 && o < 136) || (o >= 356 && o < 364)) {
    r->flushable = 0;
    o -= 100;
  } else {
    r->flushable = 1;
  }
  // Any option with the LYN6 bit becomes exactly kFileLyn6, dropping its other bits, and is
  // flushable whatever its range said.
  if ((o & kFileLyn6) != 0) {
    r->flushable = 1;
    o = kFileLyn6;
    if (r->drive != kDriveCard) {
      ReportError("LYN6 TableFile output only allowed on CRD: drive.");
    } else if ((table.flags & kTableCardOut) != 0) {
      ReportError("LYN6 TableFile output not allowed with CardOut.");
    } else {
      DeclareLyn6CardRing();
      table.flags |= kTableLyn6File;
      r->cardLyn6 = 1;
    }
  }
  // Stored complemented; TableFileOptions undoes it.
  r->optionWord = ~o;
  // The format bits start at bit 3, so at most one may be set: 8 gives 1 and 512 gives 64, while
  // 24 (LYM4 with XML) gives 3 and is refused, as is 128 giving 16. The low three column and
  // header bits do not enter this check.
  uint32_t type = o >> 3;
  if (type != 0 && type != 1 && type != 2 && type != 4 && type != 8 && type != 32 && type != 64)
    ReportError("Invalid file type option.");

  // The raw parameter word becomes the limit; FinishTableFiles treats a negative one on the card
  // as automatic allocation.
  r->fileLimit = r->fileLimitCounter = static_cast<int32_t>(param(2));

  // Starts as constant and either TimingValue call may clear it; a variable count stands as 20 and
  // a variable interval as 60 for the interval set-up.
  r->constantTiming = 1;
  int32_t count = TimingValue(param(3), &r->countValue, &r->countFlags, 20, &r->constantTiming);
  int32_t interval = TimingValue(param(4), &r->intervalValue, &r->intervalFlags, 60, &r->constantTiming);
  r->unitsCode = static_cast<uint8_t>(param(5));
  // SetTableFileInterval gets the callback part's address, the same address later passed as the
  // callback argument.
  SetTableFileInterval(AddrOf(&r->outputRoutine), interval, count);
  if (interval == kIntervalDataEvent) r->dataEvent = 1;

  uint32_t outcomeWord = param(6);
  // Only a non-constant outcome parameter is kept: its address, or its code when it has none, plus
  // its type class.
  if (!IsParamAbsent(outcomeWord) && (outcomeWord & kParamNotConstant) != 0) {
    LoggerAddr code = 0;
    uint32_t typeClass = 0;
    r->outcomeVar = GetParamType(&code, outcomeWord, &typeClass);
    r->outcomeFlags = r->outcomeVar != 0 ? ParamTypeFlags : code;
    r->outcomeClass = typeClass;
  }

  uint32_t nameWord = param(7);
  if (!IsParamAbsent(nameWord) && (nameWord & kParamNotConstant) != 0) {
    LoggerAddr code = 0;
    LoggerAddr at = GetParam(&code, nameWord);
    // A whole text variable is no value the parameter access evaluates; its load names it all the same.
    if (at == 0 && code != 0 && (HostPtr<const uint32_t>(code)[0] & 0x7F) == kOpLoad0)
      at = EvaluateExpression(code, 0, 0);
    // The name variable is taken only when the address maps to a declared variable; it must be a
    // STRING whose innermost dimension is at least the name length plus 15: "CRD:Out" (7) needs
    // 22, so a 20-character string is reported too small by 2.
    const auto* variable = HostPtr<const FieldRecord>(FindVariableByAddress(at));
    if (at != 0 && variable != nullptr) {
      if (variable->type != kTypeString) {
        ReportError("Invalid parameter type, STRING type required.");
      } else {
        int32_t size = InnermostDimension(variable);
        if (size < length + 15)
          ReportError("String variable declared too small for file name by %d characters.",
                      static_cast<int>(length + 15 - size));
      }
      r->nameVar = at;
      r->nameVarFlags = ParamTypeFlags;
    }
  }

  // A second TableFile for the same table is reported, yet the record is still appended; the new
  // link goes at the tail, keeping compile order.
  LoggerAddr* tail = &gTableFileList;
  while (*tail != 0) {
    TableFileRecord* other = TableFileOfLink(*tail);
    if (other->tableNumber == r->tableNumber) ReportError("TableFile already used in table %s.", table.name);
    tail = &other->link;
  }
  *tail = AddrOf(&r->link);

  // The argument is the address of outputRoutine, which TableFileOfCallback turns back into the
  // record.
  AddTableCallback(r->tableNumber, kCallbackTableFileRecordAdded, AddrOf(&r->outputRoutine));
  return AddrOf(r);
}

// ---- finishing ----

uint32_t EstimateTableFileSize(TableFileRecord* record) {
  TableRecord& t = *TableAt(record->tableNumber);
  uint32_t o = TableFileOptions(*record);
  // A fixed 80 bytes is added to the table's estimated header.
  int64_t header = static_cast<int64_t>(EstimateHeaderSize(&t)) + 80;
  bool withRecord = (o & kFileNoRecordColumn) == 0;
  bool withTime = (o & kFileNoTimeColumn) == 0;
  bool text = HasTextFormat(o);
  int64_t recordBytes = 0;
  // Text widths are per value: a FLOAT field of 3 values takes 12 * 3 = 36 bytes, or (12 + 14) * 3
  // = 78 with XML or JSON tags.
  if (text) {
    bool tagged = (o & (kFileXml | kFileJson)) != 0;
    const auto* fields = HostPtr<const FieldRecord>(t.fields);
    // A type the estimate does not know keeps the width of the field before it.
    int64_t width = 0;
    for (int32_t i = 0; fields != nullptr && i < t.fieldCount; ++i) {
      const FieldRecord& f = fields[i];
      if (f.count == 0) continue;
      int64_t values = FieldElementCount(f, false);
      // Bit and string fields count their byte size, plus 14 tag bytes per value when tagged, and
      // leave 15 or 1 as the width an unknown type after them uses.
      if (f.type == kTypeUint1 || f.type == kTypeString) {
        width = tagged ? 15 : 1;
        recordBytes += f.bytes + (tagged ? 14 * values : 0);
        continue;
      }
      switch (f.type) {
        case kTypeUint2:
        case kTypeFp2: width = 6; break;
        case kTypeLong: width = 9; break;
        case kTypeFloat: width = 12; break;
        case kTypeBool8: width = 3; break;
        case kTypeDouble: width = 24; break;
        case kTypeBoolean: width = 5; break;
        default: break;
      }
      if (tagged) width += 14;
      recordBytes += width * values;
    }
    // The record-number and time columns add 9 and 24 characters; each field adds one more byte
    // and each record 2.
    if (withRecord) recordBytes += 9;
    if (withTime) recordBytes += 24;
    recordBytes += t.fieldCount + 2;
  } else {
    // Binary records take the table's record bytes plus 4 for the record number and 8 for the
    // time.
    recordBytes = t.recordBytes + (withRecord ? 4 : 0) + (withTime ? 8 : 0);
  }

  int64_t records = 0;
  // Interval mode counts the records one interval holds, with the interval in seconds when
  // secondsUnits is set and otherwise in 100-microsecond units: 36000000 units (one hour) at 60 s
  // per record gives 36000000 / 600000 + 0.5 = 60.5 before conversion.
  if (record->timeMode != 0) {
    if ((t.flags & kTableOutsideScan) != 0)
      ReportError("TableFile with interval output must be called within Scan..NextScan.");
    // A table with no positive finite record time gives the file no records to count.
    float secs = BitsToFloat(t.secsPerRecord);
    if (secs > 0.0f && !std::isinf(secs)) {
      float per = record->secondsUnits != 0 ? static_cast<float>(record->interval) / secs + 0.5f
                                            : static_cast<float>(record->interval) / (10000.0f * secs) + 0.5f;
      records = FloatToLongSaturated(per);
    }
  } else {
    // Count mode takes recordsPerFile as it is; interval -2 is accepted only on a table with
    // DataEvent.
    if (record->interval == kIntervalDataEvent && (t.flags & kTableHasDataEvent) == 0)
      ReportError("TableFile interval -2 requires DataEvent.");
    records = record->recordsPerFile;
  }
  records = std::max<int64_t>(records, 0);
  int64_t size = header + recordBytes * records;
  // Binary estimates are cut to 80%: 1000 bytes become 800.
  if (!text) size = size * 8 / 10;
  // Clamped to 0..INT32_MAX before the unsigned return.
  return static_cast<uint32_t>(std::clamp<int64_t>(size, 0, INT32_MAX));
}

void FinishTableFiles() {
  if (gTableFileList == 0) return;
  int64_t totals[kDriveCount] = {};
  bool cardMessage = false;
  int32_t position = 0;
  for (LoggerAddr link = gTableFileList; link != 0; ++position) {
    TableFileRecord* r = TableFileOfLink(link);
    link = r->link;
    r->estimatedSize = EstimateTableFileSize(r);
    bool onCard = r->drive == kDriveCard;
    // The two card messages are set once per finish, and having set them skips the card shortage
    // report below.
    if (onCard && !cardMessage && HwCardPresent() == 0) {
      SetStatusMessage(1, "No Card Present.");
      SetStatusMessage(1, "Card Not Being Used.");
      cardMessage = true;
    }
    // An auto-allocating card output together with any CardOut table in card mode 1 ends the whole
    // finish at once, before the totals and shortage checks.
    if (r->fileLimit < 0 && onCard) {
      for (int32_t i = 1; i < gTableCount; ++i) {
        TableRecord* t = TableAt(i);
        if (t != nullptr && (t->flags & kTableCardOut) != 0 && t->cardMode == 1) {
          ReportError("Cannot auto allocate in both CardOut and TableFile.");
          return;
        }
      }
    }
    // Every record compares its name with every other, so a pair of equal names is reported twice,
    // once from each side; the comparison is exact and case-sensitive.
    ForEachTableFile([&](TableFileRecord& other) {
      if (&other != r &&
          std::strcmp(HostPtr<const char>(other.fileName), HostPtr<const char>(r->fileName)) == 0)
        ReportError("Duplicate TableFile filenames: %s.", HostPtr<const char>(r->fileName));
    });
    if (r->drive < kDriveCount) totals[r->drive] += r->estimatedSize;
    // Only the first 32 records in list order get a status bit; later ones get 0.
    r->statusBit = position < 32 ? 1u << position : 0;
  }
  // position ends as the number of records in the list.
  if (position > kMaxTableFiles) ReportError("Maximum of %d TableFiles exceeded.", kMaxTableFiles);

  // The status field holds the FLOAT bits of the card's free bytes.
  float cardFree = std::bit_cast<float>(StatusFieldLong("CardBytesFree"));
  if (totals[kDriveCard] != 0 && cardFree == 0.0f) OsFileSystemSync();
  // Totals are capped at UINT32_MAX for the report; drive 0 is the card, 1 the user drive.
  if (!cardMessage && static_cast<float>(totals[kDriveCard]) > cardFree)
    ReportDriveShortage(0, static_cast<uint32_t>(std::min<int64_t>(totals[kDriveCard], UINT32_MAX)));
  if (totals[kDriveUser] > StatusFieldLong("USRDriveFree"))
    ReportDriveShortage(1, static_cast<uint32_t>(std::min<int64_t>(totals[kDriveUser], UINT32_MAX)));
}

void ResetTableFileNumbers() {
  // For an on-demand output in count mode with files already present, the counter steps back one
  // and the file is marked open: files up to Out5.dat give counter 4 with fileOpen 1.
  ForEachTableFile([](TableFileRecord& r) {
    TableRecord& t = *TableAt(r.tableNumber);
    TableFileCounter(t) = 0;
    FindLastTableFileNumber(&r, &t);
    if (r.onDemand != 0 && static_cast<int32_t>(TableFileCounter(t)) > 0 && r.timeMode == 0) {
      --TableFileCounter(t);
      r.fileOpen = 1;
    }
  });
}

void CheckCardOutTables() {
  int32_t count = 0;
  // Table indices start at 1. Each CardOut table loses its suspended and close-request flags; at
  // the 31st the error is reported and the tables after it keep their flags.
  for (int32_t i = 1; i < gTableCount; ++i) {
    TableRecord* t = TableAt(i);
    if (t == nullptr || (t->flags & kTableCardOut) == 0) continue;
    t->flags &= ~(kTableCardSuspended | kTableCardCloseRequest);
    if (++count > kMaxCardTables) {
      ReportError("Program contains more than %d CardOut instructions.", kMaxCardTables);
      return;
    }
  }
}

void FindLastTableFileNumber(TableFileRecord* record, TableRecord* table) {
  uint32_t drive = 0;
  const char* base = nullptr;
  // Without a split name or a directory for its drive the counter is left as it was.
  if (!SplitDriveFileName(HostPtr<const char>(record->fileName), &drive, &base) ||
      gDriveDirectories[drive].empty())
    return;
  const size_t baseLength = std::strlen(base);
  // -1 marks that no file has matched yet.
  int64_t highest = -1;
  std::error_code error;
  // The error_code forms do not throw; a directory error ends the scan with what was found so far.
  for (std::filesystem::directory_iterator it(gDriveDirectories[drive], error), end; !error && it != end;
       it.increment(error)) {
    const std::string file = it->path().filename().string();
    // "<name><digits>.dat" and nothing else: a name that only starts like the output's is another file.
    if (file.size() <= baseLength + 4 || file.compare(0, baseLength, base) != 0 ||
        file.compare(file.size() - 4, 4, ".dat") != 0)
      continue;
    const std::string digits = file.substr(baseLength, file.size() - baseLength - 4);
    // The size check above leaves at least one digit, at most 10 digits keep std::stoll in range,
    // and numbers above INT32_MAX are skipped. With base "Out", the files Out7.dat, Out12.dat and
    // Outer.dat give 12; the match is case-sensitive.
    if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const int64_t number = std::stoll(digits);
    if (number <= INT32_MAX) highest = std::max(highest, number);
  }
  // With no match the counter keeps the 0 ResetTableFileNumbers set.
  if (highest >= 0) TableFileCounter(*table) = static_cast<uint32_t>(highest);
}

// The logger's file system answers this; the host has no drive to fill.
void ReportDriveShortage(int32_t, uint32_t) {}
