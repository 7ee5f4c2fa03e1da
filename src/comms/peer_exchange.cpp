#include "comms/peer_exchange.h"

#include <cstring>

#include "comms/com_ports.h"
#include "comms/serial_instructions.h"
#include "core/checksums.h"
#include "core/compile_driver.h"
#include "core/diagnostics.h"
#include "core/executors.h"
#include "core/instruction_handlers.h"
#include "core/instruction_table.h"
#include "core/param_access.h"
#include "core/statement_record.h"
#include "core/text_util.h"
#include "expr/evaluator.h"
#include "host/entry.h"
#include "host/host_platform.h"
#include "program/pipeline_analysis.h"
#include "program/program_services.h"
#include "tables/data_table.h"
#include "tables/tables_services.h"

namespace {

constexpr int32_t kNoPortCheck = -1;
constexpr const char* kVwrBadParameters =
    "Bad parameter(s): address 1..4095, chan and muxchan 1..32, reps 1..32-muxchan-1,beg and end freq  "
    "100..65535, Vx 1..2";

LoggerAddr gStaticZero = 0;
VwrRecord* gVwrList = nullptr;  // in program order
int32_t gVwrCount = 0;

void ResetPeerExchange() {
  gVwrList = nullptr;
  gVwrCount = 0;
}
CompileStateReset gPeerExchangeReset(&ResetPeerExchange);

const char* InstructionName() { return InstructionTable[gCurrentInstruction].name; }

bool HasResultCode(int32_t kind) {
  return !(kind == 0 || kind == 2 || kind == 12 || kind == 13 || kind == 14 || kind == kPeerSendData ||
           kind == kPeerSendTableDef);
}
bool IsBroadcast(int32_t kind) { return kind == 0 || kind == 12 || kind == 13 || kind == 14; }

int32_t Magnitude(int32_t v) { return v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v; }

Operand Fetch(uint32_t word, int32_t reps = 0) {
  Operand o{};
  o.value = reps > 0 ? GetParamReps(&o.code, word, reps) : GetParam(&o.code, word);
  return o;
}

uint8_t ValueTypeOf(uint32_t flags) {
  if ((flags & kParamString) != 0) return kTypeString;
  if ((flags & (kParamLong | kParamBoolean)) == (kParamLong | kParamBoolean)) return kTypeBoolean;
  if ((flags & kParamLong) != 0) return kTypeLong;
  return kTypeFloat;
}

// A compile-time value of a VWR40 parameter: a constant is read, anything that lives in a data area or
// is known only at run time counts as `fallback`.
int32_t CompileTimeValue(const Operand& o, uint32_t typeFlags, int32_t fallback) {
  if (o.value == 0) return fallback;
  for (int area = 0; area < 2; ++area)
    if (o.value >= gDataAreaBase[area] && o.value < gDataAreaEnd[area]) return fallback;
  if ((typeFlags & kParamLong) != 0) return LoadAt<int32_t>(HostPtr(o.value));
  return FloatToInt(LoadAt<float>(HostPtr(o.value)));
}

// The current value of an operand at run time (0 when it cannot be evaluated).
int32_t RunTimeValue(const Operand& o) {
  LoggerAddr at = o.value != 0 ? o.value : EvaluateExpression(o.code, 0, 0);
  return at != 0 ? LoadAt<int32_t>(HostPtr(at)) : 0;
}

}  // namespace

LoggerAddr PeerStaticZero() {
  if (gStaticZero == 0) gStaticZero = AddrOf(StaticAlloc(4));
  return gStaticZero;
}

PeerExchangeRecord* CheckPeerExchangeParameters(uint32_t* header, int32_t kind, int32_t flags) {
  auto* r = static_cast<PeerExchangeRecord*>(MemAlloc(sizeof(PeerExchangeRecord)));
  r->executor = kExecutorNextRecord;
  r->send.value = r->receive.value = PeerStaticZero();
  r->tries = kPeerDefaultTries;
  int32_t p = 1;  // the port's position
  if (HasResultCode(kind)) {
    r->result = Fetch(header[1]);
    r->resultType = ParamTypeFlags;
    r->timeout = static_cast<int32_t>(static_cast<uint32_t>(header[6]) * 10u);
    p = 2;
  }
  int32_t neighbour = 0;
  bool neighbourConstant = false;
  if (!IsBroadcast(kind)) {
    r->nodix = Fetch(header[p + 2], 1);
    r->neighbour = Fetch(header[p + 1], 1);
    neighbourConstant = ConstantLongParam(header[p + 1], r->neighbour, &neighbour);
  }
  r->port = Fetch(header[p], 1);
  int32_t portValue = 0;
  bool portConstant = ConstantLongParam(header[p], r->port, &portValue);
  if (!portConstant || (neighbourConstant && neighbour < 0)) {
    AllocSerialScratch();
  } else {
    int32_t index = portValue == 0 ? 0 : Magnitude(portValue) - 1;
    int32_t port = CheckComPort(index, nullptr);
    if (port == kNoPortCheck) return nullptr;
    if (ComPortInUse(static_cast<uint8_t>(port), InstructionName()) == 0) return nullptr;
  }
  r->kind = static_cast<uint8_t>(kind);
  r->flags = static_cast<uint8_t>(flags);
  return r;
}

void TakeSecurityCode(PeerExchangeRecord* record, const uint32_t* header) { record->security = Fetch(header[5]); }

int32_t AdjustSwathBytes(LoggerAddr address, uint32_t typeFlags, int32_t count) {
  if ((typeFlags & kParamString) == 0) return static_cast<int32_t>(static_cast<uint32_t>(count) * 4u);
  if (address == 0) return count;
  if (auto* d = HostPtr<const FieldRecord>(FindVariableByAddress(address)))
    return static_cast<int32_t>(static_cast<uint32_t>(count) * static_cast<uint32_t>(InnermostDimension(d)));
  return static_cast<int32_t>(strlen(HostPtr<const char>(address))) + 1;
}

namespace {

// GetVariables and SendVariables.
LoggerAddr CheckGetSendVariables(uint32_t* header, int32_t kind) {
  PeerExchangeRecord* r = CheckPeerExchangeParameters(header, kind, kPeerExchangeFlags);
  if (r == nullptr) return 0;
  TakeSecurityCode(r, header);
  r->tableName = Fetch(header[7]);
  r->fieldName = Fetch(header[8]);
  Operand& variable = kind == kPeerGetVariables ? r->receive : r->send;
  variable = Fetch(header[9]);
  (kind == kPeerGetVariables ? r->receiveType : r->sendType) = ParamTypeFlags;
  r->valueType = ValueTypeOf(ParamTypeFlags);
  r->swath = Fetch(header[10]);
  return AddrOf(r);
}

// SendFile and GetFile.
LoggerAddr CheckFileTransfer(uint32_t* header, int32_t kind) {
  PeerExchangeRecord* r = CheckPeerExchangeParameters(header, kind, kPeerExchangeFlags);
  if (r == nullptr) return 0;
  r->send = Fetch(header[7]);
  r->receive = Fetch(header[8]);
  TakeSecurityCode(r, header);
  if (kind == kPeerSendFile) r->fileBuffer = AddrOf(MemAlloc(kPeerFileBufferBytes));
  return AddrOf(r);
}

// SendData and SendTableDef: the table is named by its text, with the suffixes ".todatalogger" (the
// peer stores the records as a logger table) and ".secured" (hidden tables count and may be named).
LoggerAddr CheckTableExchange(uint32_t* header, int32_t kind) {
  PeerExchangeRecord* r = CheckPeerExchangeParameters(header, kind, kPeerExchangeFlags);
  if (r == nullptr) return 0;
  StatementParams params(header);
  params.Word();
  params.Word();
  params.Word();
  char name[kTableNameLimit + 32] = {};
  StrCopyBounded(name, params.Text(), static_cast<int32_t>(sizeof name));
  bool toLogger = false;
  bool secured = false;
  for (;;) {
    if (char* at = const_cast<char*>(StrFindNoCase(name, ".todatalogger"))) {
      *at = 0;
      toLogger = true;
    } else if (char* at2 = const_cast<char*>(StrFindNoCase(name, ".secured"))) {
      *at2 = 0;
      secured = true;
    } else {
      break;
    }
  }
  int32_t counted = 0;
  int32_t found = -1;
  for (int32_t i = 0; i < gTableCount && found < 0; ++i) {
    TableRecord* t = TableAt(i);
    if (t == nullptr) continue;
    if ((t->flags & kTableHidden) == 0 || secured) ++counted;
    if (StrCmpNoCase(t->name, name) == 0) found = i;
  }
  TableRecord* table = nullptr;
  if (found >= 0) {
    table = TableAt(found);
    r->nodixTable = static_cast<uint16_t>(counted + (toLogger ? kNodixToDatalogger : 0));
    r->localTable = static_cast<uint16_t>(found);
    OsNodixSetRoute();
    if ((table->flags & kTableHidden) != 0 && !secured)
      ReportError("%s not allowed with hidden table.", InstructionName());
  } else if (StrCmpNoCase(name, "Public") == 0) {
    r->nodixTable = kNodixNoTable;
    r->publicData = gDataAreaBase[1];
  } else {
    ReportError("Cannot find DataTable %s.", name);
  }
  if (kind == kPeerSendData) {
    uint32_t word = params.Word(0);
    if (word != 0 && word != kOmittedParam) {
      r->send = Fetch(word);
      r->sendType = ParamTypeFlags;
      int32_t bytes = table != nullptr ? table->recordBytes : 0;
      r->fileBuffer = AddrOf(MemAlloc(bytes + 16));
    }
  }
  return AddrOf(r);
}

}  // namespace

LoggerAddr CompileGetVariables(uint32_t* header) { return CheckGetSendVariables(header, kPeerGetVariables); }
LoggerAddr CompileSendVariables(uint32_t* header) { return CheckGetSendVariables(header, kPeerSendVariables); }
LoggerAddr CompileSendFile(uint32_t* header) { return CheckFileTransfer(header, kPeerSendFile); }
LoggerAddr CompileGetFile(uint32_t* header) { return CheckFileTransfer(header, kPeerGetFile); }
LoggerAddr CompileSendData(uint32_t* header) { return CheckTableExchange(header, kPeerSendData); }
LoggerAddr CompileSendTableDef(uint32_t* header) { return CheckTableExchange(header, kPeerSendTableDef); }

LoggerAddr CompileClockReport(uint32_t* header) {
  return AddrOf(CheckPeerExchangeParameters(header, kPeerClockReport, 0));
}

LoggerAddr CompileBroadCast(uint32_t* header) {
  auto type = static_cast<int32_t>(header[2]);
  if (!IsBroadcast(type)) {
    ReportError("Illegal message type %d", static_cast<int>(type));
    return 0;
  }
  return AddrOf(CheckPeerExchangeParameters(header, type, 0));
}

LoggerAddr CompileSendGetVariables(uint32_t* header) {
  PeerExchangeRecord* r = CheckPeerExchangeParameters(header, kPeerSendGetVariables, kPeerExchangeFlags);
  if (r == nullptr) return 0;
  auto receiveSwath = static_cast<int32_t>(header[8]);
  auto sendSwath = static_cast<int32_t>(header[10]);
  int32_t sendBytes = sendSwath;
  int32_t receiveBytes = receiveSwath;
  if (sendSwath != 0) {
    r->send = Fetch(header[9], sendSwath);
    r->sendType = ParamTypeFlags;
    sendBytes = AdjustSwathBytes(r->send.value, r->sendType, sendSwath);
  }
  if (receiveSwath != 0) {
    r->receive = Fetch(header[7], receiveSwath);
    r->receiveType = ParamTypeFlags;
    receiveBytes = AdjustSwathBytes(r->receive.value, r->receiveType, receiveSwath);
  }
  r->sendBytes = static_cast<uint16_t>(sendBytes);
  r->receiveBytes = static_cast<uint16_t>(receiveBytes);
  TakeSecurityCode(r, header);
  return AddrOf(r);
}

// ---- VWR40 ----

int32_t EncodeVwr40(VwrRecord* r, int32_t atRunTime) {
  int32_t channel, mux, reps, excitation, begin, end;
  if (atRunTime != 0) {
    channel = RunTimeValue(r->channel);
    mux = RunTimeValue(r->muxChannel);
    reps = RunTimeValue(r->repetitions);
    excitation = RunTimeValue(r->excitation);
    begin = RunTimeValue(r->beginFrequency);
    end = RunTimeValue(r->endFrequency);
  } else {
    channel = CompileTimeValue(r->channel, kParamLong, 1);
    mux = CompileTimeValue(r->muxChannel, kParamLong, 1);
    reps = CompileTimeValue(r->repetitions, kParamLong, 1);
    excitation = CompileTimeValue(r->excitation, kParamLong, 1);
    begin = CompileTimeValue(r->beginFrequency, kParamLong, 100);
    end = CompileTimeValue(r->endFrequency, kParamLong, 100);
  }
  bool bad = channel < 1 || channel > 2 || mux < 1 || mux > 32 || reps < 1 || reps > 32 || mux + reps > 33 ||
             excitation < 1 || excitation > 2 || begin < 100 || begin > 65535 || end < 100 || end > 65535;
  if (bad) {
    if (gRunState == 0) {
      ReportError("%s", kVwrBadParameters);
    } else {
      ReportWarning("%s", kVwrBadParameters);
    }
  }
  int64_t wanted = static_cast<int64_t>(r->valuesPerSensor) * (reps > 0 ? reps : 0);
  if (r->destination != 0 && r->destinationEnd > r->destination) {
    int64_t room = (static_cast<int64_t>(r->destinationEnd) - r->destination) / 4;
    if (wanted > room) wanted = room;
  }
  r->valuesToStore = static_cast<int32_t>(wanted);
  r->configuration = (static_cast<uint32_t>(channel - 1) & 1u) | ((static_cast<uint32_t>(mux - 1) & 31u) << 1) |
                     ((static_cast<uint32_t>(reps - 1) & 31u) << 6) |
                     ((static_cast<uint32_t>(r->integration) & 3u) << 11) |
                     ((static_cast<uint32_t>(excitation - 1) & 1u) << 13) | r->instanceBits;
  r->frequencies = (static_cast<uint32_t>(begin) << 16) | (static_cast<uint32_t>(end) & 0xFFFFu);
  if (r->exchange != 0 && r->fixedInterval == 0) return reps * 2000;
  return 0;
}

VwrRecord* LinkVwr40(VwrRecord* r) {
  uint16_t check = CalcSignature(kSignatureSeed, &r->scanInterval, &r->scanInterval + 1);
  int64_t sensors = r->valuesPerSensor > 0 ? r->valuesToStore / r->valuesPerSensor : 0;
  VwrRecord* owner = nullptr;
  VwrRecord* last = nullptr;
  if (r->fixedInterval != 0) {
    for (VwrRecord* e = gVwrList; e != nullptr; e = HostPtr<VwrRecord>(e->link)) {
      last = e;
      if (e->deviceAddress != r->deviceAddress) continue;
      if (owner == nullptr) {
        owner = e;
        r->instanceBits = static_cast<uint32_t>(gVwrCount) * 0x8000u;
        r->configuration += r->instanceBits;
      }
      check = e->checkWord;
      if (e->valuesPerSensor > 0) sensors += e->valuesToStore / e->valuesPerSensor;
      if (e->scanInterval != r->scanInterval)
        ReportError("All instances of VWR40 to the same interface must scan at the same interval");
    }
  } else {
    for (VwrRecord* e = gVwrList; e != nullptr; e = HostPtr<VwrRecord>(e->link)) last = e;
  }
  check = CalcSignature(check, &r->frequencies, &r->frequencies + 1);
  check = CalcSignature(check, &r->configuration, &r->configuration + 1);
  r->checkWord = check;
  if (owner != nullptr) owner->checkWord = check;
  r->firstCheckWord = check;
  if (last == nullptr) gVwrList = r;
  else last->link = AddrOf(r);
  ++gVwrCount;
  int64_t needed = sensors * 2;
  if (r->fixedInterval != 0 && r->scanInterval >= 1 && r->scanInterval < needed)
    ReportError("Scan interval %d secs is too small; VWR40 measurement time is %d secs (2 secs per sensor).",
                static_cast<int>(r->scanInterval), static_cast<int>(needed));
  return owner;
}

LoggerAddr CompileVWR40(uint32_t* header) {
  auto* r = static_cast<VwrRecord*>(MemAlloc(sizeof(VwrRecord)));
  auto integration = static_cast<int32_t>(header[12]);
  if (integration == 60) r->integration = 1;
  else if (integration == 50) r->integration = 2;
  else if (integration != 0) ReportError("Illegal Thermister integration; must be _60Hz, _50Hz, or 0");
  r->valuesPerSensor = r->integration != 0 ? 6 : 5;

  r->channel = Fetch(header[6]);
  r->muxChannel = Fetch(header[7]);
  r->beginFrequency = Fetch(header[9]);
  r->endFrequency = Fetch(header[10]);
  r->excitation = Fetch(header[11]);
  r->repetitions = Fetch(header[8]);
  r->multiplier.value = GetParamCheckReps(&r->multiplier.code, header[13], &r->multiplierSteps);
  r->offset.value = GetParamCheckReps(&r->offset.code, header[14], &r->offsetSteps);
  int32_t reps = CompileTimeValue(r->repetitions, kParamLong, 1);
  int32_t wanted = r->valuesPerSensor * (reps > 0 && reps <= 32 ? reps : 1);
  r->destination = GetParamReps(&r->destinationCode, header[5], wanted);
  r->structure = gParamTable;
  if (r->destination != 0) r->destinationEnd = ArrayEndAddress(r->destination);
  Operand nodix = Fetch(header[4]);
  uint32_t nodixType = ParamTypeFlags;

  bool constants = IsConstParam(&header[4]) && IsConstParam(&header[6]) && IsConstParam(&header[7]) &&
                   IsConstParam(&header[8]) && IsConstParam(&header[9]) && IsConstParam(&header[10]) &&
                   IsConstParam(&header[11]);
  if (gSequentialMode == 0 && gCurrentSequence == 0 && constants) {
    r->deviceAddress = static_cast<uint16_t>(CompileTimeValue(nodix, nodixType, 0));
    CheckPipeLineContext(InstructionName());
    r->scanInterval = gScanInterval.seconds;
    r->fixedInterval = 1;
    if (gScanInterval.microseconds != 0) ReportError("Scan interval for VWR40 must be integral number of seconds");
  } else {
    r->scanInterval = gScanInterval.seconds != 0 ? -gScanInterval.seconds : -1;
    r->fixedInterval = 0;
  }

  uint32_t thresholdWord = header[15];
  if (thresholdWord != 0 && thresholdWord != kOmittedParam) {
    r->threshold = Fetch(thresholdWord);
    if (IsConstParam(&header[15]) && r->threshold.value != 0) {
      float t = (ParamTypeFlags & kParamLong) != 0 ? static_cast<float>(LoadAt<int32_t>(HostPtr(r->threshold.value)))
                                                   : LoadAt<float>(HostPtr(r->threshold.value));
      if (t < 0.01f) ReportError("Threshold minimum is .01 mv");
    }
  }

  EncodeVwr40(r, 0);
  VwrRecord* owner = LinkVwr40(r);
  if (owner != nullptr) {
    r->exchange = owner->exchange;
    Operand result = Fetch(header[1]);
    (void)result;
    return 0;
  }
  PeerExchangeRecord* exchange = CheckPeerExchangeParameters(header, kPeerSendGetVariables, kPeerExchangeFlags);
  if (exchange == nullptr) return 0;
  // The sixth word is the channel here, not a time-out.
  exchange->timeout = 0;
  exchange->sendBytes = exchange->receiveBytes = 0xFFFF;
  exchange->security.value = PeerStaticZero();
  exchange->tableName.value = AddrOf(r);
  r->exchange = AddrOf(exchange);
  return AddrOf(exchange);
}
