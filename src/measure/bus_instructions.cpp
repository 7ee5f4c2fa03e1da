/*
 * Compiles and runs the instructions that act on the whole peripheral bus. KXBStandby, KXBSpeed
 * and KXBFileSend each get a run-time record, and their executors read the operands afresh on
 * every run. KXBAddModule and XMD_CANOutCfg return 0 and leave only compile-time state: an entry
 * in gKxbModuleList, or a module use that carries the CAN command. KXBStandby and KXBSpeed do
 * nothing at run time while gBusModules is empty, and KXBFileSend adds an empty module at compile
 * time so that list is filled.
 */
#include "measure/bus_instructions.h"

#include <cstring>

#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/bus_instructions.h"
#include "statements/param_access.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "measure/param_values.h"
#include "statements/run_values.h"

namespace {

constexpr int32_t kMaxKxbModules = 50;
// A key packs the serial's low 18 bits under the type shifted up by kKeyTypeShift, so serials that
// differ only above bit 17 give the same key and are refused as duplicates.
constexpr uint32_t kSerialMask = 0x3FFFF;
constexpr int kKeyTypeShift = 18;

// A constant parameter's value as an integer: the value GetParam fixed, or the code evaluated now.
bool ConstantParamInt(uint32_t* word, LoggerAddr address, LoggerAddr code, uint32_t typeClass,
                      int32_t* value) {
  // With a value address, ConstantIntValue judges constancy from the parameter word. With only
  // code, the code is evaluated now only if the word marks it constant, so a variable yields false
  // and waits for run time.
  if (address != 0) return ConstantIntValue(*word, address, typeClass, value);
  if (!IsConstParam(word)) return false;
  *value = OperandIntValue(0, code, typeClass);
  return true;
}

const char* TextOf(LoggerAddr address, LoggerAddr code) {
  if (address == 0 && code != 0) address = EvaluateExpression(code, 0, 0);
  return address != 0 ? HostPtr<const char>(address) : "";
}

}  // namespace

LoggerAddr CompileKXBStandby(uint32_t* header) {
  auto* r = NewRecord<KxbStandbyRecord>(kExecutorKxbStandby);
  r->stateAddress = GetParamType(&r->stateCode, header[1], &r->stateClass);
  return AddrOf(r);
}

LoggerAddr CompileKXBSpeed(uint32_t* header) {
  auto* r = NewRecord<KxbSpeedRecord>(kExecutorKxbSpeed);
  r->rateAddress = GetParamType(&r->rateCode, header[1], &r->rateClass);
  int32_t rate = 0;
  // Only a rate known while compiling is checked and applied here. KxbBitRateCode maps 1000, 500,
  // 250, 125 and 50 to codes 1 to 5 (250 gives 3) and anything else to -1.
  if (ConstantParamInt(&header[1], r->rateAddress, r->rateCode, r->rateClass, &rate)) {
    int32_t code = KxbBitRateCode(rate);
    if (code == -1) {
      r->errorCount += 1;
      ReportError("Invalid KXB bit rate.");
    } else {
      HwKxbSetBitRate(r->busPort, code);
    }
  }
  return AddrOf(r);
}

LoggerAddr CompileKXBFileSend(uint32_t* header) {
  auto* r = NewRecord<KxbFileSendRecord>(kExecutorKxbFileSend);
  r->address1 = GetParam(&r->code1, header[1]);
  // The result is stored into the variable itself, by its declared type.
  if (r->address1 == 0) r->code1 = SteppedCode(r->code1);
  r->address2 = GetParam(&r->code2, header[2]);
  r->address3 = GetParam(&r->code3, header[3]);
  r->address4 = GetParam(&r->code4, header[4]);
  r->address5 = GetParam(&r->code5, header[5]);
  // The first KXBFileSend with no modules adds an all-zero module (address word 0, type 0).
  // AddBusModule then starts the bus, and the executors find gBusModules filled.
  if (gBusModules == 0) {
    auto* empty = static_cast<BusModuleRecord*>(MemAlloc(sizeof(BusModuleRecord)));
    std::memset(empty, 0, sizeof *empty);
    AddBusModule(reinterpret_cast<uint32_t*>(empty));
  } else {
    // Any other module shows up as a next link, an address word or a type on the head module. The
    // zero module has none of these, so several KXBFileSend instructions pass.
    const auto* first = HostPtr<BusModuleRecord>(gBusModules);
    if (first->next != 0 || first->addressWord != 0 || first->typeCode != 0)
      ReportError("KXBFileSend not allowed with other KXB Instructions.");
  }
  return AddrOf(r);
}

LoggerAddr CompileKXBAddModule(uint32_t* header) {
  const auto type = static_cast<int32_t>(header[1]);
  const auto serial = header[2];
  auto* entry = static_cast<KxbModuleEntry*>(MemAlloc(sizeof(KxbModuleEntry)));
  std::memset(entry, 0, sizeof *entry);
  entry->key = static_cast<uint32_t>(type) << kKeyTypeShift | (serial & kSerialMask);
  // CheckBusAddress strips a 1000 or 2000 offset and returns 1..120. A bad address gives 1 after
  // the error, so an entry is still built.
  const int32_t address = CheckBusAddress(static_cast<int32_t>(header[4]));
  entry->address = static_cast<uint8_t>(address & 127);
  entry->busPort = static_cast<uint8_t>((address >> 7) & 3);

  if (gKxbModuleList == 0) {
    gKxbModuleList = AddrOf(entry);
  } else {
    int32_t count = 0;
    LoggerAddr last = 0;
    bool refused = false;
    // Every listed entry is compared, so one clash in both key and address reports two errors. The
    // loop leaves count as the list length and last as its tail.
    for (LoggerAddr e = gKxbModuleList; e != 0; e = HostPtr<KxbModuleEntry>(e)->next) {
      const auto* other = HostPtr<KxbModuleEntry>(e);
      if (other->key == entry->key) {
        ReportError("Duplicate KXB module.");
        refused = true;
      }
      if (other->address == entry->address && other->busPort == entry->busPort) {
        ReportError("Duplicate KXB Address %d.", entry->address);
        refused = true;
      }
      count += 1;
      last = e;
    }
    // The limit counts existing entries: with 50 listed, the 51st is refused. A refused entry is
    // never linked and gets no name.
    if (!refused && count >= kMaxKxbModules) {
      ReportError("Max number of KXB modules is %d.", kMaxKxbModules);
      refused = true;
    }
    if (refused) return 0;
    HostPtr<KxbModuleEntry>(last)->next = AddrOf(entry);
  }

  LoggerAddr code = 0;
  LoggerAddr text = GetParam(&code, header[3]);
  const char* name = TextOf(text, code);
  size_t length = std::strlen(name);
  auto* copy = static_cast<char*>(MemAlloc(static_cast<int32_t>(length + 1)));
  std::memcpy(copy, name, length + 1);
  entry->name = AddrOf(copy);

  // An unknown type is reported, but the entry stays linked. Like every path here, the handler
  // returns 0, so no run-time record follows.
  if (ModuleTypeName(type) == nullptr) ReportError("Unrecognized module type %d.", type);
  return 0;
}

LoggerAddr CompileXMD_CANOutCfg(uint32_t* header) {
  auto* block = static_cast<CanOutConfigBlock*>(MemAlloc(sizeof(CanOutConfigBlock)));
  std::memset(block, 0, sizeof *block);
  block->moduleType = static_cast<int32_t>(header[1]);
  // Kind 38 with three payload words (rate, base ID, ID length). SetBusCommandShape gives it a
  // serial length of 4 x 3 + 4 = 16 bytes.
  SetBusCommandShape(&block->command, 38, 3);
  const uint32_t rate = header[3], base = header[4], length = header[5];
  block->payload[0] = rate;
  block->payload[1] = base;
  block->payload[2] = length;
  if (rate != 1000 && rate != 500 && rate != 250 && rate != 125 && rate != 50)
    ReportError("Unsupported baud rate specified. Set to 1000, 500, 250, 125, or 50");
  // Base 3000 is refused with length 11 (over 2047) but accepted with 29. Errors do not stop the
  // use from being registered below.
  if (length == 11) {
    if (base > 2047) ReportError("Base ID out of range. Must be 0 - 2,047 (&h0000 - &h7FFF)");
  } else if (length == 29) {
    if (base > 0x1FFFFFFFu)
      ReportError("Base ID out of range. Must be 0 - 536,870,911 (&h00000000 - &h1FFFFFFF)");
  } else {
    ReportError("Invalid ID length specificed. Set to 11 or 29");
  }
  // The command reaches the module only through this use, in whichever list ChooseUseList picks.
  CompileBusModuleUse(CheckBusAddress(static_cast<int32_t>(header[2])), block->moduleType, &block->command);
  return 0;
}

// ---- run time ----

LoggerAddr ExecKxbStandby(LoggerAddr record) {
  auto* r = HostPtr<KxbStandbyRecord>(record);
  if (gBusModules != 0) HwKxbSetValue(OperandIntValue(r->stateAddress, r->stateCode, r->stateClass));
  return r->next;
}

LoggerAddr ExecKxbSpeed(LoggerAddr record) {
  auto* r = HostPtr<KxbSpeedRecord>(record);
  if (gBusModules == 0) return r->next;
  int32_t code = KxbBitRateCode(OperandIntValue(r->rateAddress, r->rateCode, r->rateClass));
  // Valid rates give 1..5, so this test leaves out the -1 of an unknown rate. The port is written
  // only when its reported code differs.
  if (code > 0) {
    if (code != HwKxbGetBitRate(r->busPort)) HwKxbSetBitRate(r->busPort, code);
  } else if (r->errorCount < 2) {
    // A constant refused while compiling left the count at 1; the run-time warning still comes once.
    r->errorCount = 2;
    ReportWarning("Invalid KXB bit rate.");
  }
  return r->next;
}

// The file named by the fifth parameter goes to the module at the bus address of the third, the fourth
// parameter's low byte the option; the first parameter receives the transfer's result. A file that does not
// open is warned about once.
LoggerAddr ExecKxbFileSend(LoggerAddr record) {
  auto* r = HostPtr<KxbFileSendRecord>(record);
  const char* name = TextOf(r->address5, r->code5);
  int32_t file = OsFileOpen(name, "rb");
  // With no file, both the transfer and the result store are skipped, so the result variable keeps
  // its last value.
  if (file == 0) {
    if (r->warned == 0) {
      r->warned = 1;
      ReportWarning("Unable to open file %s.", name);
    }
    return r->next;
  }
  int32_t address = OperandIntValue(r->address3, r->code3, 0);
  int32_t option = OperandIntValue(r->address4, r->code4, 0) & 0xFF;
  // The second parameter goes as an address: its value address, else what its code evaluates to,
  // else 0.
  LoggerAddr variable = r->address2 != 0 ? r->address2 : (r->code2 != 0 ? EvaluateExpression(r->code2, 0, 0) : 0);
  int32_t result = HwKxbSendFile(address, option, file, variable);
  // A two-byte or byte member takes the result in its own bytes, not a FLOAT's four.
  ValueRun to = ParamRunNow(r->address1, r->code1, 1, &r->boundsWarned);
  if (to.at != 0) StoreRunValue(to, 0, static_cast<float>(result));
  // Only this path closes the file; the failed open above has nothing to close.
  OsFileClose(file);
  return r->next;
}
