// Checksums: the logger's 16-bit signature, CRC-32 and its case-folding variant (the name hash of the
// instruction, function and constant indexes), the Modbus CRC-16 and the small random generator.
#pragma once

#include <cstdint>

// CRC-32 continued from `previous` (0 for a fresh CRC). Null data gives 0; a length <= 0 gives `previous`.
uint32_t Crc32(const void* data, int32_t length, uint32_t previous);
// The same over the bytes with ASCII a-z taken as A-Z.
uint32_t Crc32NoCase(const void* data, int32_t length, uint32_t previous);

// The one fixed seed of every 16-bit signature and of the program-file scrambler. The scrambler's
// first key byte is (0x5A + rotate-left(0x3C)) mod 256 = 0xD2: its high bit is set, so the first byte
// of any scrambled text file (plain text bytes are below 0x80) has its high bit set, which is how the
// program reader tells a scrambled file from a plain one.
constexpr uint16_t kSignatureSeed = 0x5A3C;

// The logger's 16-bit signature over [first, end), continued from `seed`; an empty range gives the seed.
uint16_t CalcSignature(uint16_t seed, const void* first, const void* end);
// One step of CalcSignature.
uint16_t CalcSignatureByte(uint16_t signature, uint8_t byte);

// The Modbus RTU CRC over [first, end) from `initial` (high byte first). The result holds the CRC byte
// sent first in its high half: the frame 01 03 00 00 00 0A gives 0xC5CD and is sent C5, CD.
uint16_t ModbusCrc16(uint16_t initial, const void* first, const void* end);
// The register pair from 0xFFFF (Init) or from 0 (Zero) written into out, first-sent byte first.
void ModbusCrc16Init(uint8_t out[2], const void* first, const void* end);
void ModbusCrc16Zero(uint8_t out[2], const void* first, const void* end);
// One byte into the register pair {first-sent byte, second byte}, in place.
void ModbusCrc16Step(uint8_t reg[2], uint8_t byte);

// A small pseudo-random number 0 .. n-1 driven by the signature step. The state starts at 0, where it
// stays (every answer 0) until RandomSeed gives it another value.
int32_t RandomBelow(uint16_t n);
void RandomSeed(uint16_t value);

// The running signature of the statement texts read, for the built-in SIGNATURE, and its switch.
extern uint16_t gLineSignature;
extern uint8_t gLineSignatureOn;
