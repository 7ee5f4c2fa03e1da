/*
 * Compiles the serial-port and modem-block instructions into records and runs the end of a dial
 * sequence. DialSequence records are appended to a list threaded through nextDialSequence.
 * ModemHangup uses one static record per port, allocated on first use. Each begin instruction sets
 * a flag in gDeclarationBlocks that its End instruction clears, which is how a missing End is
 * caught. ResetSerialInstructions, registered as a compile-state reset, empties the list and
 * zeroes the port records.
 */
#include "comms/serial_instructions.h"

#include <cstring>

#include "comms/com_ports.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/serial_instructions.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "measure/terminal_usage.h"
#include "program/general_instructions.h"
#include "program/program_services.h"
#include "values/address_lookup.h"
#include "values/variables.h"

namespace {

constexpr int32_t kMaxNodixAddress = 4095;
constexpr int32_t kBridgeRows = 2;
constexpr int32_t kBridgeColumns = 3;

LoggerAddr gDialSequences = 0;  // head of the dial-sequence list
ModemHangupRecord* gHangupRecords = nullptr;  // static: the chain links them like any record

// The hangup records keep their storage across compiles; zeroing resets each executor to 0, which
// CompileModemHangup reads as not yet declared.
void ResetSerialInstructions() {
  gDialSequences = 0;
  if (gHangupRecords != nullptr) std::memset(gHangupRecords, 0, kComPortCount * sizeof(ModemHangupRecord));
}
CompileStateReset gSerialInstructionsReset(&ResetSerialInstructions);

// The first code word of a parameter whose code is a lone plain variable, else null.
const uint32_t* PlainVariableCode(LoggerAddr code) {
  if (code == 0) return nullptr;
  const auto* ops = HostPtr<const uint32_t>(code);
  return (ops[0] & kOpBaseMask) == kOpShort0 ? ops : nullptr;
}

// Negates through unsigned arithmetic so nothing overflows: Magnitude(-3) is 3, while -2147483648
// comes back unchanged and still negative.
int32_t Magnitude(int32_t v) { return v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v; }

}  // namespace

bool ConstantLongParam(uint32_t word, const Operand& operand, int32_t* value) {
  // Word 0, the omitted marker and the not-constant flag each mean there is no value to read at
  // compile time.
  if (word == 0 || word == kOmittedParam || (word & kParamNotConstant) != 0) return false;
  // A constant expression is left unfolded once an error has been counted: it is evaluated now.
  LoggerAddr at = operand.value != 0 ? operand.value : EvaluateExpression(operand.code, 0, 0);
  if (at == 0) return false;
  if ((word & kParamString) != 0) {
    // A text constant (a parameter that takes a text as well as a number) holds only its characters
    // and terminator: the 32-bit word that the check reads is its first bytes, zero-padded.
    const auto* text = HostPtr<const uint8_t>(at);
    uint8_t bytes[4] = {};
    // Copying stops at the terminator, so "AB" gives the bytes 'A', 'B', 0, 0 and no byte past the
    // text is read.
    for (int i = 0; i < 4 && text[i] != 0; ++i) bytes[i] = text[i];
    *value = LoadAt<int32_t>(bytes);
    return true;
  }
  *value = LoadAt<int32_t>(HostPtr(at));
  return true;
}

LoggerAddr TextVariableAddress(LoggerAddr code) {
  if (code == 0) return 0;
  const auto* ops = HostPtr<const uint32_t>(code);
  // Each constant LONG push is an opcode word followed by its value, hence the step of two; these
  // pushes are the constant indices ahead of the load.
  int pos = 0;
  while (OpOf(ops[pos]) == (kOpPushConstant | kOpLong)) pos += 2;
  uint32_t load = OpOf(ops[pos]);
  bool textLoad = false;
  for (uint32_t op : kLoadOps) textLoad = textLoad || load == (op | kOpText);
  // Anything but the end opcode right after the load's variable record means the code does more
  // than load a text, so 0 is returned.
  if (!textLoad || OpOf(ops[pos + kVarRecordWords]) != kOpEnd) return 0;
  return EvaluateExpression(code, 0, 0);
}

LoggerAddr FirstDialSequence() { return gDialSequences; }

ModemHangupRecord* ModemHangupRecordOf(int32_t port) {
  if (port < 0 || port >= kComPortCount) return nullptr;
  // Allocated on the first request for every port at once; the reset only clears it.
  if (gHangupRecords == nullptr)
    gHangupRecords = static_cast<ModemHangupRecord*>(StaticAlloc(kComPortCount * sizeof(ModemHangupRecord)));
  return &gHangupRecords[port];
}

LoggerAddr CompileSerialIn(uint32_t* header) {
  auto* r = NewRecord<SerialInputRecord>(kExecutorNextRecord);
  r->sequence = gCurrentSequence;
  r->destinationOffset = header[2];
  r->destinationSize = header[3];
  r->timeout = static_cast<int32_t>(header[5]);
  r->port.value = GetParam(&r->port.code, header[4]);
  int32_t value = 0;
  // Only a constant port is checked here; a variable port is left to run time.
  if (ConstantLongParam(header[4], r->port, &value)) {
    // A negative port number is checked as its magnitude: -3 and 3 both check index 2.
    int32_t port = Magnitude(value);
    if (!IsNetworkPort(port)) {
      port = CheckComPort(static_cast<int32_t>(static_cast<uint32_t>(port) - 1u), nullptr);
      if (port < 0) return 0;
    }
    // When the port is already in use, the handler returns 0 instead of the record.
    if (ComPortInUse(static_cast<uint8_t>(port), "SerialIn") == 0) return 0;
  }
  r->destination.value = GetParam(&r->destination.code, header[1]);
  r->terminator = GetParamType(&r->terminatorCode, header[6], &r->terminatorType);
  r->maxCharacters.value = GetParam(&r->maxCharacters.code, header[7]);
  return AddrOf(r);
}

LoggerAddr CompileSerialBrk(uint32_t* header) {
  auto* r = NewRecord<SerialBrkRecord>(kExecutorNextRecord);
  r->port.value = GetParamReps(&r->port.code, header[1], 1);
  int32_t value = 0;
  // The 64-bit subtraction keeps -2147483648 minus 1 from overflowing; a variable port is not
  // checked.
  if (ConstantLongParam(header[1], r->port, &value) &&
      (int64_t{value} - 1 < kFirstTerminalComPort || int64_t{value} - 1 > kLastTerminalComPort))
    ReportError("Invalid COM port, must use %s", "COMC1, COMC3..COMC7");
  r->duration.value = GetParam(&r->duration.code, header[2]);
  return AddrOf(r);
}

LoggerAddr CompilePortBridge(uint32_t* header) {
  LoggerAddr code = 0;
  uint32_t type = 0;
  GetParamType(&code, header[2], &type);
  const uint32_t* bridge = PlainVariableCode(code);
  // The bridge must be a lone LONG variable dimensioned 2 by 3, with a third dimension of at most
  // 1.
  if (bridge == nullptr || type != kParamLong || static_cast<int32_t>(bridge[kVarD1]) != kBridgeRows ||
      static_cast<int32_t>(bridge[kVarD2]) != kBridgeColumns || static_cast<int32_t>(bridge[kVarD3]) > 1)
    ReportError("Bridge parameter must be an Array(2,3) of type long.");
  GetParamType(&code, header[1], &type);
  if (PlainVariableCode(code) == nullptr || type != (kParamLong | kParamBoolean))
    ReportError("Enable parameter must be of type Boolean.");
  // PortBridge only checks its parameters and yields no record.
  return 0;
}

LoggerAddr CompileDialSequence(uint32_t* header) {
  auto address = static_cast<int32_t>(header[1]);
  if (address <= 0 || address > kMaxNodixAddress) ReportError("Nodix address range is 1..4095.");
  auto* r = NewRecord<DialSequenceRecord>(kExecutorNextRecord);
  r->address = static_cast<uint16_t>(address);
  LoggerAddr* tail = &gDialSequences;
  // Walks to the tail so the list stays in program order, checking each earlier address on the
  // way; a duplicate is reported but still appended.
  while (*tail != 0) {
    auto* entry = HostPtr<DialSequenceRecord>(*tail);
    if (entry->address == r->address) ReportError("Duplicate DialSequence(%d).", static_cast<int>(address));
    tail = &entry->nextDialSequence;
  }
  *tail = AddrOf(r);
  // A DialSequence opened while another is still open means the earlier EndDialSequence is
  // missing.
  if (gDeclarationBlocks.dialSequence != 0) ReportError("Missing EndDialSequence().");
  gDeclarationBlocks.dialSequence = 1;
  return AddrOf(r);
}

LoggerAddr CompileEndDialSequence(uint32_t* header) {
  if (gDeclarationBlocks.dialSequence == 0) ReportError("Missing DialSequence().");
  gDeclarationBlocks.dialSequence = 0;
  auto* r = NewRecord<EndDialSequenceRecord>(kExecutorEndDialSequence);
  r->result.value = GetParam(&r->result.code, header[1]);
  return AddrOf(r);
}

LoggerAddr CompileModemHangup(uint32_t* header) {
  // header[1] is the 1-based port number itself, turned into an index as in SerialIn.
  auto value = static_cast<int32_t>(header[1]);
  int32_t port = CheckComPort(static_cast<int32_t>(static_cast<uint32_t>(value) - 1u),
                              InstructionTable[HeaderIndex(*header)].name);
  if (port < 0) return 0;
  if (gBeginProgRecord != 0) ReportError("ModemHangup() declared after BeginProg.");
  ModemHangupRecord* r = ModemHangupRecordOf(port);
  // An executor of 0 means the port's record is unused since the last reset: the first ModemHangup
  // claims it, and a second one is reported.
  if (r->executor == 0) {
    r->executor = kExecutorNextRecord;
    if (gDeclarationBlocks.modemHangup != 0) ReportError("Missing EndModemHangup().");
    gDeclarationBlocks.modemHangup = 1;
  } else {
    ReportError("ModemHangup(%d) previously declared.", static_cast<int>(value));
  }
  return AddrOf(r);
}

LoggerAddr CompileEndModemHangup(uint32_t*) {
  if (gBeginProgRecord != 0) ReportError("BeginProg within a ModemHangup sequence.");
  if (gDeclarationBlocks.modemHangup == 0) ReportError("Missing ModemHangup().");
  gDeclarationBlocks.modemHangup = 0;
  return AddrOf(NewRecord<ModemHangupRecord>(kExecutorEndChain));
}

LoggerAddr ExecEndDialSequence(LoggerAddr record) {
  const auto* r = HostPtr<const EndDialSequenceRecord>(record);
  // A result given as an address is used directly; otherwise its code is evaluated on each run.
  LoggerAddr at = r->result.value != 0 ? r->result.value : EvaluateExpression(r->result.code, 0, 0);
  if (at == 0) return kDialFailed;
  // The result is read as the variable holds it: a LONG of 0x80000000 is not 0, and a FLOAT NaN is not 0.
  const auto* descriptor = HostPtr<const FieldRecord>(FindVariableByAddress(at));
  // An address that names no known variable is read as a FLOAT.
  const DataType type = descriptor != nullptr ? descriptor->type : kTypeFloat;
  if (type == kTypeLong || type == kTypeBoolean) return LoadAt<int32_t>(HostPtr(at)) == 0 ? 0 : kDialFailed;
  if (type == kTypeDouble) return LoadAt<double>(HostPtr(at)) == 0.0 ? 0 : kDialFailed;
  return LoadAt<float>(HostPtr(at)) == 0.0f ? 0 : kDialFailed;
}
