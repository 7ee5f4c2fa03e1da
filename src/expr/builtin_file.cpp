/*
 * Runs the file built-ins by calling the host platform's file functions. Each one pops its
 * arguments off the evaluator stack and returns a long result. A file number maps to a host handle
 * through gOpenFileTable, which each number-taking function reads through FileHandleOf;
 * ResetOpenFiles zeroes that table through the CompileStateReset hook. Buffers are addresses in
 * the logger's memory, and RoomAt limits each read and write to the variable that holds the
 * buffer. The functions that test Compiling() pop all their arguments before the test, so the
 * stack moves the same way whether or not the host is reached.
 */
#include "expr/builtin_file.h"

#include <cstring>

#include "base/checksums.h"
#include "base/compile_state.h"
#include "base/text_util.h"
#include "expr/builtin_run_tables.h"
#include "expr/evaluator.h"
#include "expr/program_scrambler.h"
#include "base/host_platform.h"
#include "values/address_lookup.h"

// The index is the file number, so entry 0 is never read: FileHandleOf rejects numbers below 1 or
// above kOpenFileCount before it indexes.
int32_t gOpenFileTable[kOpenFileCount + 1] = {};

namespace {

constexpr int32_t kLongNanValue = INT32_MIN;
constexpr int32_t kEncryptBlock = 64;

// Zeroes all kOpenFileCount + 1 entries so that no number maps to a handle; gReset passes this
// function to CompileStateReset.
void ResetOpenFiles() { std::memset(gOpenFileTable, 0, sizeof gOpenFileTable); }
CompileStateReset gReset(&ResetOpenFiles);

bool Compiling() { return gRunState == kRunStateCompiling; }

// The bytes from `address` to the end of the variable that holds it; for an address outside the
// variables (a text literal) its text and terminator.
int32_t RoomAt(LoggerAddr address) {
  // An address with no host memory has 0 room, so every caller then reads or writes nothing.
  const char* p = HostPtr<const char>(address);
  if (p == nullptr) return 0;
  LoggerAddr end = VariableEndAddress(address);
  // An end at or before the address means the address lies outside the variables, so the room is
  // the text length plus its terminator, e.g. 4 for "abc".
  if (end > address) return static_cast<int32_t>(end - address);
  return static_cast<int32_t>(std::strlen(p)) + 1;
}

}  // namespace

int32_t FileHandleOf(int32_t number) {
  if (number < 1 || number > kOpenFileCount) return 0;
  return gOpenFileTable[number];
}

// Example: data in a 20-byte variable holding "abc" gives 3 for length 0, 8 for length 8 and 20
// for length 50. With no host memory the room is 0, so the scan stops before it touches p.
int32_t FileWriteLength(LoggerAddr data, int32_t length) {
  const char* p = HostPtr<const char>(data);
  int32_t room = RoomAt(data);
  if (length <= 0) {
    length = 0;
    while (length < room && p[length] != '\0') ++length;
  }
  return length < room ? length : room;
}

// The result is never below 0, so a length of 0 or less, or no room, reads nothing; length 100
// into a 32-byte variable gives 32.
int32_t FileReadLength(LoggerAddr destination, int32_t length) {
  int32_t room = RoomAt(destination);
  int32_t n = length < room ? length : room;
  return n < 1 ? 0 : n;
}

// Example: "R+b" lowers to "r+b" and counts as writing because of its +, while "rb" does not. A
// null mode leaves an empty string and answers false.
bool FileModeWrites(const char* mode, char lowered[4]) {
  int i = 0;
  for (; i < 3 && mode != nullptr && mode[i] != '\0'; ++i) lowered[i] = ToLower(mode[i]);
  lowered[i] = '\0';
  return lowered[0] == 'a' || lowered[0] == 'w' || (i > 1 && lowered[1] == '+');
}

// The first popped long is discarded. The host receives the mode lowered and cut to three
// characters.
uint32_t BuiltinFileOpen(uint32_t*& stk) {
  PopLong(stk);
  const char* mode = TextAt(PopWord(stk));
  const char* name = TextAt(PopWord(stk));
  if (Compiling()) return 0;
  char lowered[4];
  FileModeWrites(mode, lowered);
  return LongResult(OsFileOpen(name, lowered));
}

uint32_t BuiltinFileClose(uint32_t*& stk) {
  int32_t number = PopLong(stk);
  if (Compiling()) return LongResult(-1);
  int32_t handle = FileHandleOf(number);
  if (handle == 0) return LongResult(-1);
  // The entry is cleared before the host close, so the number has no handle afterwards even if the
  // close fails.
  gOpenFileTable[number] = 0;
  return LongResult(OsFileClose(handle));
}

uint32_t BuiltinFileWrite(uint32_t*& stk) {
  int32_t length = PopLong(stk);
  LoggerAddr data = PopWord(stk);
  int32_t handle = FileHandleOf(PopLong(stk));
  // A data address with no host memory writes nothing and answers 0, the same as a number with no
  // open file.
  if (Compiling() || handle == 0 || HostPtr<const char>(data) == nullptr) return 0;
  return LongResult(OsFileWrite(handle, HostPtr<const char>(data), FileWriteLength(data, length)));
}

uint32_t BuiltinFileRead(uint32_t*& stk) {
  int32_t length = PopLong(stk);
  LoggerAddr destination = PopWord(stk);
  int32_t handle = FileHandleOf(PopLong(stk));
  if (Compiling() || handle == 0) return 0;
  int32_t n = FileReadLength(destination, length);
  if (n < 1) return 0;
  return LongResult(OsFileRead(handle, HostPtr<char>(destination), n));
}

uint32_t BuiltinFileReadLine(uint32_t*& stk) {
  int32_t length = PopLong(stk);
  LoggerAddr destination = PopWord(stk);
  int32_t handle = FileHandleOf(PopLong(stk));
  if (Compiling() || handle == 0) return 0;
  // The room counts the terminator, so a room of 10 stores at most 9 characters before the zero
  // byte.
  int32_t room = FileReadLength(destination, length);
  if (room < 1) return 0;
  char* line = HostPtr<char>(destination);
  // One line as a text-mode read gives it: at most room - 1 characters, the line feed kept, a carriage
  // return before it dropped.
  int32_t n = 0;
  bool any = false;
  char c;
  while (n < room - 1 && OsFileRead(handle, &c, 1) == 1) {
    any = true;
    if (c == '\r') continue;
    line[n++] = c;
    if (c == '\n') break;
  }
  line[n] = '\0';
  // The answer is -1 only when the very first read fails. A line that was only a carriage return
  // still read a byte, so it answers 0.
  return any ? LongResult(n) : LongResult(-1);
}

uint32_t BuiltinFileSize(uint32_t*& stk) {
  int32_t number = PopLong(stk);
  if (Compiling()) return 0;
  return FileHandleOf(number) != 0 ? LongResult(1000) : 0;
}

uint32_t BuiltinFileTime(uint32_t*& stk) {
  PopLong(stk);
  return LongResult(kLongNanValue);
}

namespace {

// FILERENAME and FILECOPY: two names; the host's operation at run time, -1 while compiling.
uint32_t TwoNameOperation(uint32_t*& stk, int32_t (*operation)(const char*, const char*)) {
  // Arguments pop in reverse order: the destination name is on top and the source name lies
  // beneath it.
  const char* to = TextAt(PopWord(stk));
  const char* from = TextAt(PopWord(stk));
  if (Compiling()) return LongResult(-1);
  return LongResult(operation(from, to));
}

}  // namespace

uint32_t BuiltinFileRename(uint32_t*& stk) { return TwoNameOperation(stk, OsFileRename); }
uint32_t BuiltinFileCopy(uint32_t*& stk) { return TwoNameOperation(stk, OsFileCopy); }

uint32_t BuiltinFileList(uint32_t*& stk) {
  stk -= 2;
  return LongResult(-1);
}

// Works in place in 64-byte blocks. Each block is read, scrambled with the state carried over from
// the previous block, then written back where it came from. A file that cannot be opened, or a
// short write, answers 0; an empty file reaches its end at once and answers -1.
int32_t FileEncrypt(const char* name) {
  if (Compiling() || name == nullptr) return 0;
  int32_t handle = OsFileOpen(name, "r+b");
  if (handle == 0) return 0;
  uint16_t state = kSignatureSeed;
  uint8_t block[kEncryptBlock];
  int32_t offset = 0;
  for (bool first = true;; first = false) {
    int32_t n = OsFileRead(handle, block, kEncryptBlock);
    if (n <= 0) break;
    // A file whose first byte has its high bit set is scrambled already.
    if (first && (block[0] & 0x80) != 0) {
      OsFileClose(handle);
      return 0;
    }
    state = ScrambleBytes(state, block, n);
    // The read moved the position past the block, so seeking back to its start makes the write
    // overwrite the same bytes.
    OsFileSeek(handle, offset);
    if (OsFileWrite(handle, block, n) != n) {
      OsFileClose(handle);
      return 0;
    }
    offset += n;
  }
  OsFileClose(handle);
  return -1;
}

uint32_t BuiltinFileEncrypt(uint32_t*& stk) { return LongResult(FileEncrypt(TextAt(PopWord(stk)))); }
