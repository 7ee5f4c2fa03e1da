/*
 * Compiles the peer-exchange instructions into PeerExchangeRecord values through one shared
 * parameter check, and answers a peer's get and set requests at run time.
 * CheckPeerExchangeParameters builds the common record and checks the port; per-kind helpers add
 * the parameters each instruction carries. VWR40 packs its settings into configuration and
 * frequency words and chains its instances in gVwrList. An instance at a device address already
 * used shares the first instance's exchange record. At run time StoreTableFieldValues finds a
 * field element, copies or converts values between the wire type and the field type, and answers
 * through PeerReplyBytes, which feeds both the host message and the reply's own buffer.
 */
#include "comms/peer_exchange.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "comms/com_ports.h"
#include "comms/serial_instructions.h"
#include "base/checksums.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "base/format.h"
#include "base/numeric.h"
#include "statements/executors.h"
#include "statements/handlers/peer_exchange.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "base/text_util.h"
#include "expr/evaluator.h"
#include "base/run_options.h"
#include "base/host_platform.h"
#include "program/pipeline_analysis.h"
#include "program/program_services.h"
#include "program/scan_triggers.h"
#include "tables/data_file_headers.h"
#include "values/fp2.h"
#include "values/set_conversions.h"
#include "tables/record_lookup.h"
#include "tables/system_tables.h"
#include "tables/table_runtime.h"
#include "tables/data_table.h"
#include "tables/tables_services.h"

namespace {

// The value that CheckComPort answers for a port it refuses.
constexpr int32_t kNoPortCheck = -1;
constexpr const char* kVwrBadParameters =
    "Bad parameter(s): address 1..4095, chan and muxchan 1..32, reps 1..32-muxchan-1,beg and end freq  "
    "100..65535, Vx 1..2";

// One 4-byte word, made on first use by PeerStaticZero and shared by every record that has no send
// or receive variable.
LoggerAddr gStaticZero = 0;
// Linked through VwrRecord::link; LinkVwr40 appends at the tail.
VwrRecord* gVwrList = nullptr;  // in program order
int32_t gVwrCount = 0;

// gStaticZero is not cleared, so the shared zero word outlives a reset.
void ResetPeerExchange() {
  gVwrList = nullptr;
  gVwrCount = 0;
}
CompileStateReset gPeerExchangeReset(&ResetPeerExchange);

const char* InstructionName() { return InstructionTable[gCurrentInstruction].name; }

// Kinds 0, 2, 12, 13, 14, SendData and SendTableDef have no result code. For them the port is
// header word [1]; for all others it is word [2], after the result.
bool HasResultCode(int32_t kind) {
  return !(kind == 0 || kind == 2 || kind == 12 || kind == 13 || kind == 14 || kind == kPeerSendData ||
           kind == kPeerSendTableDef);
}
// Broadcast kinds carry no neighbour or Nodix parameters.
bool IsBroadcast(int32_t kind) { return kind == 0 || kind == 12 || kind == 13 || kind == 14; }

// The magnitude is computed by unsigned negation, so INT32_MIN does not overflow; it comes back as
// INT32_MIN.
int32_t Magnitude(int32_t v) { return v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v; }

Operand Fetch(uint32_t word, int32_t reps = 0) {
  Operand o{};
  o.value = reps > 0 ? GetParamReps(&o.code, word, reps) : GetParam(&o.code, word);
  return o;
}

// A string wins. LONG together with BOOLEAN gives BOOLEAN, LONG alone gives LONG, and anything
// else gives FLOAT.
uint8_t ValueTypeOf(uint32_t flags) {
  if ((flags & kParamString) != 0) return kTypeString;
  if ((flags & (kParamLong | kParamBoolean)) == (kParamLong | kParamBoolean)) return kTypeBoolean;
  if ((flags & kParamLong) != 0) return kTypeLong;
  return kTypeFloat;
}

// A compile-time value of a VWR40 parameter: a constant is read, anything that lives in a data area or
// is known only at run time counts as `fallback`.
int32_t CompileTimeValue(const Operand& o, uint32_t typeFlags, int32_t fallback) {
  // Value 0 means only code is known, which is a run-time value.
  if (o.value == 0) return fallback;
  for (int area = 0; area < 2; ++area)
    if (o.value >= gDataAreaBase[area] && o.value < gDataAreaEnd[area]) return fallback;
  // A LONG is read as stored; any other type is read as a float and converted.
  if ((typeFlags & kParamLong) != 0) return LoadAt<int32_t>(HostPtr(o.value));
  return FloatToInt(LoadAt<float>(HostPtr(o.value)));
}

// The current value of an operand at run time (0 when it cannot be evaluated).
int32_t RunTimeValue(const Operand& o) {
  // A computed operand is evaluated again on each call.
  LoggerAddr at = o.value != 0 ? o.value : EvaluateExpression(o.code, 0, 0);
  return at != 0 ? LoadAt<int32_t>(HostPtr(at)) : 0;
}

}  // namespace

LoggerAddr PeerStaticZero() {
  if (gStaticZero == 0) gStaticZero = AddrOf(StaticAlloc(4));
  return gStaticZero;
}

// With a result code the header words are [1] result, [2] port, [3] neighbour, [4] Nodix and [6]
// timeout. Word [6] is multiplied by 10, so 5 gives 50. Without a result code the three addresses
// start at [1]. A return of null tells each caller to return 0.
PeerExchangeRecord* CheckPeerExchangeParameters(uint32_t* header, int32_t kind, int32_t flags) {
  auto* r = NewRecord<PeerExchangeRecord>(kExecutorNextRecord);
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
  // When the port is not a constant, or the neighbour is a negative constant, the port is not
  // checked while compiling; a serial scratch area is reserved instead.
  if (!portConstant || (neighbourConstant && neighbour < 0)) {
    AllocSerialScratch();
  } else {
    // Port 0 maps to index 0 and ±k maps to index k - 1; -3 becomes 2.
    int32_t index =
        portValue == 0 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(Magnitude(portValue)) - 1u);
    int32_t port = CheckComPort(index, nullptr);
    if (port == kNoPortCheck) return nullptr;
    if (ComPortInUse(static_cast<uint8_t>(port), InstructionName()) == 0) return nullptr;
  }
  r->kind = static_cast<uint8_t>(kind);
  r->flags = static_cast<uint8_t>(flags);
  return r;
}

void TakeSecurityCode(PeerExchangeRecord* record, const uint32_t* header) { record->security = Fetch(header[5]); }

// Non-string values take 4 bytes each. A string with no known address takes count bytes, and a
// string variable takes count times its element length, so 3 strings of 24 take 72. Any other
// string takes its text length + 1.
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
  // Header words: [5] security, [7] table name, [8] field name, [9] variable, [10] swath. The
  // variable is the receive side for GetVariables and the send side for SendVariables, and its
  // type flags go to the matching field.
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
  // Header words: [7] send, [8] receive. Only SendFile gets a transfer buffer.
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
  // The three words before the table-name text are skipped.
  params.Word();
  params.Word();
  params.Word();
  char name[kTableNameLimit + 32] = {};
  StrCopyBounded(name, params.Text(), static_cast<int32_t>(sizeof name));
  bool toLogger = false;
  bool secured = false;
  // Suffixes are removed in any order and number. Each is cut at its position, so any text after
  // it goes too. "Daily.secured.todatalogger" loses ".todatalogger" first and then ".secured",
  // leaving "Daily".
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
  // counted is the number of tables up to and including the match, leaving out hidden ones unless
  // ".secured" was given. With A (hidden), B and C, naming C gives counted 2 and localTable 2;
  // kNodixToDatalogger is added when ".todatalogger" was given.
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
  // SendData may carry one more word, a send variable. It gets a buffer of the table's record size
  // + 16 bytes, or 16 bytes when the table was not found.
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
  // Header word [2] is the message type, and it is also the kind of the record.
  if (!IsBroadcast(type)) {
    ReportError("Illegal message type %d", static_cast<int>(type));
    return 0;
  }
  return AddrOf(CheckPeerExchangeParameters(header, type, 0));
}

// Header words: [7] receive, [8] receive swath, [9] send, [10] send swath. A swath of 0 leaves
// that side on the shared zero word with 0 bytes. The byte counts are narrowed to 16 bits.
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
  // At run time each value is read live. While compiling, values not yet known count as 1, or 100
  // for the frequencies, so only known constants can fail the checks.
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
  // Example: mux 30 with reps 4 sums to 34, above 33, so it is refused.
  bool bad = channel < 1 || channel > 2 || mux < 1 || mux > 32 || reps < 1 || reps > 32 || mux + reps > 33 ||
             excitation < 1 || excitation > 2 || begin < 100 || begin > 65535 || end < 100 || end > 65535;
  if (bad) {
    // Before the program runs a bad value is an error; while it runs it is a warning, and encoding
    // goes on with the values as read.
    if (gRunState == 0) {
      ReportError("%s", kVwrBadParameters);
    } else {
      ReportWarning("%s", kVwrBadParameters);
    }
  }
  // 6 values per sensor with 4 reps want 24 words. A destination with room for 20 keeps 20.
  int64_t wanted = static_cast<int64_t>(r->valuesPerSensor) * (reps > 0 ? reps : 0);
  if (r->destination != 0 && r->destinationEnd > r->destination) {
    int64_t room = (static_cast<int64_t>(r->destinationEnd) - r->destination) / 4;
    if (wanted > room) wanted = room;
  }
  r->valuesToStore = static_cast<int32_t>(wanted);
  // The fields keep the low bits of numbers that may be anything: the sums wrap as 32-bit words.
  r->configuration = ((static_cast<uint32_t>(channel) - 1u) & 1u) | (((static_cast<uint32_t>(mux) - 1u) & 31u) << 1) |
                     (((static_cast<uint32_t>(reps) - 1u) & 31u) << 6) |
                     ((static_cast<uint32_t>(r->integration) & 3u) << 11) |
                     (((static_cast<uint32_t>(excitation) - 1u) & 1u) << 13) | r->instanceBits;
  // Begin 100 and end 1000 give 0x006403E8.
  r->frequencies = (static_cast<uint32_t>(begin) << 16) | (static_cast<uint32_t>(end) & 0xFFFFu);
  // Only an instance with an exchange record and no fixed interval returns a nonzero value, reps *
  // 2000.
  if (r->exchange != 0 && r->fixedInterval == 0) return static_cast<int32_t>(static_cast<uint32_t>(reps) * 2000u);
  return 0;
}

VwrRecord* LinkVwr40(VwrRecord* r) {
  // The signature starts over the scan interval and is then extended over the frequency and
  // configuration words.
  uint16_t check = CalcSignature(kSignatureSeed, &r->scanInterval, &r->scanInterval + 1);
  int64_t sensors = r->valuesPerSensor > 0 ? r->valuesToStore / r->valuesPerSensor : 0;
  VwrRecord* owner = nullptr;
  VwrRecord* last = nullptr;
  // With a fixed interval, every earlier instance at the same device address joins the check word
  // and the sensor count. The first of them is the owner, and all of them must share the scan
  // interval.
  if (r->fixedInterval != 0) {
    for (VwrRecord* e = gVwrList; e != nullptr; e = HostPtr<VwrRecord>(e->link)) {
      last = e;
      if (e->deviceAddress != r->deviceAddress) continue;
      if (owner == nullptr) {
        owner = e;
        // gVwrCount is the number of instances linked before r, so the third VWR40 gets 2 * 0x8000
        // = 0x10000.
        r->instanceBits = static_cast<uint32_t>(gVwrCount) * 0x8000u;
        r->configuration += r->instanceBits;
      }
      // The chain continues from the check word of the last same-address instance.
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
  // The owner also carries the final check word of its group.
  if (owner != nullptr) owner->checkWord = check;
  r->firstCheckWord = check;
  if (last == nullptr) gVwrList = r;
  else last->link = AddrOf(r);
  ++gVwrCount;
  // Two units per sensor: three instances of 4 sensors need 24, so a scan interval of 20 is
  // refused.
  int64_t needed = sensors * 2;
  if (r->fixedInterval != 0 && r->scanInterval >= 1 && r->scanInterval < needed)
    ReportError("Scan interval %d secs is too small; VWR40 measurement time is %d secs (2 secs per sensor).",
                static_cast<int>(r->scanInterval), static_cast<int>(needed));
  return owner;
}

// Header words: [4] Nodix address, [5] destination, [6] channel, [7] mux channel, [8] reps, [9]
// and [10] frequencies, [11] excitation, [12] integration, [13] multiplier, [14] offset, [15]
// threshold.
LoggerAddr CompileVWR40(uint32_t* header) {
  auto* r = static_cast<VwrRecord*>(MemAlloc(sizeof(VwrRecord)));
  auto integration = static_cast<int32_t>(header[12]);
  // 60 gives 1, 50 gives 2 and 0 gives 0; a nonzero integration adds a sixth value per sensor.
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
  // The destination is sized from the reps known while compiling; reps outside 1..32 count as 1.
  int32_t wanted = r->valuesPerSensor * (reps > 0 && reps <= 32 ? reps : 1);
  r->destination = GetParamReps(&r->destinationCode, header[5], wanted);
  // gParamTable still describes the destination here, because the Fetch of the Nodix address comes
  // after.
  r->structure = gParamTable;
  if (r->destination != 0) r->destinationEnd = ArrayEndAddress(r->destination);
  Operand nodix = Fetch(header[4]);
  uint32_t nodixType = ParamTypeFlags;

  // A fixed interval needs every setting to be constant, no sequential mode and sequence 0; only
  // then does the device address come from the Nodix parameter.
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
    // A negative scan interval marks the interval as not fixed; a zero interval becomes -1.
    r->scanInterval = gScanInterval.seconds != 0 ? -gScanInterval.seconds : -1;
    r->fixedInterval = 0;
  }

  uint32_t thresholdWord = header[15];
  if (thresholdWord != 0 && thresholdWord != kOmittedParam) {
    r->threshold = Fetch(thresholdWord);
    if (IsConstParam(&header[15]) && r->threshold.value != 0) {
      float t = (ParamTypeFlags & kParamLong) != 0 ? static_cast<float>(LoadAt<int32_t>(HostPtr(r->threshold.value)))
                                                   : LoadAt<float>(HostPtr(r->threshold.value));
      // A constant threshold is read as LONG or float and must be at least 0.01.
      if (t < 0.01f) ReportError("Threshold minimum is .01 mv");
    }
  }

  // Encoding comes before linking, because LinkVwr40 signs the configuration and frequency words.
  EncodeVwr40(r, 0);
  VwrRecord* owner = LinkVwr40(r);
  // A later instance at a used address shares the owner's exchange record. It fetches its result
  // parameter but makes no record of its own, and returns 0.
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
  // 0xFFFF byte counts and tableName holding the VwrRecord address mark this exchange as VWR40's.
  exchange->sendBytes = exchange->receiveBytes = 0xFFFF;
  exchange->security.value = PeerStaticZero();
  exchange->tableName.value = AddrOf(r);
  r->exchange = AddrOf(exchange);
  return AddrOf(exchange);
}

// ---- run time: a peer reads or sets values ----

void PeerReplyByte(PeerReply* reply, int32_t byte) {
  auto b = static_cast<uint8_t>(byte);
  PeerReplyBytes(reply, &b, 1);
}

void PeerReplyBytes(PeerReply* reply, const uint8_t* data, int32_t count) {
  // Bytes always go to the host message. They are copied into the reply buffer only when one
  // exists, and only as far as its capacity allows; length grows by the bytes copied.
  if (reply == nullptr || count <= 0) return;
  OsMsgAppendBytes(data, count);
  if (reply->bytes == nullptr) return;
  int32_t room = reply->capacity - reply->length;
  int32_t n = count < room ? count : room;
  if (n > 0) std::memcpy(reply->bytes + reply->length, data, static_cast<size_t>(n));
  reply->length += n;
}

void ClosePeerReply(PeerReply* reply) {
  // Bytes 2..3 get the big-endian length of everything after the first four bytes, and byte 1 gets
  // 0xF0. A reply of 10 bytes gets length 6. The trailing 0xBD is appended after the count, so it
  // is not counted.
  if (reply == nullptr || reply->bytes == nullptr || reply->length < 4) return;
  int32_t length = reply->length - 4;
  reply->bytes[3] = static_cast<uint8_t>(length);
  reply->bytes[2] = static_cast<uint8_t>(length >> 8);
  reply->bytes[1] = 0xF0;
  PeerReplyByte(reply, 0xBD);
}

namespace {

constexpr int32_t kNormalTaskPriority = 200;

int32_t WireBytes(int32_t w) {
  // Wire types 1 and 17 take 1 byte, 2 and 21 take 2, a double wire takes 8 and every other type
  // 4.
  if (w == 1 || w == 17) return 1;
  if (w == 2 || w == 21) return 2;
  if (IsDoubleWire(w)) return 8;
  return 4;
}

// The value of one field element as a double; false for a type without a numeric value.
bool FieldNumber(const FieldRecord& f, const uint8_t* at, int32_t length, double* out, bool forInteger) {
  switch (f.type) {
    case kTypeUint1:
    // The byte is read as a signed int8_t, so 200 reads as -56.
    case kTypeBool8: *out = static_cast<int8_t>(at[0]); return true;
    case kTypeUint2: *out = LoadAt<uint16_t>(at); return true;
    case kTypeLong:
    case kTypeBoolean: *out = LoadAt<int32_t>(at); return true;
    case kTypeFp2: *out = FP2ToFloat(at); return true;
    case kTypeFloat: *out = LoadAt<float>(at); return true;
    case kTypeDouble: *out = LoadAt<double>(at); return true;
    case kTypeString: {
      char text[kConversionText] = {};
      std::memcpy(text, at, static_cast<size_t>(length < kConversionText - 1 ? length : kConversionText - 1));
      *out = forInteger ? TextInteger(text) : std::strtod(text, nullptr);
      return true;
    }
    default: return false;
  }
}

int32_t TruncateToInt(double v) {
  // NaN fails v == v and gives 0. Values saturate at the int32_t limits, so 3e9 gives INT32_MAX.
  // Anything else truncates toward zero: -7.9 gives -7.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// A get of one element in the wire type.
void GetConverted(PeerReply* reply, const FieldRecord& f, const uint8_t* at, int32_t wire, int32_t count) {
  // Integers are sent in host byte order. A nonzero value on a BOOLEAN wire becomes -1, and a
  // UINT2 wire sends the low 16 bits. A field with no numeric value sends nothing.
  int32_t es = FieldElementSize(f);
  double v = 0;
  if (IsIntegerWire(wire)) {
    if (!FieldNumber(f, at, es, &v, true)) return;
    int32_t n = TruncateToInt(v);
    if (wire == kTypeBoolean && n != 0) n = -1;
    uint8_t bytes[4];
    std::memcpy(bytes, &n, 4);
    if (wire == kTypeUint2) {
      auto s = static_cast<uint16_t>(n);
      std::memcpy(bytes, &s, 2);
    }
    PeerReplyBytes(reply, bytes, wire == kTypeBool8 ? 1 : (wire == kTypeUint2 ? 2 : 4));
  } else if (IsFloatWire(wire) || IsDoubleWire(wire)) {
    if (!FieldNumber(f, at, es, &v, false)) return;
    if (IsFloatWire(wire)) {
      auto x = static_cast<float>(v);
      PeerReplyBytes(reply, reinterpret_cast<const uint8_t*>(&x), 4);
    } else {
      PeerReplyBytes(reply, reinterpret_cast<const uint8_t*>(&v), 8);
    }
  } else if (IsTextWire(wire)) {
    // A type with no text form sends "NAN" with its terminator, 4 bytes.
    char text[kDoubleText] = {};
    const char* out = text;
    int32_t length = 0;
    switch (f.type) {
      case kTypeUint1: FormatBounded(text, sizeof text, "%c", at[0]); break;
      case kTypeUint2: FormatBounded(text, sizeof text, "%d", static_cast<int>(LoadAt<uint16_t>(at))); break;
      case kTypeLong: FormatBounded(text, sizeof text, "%d", static_cast<int>(LoadAt<int32_t>(at))); break;
      case kTypeFp2: Fp2ToText(text, at, 0); break;
      case kTypeFloat: FormatBounded(text, sizeof text, "%f", static_cast<double>(LoadAt<float>(at))); break;
      // A DOUBLE keeps its own precision: "%f" would narrow it to a FLOAT first.
      case kTypeDouble: FormatBounded(text, sizeof text, "%Lf", LoadAt<double>(at)); break;
      case kTypeNsec: {
        // The element holds seconds, then nanoseconds; the nanoseconds are divided by 1000 before
        // formatting.
        LoggerSeconds t{LoadAt<uint32_t>(at), LoadAt<uint32_t>(at + 4) / 1000u};
        FormatTimeStamp(t, text, sizeof text, 0, 0);
        break;
      }
      case kTypeBool8: Bool8ToText(&f, text, at[0]); break;
      case kTypeBoolean: out = LoadAt<int32_t>(at) != 0 ? "True" : "False"; break;
      case kTypeString: {
        // The string length stops at the element size when no terminator comes first.
        length = static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(at), static_cast<size_t>(es)));
        out = reinterpret_cast<const char*>(at);
        break;
      }
      default: PeerReplyBytes(reply, reinterpret_cast<const uint8_t*>("NAN"), 4); return;
    }
    if (f.type != kTypeString) length = static_cast<int32_t>(std::strlen(out));
    // ASCIIZ sends the text and a 0. Other text wires send exactly count bytes, padded with 0, so
    // "ab" with count 4 sends a, b, 0, 0.
    if (wire == kTypeAsciiz) {
      PeerReplyBytes(reply, reinterpret_cast<const uint8_t*>(out), length);
      PeerReplyByte(reply, 0);
    } else {
      for (int32_t i = 0; i < count; ++i) PeerReplyByte(reply, i < length ? out[i] : 0);
    }
  }
}

// The value-changed notice of a stored value: nothing listens to it in this program.
void ValuesChanged(LoggerAddr, const uint8_t*) {}

void AfterStore(LoggerAddr destination, const uint8_t* source) {
  ValuesChanged(destination, source);
  if (gTriggerSequenceList != 0) PollTriggerSequences();
}

// The 3-byte answer {21, 0, 0} of an apply-and-restart request, sent at once.
void SendRestartReply(PeerReply* reply) {
  // The reply is closed before the three bytes go in, so they are not counted in its length.
  ClosePeerReply(reply);
  const uint8_t restart[3] = {21, 0, 0};
  PeerReplyBytes(reply, restart, 3);
  OsNodixSendMessage();
}

}  // namespace

// Table -1 names a variable; a destination of 0 asks for the place to be found. The return is 0
// after an error or status answer and -1 after a restart answer; otherwise it is the number of
// elements still to transfer, narrowed to 16 bits.
int32_t StoreTableFieldValues(LoggerAddr destination, PeerReply* reply, int16_t table, const FieldRecord* field,
                              int32_t element, int32_t wireType, int32_t operation, const uint8_t* source,
                              int32_t sourceBytes, int32_t count, int32_t back, int32_t partial) {
  if (field == nullptr) return count;
  bool set = operation == kPeerSet;
  TableRecord* t = table >= 0 && table < gTableCount ? TableAt(table) : nullptr;
  if (destination == 0) {
    if (table == -1) {
      destination = VariableValueAddress(*VariableRecordOf(field));
    } else if (t != nullptr && (t->flags & kTableStructure) == 0) {
      destination = FindNewestRecord(table, nullptr);
    } else if (t != nullptr) {
      // A structure table is addressed from the end of its ring: back 1 is the newest slot, and
      // each slot is recordBytes plus a record header. A back outside 1..size leaves the
      // destination 0, which gets the error answer.
      int32_t size = TableSize(*t) > 0 ? TableSize(*t) : 1;
      int64_t perRecord = static_cast<int64_t>(t->recordBytes) + kStructureRecordHeaderBytes;
      int64_t end = t->ring.end != 0 ? t->ring.end : t->ring.start + size * perRecord;
      if (back >= 1 && back <= size) {
        auto record = static_cast<LoggerAddr>(end - back * perRecord);
        if (set) StampTableRecord(AddrOf(t), record);
        destination = record + kStructureRecordHeaderBytes;
      }
    }
  }
  int32_t es = FieldElementSize(*field);
  // A peer cannot name an element beyond the field.
  if (es > 0 && (element < 0 || static_cast<int64_t>(element) * es >= field->bytes)) destination = 0;
  // An element at or past the field's bytes is refused: element 5 of a 4-byte field of 20 bytes
  // starts at 20. Any unresolved destination answers the single byte 1.
  if (destination == 0) {
    PeerReplyByte(reply, 1);
    return 0;
  }
  // A variable's address is already its value, so the field offset is added only for a table.
  LoggerAddr at = destination + static_cast<uint32_t>(element * es) + (table != -1 ? field->offset : 0);
  LoggerAddr end = destination + (table != -1 ? field->offset : 0) + field->bytes;

  // A set of the constant table's last field decides about apply-and-restart. Text starting with t
  // or T gives -1 and other text its integer value; binary input takes the first four bytes
  // big-endian; shorter input leaves 0.
  if (set && gConstTableIndex >= 0 && table == gConstTableIndex && ConstTableFieldCount() > 0 &&
      field == &ConstTableFields()[ConstTableFieldCount() - 1]) {
    int32_t value = 0;
    if (IsTextWire(wireType)) {
      char text[kConversionText] = {};
      std::memcpy(text, source, static_cast<size_t>(sourceBytes < kConversionText - 1 ? sourceBytes : kConversionText - 1));
      value = text[0] == 't' || text[0] == 'T' ? -1 : TextInteger(text);
    } else if (sourceBytes >= 4) {
      value = static_cast<int32_t>(LoadBigEndian32(source));
    }
    StoreAt<int32_t>(HostPtr(at), value);
    if (value != 0) {
      // A value of 0 only stores the field and goes on. For any other value, a 0 from
      // WaitApplyAndRestart answers 0; otherwise the restart reply is sent and -1 returned.
      if (WaitApplyAndRestart(value) == 0) {
        PeerReplyByte(reply, 0);
        return 0;
      }
      SendRestartReply(reply);
      RefreshConstTableText();
      return -1;
    }
  }

  // The status byte 0 is written here only when partial is 0.
  if (partial == 0) PeerReplyByte(reply, 0);
  // The task runs at kPeerTaskPriority during the transfer and returns to kNormalTaskPriority at
  // the end.
  OsSetTaskPriority(OsCurrentTask(), kPeerTaskPriority);
  // When the wire type equals the field type, bytes are copied as they are. A set of a variable
  // goes through the converting loop instead.
  if (static_cast<uint32_t>(wireType) == field->type && !(set && table == -1)) {
    int64_t room = static_cast<int64_t>(end) - at;
    // Count 3 of 4-byte elements with 8 bytes of room moves 8 bytes, takes 2 elements and leaves
    // count 1. A set moves no more than the source holds.
    int64_t bytes = partial == 0 ? static_cast<int64_t>(count) * es : room;
    if (bytes > room) bytes = room;
    if (set && bytes > sourceBytes) bytes = sourceBytes;
    if (bytes < 0) bytes = 0;
    int32_t taken = es > 0 ? static_cast<int32_t>(bytes / es) : 0;
    count = partial == 0 ? count - taken : (count > taken ? count - taken : 0);
    auto* p = HostPtr<uint8_t>(at);
    if (!set) {
      PeerReplyBytes(reply, p, static_cast<int32_t>(bytes));
    } else if (!LogStatusMessage(t, *field, source, bytes)) {
      std::memcpy(p, source, static_cast<size_t>(bytes));
      // BOOLEAN elements are made -1 or 0 after the copy.
      if (field->type == kTypeBoolean)
        for (int64_t i = 0; i + 4 <= bytes; i += 4) StoreAt<int32_t>(p + i, LoadAt<int32_t>(p + i) != 0 ? -1 : 0);
      // The last byte of each string element is forced to 0; with 16-byte elements these are bytes
      // 15, 31 and so on.
      if (field->type == kTypeString && es > 0)
        for (int64_t i = es - 1; i < bytes; i += es) p[i] = 0;
      AfterStore(at, source);
      OsNodixFreeMessage();
    }
  } else {
    // A text wire moves a single element.
    bool oneValue = IsTextWire(wireType);
    int32_t offset = 0;
    while (count > 0 && at < end) {
      if (set) {
        if (offset >= sourceBytes) break;
        if (table != -1 && !SetConverted(*field, HostPtr<uint8_t>(at), wireType, source + offset,
                                         sourceBytes - offset, FloatBytes::kMostSignificantFirst))
          break;
        AfterStore(at, source + offset);
        // ASCIIZ input moves past its text and terminator; other wire types move by their fixed
        // width.
        offset += wireType == kTypeAsciiz
                      ? static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(source + offset),
                                                     static_cast<size_t>(sourceBytes - offset))) + 1
                      : WireBytes(wireType);
      } else {
        // count is passed so that a fixed-width text wire knows how many bytes to send.
        GetConverted(reply, *field, HostPtr<uint8_t>(at), wireType, count);
      }
      --count;
      at += static_cast<uint32_t>(es);
      if (oneValue) break;
    }
  }
  OsSetTaskPriority(OsCurrentTask(), kNormalTaskPriority);
  return static_cast<uint16_t>(count);
}
