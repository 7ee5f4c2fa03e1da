// Data type codes and element sizes.
//
// Every variable, table field, setting and data-file column carries a `DataType` code. Values of every
// type are held in the machine's byte order (least significant byte first), except FP2, which is always
// held most significant byte first (see fp2.h). Codes 20, 24 and 25 store exactly the same bytes as 6, 9
// and 18; they differ only in the type names written into data-file headers.
#pragma once

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "stored values assume a little-endian host");

using DataType = uint32_t;

constexpr DataType kTypeUint1 = 1;     // unsigned 8-bit
constexpr DataType kTypeUint2 = 2;     // unsigned 16-bit
constexpr DataType kTypeUint4 = 3;     // unsigned 32-bit
constexpr DataType kTypeLong = 6;      // signed 32-bit
constexpr DataType kTypeFp2 = 7;       // two-byte decimal float, high byte first
constexpr DataType kTypeFloat = 9;     // IEEE 754 single (also IEEE4)
constexpr DataType kTypeBool = 10;     // one byte, 0 false
constexpr DataType kTypeString = 11;   // 8-bit text, NUL-terminated inside its declared size
constexpr DataType kTypeNsec = 14;     // u32 seconds since 1990-01-01, u32 nanoseconds
constexpr DataType kTypeAsciiz = 16;   // NUL-terminated text of no fixed size
constexpr DataType kTypeBool8 = 17;    // eight flags in one byte
constexpr DataType kTypeDouble = 18;   // IEEE 754 double (also IEEE8)
constexpr DataType kTypeLongL = 20;    // the bytes of LONG under a second name
constexpr DataType kTypeUshort = 21;   // unsigned 16-bit
constexpr DataType kTypeUlong = 22;    // unsigned 32-bit
constexpr DataType kTypeSecNano = 23;  // time stamp as NSEC
constexpr DataType kTypeIeee4L = 24;   // the bytes of FLOAT under a second name
constexpr DataType kTypeIeee8L = 25;   // the bytes of DOUBLE under a second name
constexpr DataType kTypeBoolean = 28;  // signed 32-bit, 0 false, -1 true

// A variable or field of a structure type carries (type id << 8) | 127; every code below 256 is plain.
constexpr DataType kTypeStructureMark = 127;
constexpr DataType StructureTypeCode(uint32_t typeId) { return (typeId << 8) | kTypeStructureMark; }
constexpr bool IsStructureType(DataType code) { return code >= 256 && (code & 0xFF) == kTypeStructureMark; }
constexpr uint32_t StructureTypeId(DataType code) { return code >> 8; }

constexpr int kTypeSizeTableLength = 29;
// Element bytes by code 0..28. Codes 0, 4, 5, 8, 12, 13, 15, 19, 26 and 27 name no type; their entries
// are kept as the logger has them. STRING's 1 is per character: a STRING element is as long as the
// innermost dimension of its variable or field.
extern const uint8_t TypeSizeTable[kTypeSizeTableLength];

// TypeSizeTable[code] for codes 0..28; 0 for any other code (structure codes included), so a code read
// from a record can never index past the table.
int32_t TypeSize(DataType code);

// True for the codes that name a plain type.
bool IsPlainDataType(DataType code);

// Bytes a value of a numeric type takes; 0 for a type that holds no number (text, NSEC, structures).
int32_t NumericTypeSize(DataType type);

// Bytes of a declared STRING of `chars` characters: chars + 1 rounded up to a multiple of 4, at least 4.
// Computed in 64 bits so that a huge declared length stays huge instead of wrapping to a small size.
int64_t StringStorageLength(int64_t chars);

// The length of a STRING declared without "* n".
constexpr int32_t kDefaultStringLength = 24;
