/*
 * Compiles and runs the file instructions. Each Compile function builds a record and, when the
 * file name is a constant, checks its drive at once; the executors check names held in variables
 * at run time. Drive matching uses DriveOf and SameNoCase on the first four characters of a name.
 * CalFile stores a variable's bytes followed by their two-byte signature, and loads them back only
 * after the whole file has been read and its signature matched. Reports are limited per record
 * through the warned and failures fields.
 */
#include "program/file_instructions.h"

#include <algorithm>
#include <cstring>

#include "base/checksums.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/file_instructions.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "base/text_util.h"
#include "base/host_platform.h"
#include "program/general_operands.h"
#include "program/program_services.h"
#include "tables/data_table.h"
#include "tables/tables_services.h"

namespace {

// A drive must match one of these four-character names in full, colon included; each instruction
// accepts its own list.
constexpr const char* kFileManageDrives[] = {"CPU:", "CRD:", "USB:", "USR:"};
constexpr const char* kCalFileDrives[] = {"CPU:", "CRD:", "USR:"};
constexpr const char* kNewFileDrives[] = {"CPU:", "CRD:", "USR:", "USB:", "ZQV:"};
constexpr int kDriveChars = 4;
constexpr uint8_t kRunAttributes = 0x6;  // the file is to be run
// The load cap counts bytes, not values. A CalFile of 300 values has 1200 bytes and is checked
// over all 1200, but only the first 998 are read back: 249 whole values and two bytes of the next.
constexpr int32_t kCalFileLoadLimit = 998;
// LoadCalibration folds the signature over pieces of this many bytes, so no buffer the size of the
// file is needed.
constexpr int32_t kSignaturePiece = 64;
constexpr int32_t kCardStatusWord = 0;
constexpr uint32_t kCardPendingBits = 0x3;

// The first four characters of a name, bounded by its terminator.
struct DrivePart {
  char text[kDriveChars + 1];
};
DrivePart DriveOf(const char* name) {
  // Zero-initialised, so the copy is always terminated: "CR" gives "CR", and "CRD:Data" gives
  // "CRD:".
  DrivePart d{};
  for (int i = 0; i < kDriveChars && name[i] != '\0'; ++i) d.text[i] = name[i];
  return d;
}

// Compares at most n characters with case ignored. Two texts that end at the same place before n
// count as equal, so "crd:" matches "CRD:" and "CR" does not.
bool SameNoCase(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i) {
    if (ToUpper(a[i]) != ToUpper(b[i])) return false;
    if (a[i] == '\0') return true;
  }
  return true;
}

// The text of a file-name parameter now: a constant text, or the address that GetParam gave.
LoggerAddr NameAddress(uint32_t word, LoggerAddr address) {
  if (address != 0) return address;
  const char* text = ConstantTextParam(word);
  return text != nullptr ? AddrOf(text) : 0;
}

}  // namespace

bool HasDrive(const char* name, const char* const* drives, int count) {
  DrivePart d = DriveOf(name);
  for (int i = 0; i < count; ++i) {
    if (SameNoCase(d.text, drives[i], kDriveChars) && std::strlen(d.text) == kDriveChars) return true;
  }
  return false;
}

// ---- FileManage and RunProgram ----

LoggerAddr CheckFileManage(LoggerAddr record, int32_t quiet) {
  FileManageRecord& r = RecordOf<FileManageRecord>(record);
  LoggerAddr at = OperandAt(r.name, r.nameCode);
  const char* name = at != 0 ? HostPtr<const char>(at) : "";
  if (!HasDrive(name, kFileManageDrives, std::size(kFileManageDrives))) {
    if (quiet == 0) ReportError("FileManage invalid drive: %s.", DriveOf(name).text);
    return kStopPass2;
  }
  // Only a file that is to be run needs a program extension; a nonzero result from
  // CheckProgramFileExtension counts as a bad one.
  if ((r.attribute & kRunAttributes) != 0 && CheckProgramFileExtension(name) != 0) {
    if (quiet == 0) ReportError("FileManage name %s invalid extension.", name);
    return kStopPass2;
  }
  return record;
}

LoggerAddr CompileRunProgram(uint32_t* header) {
  auto* r = NewRecord<FileManageRecord>(kExecutorFileManage);
  r->name = NameAddress(header[1], GetParam(&r->nameCode, header[1]));
  r->nameIsVariable = RefersToVariable(header[1]) ? 1 : 0;
  r->attribute = static_cast<uint8_t>(header[2] & 0xFF);
  // A constant name is checked once here, and a failure returns kStopPass2 in place of the record.
  // A name held in a variable is left to ExecFileManage.
  if (r->nameIsVariable == 0 && r->name != 0) return CheckFileManage(AddrOf(r), 0);
  return AddrOf(r);
}

LoggerAddr ExecFileManage(LoggerAddr record) {
  FileManageRecord& r = RecordOf<FileManageRecord>(record);
  // Constant names were checked while compiling, so only names in variables are checked here, each
  // time the statement runs.
  if (r.nameIsVariable == 0) return r.head.next;
  // Only the first failure is reported.
  if (CheckFileManage(record, static_cast<int32_t>(r.failures)) == kStopPass2) r.failures += 1;
  return r.head.next;
}

// ---- CalFile ----

int32_t BuildCalibrationFile(const uint8_t* values, int32_t bytes, uint8_t* file) {
  std::memcpy(file, values, static_cast<size_t>(bytes));
  uint16_t signature = CalcSignature(kSignatureSeed, values, values + bytes);
  file[bytes] = static_cast<uint8_t>(signature & 0xFF);
  file[bytes + 1] = static_cast<uint8_t>(signature >> 8);
  return bytes + 2;
}

LoggerAddr CompileCalFile(uint32_t* header) {
  auto* r = NewRecord<CalFileRecord>(kExecutorCalFile);
  r->sequence = gCurrentSequence;
  r->count = static_cast<int32_t>(header[2]);
  r->variable = GetParamReps(&r->variableCode, header[1], r->count);
  r->name = NameAddress(header[3], GetParam(&r->nameCode, header[3]));
  r->option = GetParam(&r->optionCode, header[4]);
  r->nameIsVariable = RefersToVariable(header[3]) ? 1 : 0;
  // Only a constant name can be checked now; a bad drive returns kStopPass2 in place of the
  // record.
  if (r->nameIsVariable == 0 && r->name != 0) {
    const char* name = HostPtr<const char>(r->name);
    if (!HasDrive(name, kCalFileDrives, std::size(kCalFileDrives))) {
      ReportError("CalFile invalid drive: %s.", DriveOf(name).text);
      return kStopPass2;
    }
  }
  return AddrOf(r);
}

namespace {

void CalFileWarning(CalFileRecord& r, const char* format, const char* name) {
  if (r.warned != 0) return;
  r.warned = 1;
  ReportWarning(format, name);
}

void StoreCalibration(CalFileRecord& r, const char* name, const uint8_t* values, int32_t bytes) {
  int32_t handle = OsFileOpen(name, "wb");
  if (handle <= 0) {
    CalFileWarning(r, "Unable to open file %s.", name);
    return;
  }
  uint16_t signature = CalcSignature(kSignatureSeed, values, values + bytes);
  uint8_t tail[2] = {static_cast<uint8_t>(signature & 0xFF), static_cast<uint8_t>(signature >> 8)};
  // The signature is written only after every value byte was; a short write of either part gives
  // the record's single warning.
  if (OsFileWrite(handle, values, bytes) != bytes || OsFileWrite(handle, tail, 2) != 2)
    CalFileWarning(r, "CalFile: unable to write file %s.", name);
  OsFileClose(handle);
}

// A file loads only when it is what a store of this many values writes: the values, their two signature
// bytes and nothing after them. Then at most kCalFileLoadLimit bytes of the values are read into the
// variable.
void LoadCalibration(CalFileRecord& r, const char* name, uint8_t* values, int32_t bytes) {
  int32_t handle = OsFileOpen(name, "rb");
  if (handle <= 0) {
    CalFileWarning(r, "Unable to open file %s.", name);
    return;
  }
  uint16_t signature = kSignatureSeed;
  uint8_t piece[kSignaturePiece];
  int32_t read = 0;
  while (read < bytes) {
    int32_t n = OsFileRead(handle, piece, std::min(kSignaturePiece, bytes - read));
    // A short file leaves read below bytes. That skips the tail read below and so ends in the
    // signature mismatch.
    if (n <= 0) break;
    signature = CalcSignature(signature, piece, piece + n);
    read += n;
  }
  // One byte more than the signature is asked for: a file that gives it is longer than a stored one.
  uint8_t stored[3] = {};
  int32_t got = read == bytes ? OsFileRead(handle, stored, 3) : 0;
  int32_t load = std::min(bytes, kCalFileLoadLimit);
  if (got != 2 || (stored[0] | (stored[1] << 8)) != signature) {
    CalFileWarning(r, "CalFile: signature mismatch %s.", name);
  } else if (OsFileSeek(handle, 0) != 0 || OsFileRead(handle, values, load) != load) {
    CalFileWarning(r, "CalFile: unable to read file %s.", name);
  }
  OsFileClose(handle);
}

}  // namespace

LoggerAddr ExecCalFile(LoggerAddr record) {
  CalFileRecord& r = RecordOf<CalFileRecord>(record);
  if (r.count <= 0) return r.head.next;
  // Four bytes per value, capped at INT32_MAX so that a huge count cannot wrap the byte count.
  int32_t bytes = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(r.count) * 4, INT32_MAX));
  LoggerAddr variable = OperandAt(r.variable, r.variableCode, r.count);
  LoggerAddr name = OperandAt(r.name, r.nameCode);
  if (variable == 0 || name == 0) return r.head.next;
  int32_t option = FloatToInt(FloatOperand(r.option, r.optionCode));
  // Option 0 stores; any other value, once converted to an integer, loads.
  if (option == 0) {
    StoreCalibration(r, HostPtr<const char>(name), HostPtr<const uint8_t>(variable), bytes);
  } else {
    LoadCalibration(r, HostPtr<const char>(name), HostPtr<uint8_t>(variable), bytes);
  }
  return r.head.next;
}

// ---- NewFile ----

// A name given by a variable is known only when the program runs; its drive is checked here only when the
// variable already holds a text.
LoggerAddr CompileNewFile(uint32_t* header) {
  auto* r = NewRecord<NewFileRecord>(kExecutorNewFile);
  r->flag = GetParamType(&r->flagCode, header[1], &r->flagClass);
  LoggerAddr code = 0;
  r->name = NameAddress(header[2], GetParam(&code, header[2]));
  const char* name = r->name != 0 ? HostPtr<const char>(r->name) : "";
  // An empty or unresolved name leaves drive at 0 and reports nothing.
  if (name[0] == '\0') return AddrOf(r);
  for (size_t i = 0; i < std::size(kNewFileDrives); ++i) {
    // Only a prefix is compared, so "USB:log.dat" matches "USB:". The first match sets drive to
    // its list position plus one; with no match the error below still returns the record with
    // drive 0.
    if (SameNoCase(name, kNewFileDrives[i], kDriveChars)) {
      r->drive = static_cast<uint32_t>(i + 1);
      return AddrOf(r);
    }
  }
  ReportError("Filename %s illegal, cannot find drive.", name);
  return AddrOf(r);
}

// At run time the record only passes control on.
LoggerAddr ExecNewFile(LoggerAddr record) { return RecordOf<NewFileRecord>(record).head.next; }

// ---- CardFlush ----

LoggerAddr CompileCardFlush(uint32_t*) { return AddrOf(NewRecord<RecordHead>(kExecutorCardFlush)); }

LoggerAddr ExecCardFlush(LoggerAddr record) {
  // Read before the flushes; it then decides both the card flush and the clearing of the pending
  // status bits.
  bool cardInUse = gCardOutCount != 0;
  FlushTableFileDrives();
  if (cardInUse) FlushTablesToCard(1);
  OsFlushFiles();
  if (cardInUse) OsClearStatusBits(kCardStatusWord, kCardPendingBits);
  return RecordOf<RecordHead>(record).next;
}
