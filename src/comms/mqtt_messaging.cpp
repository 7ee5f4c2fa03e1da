/*
 * Compile handlers of MQTTPublishTable, MQTTConnect, MQTTPublishConstTable and SMSSend, plus the
 * run-time parts of table publishing. The shared program state (the message buffer, the chain of
 * published-table records, the ConstTable settings and gMqttPublishConstTable) starts at zero, is
 * made on demand by the handlers and is cleared by ResetMqttState. A published table's record is
 * chained through its link word, its description is pushed onto gTableReaders and a table callback
 * is registered for it. At run time the executor takes the statement out of its table's chain, and
 * RunMqttRecordAdded refreshes the GeoJSON position after each stored record.
 */
#include "comms/mqtt_messaging.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "comms/comms_services.h"
#include "comms/serial_instructions.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/mqtt_messaging.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "base/text_util.h"
#include "expr/evaluator.h"
#include "program/general_operands.h"
#include "program/program_services.h"
#include "values/address_lookup.h"
#include "tables/data_file_json.h"
#include "tables/data_table.h"
#include "tables/tables_services.h"

// Set to 1 only by MQTTPublishConstTable; cleared again by ResetMqttState.
uint8_t gMqttPublishConstTable = 0;

namespace {

LoggerAddr gMqttBuffer = 0;
LoggerAddr gMqttTables = 0;  // link word of the first MqttTableRecord
LoggerAddr gMqttSettings = 0;

void ResetMqttState() {
  gMqttPublishConstTable = 0;
  gMqttBuffer = gMqttTables = gMqttSettings = 0;
}
// Hands ResetMqttState to the compile-state reset, so a new compile starts with every MQTT global
// at zero.
CompileStateReset gMqttReset(&ResetMqttState);

void MakeMqttBuffer() {
  // All MQTT instructions share this one buffer, allocated by whichever handler needs it first.
  if (gMqttBuffer == 0) gMqttBuffer = AddrOf(MemAlloc(kMqttBufferBytes));
}

MqttTableRecord* MqttRecordOfLink(LoggerAddr link) {
  // The chain holds the address of each record's link field, not of the record. Link sits 24 bytes
  // in, so the link word minus 24 is the record.
  return HostPtr<MqttTableRecord>(link - offsetof(MqttTableRecord, link));
}

// Parameter n (from 0) of the statement, the omitted mark beyond its end.
uint32_t ParamWord(const uint32_t* header, int n) {
  // A header of length 5 has parameters 0..2; parameter 3 and beyond read as kOmittedParam.
  return n < HeaderLength(*header) - 2 ? header[1 + n] : kOmittedParam;
}

bool IsOmitted(uint32_t word) { return word == 0 || word == kOmittedParam; }

// An operand's value as a DOUBLE; not a number when the parameter was omitted or cannot be evaluated.
double OperandDouble(const Operand& o, uint32_t typeClass) {
  // Neither a value nor code means the parameter was omitted.
  if (o.value == 0 && o.code == 0) return std::numeric_limits<double>::quiet_NaN();
  LoggerAddr at = o.value != 0 ? o.value : EvaluateExpression(o.code, 0, 0);
  if (at == 0) return std::numeric_limits<double>::quiet_NaN();
  // Types are tested in this order: a text gives NaN, then DOUBLE, then LONG; any other class is
  // read as FLOAT.
  if ((typeClass & kParamString) != 0) return std::numeric_limits<double>::quiet_NaN();
  if ((typeClass & kParamDouble) != 0) return LoadAt<double>(HostPtr(at));
  if ((typeClass & kParamLong) != 0) return LoadAt<int32_t>(HostPtr(at));
  return LoadAt<float>(HostPtr(at));
}

// The place of a text parameter known now: the parameter access leaves a text variable's place and a
// text constant's characters to its code.
LoggerAddr TextPlace(const Operand& o, uint32_t word) {
  // Tries three places in order: a value already known, a text variable found from the code, and
  // finally the characters of a text constant.
  if (o.value != 0) return o.value;
  LoggerAddr variable = TextVariableAddress(o.code);
  if (variable != 0) return variable;
  const char* constant = ConstantTextParam(word);
  return constant != nullptr ? AddrOf(constant) : 0;
}

}  // namespace

LoggerAddr MqttBuffer() { return gMqttBuffer; }
LoggerAddr MqttPublishedTables() { return gMqttTables; }
MqttConstTableSettings* MqttConstTableSettingsBlock() {
  return gMqttSettings != 0 ? HostPtr<MqttConstTableSettings>(gMqttSettings) : nullptr;
}

// ---- compile handlers ----

LoggerAddr CompileMQTTPublishTable(uint32_t* header) {
  auto* r = NewRecord<MqttTableRecord>(kExecutorMqttPublishTable);
  auto* d = static_cast<MqttTableDescription*>(MemAlloc(static_cast<int32_t>(sizeof(MqttTableDescription))));
  r->description = AddrOf(d);
  // A nonzero result from the table check ends the handler with 0, so the statement makes no
  // record.
  if (CheckInTableDeclaration("MQTTPublishTable") != 0) return 0;

  MakeMqttBuffer();
  // gTableCount is the table being declared, so the statement binds to the table it stands in.
  r->tableNumber = gTableCount;
  const char* tableName = TableAt(gTableCount)->name;
  d->reader.tableNumber = gTableCount;
  StrCopyBounded(d->tableName, tableName, static_cast<int32_t>(sizeof d->tableName));

  // The flag is 1 only when the first parameter word is exactly 1.
  r->flag = ParamWord(header, 0) == 1 ? 1 : 0;
  for (int i = 0; i < 3; ++i) r->references[i].value = GetParam(&r->references[i].code, ParamWord(header, 1 + i));

  // Selector 2 asks for GeoJSON; longitude and latitude are then required, while altitude may be
  // omitted.
  if (static_cast<int32_t>(ParamWord(header, 4)) == kMqttSelectorGeoJson) {
    d->outputFormat = kMqttFormatGeoJson;
    uint32_t longitude = ParamWord(header, 5);
    uint32_t latitude = ParamWord(header, 6);
    uint32_t altitude = ParamWord(header, 7);
    if (IsOmitted(longitude)) {
      ReportError("MQTTPublishTable must contain longitude parameter in table %s.", tableName);
    } else {
      r->longitude.value = GetParamType(&r->longitude.code, longitude, &r->longitudeClass);
    }
    if (IsOmitted(latitude)) {
      ReportError("MQTTPublishTable must contain latitude parameter in table %s.", tableName);
    } else {
      r->latitude.value = GetParamType(&r->latitude.code, latitude, &r->latitudeClass);
    }
    if (!IsOmitted(altitude)) r->altitude.value = GetParamType(&r->altitude.code, altitude, &r->altitudeClass);
  } else {
    d->outputFormat = kMqttFormatJson;
  }

  LoggerAddr* tail = &gMqttTables;
  // Walks to the end of the chain and reports a second statement in the same table, but the new
  // record is still appended.
  while (*tail != 0) {
    MqttTableRecord* other = MqttRecordOfLink(*tail);
    if (other->tableNumber == r->tableNumber) ReportError("MQTTPublishTable already used in table %s.", tableName);
    tail = &other->link;
  }
  *tail = AddrOf(&r->link);

  // The description is pushed onto the front of gTableReaders, which is how the table's records
  // get read for publishing.
  d->reader.next = gTableReaders;
  gTableReaders = AddrOf(d);
  r->callback = {kCallbackMqttRecordAdded, AddrOf(r), 0};
  AddTableCallback(r->tableNumber, kCallbackMqttRecordAdded, AddrOf(r));
  return AddrOf(r);
}

LoggerAddr CompileMQTTConnect(uint32_t* header) {
  auto* r = NewRecord<MqttConnectRecord>(kExecutorNextRecord);
  r->variable.value = GetParam(&r->variable.code, ParamWord(header, 0));
  return AddrOf(r);
}

LoggerAddr CompileMQTTPublishConstTable(uint32_t* header) {
  // One settings block is allocated per compile; a second statement overwrites its values.
  if (gMqttSettings == 0) gMqttSettings = AddrOf(MemAlloc(static_cast<int32_t>(sizeof(MqttConstTableSettings))));
  MqttConstTableSettings& s = *HostPtr<MqttConstTableSettings>(gMqttSettings);
  auto level = static_cast<int32_t>(ParamWord(header, 0));
  // Levels above 1 are reported. Any level other than 1, negative ones included, is stored as 0.
  if (level > 1) ReportError("Only MQTT Quality of Servive levels 0 or 1 supported");
  s.qualityOfService = level == 1 ? 1 : 0;
  s.enabled = 1;
  MakeMqttBuffer();
  gMqttPublishConstTable = 1;
  // Makes no run-time record; the settings block alone carries this statement.
  return 0;
}

LoggerAddr CompileSMSSend(uint32_t* header) {
  auto* r = NewRecord<SmsSendRecord>(kExecutorNextRecord);
  r->sequence = gCurrentSequence;
  r->result.value = GetParamType(&r->result.code, ParamWord(header, 0), &r->resultClass);
  r->count.value = GetParamType(&r->count.code, ParamWord(header, 1), &r->countClass);

  uint32_t phoneClass = 0, messageClass = 0;
  uint32_t phoneWord = ParamWord(header, 2), messageWord = ParamWord(header, 3);
  // A count with a known place that is not a variable is a constant, and its value sets the
  // element count of phone number and message. For example, 3 expects three of each.
  if (r->count.value != 0 && FindVariableByAddress(r->count.value) == 0) {
    int32_t reps = LoadAt<int32_t>(HostPtr(r->count.value));
    r->phoneNumber.value = GetParamRepsType(&r->phoneNumber.code, phoneWord, reps, &phoneClass);
    r->message.value = GetParamRepsType(&r->message.code, messageWord, reps, &messageClass);
  } else {
    r->phoneNumber.value = GetParamType(&r->phoneNumber.code, phoneWord, &phoneClass);
    r->message.value = GetParamType(&r->message.code, messageWord, &messageClass);
  }
  r->phoneNumber.value = TextPlace(r->phoneNumber, phoneWord);
  r->message.value = TextPlace(r->message, messageWord);
  // End addresses are set only when the text's place is known now; otherwise they stay 0.
  if (r->phoneNumber.value != 0) r->phoneNumberEnd = ElementEndAddress(r->phoneNumber.value);
  if (r->message.value != 0) r->messageEnd = ElementEndAddress(r->message.value);
  // The phone number must be a text with a place known at compile time; the message only has to be
  // a text.
  if ((phoneClass & kParamString) == 0 || r->phoneNumber.value == 0)
    ReportError("PhoneNumber must be of type String.");
  if ((messageClass & kParamString) == 0) ReportError("Message must be of type String.");
  return AddrOf(r);
}

// ---- run time ----

void MqttStationPosition(const MqttTableRecord& record, double* latitude, double* longitude,
                         double* altitude) {
  *latitude = OperandDouble(record.latitude, record.latitudeClass);
  *longitude = OperandDouble(record.longitude, record.longitudeClass);
  *altitude = OperandDouble(record.altitude, record.altitudeClass);
}

LoggerAddr ExecMqttPublishTable(LoggerAddr record) {
  auto* r = HostPtr<MqttTableRecord>(record);
  // Unlinking on the first run means later scans never reach this statement again; publishing goes
  // on through the callback.
  UnlinkTableInstruction(r->tableNumber, kExecutorMqttPublishTable);
  return r->next;
}

void RunMqttRecordAdded(LoggerAddr argument) {
  const auto* r = HostPtr<const MqttTableRecord>(argument);
  const auto* d = HostPtr<const MqttTableDescription>(r->description);
  // JSON tables need no position, so only GeoJSON tables go on.
  if (d == nullptr || d->outputFormat != kMqttFormatGeoJson) return;
  double latitude = 0, longitude = 0, altitude = 0;
  MqttStationPosition(*r, &latitude, &longitude, &altitude);
  SetGeoJsonPosition(latitude, longitude, altitude);
}

uint16_t Crc16Step(uint8_t byte) {
  uint32_t v = byte;
  // Each of the eight steps shifts right and XORs 0x8408 when the dropped bit was 1, so byte 0
  // gives 0 and every result fits 16 bits.
  for (int i = 0; i < 8; ++i) v = (v & 1u) != 0 ? (v >> 1) ^ 0x8408u : v >> 1;
  return static_cast<uint16_t>(v);
}
