// The small general instructions: Matrix dimension checks, SemaphoreGet and SemaphoreRelease, the shutdown
// block, IPRoute, Debug and DebugBreak, TCPActiveConnections, Restart, Randomize, Break, InstructionTimes,
// PreserveVariables, StationName, HUD9 and the burst-trigger pair; and the two block-state tests that
// other handlers use.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "program/scan.h"

// The declaration blocks whose handlers live in other families set and clear these flags: each is 1 from
// the block's opening statement to its closing one.
struct DeclarationBlocks {
  uint8_t webPage;
  uint8_t dialSequence;
  uint8_t modemHangup;
  uint8_t voice;
  uint8_t shutdown;
  uint8_t pad[3];
};
extern DeclarationBlocks gDeclarationBlocks;

// 1 once BeginProg has been compiled or while any declaration block (DataTable, Sub or Function, shutdown,
// dial, modem hang-up, voice or web page) is open; 0 otherwise.
int InExecutableBlock();
// 0 when no DataTable, Sub, shutdown, dial, modem-hang-up or voice block is open; otherwise reports "%s must
// occur in declaration area of program." with the instruction's name and returns 1.
int CheckDeclarationArea(int instructionIndex);

// The record made by ShutdownBegin, 0 while none.
extern LoggerAddr gShutdownBlock;

// The destination of InstructionTimes: the first element of a LONG array and its element count.
struct InstructionTimesDestination {
  LoggerAddr address;
  int32_t count;
};
extern InstructionTimesDestination gInstructionTimes;

struct MatrixRecord {
  RecordHead head;
  LoggerAddr a, b, result;
  int32_t aColumns, aRows, bRows, bColumns;
  uint8_t option;
  uint8_t pad[3];
};
static_assert(sizeof(MatrixRecord) == 44);

struct SemaphoreRecord {
  RecordHead head;
  int32_t semaphore;  // number + 38
};
static_assert(sizeof(SemaphoreRecord) == 16);

struct IPRouteRecord {
  RecordHead head;
  LoggerAddr address, interface, option;
  LoggerAddr addressCode, interfaceCode, optionCode;
};
static_assert(sizeof(IPRouteRecord) == 36);

struct RandomizeRecord {
  RecordHead head;
  LoggerAddr seed;
  LoggerAddr seedCode;
  uint8_t sequence;
  uint8_t pad[3];
};
static_assert(sizeof(RandomizeRecord) == 24);

struct BreakRecord {
  RecordHead head;
  int32_t code;  // written when it runs
  int32_t option;
};
static_assert(sizeof(BreakRecord) == 20);

struct TcpConnectionsRecord {
  RecordHead head;
  LoggerAddr namesCode, secondCode;
  LoggerAddr names, second;
  LoggerAddr secondEnd;
  int32_t namesBytesLeft;
  LoggerAddr third, thirdCode;
};
static_assert(sizeof(TcpConnectionsRecord) == 44);

// The Debug state: the break count, the buffer of 20-byte entries and the addresses of parameters 3 to 5
// with the ends of 4 and 5.
struct DebugState {
  int32_t count;
  LoggerAddr buffer;
  LoggerAddr bufferEnd;
  int32_t entries;
  LoggerAddr scratch;
  LoggerAddr third, fourth, fifth;
  LoggerAddr fourthEnd, fifthEnd;
};
extern DebugState gDebug;

// The dotted IPv4 text as a number, first byte most significant; 0 for anything else.
uint32_t IpAddressOf(const char* text);

LoggerAddr ExecIPRoute(LoggerAddr record);
LoggerAddr ExecDebugBreak(LoggerAddr record);
LoggerAddr ExecRandomize(LoggerAddr record);
LoggerAddr ExecBreak(LoggerAddr record);
