/*
 * Compiles the three SDI-12 statements into records and keeps the compile-time bookkeeping they
 * share. Two bitmasks book the terminal indexes that serve a recorder or a sensor block, and every
 * statement reports an error once the masks share a bit. gSdi12OpenSetup links an SDI12SensorSetup
 * to the SDI12SensorResponse that follows it; the response clears it and points each record at the
 * other, so setups cannot nest. The recorder works out its destination's class, element kind and
 * room from the parameter, or from the first field of a structure-backed table. At run time the
 * executors only return the next record.
 */
#include "measure/sdi12.h"

#include <cstring>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/sdi12.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "measure/terminal_usage.h"
#include "program/general_operands.h"
#include "program/program_services.h"
#include "values/address_lookup.h"
#include "tables/data_table.h"
#include "values/data_types.h"

uint32_t gSdi12RecorderPorts = 0;
uint32_t gSdi12SensorPorts = 0;
LoggerAddr gSdi12OpenSetup = 0;

namespace {

// Port codes of C1, C3, C5 and C7 in order: a code's position here is the terminal index stored in
// records and used as its bit in the port masks.
constexpr int32_t kSdi12Ports[] = {101, 103, 105, 107};
// A sensor block's value buffer takes kValueBytes per rep plus kValueBufferExtra; for example, 3
// reps give 3 x 12 + 20 = 56 bytes.
constexpr int32_t kValueBytes = 12;
constexpr int32_t kValueBufferExtra = 20;

void ResetSdi12() {
  gSdi12RecorderPorts = 0;
  gSdi12SensorPorts = 0;
  gSdi12OpenSetup = 0;
}
CompileStateReset gSdi12Reset(&ResetSdi12);

const char* NameOf(const uint32_t* statement) { return InstructionTable[HeaderIndex(*statement)].name; }

// Reported by every SDI-12 statement while a terminal serves both a recorder and a sensor block.
void CheckPortConflict() {
  // For example, a recorder on C3 sets bit 1 of the recorder mask and a sensor block on C3 sets
  // bit 1 of the sensor mask, so the AND is nonzero. Both statements set their own bit before
  // calling this, so the error comes from the statement that completes the overlap and from every
  // SDI-12 statement after it.
  if ((gSdi12RecorderPorts & gSdi12SensorPorts) != 0) ReportError("SDI Recorder and Sensor cannot use the same port.");
}

// The type class that decides a recorder's conversions: a field of a structure-backed table takes the
// class of the table's first field.
uint32_t DestinationClass(uint32_t typeClass, LoggerAddr table) {
  const auto* t = HostPtr<const TableRecord>(table);
  const auto* fields = t != nullptr ? HostPtr<const FieldRecord>(t->fields) : nullptr;
  // With no table, or a table with no fields, the parameter's own type class is kept, masked to
  // its class bits.
  if (fields == nullptr || t->fieldCount < 1) return typeClass & kParamTypeClassMask;
  switch (fields[0].type) {
    case kTypeDouble:
      return kParamDouble;
    case kTypeString:
      return kParamString;
    case kTypeLong:
      return kParamLong;
    // Any other first-field type gives 0, which the recorder treats as neither STRING nor Double,
    // so it falls back to 4-byte values.
    default:
      return 0;
  }
}

// How many values (numbers or strings of `elementBytes`) fit from the destination to the end of its
// array or field.
int32_t Room(LoggerAddr destination, int32_t elementBytes) {
  // Integer division drops a partial element; for example, a destination 40 bytes before its array
  // end, with 4-byte elements, gives room for 10. An end at or before the destination gives 0.
  if (destination == 0 || elementBytes <= 0) return 0;
  LoggerAddr end = ArrayEndAddress(destination);
  return end > destination ? static_cast<int32_t>((end - destination) / static_cast<uint32_t>(elementBytes)) : 0;
}

}  // namespace

int32_t CheckSdi12Port(int32_t port, const uint32_t* statement) {
  int32_t terminal = -1;
  for (int32_t i = 0; i < 4; ++i)
    if (port == kSdi12Ports[i]) terminal = i;
  // An unknown port reports an error and gives terminal 0, so callers still set bit 0 (C1) in
  // their port mask.
  if (terminal < 0) {
    ReportError("Invalid SDI-12 port, must be C1, C3, C5, or C7");
    return 0;
  }
  // The terminal is booked only while no error has been reported in the whole compile, not just in
  // this statement.
  if (gErrorCount == 0) CheckPortC(port, NameOf(statement), kPortUseSdi12, 1);
  return terminal;
}

int32_t CheckSdi12EndOfProgram() { return 0; }

// SDI12SensorSetup (Reps, SDIPort, SDIAddress, ResponseTime[, fifth]): opens a sensor block.
LoggerAddr CompileSDI12SensorSetup(uint32_t* header) {
  auto* r = NewRecord<Sdi12SensorSetupRecord>(kExecutorSDI12SensorSetup);
  auto reps = static_cast<int32_t>(header[1]);
  // When reps is out of range, this statement sets neither reps nor the value buffer.
  if (reps < 1 || reps > kSdi12RepsLimit) {
    ReportError("Invalid Reps, must be 1..999.");
  } else {
    r->reps = static_cast<uint16_t>(reps);
    r->values = AddrOf(MemAlloc(reps * kValueBytes + kValueBufferExtra));
  }
  int32_t terminal = CheckSdi12Port(static_cast<int32_t>(header[2]), header);
  r->address = GetParam(&r->addressCode, header[3]);
  // Constancy is tested on the raw parameter word before GetParam resolves it.
  bool constantTime = IsConstParam(&header[4]) != 0;
  r->responseTime = GetParam(&r->responseTimeCode, header[4]);
  // Only a constant response time is checked now. A constant of 0 becomes 1, and a value above the
  // limit is reported but still stored.
  if (constantTime && r->responseTime != 0) {
    int32_t time = LoadAt<int32_t>(HostPtr(r->responseTime));
    if (time == 0) time = 1;
    if (time > kSdi12ResponseTimeLimit) ReportError("Invalid response time, must be 1..999.");
    r->responseTimeValue = static_cast<uint16_t>(time);
  }
  // The optional fifth parameter is read only when its header word is nonzero.
  if (header[5] != 0) r->fifth = GetParam(&r->fifthCode, header[5]);
  r->tablePosition = -1;
  r->terminal = static_cast<uint8_t>(terminal);
  // Booked even after an invalid port, in which case terminal 0 is used.
  gSdi12SensorPorts |= 1u << terminal;
  CheckPortConflict();
  // A second setup before a response is reported, and the first setup stays open.
  if (gSdi12OpenSetup != 0)
    ReportError("Cannot Nest %s instructions.", NameOf(header));
  else
    gSdi12OpenSetup = AddrOf(r);
  return AddrOf(r);
}

// SDI12SensorResponse (Source): closes the open sensor block and names its values.
LoggerAddr CompileSDI12SensorResponse(uint32_t* header) {
  auto* r = NewRecord<Sdi12SensorResponseRecord>(kExecutorSDI12SensorResponse);
  auto* setup = HostPtr<Sdi12SensorSetupRecord>(gSdi12OpenSetup);
  // Cleared before the check, so a response with no setup still leaves no block open.
  gSdi12OpenSetup = 0;
  if (setup == nullptr) {
    ReportError("%s must be preceeded by %s.", NameOf(header), "SDI12SensorSetup");
    return AddrOf(r);
  }
  r->setup = AddrOf(setup);
  setup->response = AddrOf(r);
  // The source is parsed into the setup record, sized by the setup's reps.
  GetParamRepsType(&setup->sourceCode, header[1], setup->reps, &setup->sourceClass);
  // When a table of the name held by gParamTable is found, the source is a table: the setup
  // records its index and gets a fixed 1000-byte value buffer in place of the reps-sized one.
  if (gParamTable != 0) {
    const auto* table = HostPtr<const TableRecord>(gParamTable);
    int32_t index = FindTableByName(table->name);
    if (index != 0) {
      setup->tableIndex = index;
      setup->tablePosition = -1;
      setup->values = AddrOf(MemAlloc(kSdi12TableBufferBytes));
    }
  }
  return AddrOf(r);
}

// SDI12Recorder (Destination, SDIPort, SDIAddress, SDICommand, Multiplier, Offset[, NaN fill[, eighth[,
// ninth]]]).
LoggerAddr CompileSDI12Recorder(uint32_t* header) {
  // The port is checked and booked before the record exists, so an invalid port still books
  // terminal 0.
  int32_t terminal = CheckSdi12Port(static_cast<int32_t>(header[2]), header);
  gSdi12RecorderPorts |= 1u << terminal;
  CheckPortConflict();

  auto* r = NewRecord<Sdi12RecorderRecord>(kExecutorSDI12Recorder);
  r->terminal = static_cast<uint8_t>(terminal);
  r->sequence = gCurrentSequence;
  r->address = GetParam(&r->addressCode, header[3]);
  r->command = GetParam(&r->commandCode, header[4]);
  // A command that is not constant text gets this default length; constant text uses its own
  // length.
  int32_t length = kSdi12VariableCommandLength;
  if (const char* command = ConstantTextParam(header[4])) {
    length = static_cast<int32_t>(std::strlen(command));
    // A command that is too long returns 0 instead of the record, and the rest of the statement is
    // not compiled.
    if (length > kSdi12CommandLimit) {
      ReportError("SDI12 command string too long, (max is %d)", kSdi12CommandLimit);
      return 0;
    }
  }

  uint32_t typeClass = 0;
  r->destination = GetParamType(&r->destinationCode, header[1], &typeClass);
  // An element that a variable index names is found only at run time: its variable (or structure array)
  // is known now, and the shape and room are taken from its first element, the variable whole.
  r->structureTable = ParamStructureTable();
  r->destinationClass = DestinationClass(typeClass, r->structureTable);
  // With no fixed address, as with a variable index, the shape is taken from the variable's first
  // element.
  LoggerAddr shaped = r->destination != 0 ? r->destination : FirstElementAddress(r->destinationCode);
  // For a STRING destination, elementKind holds the innermost dimension (the string size) and room
  // counts strings. For example, three strings of 20 have 60 bytes > 20 and so are a string array,
  // while a single string of 20 is one string.
  if ((r->destinationClass & kParamString) != 0) {
    const auto* d = HostPtr<const FieldRecord>(FindVariableByAddress(shaped));
    int32_t size = d != nullptr ? InnermostDimension(d) : 0;
    r->elementKind = size;
    r->room = Room(shaped, size);
    r->stringForm = d != nullptr && size > 0 && d->bytes > static_cast<uint32_t>(size) ? kSdi12StringArray
                                                                                       : kSdi12OneString;
  } else {
    bool isDouble = (r->destinationClass & kParamDouble) != 0;
    r->elementKind = isDouble ? kSdi12DoubleValues : kSdi12Values;
    r->room = Room(shaped, isDouble ? 8 : 4);
  }

  r->multiplier = GetParamCheckReps(&r->multiplierCode, header[5], &r->multiplierSeveral);
  r->offset = GetParamCheckReps(&r->offsetCode, header[6], &r->offsetSeveral);

  // A NaN fill is taken only when it is given and the destination is not STRING. A fill of -1
  // means the whole room; for example, with room 10, -1 gives 10, while 11 is reported but still
  // stored.
  if (header[7] != kOmittedParam && (r->destinationClass & kParamString) == 0) {
    auto fill = static_cast<int32_t>(header[7]);
    if (fill == -1) fill = r->room;
    if (fill < 0 || fill > r->room)
      ReportError("Illegal NAN fill locations, legal is -1 or 1..%d(room in the destination array)", r->room);
    r->nanFill = fill;
  }
  r->eighth = header[8];
  r->ninth = header[9] == kOmittedParam ? 0 : header[9];

  r->commandLength = length;
  // The work buffer is twice the command length and the reply buffer equals it; for example, a
  // variable command (16) gives 32 and 16 bytes.
  r->work = AddrOf(MemAlloc(2 * length));
  r->reply = AddrOf(MemAlloc(length));
  return AddrOf(r);
}

// ---- run time ----
// The SDI-12 line is driven by the logger's own SDI-12 task, which the host does not have.

LoggerAddr ExecSDI12SensorSetup(LoggerAddr record) { return HostPtr<Sdi12SensorSetupRecord>(record)->next; }
LoggerAddr ExecSDI12SensorResponse(LoggerAddr record) {
  return HostPtr<Sdi12SensorResponseRecord>(record)->next;
}
LoggerAddr ExecSDI12Recorder(LoggerAddr record) { return HostPtr<Sdi12RecorderRecord>(record)->next; }
