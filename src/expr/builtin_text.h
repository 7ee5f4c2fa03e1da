// The numeric built-ins that work on texts and memory: INSTR with its scanning options, STRCOMP, LEN,
// ASCII, HEXTODEC, the checksum types of CHECKSUM, SPRINTF into a text variable, ARRAYLENGTH and TYPEOF.
// The scanning helpers are shared with the SplitStr instruction.
#pragma once

#include <cstdint>

// ---- scanning helpers; each returns a position in the text, its terminator when nothing is found ----
// First position where a number starts: a digit or ".", or "+" or "-" followed by a digit or ".".
const char* SkipToNumber(const char* p);
// Past the number that starts at p (an optional sign, digits and dots, then an optional exponent E or e
// with a number); p itself when no number starts there.
const char* SkipNumber(const char* p);
// First 0-9, A-F or a-f.
const char* SkipToHexDigit(const char* p);
const char* SkipHexDigits(const char* p);
// The first character that occurs in `set`; *out receives the first following character that is not in
// `set`. Options 100 to 199 skip text between double quotes (a doubled double quote inside is part of
// it).
const char* FindAnyDelimiter(const char** out, const char* p, const char* set, int32_t option);
// The first occurrence of `delimiter`; *out receives the position after it. Quotes as above.
const char* FindDelimiterString(const char** out, const char* p, const char* delimiter, int32_t option);

// INSTR (start, text, search, option): a position counted from 1, or 0.
int32_t InStr(int32_t start, const char* text, const char* search, int32_t option);

// ---- checksums ----
// A running checksum of one type, fed piece by piece.
struct ChecksumState {
  int32_t type;
  uint32_t value;
  uint32_t a, b;  // the two sums of type 24
};
ChecksumState ChecksumBegin(int32_t type);
void ChecksumAdd(ChecksumState& state, const uint8_t* data, int32_t length);
// The final step; an unknown type gives -2147483648.
int32_t ChecksumEnd(const ChecksumState& state);
int32_t ChecksumOfBytes(int32_t type, const void* data, int32_t length);

// ---- slots ----
uint32_t BuiltinInStr(uint32_t*& stk);        // 34
uint32_t BuiltinStrComp(uint32_t*& stk);      // 35
uint32_t BuiltinLen(uint32_t*& stk);          // 47
uint32_t BuiltinHexToDec(uint32_t*& stk);     // 49
uint32_t BuiltinCheckSum(uint32_t*& stk);     // 50
uint32_t BuiltinAscii(uint32_t*& stk);        // 63
uint32_t BuiltinArrayLength(uint32_t*& stk);  // 86
uint32_t BuiltinSprintf(uint32_t*& stk);      // 90
uint32_t BuiltinTypeOf(uint32_t*& stk);       // 95

// SPRINTF's values as the stack holds them: the type word's slot count (values + DOUBLE values) in its
// low byte and 2 bits per value from bit 30 down.
enum SprintfValueType : uint32_t { kSprintfFloat = 0, kSprintfLong = 1, kSprintfText = 2, kSprintfDouble = 3 };
constexpr int kSprintfMaxValues = 10;
constexpr uint32_t kSprintfSlotMask = 0xFF;
// The format's type in bits 8-9 of the type word: 0 for a text; a number, which the stack holds as it
// is (a DOUBLE in two slots), is walked as its text.
enum SprintfFormatType : uint32_t {
  kSprintfFormatText = 0,
  kSprintfFormatFloat = 1,
  kSprintfFormatLong = 2,
  kSprintfFormatDouble = 3
};
constexpr int kSprintfFormatShift = 8;
