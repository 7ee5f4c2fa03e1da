// The charger and power-regulator board: PQ900Status (the board's status structure, filled by the board
// itself), PQ900SendOS (a new operating system for the board) and the board's 64-byte configuration
// record, which the PQ900 settings mirror.
#pragma once

#include <cstdint>

#include "base/memory.h"

// Set by the first PQ900Status statement of pass 2.
extern uint8_t gPq900StatusDeclared;

constexpr int32_t kChargerRecordBytes = 64;
constexpr int32_t kChargerSignedBytes = 60;  // the configuration; its signature follows, low byte first
constexpr int32_t kChargerStatusFields = 32;
constexpr int32_t kChargerStatusTextBytes = 28;
constexpr int32_t kPq900FileNameLimit = 39;

struct PQ900SendOSRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr result;
  LoggerAddr resultCode;
  uint32_t resultClass;
  char fileName[kPq900FileNameLimit + 1];
};
static_assert(sizeof(PQ900SendOSRecord) == 64);

// The field names of the status structure, in field order.
extern const char* const kPq900StatusFieldNames[kChargerStatusFields];

// What a transfer to the board gave; the host has no board, so nothing is ever sent.
constexpr int32_t kChargerNotSent = 0;

// 1 when bytes 60-61 of the 64-byte record hold the signature of bytes 0-59 (low byte first), else 0.
int32_t ChargerRecordValid(const uint8_t* record);

LoggerAddr ExecPQ900SendOS(LoggerAddr record);
