// Value conversions: reading one stored value of any DataType as a number, storing values of one kind
// into a destination of another type, the 24-byte text forms of numbers and the text-to-number readers.
//
// Every float-to-integer conversion is defined: NaN and -INF give 0x80000000, +INF 0x7FFFFFFF, and a
// finite value outside the 32-bit range the "integer indefinite" 0x80000000.
#pragma once

#include <bit>
#include <cstdint>

#include "base/numeric.h"
#include "values/data_types.h"

// A number converted to text occupies one zero-filled slot of this many bytes.
constexpr int32_t kTextSlotSize = 24;
// The integer word of NaN, -INF and a failed text conversion, and of +INF.
constexpr uint32_t kLongNoValue = 0x80000000;
constexpr int32_t kLongPlusInf = 0x7FFFFFFF;

// A LONG word read as a FLOAT word or a DOUBLE: its "no value" (kLongNoValue) becomes the NaN with every
// bit set, any other word its signed value.
inline uint32_t LongToFloatWord(uint32_t word) {
  return word == kLongNoValue ? kNanBits : std::bit_cast<uint32_t>(static_cast<float>(static_cast<int32_t>(word)));
}
inline double LongToDoubleValue(uint32_t word) {
  return word == kLongNoValue ? std::bit_cast<double>(~uint64_t{0}) : static_cast<double>(static_cast<int32_t>(word));
}

// A destination descriptor is three words, as the output records carry them.
constexpr int kDestCount = 0;  // number of values
constexpr int kDestType = 1;   // DataType of the destination
constexpr int kDestBytes = 2;  // byte size of the destination

// The readers take the two things they need of a FieldRecord or VariableDescriptor: its DataType and
// textLength, the innermost dimension (the string length) for STRING, and for a type of no fixed size
// the bytes of the value.
//
// Reads one value of the type at the cursor, moves the cursor past it and writes it as FLOAT. NSEC
// writes nine FLOATs (year, month, day, hour, minute, second, microseconds, day of week with
// 1 = Sunday, day of year). A type with no reading here (UINT1, BOOL, ASCIIZ, ...) gives 0.0 and
// leaves the cursor where it was.
void DecodeValueToFloat(const uint8_t*& cursor, DataType type, int32_t textLength, float* out);
// The DOUBLE counterpart: UINT4, LONG, BOOLEAN, FLOAT and DOUBLE read directly, UINT2, FP2, STRING and
// BOOL8 through DecodeValueToFloat; any other type (NSEC among them) leaves the output and the cursor.
void DecodeValueToDouble(const uint8_t*& cursor, DataType type, int32_t textLength, double* out);
// Reads one value at the source without moving it: into *outFloat, or for DOUBLE into *outDouble. A
// type with no numeric reading is read as text within its bytes.
void ReadValueAsFloat(float* outFloat, double* outDouble, DataType type, int32_t textLength,
                      const uint8_t* source);

// The store-by-type family: descriptor[kDestCount] values from the source into the destination of type
// descriptor[kDestType] and descriptor[kDestBytes] bytes. A destination type with no conversion from the
// source kind receives nothing.
void StoreValuesAsType(const float* source, const uint32_t* descriptor, uint8_t* destination);
void StoreDoublesAsType(const void* source, const uint32_t* descriptor, uint8_t* destination);
void StoreLongsAsType(const int32_t* source, const uint32_t* descriptor, uint8_t* destination);
void StoreFp2AsType(const uint8_t* source, const uint32_t* descriptor, uint8_t* destination);
void StoreUint2AsType(const void* source, const uint32_t* descriptor, uint8_t* destination);
// Each UINT4 as the unsigned number it is; its no-value word (kLongNoValue, which a NaN stores into a
// UINT4) as a NaN.
void StoreUint4AsType(const void* source, const uint32_t* descriptor, uint8_t* destination);
void StoreNsecAsType(const void* source, const uint32_t* descriptor, uint8_t* destination);
// Text elements of elementLength bytes each (the innermost dimension of the source field); an element
// need not be terminated within its length.
void StoreTextAsType(const char* source, int32_t elementLength, const uint32_t* descriptor,
                     uint8_t* destination);
// One FLOAT value written at the destination, which then moves past it: STRING destinations take a text
// slot of textWidth bytes. A type with no conversion writes nothing and does not move the destination.
void StoreFloatAsType(float value, DataType type, int32_t textWidth, uint8_t*& destination);
// One NSEC time pair {seconds, nanoseconds}: FP2 receives its first two bytes, STRING its time text
// (one 24-byte slot), every other type its eight bytes.
void StoreTimeStampValue(DataType type, uint8_t* destination, const void* pair);

// count values in 24-byte zero-filled slots: "%.7G" of each FLOAT, or "%d" of each LONG when asInteger.
void FloatsToText(const void* source, int32_t count, char* destination, bool asInteger);
// "%.12LG" of each DOUBLE (the runtime library's long double is the double).
void DoublesToText(const void* source, int32_t count, char* destination);

// The text readers. "&H" (either case) reads hexadecimal into 32 bits (more digits saturate at
// 0xFFFFFFFF); otherwise a decimal number. A failure gives the NaN with every bit set, or 0x80000000.
// Each returns the number of conversions, 1 on success.
int TextToDouble(const char* text, double* out);
int TextToFloat(const char* text, float* out);
// Also "+INF" (exactly) 0x7FFFFFFF and "TRUE"/"FALSE" (any case) -1/0; decimal integers saturate at
// 32 bits.
int TextToLong(const char* text, int32_t* out);

// The 32-bit integer of a FLOAT or DOUBLE as every integer store makes it. A DOUBLE whose FLOAT rounding
// is an infinity or NaN is converted as that FLOAT.
int32_t DoubleToLongStored(double value);
// The unsigned 32-bit integer of a value: truncated toward zero to 64 bits and cut to the low 32 bits;
// a value beyond the 64-bit range gives 0, NaN 0x80000000.
uint32_t DoubleToUint4Stored(double value);
