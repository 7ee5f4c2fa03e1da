// Checksums: the logger's 16-bit signature, CRC-32 and its case-folding variant (the name hash of the
// instruction, function and constant indexes), the Modbus CRC-16 and the small random generator.
#pragma once

#include <cstdint>

// CRC-32 continued from `previous` (0 for a fresh CRC). Null data gives 0; a length <= 0 gives `previous`.
uint32_t Crc32(const void* data, int32_t length, uint32_t previous);
// The same over the bytes with ASCII a-z taken as A-Z.
uint32_t Crc32NoCase(const void* data, int32_t length, uint32_t previous);
