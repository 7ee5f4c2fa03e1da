/*
 * Gives element sizes and classifications for DataType codes: a size table for codes 0 to 28, a
 * plain-type test, the size of numeric types, and the storage size of a declared STRING.
 */
#include "values/data_types.h"

const uint8_t TypeSizeTable[kTypeSizeTableLength] = {0, 1, 2, 4, 1, 2, 4, 2, 4, 4, 1, 1, 4, 6, 8,
                                                      3, 0, 1, 8, 2, 4, 2, 4, 8, 4, 8, 4, 2, 4};

// The bound check makes any code of 29 or more, every structure code included, answer 0.
int32_t TypeSize(DataType code) { return code < kTypeSizeTableLength ? TypeSizeTable[code] : 0; }

bool IsPlainDataType(DataType code) {
  switch (code) {
    case kTypeUint1: case kTypeUint2: case kTypeUint4: case kTypeLong: case kTypeFp2: case kTypeFloat:
    case kTypeBool: case kTypeString: case kTypeNsec: case kTypeAsciiz: case kTypeBool8: case kTypeDouble:
    case kTypeLongL: case kTypeUshort: case kTypeUlong: case kTypeSecNano: case kTypeIeee4L:
    case kTypeIeee8L: case kTypeBoolean:
      return true;
    default:
      return false;
  }
}

// Unlike TypeSize, STRING, NSEC and the codes that name no type answer 0 here, so a non-zero
// answer means the type holds a number.
int32_t NumericTypeSize(DataType type) {
  switch (type) {
    case kTypeUint1:
    case kTypeBool:
    case kTypeBool8:
      return 1;
    case kTypeUint2:
    case kTypeUshort:
    case kTypeFp2:
      return 2;
    case kTypeUint4:
    case kTypeUlong:
    case kTypeLong:
    case kTypeLongL:
    case kTypeBoolean:
    case kTypeFloat:
    case kTypeIeee4L:
      return 4;
    case kTypeDouble:
    case kTypeIeee8L:
      return 8;
    default:
      return 0;
  }
}

int64_t StringStorageLength(int64_t chars) {
  // Any length past the allocation limit is equally impossible; clamping keeps the sum from overflowing.
  if (chars < 0) chars = 0;
  if (chars > (int64_t{1} << 40)) chars = int64_t{1} << 40;
  // One byte is added for the terminator, then the total is rounded up to 4: 24 characters give 28
  // bytes, 3 give 4, and 0 gives 4.
  int64_t bytes = (chars + 1 + 3) / 4 * 4;
  return bytes < 4 ? 4 : bytes;
}
