// The messaging instructions: MQTTPublishTable publishes the records of the data table it stands in to
// an MQTT broker, MQTTPublishConstTable publishes the ConstTable, MQTTConnect names the connection's
// variable and SMSSend sends a text message. The handlers check their parameters and build the records;
// the broker, mail and SMS clients are host services that this system does not have, so nothing is ever
// sent anywhere. (The EmailSend and EmailRecv built-ins are checked with the expressions.)
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "tables/card_files.h"
#include "tables/table_instructions.h"
#include "tables/table_storage.h"

// The one message buffer of the program's MQTT client; a ConstTable record and its topic must fit it.
constexpr int32_t kMqttBufferBytes = 4700;
// The second argument of the host's ConstTable record-size query.
constexpr int32_t kMqttRecordSizeQuery = 400;
// The output-format words of a published table: 1024 for GeoJSON features, 33 for JSON records.
constexpr uint32_t kMqttFormatGeoJson = 1024;
constexpr uint32_t kMqttFormatJson = 33;
// The format selector that asks for GeoJSON.
constexpr int32_t kMqttSelectorGeoJson = 2;

// The output description of a published table. It reads the table's records through gTableReaders, so a
// reset of the table restarts its publishing at record 0.
struct MqttTableDescription {
  TableReaderNode reader;  // next, table number, read position
  uint32_t outputFormat;   // kMqttFormatGeoJson or kMqttFormatJson
  char tableName[24];      // at most 20 characters
};
static_assert(sizeof(MqttTableDescription) == 40);
static_assert(offsetof(MqttTableDescription, outputFormat) == 12);

struct MqttTableRecord {
  uint32_t executor;  // kExecutorMqttPublishTable
  LoggerAddr next;
  uint32_t line;
  TableCallback callback;  // kCallbackMqttRecordAdded, argument = this record
  LoggerAddr link;         // next record of the program's MQTT tables
  LoggerAddr description;  // MqttTableDescription
  Operand references[3];
  Operand longitude, latitude, altitude;
  int32_t tableNumber;
  uint8_t flag;  // 1 when the first parameter is 1
  uint8_t pad[3];
  // Type classes of the three location values (a DOUBLE, LONG or FLOAT value).
  uint32_t longitudeClass, latitudeClass, altitudeClass;
};
static_assert(sizeof(MqttTableRecord) == 100);
static_assert(offsetof(MqttTableRecord, callback) == 12);
static_assert(offsetof(MqttTableRecord, references) == 32);
static_assert(offsetof(MqttTableRecord, tableNumber) == 80);

struct MqttConnectRecord {
  uint32_t executor;  // kExecutorNextRecord
  LoggerAddr next;
  uint32_t line;
  Operand variable;
};
static_assert(sizeof(MqttConnectRecord) == 20);

struct SmsSendRecord {
  uint32_t executor;  // kExecutorNextRecord
  LoggerAddr next;
  uint32_t line;
  Operand result;
  uint32_t resultClass;
  Operand count;
  uint32_t countClass;
  Operand phoneNumber;
  LoggerAddr phoneNumberEnd;  // end of the text element; 0 when its place is known only at run time
  Operand message;
  LoggerAddr messageEnd;
  uint8_t sequence;  // the sequence the statement was compiled in
  uint8_t pad[3];
};
static_assert(sizeof(SmsSendRecord) == 64);
static_assert(offsetof(SmsSendRecord, phoneNumber) == 36);
static_assert(offsetof(SmsSendRecord, sequence) == 60);

// The settings of the published ConstTable.
struct MqttConstTableSettings {
  int32_t qualityOfService;  // 0 or 1
  uint8_t enabled;
  uint8_t pad[3];
};
static_assert(sizeof(MqttConstTableSettings) == 8);

// The program's MQTT state; each is 0 until a handler made it.
LoggerAddr MqttBuffer();
LoggerAddr MqttPublishedTables();  // first MqttTableRecord link word
MqttConstTableSettings* MqttConstTableSettingsBlock();

// The position values of a record as DOUBLE values (not a number when omitted); run time.
void MqttStationPosition(const MqttTableRecord& record, double* latitude, double* longitude,
                         double* altitude);

// Run time: the record's first run takes it out of its table's chain; the table's callback does the
// publishing from then on.
LoggerAddr ExecMqttPublishTable(LoggerAddr record);
// Table callback after each stored record of a published table: a GeoJSON table's features carry the
// station position, so it is brought up to date; the record goes to the broker through the host's MQTT
// client, which this system has not.
void RunMqttRecordAdded(LoggerAddr argument);

// The CCITT (X.25) CRC-16 of one byte: eight steps of the reflected polynomial 0x8408.
uint16_t Crc16Step(uint8_t byte);
