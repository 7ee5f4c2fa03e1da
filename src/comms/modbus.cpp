/*
 * Checks the parameters of ModBusMaster and ModBusSlave into one ModbusRecord at compile time, and
 * refreshes the master's request fields at run time. Both compile handlers copy their header words
 * into a ModbusParams and call CheckModBusParameters. That function reads the address, applies the
 * port rules, branches to the master or slave checks, then handles a text register variable and
 * the option. RunModBusMaster re-reads function, length and start on every run and rewrites
 * functionCode, registerCount, valueKind and startIndex. Every record without an option shares one
 * 4-byte static cell, allocated on first use.
 */
#include "comms/modbus.h"

#include "comms/com_ports.h"
#include "comms/serial_instructions.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/modbus.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "base/host_platform.h"
#include "measure/terminal_usage.h"
#include "values/address_lookup.h"
#include "values/variables.h"

namespace {

constexpr int32_t kAddressGroup = 1000;
constexpr int32_t kReservedAddress = 189;
constexpr int32_t kHighestAddress = 255;
constexpr int32_t kServerPort = -2;       // a slave on the network server
constexpr int32_t kAnyServerPort = -1;    // a slave on every port
constexpr int32_t kFirstTcpPort = 502;    // a slave's TCP port number
constexpr int32_t kFirstWriteFunction = 5;  // functions 1..4 read into the variable
constexpr uint32_t kReadOnlyAccess = 1;

// The option's value when the program gives none.
LoggerAddr gStaticZero = 0;

LoggerAddr StaticZero() {
  // The cell is allocated on the first call only; every later record without an option gets the
  // same address.
  if (gStaticZero == 0) gStaticZero = AddrOf(StaticAlloc(4));
  return gStaticZero;
}

// A nonzero word without the kParamNotConstant bit is a constant parameter; a zero word counts as
// not constant.
bool IsConstantWord(uint32_t word) { return word != 0 && (word & kParamNotConstant) == 0; }

// A zero address reads as 0 instead of being dereferenced.
int32_t ValueAt(LoggerAddr at) { return at != 0 ? LoadAt<int32_t>(HostPtr(at)) : 0; }

// The run-time value of a LONG operand.
int32_t OperandLong(const Operand& o) {
  // A place known at compile time is used directly; otherwise the operand's code is evaluated on
  // each call to find where the value lies.
  return ValueAt(o.value != 0 ? o.value : EvaluateExpression(o.code, 0, 0));
}

bool IsReadOnly(LoggerAddr value) {
  const auto* descriptor = HostPtr<const FieldRecord>(FindVariableByAddress(value));
  return descriptor != nullptr && descriptor->access == kReadOnlyAccess;
}

// Negates through uint32_t, so INT32_MIN does not overflow; it comes back unchanged and negative,
// and the `proper < 0` test in CheckModBusPort then reports it.
int32_t Magnitude(int32_t v) { return v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v; }

// The port rules; false when the port is refused.
bool CheckModBusPort(ModbusRecord* r, const ModbusParams& p, int32_t address, const char* name) {
  // When the port is not a constant, only serial scratch space is reserved and no port rule can be
  // applied now.
  r->port.value = GetParamReps(&r->port.code, p.port, 1);
  int32_t port = 0;
  if (!ConstantLongParam(p.port, r->port, &port)) {
    AllocSerialScratch();
    return true;
  }
  // A slave on the network server (port -2) is served by the host's server on ports 503 and 504, which
  // keeps nothing in the compiled program.
  if (!p.master && port == kServerPort) return true;
  // A network port gets a ComPortRecord stored in NetworkPortRecords under its own number, and the
  // host's QRB port is claimed under this instruction's name.
  if (IsNetworkPort(port)) {
    auto* record = static_cast<ComPortRecord*>(MemAlloc(sizeof(ComPortRecord)));
    record->networkWord = kModbusNetworkPortWord;
    NetworkPortRecords[port] = AddrOf(record);
    AllocPort(HwGetQrbPort(), kPortUseQrb, name, 0);
    return true;
  }
  // Port 0, and a slave's port -1 or any port from 502 upward, need no com-port check.
  if (port == 0 || (!p.master && (port == kAnyServerPort || port >= kFirstTcpPort))) return true;
  // Ports are numbered from 1, so port 1 is checked as index 0.
  int32_t index = CheckComPort(static_cast<int32_t>(static_cast<uint32_t>(port) - 1u), nullptr);
  // A refused or busy port makes CheckModBusParameters return 0.
  if (index < 0 || ComPortInUse(static_cast<uint8_t>(index), name) == 0) return false;
  // The thousands are dropped before the range check: address 2001 gives 1 and is accepted, while
  // -1189 gives 189 and is reported. Compilation still goes on after the report.
  int32_t proper = Magnitude(address) % kAddressGroup;
  if (proper < 0 || proper == kReservedAddress || proper > kHighestAddress)
    ReportError("ModBus address cannot be 189 or > 255.");
  return true;
}

// Both return the register variable's type class.
uint32_t CheckMaster(ModbusRecord* r, const ModbusParams& p, int32_t address) {
  r->executor = kExecutorModBusMaster;
  r->addressProper = address;
  r->result.value = GetParamType(&r->result.code, p.result, &r->resultType);
  r->function.value = GetParam(&r->function.code, p.function);
  r->length.value = GetParam(&r->length.code, p.length);
  r->start.value = GetParam(&r->start.code, p.start);
  int32_t reps = 1;
  // A constant length also sets how many elements the register variable must have; a variable
  // length leaves 1.
  ConstantLongParam(p.length, r->length, &reps);
  uint32_t type = 0;
  r->variable.value = GetParamRepsType(&r->variable.code, p.variable, reps, &type);
  if ((type & kParamString) != 0 && r->variable.value == 0)
    r->variable.value = TextVariableAddress(r->variable.code);
  // For a LONG this kind is provisional: RunModBusMaster chooses between kModbusLong and
  // kModbusLongLowFirst by the sign of start.
  r->valueKind = type == kParamLong ? kModbusLong : kModbusFloat;
  auto tries = static_cast<uint8_t>(p.tries);
  r->tries[0] = r->tries[1] = tries;
  // The time-out is stored times ten, so 5 becomes 50.
  r->timeout = static_cast<int32_t>(p.timeout * 10u);
  int32_t function = 0;
  // Functions 1..4 write into the variable. A constant variable is therefore refused for those
  // functions, and also when the function is variable and could be any of them.
  bool functionVariable = !ConstantLongParam(p.function, r->function, &function);
  if (IsConstantWord(p.variable) && (functionVariable || function < kFirstWriteFunction))
    ReportError("If function is variable or is 1..4 then ModBus variable cannot be constant.");
  return type;
}

uint32_t CheckSlave(ModbusRecord* r, const ModbusParams& p, int32_t address) {
  // A slave executes nothing in the program chain; the record only describes what the
  // communication task answers.
  r->executor = kExecutorNextRecord;
  r->functionCode = 0;
  // For example, address 2003 gives thousands 2 and proper 3. A negative address keeps its sign in
  // both parts, so -2003 gives -2 and -3.
  r->addressThousands = address / kAddressGroup;
  r->addressProper = address % kAddressGroup;
  uint32_t type = 0;
  r->variable.value = GetParamType(&r->variable.code, p.variable, &type);
  if ((type & kParamString) != 0 && r->variable.value == 0)
    r->variable.value = TextVariableAddress(r->variable.code);
  r->valueKind = type == kParamLong ? kModbusLongLowFirst : kModbusFloat;
  if (IsReadOnly(r->variable.value)) r->flags |= kModbusVariableReadOnly;
  uint32_t coilsType = 0;
  r->coils.value = GetParamType(&r->coils.code, p.coils, &coilsType);
  if (IsReadOnly(r->coils.value)) r->flags |= kModbusCoilsReadOnly;
  // The coils variable's class must be exactly LONG together with Boolean.
  if ((coilsType & kParamTypeClassMask) != (kParamLong | kParamBoolean))
    ReportError("Illegal Coils Variable type, must be Boolean");
  return type;
}

}  // namespace

LoggerAddr CheckModBusParameters(const ModbusParams& p, const char* name) {
  auto* r = static_cast<ModbusRecord*>(MemAlloc(sizeof(ModbusRecord)));
  r->address.value = GetParamReps(&r->address.code, p.address, 1);
  int32_t address = 0;
  ConstantLongParam(p.address, r->address, &address);
  if (!CheckModBusPort(r, p, address, name)) return 0;
  r->baud = p.baud;
  r->flags = 0;
  uint32_t type = p.master ? CheckMaster(r, p, address) : CheckSlave(r, p, address);
  // FindVariableByAddress is nonzero only when the value's address is a known variable, so an
  // element chosen by a run-time index is refused.
  if ((type & kParamString) != 0) {
    // The registers of a text are its bytes: the text must be one variable with its place known now.
    if (FindVariableByAddress(r->variable.value) != 0)
      r->valueKind = kModbusString;
    else
      ReportError("String parameter must be a variable and not variably indexed.");
  }
  if (p.option != 0) {
    uint32_t optionType = 0;
    r->option = GetParamType(&r->optionCode, p.option, &optionType);
    if ((optionType & kParamTypeClassMask) != kParamLong)
      ReportError("Optional parameter must be of type long.");
  } else {
    // Without an option the record points at the shared zero cell, so the run-time code can always
    // read an option value.
    r->option = StaticZero();
  }
  return AddrOf(r);
}

LoggerAddr CompileModBusMaster(uint32_t* header) {
  ModbusParams p;
  p.master = true;
  p.result = header[1];
  p.port = header[2];
  p.baud = header[3];
  p.address = header[4];
  p.function = header[5];
  p.variable = header[6];
  p.start = header[7];
  p.length = header[8];
  p.tries = header[9];
  p.timeout = header[10];
  p.option = header[11];
  // The instruction's name from the table is used in the port-use messages.
  return CheckModBusParameters(p, InstructionTable[HeaderIndex(*header)].name);
}

LoggerAddr CompileModBusSlave(uint32_t* header) {
  ModbusParams p;
  p.port = header[1];
  p.baud = header[2];
  p.address = header[3];
  p.variable = header[4];
  p.coils = header[5];
  p.option = header[6];
  return CheckModBusParameters(p, InstructionTable[HeaderIndex(*header)].name);
}

LoggerAddr RunModBusMaster(LoggerAddr record) {
  auto* r = HostPtr<ModbusRecord>(record);
  // The result code is evaluated on the first run only, and its place is kept for later runs.
  if (r->result.value == 0) r->result.value = EvaluateExpression(r->result.code, 0, 0);
  r->functionCode = static_cast<uint8_t>(OperandLong(r->function));
  auto count = static_cast<uint16_t>(OperandLong(r->length));
  // For a text the register count is twice the length parameter, so length 10 requests 20
  // registers.
  if (r->valueKind == kModbusString) count = static_cast<uint16_t>(count * 2u);
  r->registerCount = count;
  int32_t start = OperandLong(r->start);
  // Start -5 gives kModbusLongLowFirst and start 5 gives kModbusLong, and both give startIndex 4.
  if (r->valueKind != kModbusFloat && r->valueKind != kModbusString)
    r->valueKind = start < 0 ? kModbusLongLowFirst : kModbusLong;
  // Start 0 gives startIndex -1 through the unsigned wrap.
  r->startIndex = static_cast<int32_t>(static_cast<uint32_t>(Magnitude(start)) - 1u);
  return r->next;
}
