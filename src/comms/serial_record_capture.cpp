/*
 * Cuts framed records out of a serial port's receive ring and hands them to a program variable,
 * and compiles SerialInRecord and SerialOutBlock. A record is framed by a start word, an end word
 * and a byte count, in any combination, and CaptureSerialRecord finds the newest or oldest such
 * record between a read position (the port's, or the instruction's own) and the write position,
 * then moves that read position past it. With a constant port the capture runs in
 * SerialInRecordTransfer, which writes a 16-bit count and the bytes into a reserved area that
 * ExecSerialInRecord then copies to the destination. With a variable port ExecSerialInRecord
 * captures straight into the destination.
 */
#include "comms/serial_record_capture.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "comms/com_ports.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/serial_record_capture.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "statements/run_values.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "measure/param_values.h"
#include "program/program_services.h"
#include "program/scan_executors.h"
#include "program/scan_triggers.h"
#include "values/address_lookup.h"

namespace {

// Returned by the compile handlers when the record cannot join the chain.
constexpr auto kStop = static_cast<LoggerAddr>(-1);
constexpr int32_t kFirstDevicePort = 31;  // port indexes from here are serial-device addresses
// The largest record allowed when the port has no port record to give a buffer size.
constexpr int32_t kNoBufferLimit = 0x7FFFFFFF;
constexpr int32_t kNetworkPortBase = 32;

bool IsText(uint32_t typeClass) { return (typeClass & kParamString) != 0; }
bool IsLong(uint32_t typeClass) {
  return (typeClass & kParamLong) != 0 && (typeClass & kParamString) == 0;
}

// Positions on the ring, which hold offsets from its start modulo its size.
uint32_t RingSize(const PortRing& ring) { return ring.end - ring.start; }
// The sum is taken in 64 bits so that a large k cannot wrap before the modulo. The ring must not
// be empty, since a size of 0 would divide by zero. Example: start 1000, end 1010, p 1008 and k 3
// give offset 11 % 10 = 1, so 1001.
LoggerAddr Advance(const PortRing& ring, LoggerAddr p, uint32_t k) {
  uint32_t size = RingSize(ring);
  return ring.start + static_cast<uint32_t>((uint64_t{p - ring.start} + k) % size);
}
LoggerAddr Retreat(const PortRing& ring, LoggerAddr p, uint32_t k) {
  uint32_t size = RingSize(ring);
  // Going back k is going forward size minus k: in the same ring, 3 back from 1001 is 7 forward,
  // which gives 1008.
  return Advance(ring, p, size - k % size);
}
uint32_t Distance(const PortRing& ring, LoggerAddr from, LoggerAddr to) {
  uint32_t size = RingSize(ring);
  // Equal positions give 0. From 1008 to 1001 gives (1 + 10 - 8) % 10 = 3.
  return static_cast<uint32_t>((uint64_t{to - ring.start} + size - (from - ring.start)) % size);
}
uint8_t ByteAt(LoggerAddr p) { return *HostPtr<uint8_t>(p); }
// A word above 255 takes two bytes on the line, high byte first.
uint32_t WordLength(uint32_t word) { return word < 256 ? 1 : 2; }

// Matches the word against the byte just taken; `earlier` is the byte taken before it in reading order
// (-1 when there is none).
bool Matches(uint32_t word, uint8_t byte, int32_t earlier) {
  // The not-used word never matches, so a search for it runs out its count and fails.
  if (word == kNoRecordWord) return false;
  if (word < 256) return byte == word;
  // For a two-byte word the earlier byte is the high byte: 0x0D0A matches a line feed taken right
  // after a carriage return.
  return earlier >= 0 && (static_cast<uint32_t>(earlier) << 8 | byte) == word;
}

}  // namespace

// Scans n bytes from p and returns the position just past the word's last byte, where the next
// read starts, or kNoRecordWord when the word is not found.
LoggerAddr FindForward(const PortRing& ring, uint32_t word, uint32_t n, LoggerAddr p) {
  int32_t earlier = -1;
  for (; n > 0; --n) {
    uint8_t b = ByteAt(p);
    p = Advance(ring, p, 1);
    if (Matches(word, b, earlier)) return p;
    earlier = b;
  }
  return kNoRecordWord;
}

// Returns the position just past the end word and sets *afterStart past the latest start word seen
// before it, so a second start word restarts the record. Bytes before any start word, end words
// included, are skipped.
LoggerAddr FindStartEndForward(const PortRing& ring, uint32_t start, uint32_t end, uint32_t n, LoggerAddr p,
                               LoggerAddr* afterStart) {
  int32_t earlier = -1;
  bool started = false;
  for (; n > 0; --n) {
    uint8_t b = ByteAt(p);
    p = Advance(ring, p, 1);
    // Once a record has begun, a word that both starts and ends records ends it.
    if (started && Matches(end, b, earlier)) return p;
    if (Matches(start, b, earlier)) {
      started = true;
      *afterStart = p;
      // Forgetting the previous byte stops a two-byte end word from borrowing the start word's
      // last byte.
      earlier = -1;
      continue;
    }
    earlier = b;
  }
  return kNoRecordWord;
}

// Steps back before reading, so the byte at p itself is never examined. The result is the position
// of the word's first byte.
LoggerAddr FindBackward(const PortRing& ring, uint32_t word, uint32_t n, LoggerAddr p) {
  int32_t later = -1;
  for (; n > 0; --n) {
    p = Retreat(ring, p, 1);
    uint8_t b = ByteAt(p);
    // Read backwards, the byte taken before is the later one: it is the low byte of a two-byte word.
    if (word < 256 ? b == word : (later >= 0 && (uint32_t{b} << 8 | static_cast<uint32_t>(later)) == word))
      return p;
    later = b;
  }
  return kNoRecordWord;
}

// Walking back, it first meets an end word and notes its first byte in *endFirst, then returns the
// first byte of the start word before it. A further end word met before any start moves *endFirst
// back, so the record ends at the end word nearest its start.
LoggerAddr FindStartEndBackward(const PortRing& ring, uint32_t start, uint32_t end, uint32_t n, LoggerAddr p,
                                LoggerAddr* endFirst) {
  int32_t later = -1;
  bool ended = false;
  auto matches = [&](uint32_t word, uint8_t b) {
    if (word == kNoRecordWord) return false;
    return word < 256 ? b == word : (later >= 0 && (uint32_t{b} << 8 | static_cast<uint32_t>(later)) == word);
  };
  for (; n > 0; --n) {
    p = Retreat(ring, p, 1);
    uint8_t b = ByteAt(p);
    if (ended && matches(start, b)) return p;
    if (matches(end, b)) {
      ended = true;
      *endFirst = p;
      later = -1;
      continue;
    }
    later = b;
  }
  return kNoRecordWord;
}

namespace {

// The read position that the record uses: the port's, or in own-position mode its own, brought up to
// date with the laps that the writer made since the last run.
LoggerAddr ReadPosition(SerialInRecordRecord* r, const ComPortRecord* port, const PortRing& ring) {
  if (r->ownMode == 0) return port->readPosition;
  LoggerAddr w = port->writePosition;
  LoggerAddr read = r->ownRead;
  if (read == 0) {
    // On the first own-mode run, a ring that has never wrapped is read from its start and a
    // wrapped one from just past the write position.
    r->lastWrap = port->wrapCount;
    read = port->wrapCount == 0 ? ring.start : Advance(ring, w, 1);
  } else {
    uint32_t laps = port->wrapCount - r->lastWrap;
    bool keep = false;
    // With no new lap, the position survives if the writer was ahead of it last run or is still
    // behind it now; otherwise the writer has passed it.
    if (laps == 0) {
      keep = r->lastWrite >= read || w < read;
    } else {
      r->lastWrap = port->wrapCount;
      // After exactly one lap it survives only if the writer was ahead last run and has not come
      // round to it yet. Two or more laps always overrun it.
      keep = laps == 1 && r->lastWrite >= read && w < read;
    }
    if (!keep) read = Advance(ring, w, 1);
  }
  r->lastWrite = w;
  return read;
}

// begin and finish bound the record's bytes, without its start and end words; nextRead is where
// the following search begins.
struct Cut {
  LoggerAddr begin = 0;
  LoggerAddr finish = 0;
  LoggerAddr nextRead = 0;
};

// The newest record before the write position; false when there is none.
bool CutNewest(const SerialInRecordRecord* r, const PortRing& ring, LoggerAddr read, LoggerAddr w,
               uint32_t avail, Cut* cut) {
  uint32_t k = r->numberBytes;
  uint32_t s = r->startWord;
  uint32_t e = r->endWord;
  if (k == 0 && (s == kNoRecordWord || e == kNoRecordWord)) k = avail;
  // With neither word, the record is the last k bytes before the write position: with 50 bytes
  // available and a count of 10, it starts 10 bytes back.
  if (s == kNoRecordWord && e == kNoRecordWord) {
    *cut = {Retreat(ring, w, k), w, w};
    return true;
  }
  if (e == kNoRecordWord) {
    if (k >= avail) return false;
    // The search starts k bytes before the write position, so at least k bytes follow any start
    // word it finds.
    LoggerAddr first = FindBackward(ring, s, avail - k, Retreat(ring, w, k));
    if (first == kNoRecordWord) return false;
    LoggerAddr begin = Advance(ring, first, WordLength(s));
    LoggerAddr finish = Advance(ring, begin, k);
    *cut = {begin, finish, finish};
    return true;
  }
  // When a count is given, an end word overrides the start word: the record is the k bytes that
  // end at the end word.
  if (k != 0) s = kNoRecordWord;
  LoggerAddr endFirst = 0;
  LoggerAddr found = s == kNoRecordWord ? FindBackward(ring, e, avail, w)
                                        : FindStartEndBackward(ring, s, e, avail, w, &endFirst);
  if (found == kNoRecordWord) return false;
  if (s == kNoRecordWord) endFirst = found;
  cut->nextRead = Advance(ring, endFirst, WordLength(e));
  cut->finish = endFirst;
  if (k != 0) {
    // All k bytes must lie after the read position, or there is no record.
    if (k > Distance(ring, read, endFirst)) return false;
    cut->begin = Retreat(ring, endFirst, k);
  } else {
    // Example: the bytes 02 41 42 03 just before the write position, with start 0x02 and end 0x03,
    // give begin at 41, finish at 03, a length of 2 and the next read after 03.
    cut->begin = Advance(ring, found, WordLength(s));
  }
  return true;
}

// The oldest record after the read position; false when there is none.
bool CutOldest(const SerialInRecordRecord* r, const PortRing& ring, LoggerAddr read, LoggerAddr w,
               uint32_t avail, Cut* cut) {
  uint32_t k = r->numberBytes;
  uint32_t s = r->startWord;
  uint32_t e = r->endWord;
  if (s != kNoRecordWord) {
    if (k != 0) e = kNoRecordWord;
    LoggerAddr afterStart = 0;
    LoggerAddr found = e != kNoRecordWord ? FindStartEndForward(ring, s, e, avail, read, &afterStart)
                                          : FindForward(ring, s, avail, read);
    if (found == kNoRecordWord) return false;
    if (e == kNoRecordWord) afterStart = found;
    cut->nextRead = found;
    uint32_t left = Distance(ring, afterStart, w);
    // A start word with no count and no end word takes everything from after the start word to the
    // write position; nothing left there means no record.
    if (k == 0 && e == kNoRecordWord) {
      k = left;
      if (k == 0) return false;
    }
    cut->begin = afterStart;
    if (e != kNoRecordWord) {
      cut->finish = Retreat(ring, found, WordLength(e));
      return true;
    }
    // With a count, k bytes must already follow the start word, and the read position moves only
    // past those k bytes.
    if (k > left) return false;
    cut->finish = Advance(ring, afterStart, k);
    cut->nextRead = cut->finish;
    return true;
  }
  if (k == 0 && e == kNoRecordWord) k = avail;
  if (e != kNoRecordWord) {
    if (k > avail) return false;
    // Searching from k bytes past the read position guarantees k bytes before the end word.
    LoggerAddr found = FindForward(ring, e, avail - k, Advance(ring, read, k));
    if (found == kNoRecordWord) return false;
    cut->nextRead = found;
    cut->finish = Retreat(ring, found, WordLength(e));
    // Example: read at offset 0, bytes A B C D followed by end word 0x0D, count 2. The search
    // starts at offset 2 and finds the end word at offset 4, which becomes finish. Since 4 > 2,
    // the record is C D; without a count it would start at the read position.
    cut->begin = Distance(ring, read, cut->finish) > k && k > 0 ? Retreat(ring, cut->finish, k) : read;
    return true;
  }
  if (k > avail) return false;
  cut->begin = read;
  cut->finish = Advance(ring, read, k);
  cut->nextRead = cut->finish;
  return true;
}

void CopyOut(const PortRing& ring, LoggerAddr begin, uint32_t length, LoggerAddr to) {
  // A record that wraps is copied in two parts: with 3 bytes left before the ring's end and a
  // length of 5, 3 bytes come from begin and 2 from the ring's start.
  uint32_t first = std::min(length, ring.end - begin);
  std::memcpy(HostPtr<uint8_t>(to), HostPtr<uint8_t>(begin), first);
  if (length > first) std::memcpy(HostPtr<uint8_t>(to + first), HostPtr<uint8_t>(ring.start), length - first);
}

}  // namespace

void SetSerialRecordOption(SerialInRecordRecord* r, int32_t option) {
  // The option's decimal digits: a nonzero units digit asks for the fill, a nonzero tens digit
  // picks the oldest record over the newest, and 100 or more selects the own read position.
  // Example: 111 gives fill 1, order 10 and ownMode 1.
  r->fill = option % 10 != 0 ? 1 : 0;
  r->order = static_cast<uint8_t>((option - option % 10) % 100);
  r->ownMode = option >= 100 ? 1 : 0;
}

namespace {

// A host that stands in for the serial driver of port index `index`: the bytes it holds for the channel
// com<index + 1> arrive in the port's receive ring at its write position (wrapping at its end), and the
// port counts as open.
void ReceiveHostBytes(int32_t index, ComPortRecord* port) {
  // Only an index that has a port record names a channel.
  if (gHostHooks.inputCount == nullptr || port == nullptr || port->bufferEnd <= port->bufferStart) return;
  std::string channel = "com" + std::to_string(index + 1);
  if (HostInputCount(channel.c_str()) == 0) return;
  PortRing ring{port->bufferStart, port->bufferEnd};
  // A write position outside the ring restarts at the ring's start.
  if (port->writePosition < ring.start || port->writePosition >= ring.end) port->writePosition = ring.start;
  // Marks the port as open, which CaptureSerialRecord requires before it reads anything.
  port->deviceWord = 1;
  uint8_t byte = 0;
  while (HostTakeInput(channel.c_str(), &byte, 1) == 1) {
    *HostPtr<uint8_t>(port->writePosition) = byte;
    LoggerAddr next = Advance(ring, port->writePosition, 1);
    // Each return to the ring's start counts one lap. Nothing here stops at a read position, so
    // ReadPosition relies on this count to detect overwritten bytes.
    if (next == ring.start) ++port->wrapCount;
    port->writePosition = next;
  }
}

}  // namespace

// Returns the record's length, or 0 when there is none. The read position moves past any record
// found, even one that is then dropped.
int32_t CaptureSerialRecord(SerialInRecordRecord* r, LoggerAddr copyTo) {
  ComPortRecord* port = GetComPortRecord(r->portIndex);
  // Host bytes are taken in first, so this capture already sees them.
  ReceiveHostBytes(r->portIndex, port);
  if (port == nullptr || port->deviceWord == 0 || port->bufferEnd <= port->bufferStart) return 0;
  if (gReservedCapturePort != kNoReservedPort && r->portIndex == gReservedCapturePort) return 0;
  PortRing ring{port->bufferStart, port->bufferEnd};
  LoggerAddr w = port->writePosition;
  LoggerAddr read = ReadPosition(r, port, ring);
  if (w < ring.start || w >= ring.end || read < ring.start || read >= ring.end) return 0;
  uint32_t avail = Distance(ring, read, w);
  // Fewer bytes than the count cannot hold a record, so the search is skipped.
  if (avail == 0 || avail < r->numberBytes) return 0;
  Cut cut;
  // Order 0 takes the newest record; any other order takes the oldest.
  bool found = r->order == 0 ? CutNewest(r, ring, read, w, avail, &cut) : CutOldest(r, ring, read, w, avail, &cut);
  if (!found) return 0;
  if (r->ownMode != 0)
    r->ownRead = cut.nextRead;
  else
    port->readPosition = cut.nextRead;
  uint32_t length = Distance(ring, cut.begin, cut.finish);
  // A record longer than the most the instruction takes is dropped; the read position is past it.
  if (length > static_cast<uint32_t>(r->maxBytes)) return 0;
  // A variable-port record longer than the destination's room is used up but not copied; its
  // length is still returned so the caller can report the overflow.
  if (r->variablePort != 0 && static_cast<int64_t>(length) > r->room) return static_cast<int32_t>(length);
  if (copyTo != 0) CopyOut(ring, cut.begin, length, copyTo);
  return static_cast<int32_t>(length);
}

LoggerAddr SerialInRecordTransfer(LoggerAddr record) {
  auto* r = HostPtr<SerialInRecordRecord>(record);
  // The area at the current write pointer takes a 16-bit count followed by the record's bytes.
  LoggerAddr at = gQrbWritePointer;
  // With no write pointer the capture still runs and uses up a record, but copies nothing and
  // finishes with no area.
  int32_t count = CaptureSerialRecord(r, at != 0 ? at + 2 : 0);
  if (at != 0) StoreAt<uint16_t>(HostPtr<uint16_t>(at), static_cast<uint16_t>(count));
  QrbFinishTransfer(at != 0 ? r->areaUnits : 0, r->sequence, r->highPriority);
  return r->chain.next;
}

namespace {

// No record taken: a text destination reads "NAN", a LONG one the missing-value word, others NaN.
void FillDestination(const SerialInRecordRecord* r, LoggerAddr destination, LoggerAddr end) {
  if (destination == 0 || end <= destination) return;
  if (IsText(r->destinationClass)) {
    const char nan[] = "NAN";
    // The text is cut to fit and always ends in a terminator, so a 2-byte text reads "N".
    std::memcpy(HostPtr<char>(destination), nan, std::min<size_t>(sizeof nan, end - destination));
    *HostPtr<char>(end - 1) = 0;
    return;
  }
  uint32_t word = IsLong(r->destinationClass) ? kQrbLongNaN : kQrbFloatNaN;
  // Every whole 4-byte word is filled; a shorter tail keeps its old bytes.
  for (LoggerAddr p = destination; p + 4 <= end; p += 4) StoreAt<uint32_t>(HostPtr<uint32_t>(p), word);
}

}  // namespace

LoggerAddr ExecSerialInRecord(LoggerAddr record) {
  auto* r = HostPtr<SerialInRecordRecord>(record);
  bool constantPort = r->variablePort == 0;
  bool pipeLineMain = QrbPipeLineMain(r->sequence);
  // A constant-port instruction in pipeline main mode does nothing while the main scan is not
  // running.
  if (constantPort && pipeLineMain && gMainScanRunning == 0) return r->next;
  LoggerAddr count = r->count != 0 ? r->count : (r->countCode != 0 ? EvaluateExpression(r->countCode, 0, 0) : 0);
  LoggerAddr destination = r->destination;
  if (destination == 0 && r->destinationCode != 0) destination = EvaluateExpression(r->destinationCode, 0, 0);
  if (r->destinationEnd == 0 && destination != 0) r->destinationEnd = VariableEndAddress(destination);
  LoggerAddr end = r->destinationEnd;
  int64_t room = end > destination ? int64_t{end} - destination : 0;
  // A text keeps its last byte for the terminator: a 24-byte text has room for 23.
  if (IsText(r->destinationClass) && room > 0) room -= 1;
  int32_t n = 0;
  LoggerAddr area = 0;
  if (constantPort) {
    area = QrbArea(r->basePointer, r->areaOffset);
    if (pipeLineMain) {
      // In pipeline mode the transfer runs in the chain and this waits for it. If the wait fails,
      // nothing is stored, not even the count.
      if (!QrbWaitForChain(r->highPriority, r->budget)) return r->next;
    } else {
      QrbRunDirectInto(kExecutorSerialInRecordTransfer, record, area);
    }
    if (area != 0) n = LoadAt<uint16_t>(HostPtr<uint16_t>(area));
  } else {
    // The port number wraps to its index as a constant one does: -2147483648 names no port.
    r->portIndex = static_cast<int32_t>(
        static_cast<uint32_t>(OperandIntValue(r->portValue, r->portCode, r->portClass)) - 1u);
    // Passes the room to CaptureSerialRecord through the record, for its length check.
    r->room = static_cast<int32_t>(room);
    n = CaptureSerialRecord(r, destination);
  }
  // A record longer than the room is reported as its negated length and is not copied: 30 bytes
  // with a room of 23 give -30.
  if (n > room) n = -n;
  if (n < 1) {
    if (r->fill != 0) FillDestination(r, destination, end);
  } else {
    if (constantPort && area != 0 && destination != 0)
      std::memcpy(HostPtr<uint8_t>(destination), HostPtr<uint8_t>(area + 2), static_cast<size_t>(n));
    // n is at most the room here, so the terminator stays within the text's storage.
    if (IsText(r->destinationClass) && destination != 0) *HostPtr<char>(destination + n) = 0;
  }
  if (count != 0) StoreNumber(count, IntegerClass(r->countClass), n);
  return r->next;
}

// SerialOutBlock's chain entry only hands on to the next record.
LoggerAddr SerialOutBlockPass(LoggerAddr record) { return HostPtr<SerialOutBlockRecord>(record)->chain.next; }

LoggerAddr CompileSerialInRecord(uint32_t* header) {
  auto* r = AllocQrbRecord<SerialInRecordRecord>(kExecutorSerialInRecord);
  LoggerAddr self = AddrOf(r);
  const char* name = QrbInstructionName();
  r->portValue = GetParamType(&r->portCode, header[1], &r->portClass);
  int32_t portValue = 0;
  int32_t bufferLimit = kNoBufferLimit;
  bool constantPort = ConstantIntValue(header[1], r->portValue, r->portClass, &portValue);
  bool portRecord = false;
  if (constantPort) {
    r->portCode = 0;
    // The 1-based port number becomes an index through unsigned subtraction, the same way as at
    // run time.
    r->portIndex = static_cast<int32_t>(static_cast<uint32_t>(portValue) - 1u);
    if (!JoinQrbChain(self, &r->chain, kExecutorSerialInRecordTransfer)) return kStop;
    if (r->portIndex >= kFirstDevicePort) CheckQrbAddress(r->portIndex - kFirstDevicePort, name);
    if (const ComPortRecord* port = GetComPortRecord(r->portIndex)) {
      bufferLimit = port->bufferSize;
      portRecord = true;
    }
  } else {
    r->variablePort = 1;
  }
  int32_t startWord = QrbParam(header, 3);
  int32_t numberBytes = QrbParam(header, 4);
  int32_t endWord = QrbParam(header, 5);
  if (startWord == 0 && numberBytes == 0 && endWord == 0)
    ReportError("StartWord, NumberBytes and EndWord cannot all be not used");
  auto substitute = [](int32_t word) {
    auto w = static_cast<uint32_t>(word);
    // A parameter of 0 means not used and becomes kNoRecordWord, while a parameter equal to
    // kNoRecordWord becomes 0, so the two cannot be confused.
    return w == 0 ? kNoRecordWord : (w == kNoRecordWord ? 0u : w);
  };
  r->startWord = substitute(startWord);
  r->endWord = substitute(endWord);
  r->numberBytes = static_cast<uint32_t>(numberBytes);
  r->maxBytes = numberBytes > 0 ? numberBytes : bufferLimit;
  // The comparison is unsigned, so a negative count fails too: with a buffer of 1000, counts of
  // 1000 and -1 are both rejected.
  if (static_cast<uint32_t>(numberBytes) >= static_cast<uint32_t>(bufferLimit))
    ReportError("Number of bytes %d must be less than input buffer %d", numberBytes, bufferLimit);
  SetSerialRecordOption(r, QrbParam(header, 7));
  r->destination = GetParamType(&r->destinationCode, header[2], &r->destinationClass);
  if (r->destination != 0) r->destinationEnd = VariableEndAddress(r->destination);
  r->count = GetParamType(&r->countCode, header[6], &r->countClass);
  if (!constantPort) return self;
  // Ports without a receive ring never hold data: their area is the count word alone, so that an
  // unbounded number of bytes reserves nothing.
  uint32_t recordBytes = portRecord ? static_cast<uint32_t>(std::max(r->maxBytes, 0)) : 0;
  // Rounds the record's bytes up to whole pairs and adds one pair for the count word: 100 bytes
  // give 51 units, 5 bytes give 4.
  r->areaUnits = (recordBytes + 1) / 2 + 1;
  QrbBufferAccount(r->areaUnits, &r->basePointer, &r->areaOffset);
  r->budget = QrbTimeBudget();
  CheckQrbPlacement(name, 0);
  return self;
}

LoggerAddr CompileSerialOutBlock(uint32_t* header) {
  auto* r = AllocQrbRecord<SerialOutBlockRecord>(kExecutorNextRecord);
  LoggerAddr self = AddrOf(r);
  const char* name = QrbInstructionName();
  uint32_t portClass = 0;
  uint32_t countClass = 0;
  r->portValue = GetParamType(&r->portCode, header[1], &portClass);
  r->countValue = GetParamType(&r->countCode, header[3], &countClass);
  r->budget = QrbTimeBudget();
  int32_t count = 0;
  bool constantCount = ConstantIntValue(header[3], r->countValue, countClass, &count);
  uint32_t expressionClass = 0;
  // The expression is sized to the constant count, or to one element when the count varies.
  r->expression = GetParamSized(&r->expressionCode, header[2], constantCount ? count : 1);
  expressionClass = ParamTypeFlags;
  int32_t port = 0;
  if (!ConstantIntValue(header[1], r->portValue, portClass, &port)) {
    AllocSerialScratch();
    return self;
  }
  // A text constant has no address while compiling; its value is evaluated now for the copy.
  bool constantExpression = header[2] != 0 && header[2] != kOmittedParam && (header[2] & kParamNotConstant) == 0;
  LoggerAddr value = r->expression;
  if (value == 0 && constantExpression && r->expressionCode != 0) value = EvaluateExpression(r->expressionCode, 0, 0);
  int32_t result = ResolveComPort(&port, constantCount && constantExpression ? 1 : 0, name);
  r->portResult = static_cast<uint32_t>(result);
  // A result of 0 keeps the instruction off the chain; -1 marks a network port, whose address is
  // checked.
  if (result != 0) {
    if (result == -1) CheckQrbAddress(port - kNetworkPortBase, name);
    r->count = static_cast<uint32_t>(std::max(count, 0));
    if (r->count != 0) {
      // Only the bytes the value holds are copied; the rest of the block stays zero.
      auto* copy = static_cast<uint8_t*>(MemAlloc(static_cast<int32_t>(r->count)));
      if (value != 0) {
        uint32_t held = ValueBytesHeld(value, r->expressionCode, expressionClass);
        // Copies at most the bytes the value holds; a negative count was clamped to 0 and
        // allocates nothing.
        std::memcpy(copy, HostPtr<uint8_t>(value), std::min(r->count, held));
      }
      r->dataCopy = AddrOf(copy);
    }
    if (!JoinQrbChain(self, &r->chain, kExecutorSerialOutBlockPass)) return kStop;
    CheckQrbPlacement(name, 0);
  }
  r->port = static_cast<uint8_t>(port);
  return self;
}
