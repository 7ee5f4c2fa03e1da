/*
 * Compiles the general instructions and runs the few that act at run time. Compile-time state is
 * kept in four globals, which ResetGeneralState clears through a CompileStateReset. Block
 * statements such as ShutdownBegin set flags in gDeclarationBlocks, and InExecutableBlock and
 * CheckDeclarationArea read those flags to decide where a statement may stand. Several handlers
 * only check or note something and return 0, adding no record. The others build records whose
 * executors read their operands at run time; Debug prepares the gDebug arrays that ExecDebugBreak
 * fills.
 */
#include "program/general_instructions.h"

#include <cstdio>
#include <cstring>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/general_instructions.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "expr/builtin_math.h"
#include "base/host_platform.h"
#include "program/general_operands.h"
#include "program/program_services.h"
#include "program/scan_executors.h"
#include "values/address_lookup.h"
#include "tables/data_table.h"

DeclarationBlocks gDeclarationBlocks = {};
LoggerAddr gShutdownBlock = 0;
InstructionTimesDestination gInstructionTimes = {};
DebugState gDebug = {};

namespace {

// Semaphore numbers 1..3 become 39..41 in the record.
constexpr int32_t kSemaphoreBase = 38;
constexpr int32_t kSemaphores = 3;
constexpr int32_t kMatrixLimit = 4;
constexpr int32_t kMaxMatrixOption = 5;
// Networks 0..5 are accepted, both when compiling and at run time.
constexpr int32_t kNetworks = 5;
constexpr int32_t kStationNameLimit = 64;
// CompileDebug sizes its buffer at this many bytes per entry, so 50 entries take 1000 bytes.
constexpr int32_t kDebugEntryBytes = 20;
constexpr int32_t kDebugScratchBytes = 512;
constexpr uint32_t kTableHold = 0x7FFFFC00u;

void ResetGeneralState() {
  gDeclarationBlocks = {};
  gShutdownBlock = 0;
  gInstructionTimes = {};
  gDebug = {};
}
// Registered so that each compile starts with no open blocks, no shutdown block, no
// InstructionTimes destination and a zeroed debug state.
CompileStateReset gGeneralReset(&ResetGeneralState);

const char* NameOf(int index) { return InstructionTable[index].name; }

}  // namespace

int InExecutableBlock() {
  const DeclarationBlocks& b = gDeclarationBlocks;
  // Code is executable once BeginProg has been seen, or while a web page, table, Sub body,
  // shutdown, dial, modem-hangup or voice block is open.
  return gBeginProgRecord != 0 || b.webPage != 0 || gOpenTableDepth != 0 || gInSubBody != 0 ||
                 b.shutdown != 0 || b.dialSequence != 0 || b.modemHangup != 0 || b.voice != 0
             ? 1
             : 0;
}

int CheckDeclarationArea(int instructionIndex) {
  const DeclarationBlocks& b = gDeclarationBlocks;
  // Unlike InExecutableBlock, a seen BeginProg and an open web page do not count here. Only an
  // open table, a Sub body or one of the four other blocks places a statement outside the
  // declaration area.
  if (gOpenTableDepth == 0 && gInSubBody == 0 && b.shutdown == 0 && b.dialSequence == 0 &&
      b.modemHangup == 0 && b.voice == 0)
    return 0;
  ReportError("%s must occur in declaration area of program.", NameOf(instructionIndex));
  return 1;
}

uint32_t IpAddressOf(const char* text) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  char tail = 0;
  if (std::sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 || c > 255 ||
      d > 255)
    return 0;
  return (a << 24) | (b << 16) | (c << 8) | d;
}

// ---- Matrix ----

namespace {

// The rows and columns of a matrix parameter; false after "Illegal Matrix", when the shape is unknown. A
// shape over 4x4 is reported and still compared, as every message leaves the others to come.
bool MatrixShape(LoggerAddr address, int32_t* rows, int32_t* columns) {
  const auto* d = HostPtr<const FieldRecord>(address != 0 ? FindVariableByAddress(address) : 0);
  // Only a variable whose d3 is 1 is taken as a matrix; its d1 and d2 give the rows and columns.
  if (d == nullptr || d->d3 != 1) {
    ReportError("Illegal Matrix");
    return false;
  }
  *rows = static_cast<int32_t>(d->d1);
  *columns = static_cast<int32_t>(d->d2);
  if (*rows > kMatrixLimit || *columns > kMatrixLimit) ReportError("Matrix cannot be > 4X4");
  return true;
}

}  // namespace

LoggerAddr CompileMatrix(uint32_t* header) {
  auto* r = NewRecord<MatrixRecord>(kExecutorMatrix);
  // The option is the low byte of the first header word; 1..5 are legal.
  int32_t option = static_cast<int32_t>(header[1] & 0xFF);
  r->option = static_cast<uint8_t>(option);
  bool optionOk = option != 0 && option <= kMaxMatrixOption;
  if (!optionOk) ReportError("Illegal option.");
  LoggerAddr code = 0;
  r->a = GetParam(&code, header[2]);
  bool aOk = MatrixShape(r->a, &r->aRows, &r->aColumns);
  bool bOk = true;
  // Only options 1..3 take a B matrix; for the others B is not read.
  if (option >= 1 && option <= 3) {
    r->b = GetParam(&code, header[3]);
    bOk = MatrixShape(r->b, &r->bRows, &r->bColumns);
  }
  r->result = GetParam(&code, header[4]);
  int32_t rows = 0, columns = 0;
  bool resultOk = MatrixShape(r->result, &rows, &columns);
  // When a shape is unknown or the option is illegal, the record is returned without the dimension
  // checks.
  if (!optionOk || !aOk || !bOk || !resultOk) return AddrOf(r);
  if (option <= 2) {
    if (r->aRows != r->bRows || r->aColumns != r->bColumns || rows != r->aRows || columns != r->aColumns)
      ReportError("Illegal Matrix dimensioned");
  } else if (option == 3) {
    // Option 3 multiplies: A 2x3 times B 3x4 needs a 2x4 result.
    if (r->aColumns != r->bRows) {
      ReportError("multiply A columns and B rows must be the same");
    } else if (rows != r->aRows || columns != r->bColumns) {
      ReportError("multiply result illegal dimensioned, must be %d,%d", r->aRows, r->bColumns);
    }
  } else if (rows != r->aRows || columns != r->aColumns || rows != columns) {
    // Options 4 and 5 reach this point when the result is not square or not shaped like A.
    ReportError("Illegal Matrix dimensioned");
  }
  return AddrOf(r);
}

// ---- semaphores and the shutdown block ----

namespace {
LoggerAddr CompileSemaphore(const uint32_t* header) {
  auto* r = NewRecord<SemaphoreRecord>(kExecutorSemaphore);
  int32_t number = static_cast<int32_t>(header[1]);
  if (number < 1 || number > kSemaphores) ReportError("Illegal Semaphore, 1..%d are legal", kSemaphores);
  r->semaphore = static_cast<int32_t>(static_cast<uint32_t>(number) + kSemaphoreBase);
  return AddrOf(r);
}
}  // namespace

LoggerAddr CompileSemaphoreGet(uint32_t* header) { return CompileSemaphore(header); }
LoggerAddr CompileSemaphoreRelease(uint32_t* header) { return CompileSemaphore(header); }

LoggerAddr CompileShutdownBegin(uint32_t*) {
  if (gShutdownBlock != 0) ReportError("Duplicate ShutdownBegin.");
  LoggerAddr r = AddrOf(NewRecord<RecordHead>(kExecutorShutdownBegin));
  gShutdownBlock = r;
  // While this flag is set, CheckDeclarationArea rejects declarations and InExecutableBlock gives
  // 1; ShutdownEnd clears it.
  gDeclarationBlocks.shutdown = 1;
  return r;
}

LoggerAddr CompileShutdownEnd(uint32_t*) {
  if (gDeclarationBlocks.shutdown == 0) ReportError("Missing ShutdownBegin.");
  gDeclarationBlocks.shutdown = 0;
  return AddrOf(NewRecord<RecordHead>(kExecutorShutdownEnd));
}

// ---- IPRoute ----

LoggerAddr CompileIPRoute(uint32_t* header) {
  auto* r = NewRecord<IPRouteRecord>(kExecutorIPRoute);
  r->address = GetParam(&r->addressCode, header[1]);
  if (r->address == 0) {
    if (const char* text = ConstantTextParam(header[1]); text != nullptr) r->address = AddrOf(text);
  }
  r->interface = GetParam(&r->interfaceCode, header[2]);
  // A zero or omitted third word leaves the option unresolved.
  if (header[3] != 0 && header[3] != kOmittedParam) r->option = GetParam(&r->optionCode, header[3]);
  OsIpRouteCompiled();
  bool variables = RefersToVariable(header[1]) || RefersToVariable(header[2]) ||
                   (header[3] != kOmittedParam && RefersToVariable(header[3]));
  // The values are checked now only when all three parameters are constants; each bad value is
  // reported on its own.
  if (!variables && r->interface != 0) {
    int32_t network = LoadAt<int32_t>(HostPtr(r->interface));
    int32_t option = r->option != 0 ? LoadAt<int32_t>(HostPtr(r->option)) : 0;
    bool ok = true;
    if (network < 0 || network > kNetworks) {
      ReportError("%d is illegal network", network);
      ok = false;
    }
    if (option != 0 && option != 1) {
      ReportError("%d is illegal option", option);
      ok = false;
    }
    // A valid route with a known address is added at once, but only while compiling before
    // BeginProg. A malformed address reaches OsAddIpRoute as IpAddressOf's 0.
    if (ok && gBeginProgRecord == 0 && r->address != 0)
      OsAddIpRoute(IpAddressOf(HostPtr<const char>(r->address)), network, option);
  }
  return AddrOf(r);
}

LoggerAddr ExecIPRoute(LoggerAddr record) {
  IPRouteRecord& r = RecordOf<IPRouteRecord>(record);
  LoggerAddr address = OperandAt(r.address, r.addressCode);
  int32_t network = LongOperand(r.interface, r.interfaceCode);
  int32_t option = r.optionCode != 0 || r.option != 0 ? LongOperand(r.option, r.optionCode) : 0;
  // At run time bad values give warnings, with the network checked first. A route is added only
  // when both checks pass and an address exists.
  if (network < 0 || network > kNetworks) {
    ReportWarning("%d is illegal network", network);
  } else if (option != 0 && option != 1) {
    ReportWarning("%d is illegal option", option);
  } else if (address != 0) {
    OsAddIpRoute(IpAddressOf(HostPtr<const char>(address)), network, option);
  }
  return r.head.next;
}

// ---- Debug and DebugBreak ----

LoggerAddr CompileDebug(uint32_t* header) {
  int32_t count = static_cast<int32_t>(header[1]);
  // A positive count is stored one higher, so 5 becomes 6; zero or negative counts are kept as
  // given.
  gDebug.count = count > 0 ? static_cast<int32_t>(static_cast<uint32_t>(count) + 1u) : count;
  int32_t entries = static_cast<int32_t>(header[2]);
  // The buffer is replaced only when none exists or it holds fewer entries than asked for. The
  // scratch block is allocated only together with the first buffer.
  if (gDebug.buffer == 0 || gDebug.entries < entries) {
    if (gDebug.buffer != 0) {
      MemFree(HostPtr(gDebug.buffer));
    } else if (gDebug.scratch == 0) {
      gDebug.scratch = AddrOf(MemAlloc(kDebugScratchBytes));
    }
    int64_t bytes = static_cast<int64_t>(entries) * kDebugEntryBytes;
    // A negative or oversized byte count goes to MemAlloc as -1. A failed allocation leaves
    // bufferEnd and entries at 0.
    gDebug.buffer = AddrOf(MemAlloc(bytes < 0 || bytes > INT32_MAX ? -1 : static_cast<int32_t>(bytes)));
    gDebug.bufferEnd = gDebug.buffer != 0 ? gDebug.buffer + static_cast<uint32_t>(bytes) : 0;
    gDebug.entries = gDebug.buffer != 0 ? entries : 0;
  }
  LoggerAddr code = 0;
  gDebug.third = GetParam(&code, header[3]);
  gDebug.fourth = GetParam(&code, header[4]);
  gDebug.fifth = GetParam(&code, header[5]);
  LoggerAddr thirdEnd = gDebug.third != 0 ? VariableEndAddress(gDebug.third) : 0;
  gDebug.fourthEnd = gDebug.fourth != 0 ? VariableEndAddress(gDebug.fourth) : 0;
  gDebug.fifthEnd = gDebug.fifth != 0 ? VariableEndAddress(gDebug.fifth) : 0;
  // All three variables must resolve to addresses with a known end; any failure gives one error.
  // Debug adds no statement record either way.
  if (gDebug.third == 0 || thirdEnd == 0 || gDebug.fourthEnd == 0 || gDebug.fifthEnd == 0)
    ReportError("Illegal parameter(s)");
  return 0;
}

LoggerAddr CompileDebugBreak(uint32_t*) { return AddrOf(NewRecord<RecordHead>(kExecutorDebugBreak)); }

// Notes the line of the record after the DebugBreak in the line array, once.
LoggerAddr ExecDebugBreak(LoggerAddr record) {
  const RecordHead& r = RecordOf<RecordHead>(record);
  if (gDebug.buffer == 0 || gDebug.fourth == 0 || r.next == 0) return r.next;
  int32_t line = static_cast<int32_t>(RecordOf<RecordHead>(r.next).line);
  OsEnterCritical();
  LoggerAddr freeSlot = 0;
  bool known = false;
  // The line array holds int32 lines, with 0 marking a free slot. The line goes into the first
  // free slot only when it is absent, and nothing is stored once the array is full.
  for (LoggerAddr at = gDebug.fourth; at + 4 <= gDebug.fourthEnd; at += 4) {
    int32_t v = LoadAt<int32_t>(HostPtr(at));
    if (v == line) {
      known = true;
      break;
    }
    if (v == 0 && freeSlot == 0) freeSlot = at;
  }
  if (!known && freeSlot != 0) StoreAt<int32_t>(HostPtr(freeSlot), line);
  OsExitCritical();
  return r.next;
}

// ---- TCPActiveConnections and Restart ----

LoggerAddr CompileTCPActiveConnections(uint32_t* header) {
  auto* r = NewRecord<TcpConnectionsRecord>(kExecutorTcpConnections);
  r->names = GetParam(&r->namesCode, header[1]);
  r->second = GetParam(&r->secondCode, header[2]);
  r->third = GetParam(&r->thirdCode, header[3]);
  if (r->second != 0) r->secondEnd = VariableEndAddress(r->second);
  if (r->names != 0) {
    int32_t innermost = 0;
    int32_t left = 0;
    ElementBoundsAtAddress(r->names, &innermost, &left);
    r->namesBytesLeft = left;
  }
  return AddrOf(r);
}

LoggerAddr CompileRestart(uint32_t*) { return AddrOf(NewRecord<RecordHead>(kExecutorRestart)); }

// ---- Randomize and Break ----

LoggerAddr CompileRandomize(uint32_t* header) {
  auto* r = NewRecord<RandomizeRecord>(kExecutorRandomize);
  r->sequence = gCurrentSequence;
  r->seed = GetParam(&r->seedCode, header[1]);
  return AddrOf(r);
}

LoggerAddr ExecRandomize(LoggerAddr record) {
  RandomizeRecord& r = RecordOf<RandomizeRecord>(record);
  SeedRandom(static_cast<uint32_t>(FloatToInt(FloatOperand(r.seed, r.seedCode))));
  return r.head.next;
}

LoggerAddr CompileBreak(uint32_t* header) {
  auto* r = NewRecord<BreakRecord>(kExecutorBreak);
  r->option = static_cast<int32_t>(header[1]);
  return AddrOf(r);
}

LoggerAddr ExecBreak(LoggerAddr record) {
  BreakRecord& r = RecordOf<BreakRecord>(record);
  // Options 1..5 set codes 51..55; option 1 also advances gRunCounter, option 4 yields, and any
  // other option changes nothing.
  switch (r.option) {
    case 1:
      gRunCounter += 1;
      r.code = 51;
      break;
    case 2: r.code = 52; break;
    case 3: r.code = 53; break;
    case 4:
      r.code = 54;
      OsYield();
      break;
    case 5:
      // Every user table is held: its interval and time-into seconds move out of reach.
      for (int32_t i = 1; i < gUserTableLimit && i < gTableCount; ++i) {
        TableRecord* t = TableAt(i);
        if (t == nullptr || (t->flags & kTableSystem) != 0) continue;
        t->intervalSec = static_cast<int32_t>(kTableHold);
        t->timeIntoSec = static_cast<int32_t>(kTableHold);
      }
      r.code = 55;
      break;
    default: break;
  }
  return r.head.next;
}

// ---- InstructionTimes, PreserveVariables, StationName, HUD9 and the burst triggers ----

LoggerAddr CompileInstructionTimes(uint32_t* header) {
  LoggerAddr code = 0;
  uint32_t typeClass = 0;
  LoggerAddr address = GetParamRepsType(&code, header[1], 1, &typeClass);
  // Checked in order: LONG type, placement before BeginProg, then a whole variable. Each failure
  // reports one error and adds nothing.
  if ((typeClass & kParamLong) == 0) {
    ReportError("Destination variable must be type LONG");
    return 0;
  }
  if (gBeginProgRecord != 0) {
    ReportError("TimesOfInstructions() must be declared before BeginProg.");
    return 0;
  }
  LoggerAddr record = 0;
  // The address must be where the variable's value begins, so an address inside an array past its
  // first element fails.
  if (address == 0 || FindVariableRecordByAddress(address, &record) == 0 || record == 0 ||
      VariableValueAddress(*HostPtr<VariableRecord>(record)) != address) {
    ReportError("Destination variable cannot be indexed");
    return 0;
  }
  const auto* d = HostPtr<const FieldRecord>(FindVariableByAddress(address));
  // The destination address and its element count are kept in the global; no record is added.
  gInstructionTimes = {address, d != nullptr ? static_cast<int32_t>(d->count) : 0};
  return 0;
}

LoggerAddr CompilePreserveVariables(uint32_t* header) {
  // Only the placement is checked; the declaration itself adds no record.
  CheckDeclarationArea(HeaderIndex(*header));
  return 0;
}

LoggerAddr CompileStationName(uint32_t* header) {
  const auto* text = reinterpret_cast<const char*>(header + 1);
  // The text follows the first header word. Its room is (length - 2) words of four bytes, never
  // negative.
  size_t room = static_cast<size_t>(std::max(0, HeaderLength(*header) - 2)) * 4;
  // A name over 64 characters is reported, yet the record is still built.
  if (strnlen(text, room) > static_cast<size_t>(kStationNameLimit))
    ReportError("Limit StationName to %d characters.", kStationNameLimit);
  return AddrOf(NewRecord<RecordHead>(kExecutorStationName));
}

LoggerAddr CompileHUD9(uint32_t* header) {
  LoggerAddr code = 0;
  // The parameter is resolved and then dropped; HUD9 adds no record.
  GetParam(&code, header[1]);
  return 0;
}

// Both burst-trigger statements compile to nothing.
LoggerAddr CompileBeginBurstTrigger(uint32_t*) { return 0; }
LoggerAddr CompileEndBurstTrigger(uint32_t*) { return 0; }
