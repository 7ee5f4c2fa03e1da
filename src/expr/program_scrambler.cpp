#include "expr/program_scrambler.h"

#include <algorithm>
#include <cstring>

#include "base/checksums.h"
#include "base/diagnostics.h"
#include "base/text_util.h"

namespace {

// One step of the key stream: the signature step without a data byte gives the next key byte, which is
// the new low byte of the state.
inline uint8_t NextKey(uint16_t* state) {
  *state = CalcSignatureByte(*state, 0);
  return static_cast<uint8_t>(*state);
}

// The next unscrambled byte, or -1 at the end of the file. Carriage returns are dropped here (their
// bytes still advance the state).
int NextScrambledByte(LogicalLineReader* r, int32_t size) {
  for (;;) {
    if (r->position >= r->filled) {
      r->filled = static_cast<int32_t>(std::fread(r->data, 1, static_cast<size_t>(size), r->file));
      r->position = 0;
      if (r->filled <= 0) {
        r->filled = 0;
        return -1;
      }
    }
    uint8_t b = static_cast<uint8_t>(r->data[r->position++] ^ NextKey(&r->state));
    if (b != '\r') return b;
  }
}

// Whether a byte is left in the file-data buffer, filled again from the file when it is used up.
bool HasBufferedByte(LogicalLineReader* r, int32_t size) {
  if (r->position < r->filled) return true;
  r->filled = static_cast<int32_t>(std::fread(r->data, 1, static_cast<size_t>(size), r->file));
  r->position = 0;
  if (r->filled > 0) return true;
  r->filled = 0;
  return false;
}

// Appends the bytes of one physical line to line[len..limit): up to and with its line feed, up to the
// end of the file (*atEnd set) or until the limit is reached; returns the new length. Plain text
// delivers CR LF as LF, as a text-mode stream does; a CR before anything else stays.
int32_t AppendLineBytes(char* line, int32_t len, int32_t limit, LogicalLineReader* r, int32_t size,
                        bool* atEnd) {
  if (r->data != nullptr && !r->scrambled) {
    // Plain text from the file-data buffer: the runs between line ends are copied whole.
    while (len < limit) {
      if (!HasBufferedByte(r, size)) {
        *atEnd = true;
        break;
      }
      const uint8_t* from = r->data + r->position;
      int32_t n = std::min(r->filled - r->position, limit - len);
      const void* lf = std::memchr(from, '\n', static_cast<size_t>(n));
      int32_t run = lf != nullptr ? static_cast<int32_t>(static_cast<const uint8_t*>(lf) - from) : n;
      const void* cr = std::memchr(from, '\r', static_cast<size_t>(run));
      if (cr != nullptr) run = static_cast<int32_t>(static_cast<const uint8_t*>(cr) - from);
      std::memcpy(line + len, from, static_cast<size_t>(run));
      len += run;
      r->position += run;
      if (run == n) continue;  // the buffer or the room is used up
      ++r->position;
      if (from[run] == '\n') {
        line[len++] = '\n';
        break;
      }
      if (HasBufferedByte(r, size) && r->data[r->position] == '\n') {
        ++r->position;
        line[len++] = '\n';
        break;
      }
      line[len++] = '\r';
    }
    return len;
  }
  if (r->data != nullptr) {
    while (len < limit) {
      int c = NextScrambledByte(r, size);
      if (c < 0) {
        *atEnd = true;
        break;
      }
      line[len++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    return len;
  }
  // Plain text through the stream's buffer, read without taking its lock for every byte: one compile
  // reads on one thread.
  std::FILE* f = r->file;
  while (len < limit) {
    int c = getc_unlocked(f);
    if (c == EOF) {
      *atEnd = true;
      break;
    }
    if (c == '\r') {
      int next = getc_unlocked(f);
      if (next == '\n') c = '\n';
      else if (next != EOF) std::ungetc(next, f);
    }
    line[len++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  return len;
}

// Reads physical lines into `line` and joins continued ones. `withComment` chooses the continuation
// test with the comment position (the program reader's) or the one without.
char* ReadJoinedLine(char* line, int32_t size, LogicalLineReader* r, char** comment, bool withComment) {
  if (size < 2) return nullptr;
  int32_t len = 0;
  bool gotAny = false;
  bool joinPending = false;  // a continuation was found and its next line has not started yet
  bool commentFound = false;  // the last continuation test found the comment of the line as it ends
  bool atEnd = false;
  char* quote = nullptr;
  for (;;) {
    if (len >= size - 1) break;  // the buffer is full: the line ends with size - 1 characters
    int32_t end = AppendLineBytes(line, len, size - 1, r, size, &atEnd);
    if (end > len) {
      gotAny = true;
      if (joinPending) {
        ++gCurrentLine;
        joinPending = false;
      }
      len = end;
    }
    if (atEnd) {
      if (!gotAny) return nullptr;
      break;
    }
    if (line[len - 1] != '\n') continue;  // the buffer is full
    line[len] = 0;
    char* next = IsContinuationLine(line, line + len - 1, withComment ? &quote : nullptr);
    if (next == nullptr) {
      commentFound = withComment;
      break;
    }
    len = static_cast<int32_t>(next - line);
    joinPending = true;
  }
  // A file that ends right after a continuation leaves the line as read so far, without its "_".
  line[len] = 0;
  if (comment != nullptr) *comment = commentFound ? quote : FindUnquoted(line, '\'');
  return line;
}

}  // namespace

uint16_t ScrambleBytes(uint16_t state, void* data, int32_t length) {
  auto* p = static_cast<uint8_t*>(data);
  for (int32_t i = 0; i < length; ++i) p[i] ^= NextKey(&state);
  return state;
}

char* IsContinuationLine(char* start, char* last, char** comment) {
  char* test = last;
  char* quote = FindUnquoted(start, '\'');
  if (comment != nullptr) {
    *comment = quote;
    if (quote != nullptr) test = quote - 1;
  } else if (quote != nullptr) {
    return nullptr;
  }
  while (test >= start && (*test == '\r' || *test == '\n' || IsBlank(*test))) --test;
  if (test <= start || *test != '_' || !IsBlank(test[-1])) return nullptr;
  return test;
}

char* ReadLogicalLine(char* line, int32_t size, LogicalLineReader* reader, char** comment) {
  return ReadJoinedLine(line, size, reader, comment, true);
}

char* ReadLogicalLinePlain(char* line, int32_t size, std::FILE* file) {
  LogicalLineReader reader;
  reader.file = file;
  return ReadJoinedLine(line, size, &reader, nullptr, false);
}

int32_t WriteScrambledBlock(std::FILE* file, uint16_t* state, void* data, int32_t length) {
  if (length <= 0) return 0;
  *state = ScrambleBytes(*state, data, length);
  return static_cast<int32_t>(std::fwrite(data, 1, static_cast<size_t>(length), file));
}
