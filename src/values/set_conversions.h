// The conversions of a set: one value of a wire type (the type a peer's message gives its values, or
// the type of the value an expression stores into a Table.Field name) into one element of a field of
// the field's own type, and the small readers that the peer's gets share with them.
#pragma once

#include <cstdint>

#include "values/table_record.h"
#include "values/variables.h"

// The longest text a conversion reads or writes, its end included.
constexpr int32_t kConversionText = 64;
// The longest "%Lf" text of a DOUBLE, its end included: a sign, the 309 digits of the largest DOUBLE
// before the point, the point and six decimals.
constexpr int32_t kDoubleText = 320;

// Wire types by class: the integers (1, 17 a signed byte; 2, 21 unsigned 16 bits; 6, 20, 28 32 bits),
// the FLOATs (9, 24), the DOUBLEs (18, 25) and the texts (STRING, ASCIIZ).
bool IsIntegerWire(int32_t wire);
bool IsFloatWire(int32_t wire);
bool IsDoubleWire(int32_t wire);
bool IsTextWire(int32_t wire);

// The bytes of one element of the field: its type's size, for a STRING its text length.
int32_t FieldElementSize(const FieldRecord& field);
// A text's leading decimal integer, saturated to 32 bits (0 when it has none).
int32_t TextInteger(const char* text);
// A text as a number: "NAN", "+INF", "-INF" (exactly), or one number and nothing after it.
bool TextToNumber(const char* text, double* out);

// How a FLOAT given to an FP2 field lies: as a peer's message carries it (most significant byte first),
// or as a value the logger holds.
enum class FloatBytes { kMostSignificantFirst, kAsHeld };

// Sets the element at `at` from the value at `source` (`available` bytes, for a text its characters) of
// wire type `wire`: integers and BOOLEAN from numbers truncated (BOOLEAN -1 for any value not 0; UINT4,
// which the peer's table leaves out, as an unsigned 32-bit value rather than not at all), a
// STRING from "%d" or "%f", a number from a text by its integer value or, for FP2, FLOAT and DOUBLE,
// only from a text that is one number and nothing else. False when such a text is not one: nothing is
// stored and the set stops. A field type without a conversion from the wire type is left as it was.
bool SetConverted(const FieldRecord& field, uint8_t* at, int32_t wire, const uint8_t* source,
                  int32_t available, FloatBytes floatBytes);

// The Status table's Messages field stores no text: a text set into it (`bytes` bytes at `text`, which
// need not end within them) goes to the log instead, cut to its first 39 characters. True when `field`
// of `table` is that field and the text was logged. A store by name, through a field pointer and a
// peer's set of a text all come here; a number set into Messages is converted and stored.
bool LogStatusMessage(const TableRecord* table, const FieldRecord& field, const uint8_t* text, int64_t bytes);
