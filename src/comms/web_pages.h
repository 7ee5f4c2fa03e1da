// Web pages and HTTP output. WebPageBegin ... WebPageEnd declares a page that the logger's web server
// serves: the page has a constant name, and its destination text variable receives the page text when
// the server runs the page's record chain. HttpOut hands a text to the web server's output. The
// program-wide page list lets the server find a page by its name.
//
// The web side also keeps its stored texts in a variable-length bit code (EncodeBitCodedText and
// DecodeBitCodedText) and names files by their extension (FindFileExtension).
//
// The web server itself is not part of this system: its host operation takes the text and does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "tables/table_instructions.h"

// A page name holds at most this many characters.
constexpr int32_t kWebPageNameLimit = 39;

struct WebPageRecord {
  uint32_t executor;  // kExecutorWebPageBegin
  LoggerAddr next;
  uint32_t line;
  Operand destination;
  char name[kWebPageNameLimit + 1];
  LoggerAddr pageText;  // filled by the web server before it runs the page
  int32_t destinationSize;
};
static_assert(sizeof(WebPageRecord) == 68);
static_assert(offsetof(WebPageRecord, name) == 20);
static_assert(offsetof(WebPageRecord, pageText) == 60);

struct WebPageEndRecord {
  uint32_t executor;  // kExecutorWebPageEnd: ends the page's chain
  LoggerAddr next;
  uint32_t line;
};
static_assert(sizeof(WebPageEndRecord) == 12);

struct HttpOutRecord {
  uint32_t executor;  // kExecutorHttpOut
  LoggerAddr next;
  uint32_t line;
  Operand text;
};
static_assert(sizeof(HttpOutRecord) == 20);

// The pages of the program in declaration order.
int32_t WebPageCount();
WebPageRecord* WebPageAt(int32_t index);
// The page of that name (exact), or null.
WebPageRecord* FindWebPage(const char* name);

// Run time.
LoggerAddr ExecWebPageBegin(LoggerAddr record);
LoggerAddr ExecWebPageEnd(LoggerAddr record);
LoggerAddr ExecHttpOut(LoggerAddr record);

// ---- the bit code of the web side's texts ----
// A coded text is a header byte (bit 7 set, the number of bytes that follow in bits 0-6) and the codes
// of its characters, most significant bit first; a partial last byte is filled with 1 bits.
constexpr int32_t kBitCodedMaxBytes = 127;
constexpr int32_t kBitCodeShortest = 5;
constexpr int32_t kBitCodeLongest = 14;

struct BitCodeEntry {
  uint32_t first;
  uint32_t last;
  uint32_t mask;
  const char* characters;  // null: no codes of this length
};
// One entry per code length from kBitCodeShortest to kBitCodeLongest.
extern const BitCodeEntry BitCodeTable[kBitCodeLongest - kBitCodeShortest + 1];

// Codes `length` characters of `text` into `out`, which holds kBitCodedMaxBytes + 1 bytes; a character
// with no code adds nothing, and the coding stops before a character whose code would not fit. Returns
// the end of the output.
uint8_t* EncodeBitCodedText(uint8_t* out, const char* text, int32_t length);
// Decodes a coded text into `out`, which holds `length` bytes (terminator included; `length` > 0).
// Returns the end of the text (its terminator).
char* DecodeBitCodedText(const uint8_t* input, char* out, int32_t length);

// The text after the last "." of the name, or the name's end when it has none.
const char* FindFileExtension(const char* name);
