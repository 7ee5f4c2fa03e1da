// The peer-network exchange: the instructions that read or set a peer's variables, move files, report the
// clock, broadcast, send table data and definitions and drive a VWR40 analyser reached as a Nodix peer,
// and the run-time routine through which a peer reads or sets a variable or table field of this logger.
//
// Each instruction builds one PeerExchangeRecord. Its executor only passes control on: the logger's
// communication task reads the record and carries out the exchange, and that task is not part of this
// program, so no peer is ever contacted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "tables/table_instructions.h"
#include "values/variables.h"

// Operation codes of the requests (the kind byte).
constexpr uint8_t kPeerBroadcast = 0;
constexpr uint8_t kPeerClockReport = 2;
constexpr uint8_t kPeerGetDataRecord = 9;
constexpr uint8_t kPeerSendData = 20;
constexpr uint8_t kPeerGetVariables = 26;
constexpr uint8_t kPeerSendVariables = 27;
constexpr uint8_t kPeerSendFile = 28;
constexpr uint8_t kPeerGetFile = 29;
constexpr uint8_t kPeerSendTableDef = 32;
constexpr uint8_t kPeerRecordPull = 33;
constexpr uint8_t kPeerSendGetVariables = 34;
constexpr uint8_t kPeerExchangeFlags = 16;
constexpr uint16_t kNodixNoTable = 0xFFFF;
constexpr uint16_t kNodixToDatalogger = 0x4000;
constexpr int32_t kPeerFileBufferBytes = 1000;
constexpr uint8_t kPeerDefaultTries = 3;

struct PeerExchangeRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  uint32_t resultType;   // 3: type flags of the result code
  uint32_t sendType;     // 4: of the variable to send
  uint32_t receiveType;  // 5: of the variable to receive
  int32_t timeout;       // 6: the time-out parameter x 10
  LoggerAddr fileBuffer;  // 7: SendFile only
  Operand security;      // 8
  Operand tableName;     // 10: GetDataRecord: the RecordTransfer; VWR40: the VwrRecord (value word)
  Operand fieldName;     // 12
  Operand port;          // 14
  Operand neighbour;     // 16
  Operand nodix;         // 18
  Operand result;        // 20
  Operand send;          // 22: variable to send or local file; starts at the static zero
  Operand receive;       // 24: variable to receive or remote file; starts at the static zero
  LoggerAddr publicData;  // 26: SendData naming the Public table
  Operand swath;         // 27
  uint16_t nodixTable;   // 29
  uint16_t localTable;
  uint16_t sendBytes;    // 30: SendGetVariables
  uint16_t receiveBytes;
  uint8_t tries;         // 31
  uint8_t valueType;
  uint8_t kind;
  uint8_t flags;
  LoggerAddr listLink;   // 32: the run-time list of pending exchanges
  uint8_t listState;     // 33
  uint8_t pad[3];
};
static_assert(sizeof(PeerExchangeRecord) == 34 * 4);
static_assert(offsetof(PeerExchangeRecord, security) == 8 * 4);
static_assert(offsetof(PeerExchangeRecord, result) == 20 * 4);
static_assert(offsetof(PeerExchangeRecord, nodixTable) == 29 * 4);
static_assert(offsetof(PeerExchangeRecord, tries) == 31 * 4);

// One VWR40 instruction.
struct VwrRecord {
  uint16_t deviceAddress;   // constants only
  uint16_t checkWord;
  uint16_t firstCheckWord;  // the check word of the device's first instance
  uint16_t pad0;
  Operand channel;
  Operand muxChannel;
  Operand beginFrequency;
  Operand endFrequency;
  Operand excitation;
  Operand repetitions;
  Operand multiplier;
  Operand offset;
  int32_t multiplierSteps;  // 1 when written as an array with ()
  int32_t offsetSteps;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  LoggerAddr destinationEnd;
  Operand threshold;
  int32_t valuesPerSensor;  // 5, or 6 with thermistor integration
  int32_t integration;      // 0 none, 1 for 60 Hz, 2 for 50 Hz
  int32_t fixedInterval;    // 1 when the scan interval is known while compiling
  int32_t scanInterval;     // seconds; negative when not fixed
  int32_t valuesToStore;
  uint32_t configuration;
  uint32_t frequencies;
  uint32_t instanceBits;
  LoggerAddr structure;     // the destination's structure table when it is one
  LoggerAddr link;          // the next VWR40 of the program
  LoggerAddr exchange;      // the PeerExchangeRecord of the device's first instance
};
static_assert(offsetof(VwrRecord, channel) == 8);
static_assert(sizeof(VwrRecord) == 36 * 4);

// The common part of every exchange instruction: the record, or null when the port is refused.
PeerExchangeRecord* CheckPeerExchangeParameters(uint32_t* header, int32_t kind, int32_t flags);
// The count of values turned into bytes for the variable at `address` of class `typeFlags`.
int32_t AdjustSwathBytes(LoggerAddr address, uint32_t typeFlags, int32_t count);
// The static zero word that unused variable operands point at.
LoggerAddr PeerStaticZero();
// Takes the security code (the fifth parameter) into the record.
void TakeSecurityCode(PeerExchangeRecord* record, const uint32_t* header);

// VWR40: checks and encodes the instance's parameters (0, or the measurement time of an instance that
// runs without a fixed interval); joins the instance to the program's list and returns the device's
// first instance, or null when this is the first.
int32_t EncodeVwr40(VwrRecord* record, int32_t atRunTime);
VwrRecord* LinkVwr40(VwrRecord* record);

// ---- run time: a peer reads or sets values ----
constexpr int32_t kPeerGet = 26;
constexpr int32_t kPeerSet = 27;
// The priority of a task while it serves a peer (and of the peer network's tasks when they are raised).
constexpr int32_t kPeerTaskPriority = 215;

// The reply of a get: bytes appended through the host's message operations, or into `bytes` when the
// caller collects them (used where the reply must be looked at).
struct PeerReply {
  uint8_t* bytes;    // null: the host message only
  int32_t capacity;
  int32_t length;
};
void PeerReplyByte(PeerReply* reply, int32_t byte);
void PeerReplyBytes(PeerReply* reply, const uint8_t* data, int32_t count);
// Closes a reply whose buffer holds at least its 4-byte header: the count of the bytes after the header
// goes to header bytes 2 (high) and 3 (low), 0xF0 to byte 1, and the end byte 0xBD is appended. A reply
// that the host's message alone holds is left to the host.
void ClosePeerReply(PeerReply* reply);

// Reads (operation 26) or sets (27) `count` values of field `field` of table `table` (-1: a variable
// that belongs to no table) from element `element` on; `source` holds the received values
// (`sourceBytes` of them). Returns the values not handled, or -1 after an apply-and-restart request.
int32_t StoreTableFieldValues(LoggerAddr destination, PeerReply* reply, int16_t table, const FieldRecord* field,
                              int32_t element, int32_t wireType, int32_t operation, const uint8_t* source,
                              int32_t sourceBytes, int32_t count, int32_t recordBackIndex, int32_t partial);
