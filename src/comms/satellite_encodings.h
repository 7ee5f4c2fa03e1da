// What the satellite transmitter instructions share: the encoders that turn table values into transmitter
// characters, the status texts, the time-of-day parser of set-up texts and the bit packer of the Argos
// messages. The table reader they bind tables with lives in comms/record_transfer.h.
#pragma once

#include <cstdint>

#include "base/memory.h"

struct FieldRecord;

// 7-bit code -> the code with bit 7 set when it has an even number of one bits.
extern const uint8_t OddParityTable[128];

// Encoding modes 0..2 and 4..8 are fixed; any other word is kind (bits 0-3), width (4-7), decimals (8-).
constexpr uint32_t kEncodeFp2Binary = 0;
constexpr uint32_t kEncodeFp2Ascii = 1;
constexpr uint32_t kEncodeInteger18 = 2;

// Renders every value of one table field read from `source` (a record image) into `output`; with an
// output end nothing is written at or past it and characters are not translated, without one each
// character passes through OddParityTable. A `separator` other than 0 follows every text, 18-bit,
// fixed-width and decimal value (FP2 and pseudo-binary integers take none). Returns the new output
// position.
char* FormatTransmitRecord(uint32_t mode, const FieldRecord* field, const uint8_t* source, char* output,
                           const char* outputEnd, char separator);
// One number as the decimal text of its FP2 word: sign, four digits with the point, and "," when asked.
void FormatFp2Ascii(uint16_t fp2, char* buffer, bool comma);
// Modes 4..8: the fixed-width text, then the separator (when not 0) and the terminator. `buffer` holds 8.
void FormatFixedWidth(float value, char* buffer, uint32_t mode, char separator);
// Copies the status code's text, at most (end - destination - 1) characters, always terminated.
void TransmitterStatusText(int32_t code, char* destination, const char* end);
const char* TransmitterStatusTextOf(int32_t code);
// Hour, minute and second scanned with `format`: the seconds of the day (the three bytes stored), or -1.
int32_t ParseTimeOfDay(const char* text, uint8_t out[3], const char* format);
// Appends the low `bits` bits of `value` (1..32) to a stream of 32-bit words, most significant first.
void PackBits(int32_t* bitPosition, uint32_t** cursor, uint32_t value, int32_t bits);
// Two bytes high first; the cursor moves on by 2.
void ReadBigEndianWord(const uint8_t** cursor, uint16_t* out);
