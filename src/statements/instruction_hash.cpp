#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "base/checksums.h"
#include "statements/instruction_count.h"
#include "statements/instruction_table.h"

namespace {

// Crc32NoCase of a name, worked out by the compiler (the unit tests compare the two).
constexpr uint32_t NameCrc(const char* name) {
  uint32_t r = 0xFFFFFFFFu;
  for (; *name != '\0'; ++name) {
    uint8_t b = static_cast<uint8_t>(*name);
    if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 'a' + 'A');
    r ^= b;
    for (int k = 0; k < 8; ++k) r = (r & 1) ? 0xEDB88320u ^ (r >> 1) : r >> 1;
  }
  return ~r;
}

// The named instructions of both lists, paired with their CRC and sorted by it as a signed number.
constexpr std::array<InstructionHashPair, kInstructionHashCount> MakeHashTable() {
  struct Named {
    const char* name;
    int index;
  };
  constexpr Named kNamed[] = {
#define ORLC_NAMED_INSTRUCTION(name) {#name, instr::k##name},
      ORLC_INSTRUCTION_INDEXES(ORLC_NAMED_INSTRUCTION) ORLC_ADDED_INSTRUCTIONS(ORLC_NAMED_INSTRUCTION)
#undef ORLC_NAMED_INSTRUCTION
  };
  static_assert(std::size(kNamed) == kInstructionHashCount);
  std::array<InstructionHashPair, kInstructionHashCount> pairs{};
  for (int i = 0; i < kInstructionHashCount; ++i) pairs[i] = {NameCrc(kNamed[i].name), kNamed[i].index};
  std::sort(pairs.begin(), pairs.end(), [](const InstructionHashPair& a, const InstructionHashPair& b) {
    return static_cast<int32_t>(a.crc) < static_cast<int32_t>(b.crc);
  });
  return pairs;
}
constexpr std::array<InstructionHashPair, kInstructionHashCount> kHashTable = MakeHashTable();

// The binary search and the slots take a CRC for one name: two names with one CRC would hide one of them.
constexpr bool CrcsAreUnique() {
  for (int i = 1; i < kInstructionHashCount; ++i) {
    if (kHashTable[i - 1].crc == kHashTable[i].crc) return false;
  }
  return true;
}
static_assert(CrcsAreUnique(), "two instruction names share a CRC");

}  // namespace

const InstructionHashPair* const InstructionHashTable = kHashTable.data();

namespace {

// ASCII letters compare without regard to case; every other byte compares as itself.
bool SameNameNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a);
    unsigned char y = static_cast<unsigned char>(*b);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
    if (x == 0) return true;
  }
}

// The hash table's pairs spread over slots by the low bits of their CRC (the next free slot on a
// clash), built on first use: a word's CRC is found in a probe or two instead of a binary search.
constexpr uint32_t kCrcSlotCount = 1024;  // a power of two, more than twice the pairs
struct CrcSlots {
  InstructionHashPair slot[kCrcSlotCount] = {};  // index 0: a free slot
};

const CrcSlots& InstructionCrcSlots() {
  static const CrcSlots slots = [] {
    CrcSlots s;
    for (const InstructionHashPair& pair : kHashTable) {
      uint32_t i = pair.crc & (kCrcSlotCount - 1);
      while (s.slot[i].index != 0) i = (i + 1) & (kCrcSlotCount - 1);
      s.slot[i] = pair;
    }
    return s;
  }();
  return slots;
}

}  // namespace

int FindInstructionIndex(const InstructionHashPair* table, int first, int last, uint32_t key) {
  int32_t k = static_cast<int32_t>(key);
  while (first <= last) {
    int mid = first + (last - first) / 2;
    int32_t m = static_cast<int32_t>(table[mid].crc);
    if (m == k) return table[mid].index;
    if (m < k) {
      first = mid + 1;
    } else {
      last = mid - 1;
    }
  }
  return 0;
}

int FindInstruction(const char* word) {
  if (word == nullptr) return 0;
  uint32_t crc = Crc32NoCase(word, static_cast<int32_t>(std::strlen(word)), 0);
  const CrcSlots& slots = InstructionCrcSlots();
  int index = 0;
  for (uint32_t i = crc & (kCrcSlotCount - 1); slots.slot[i].index != 0; i = (i + 1) & (kCrcSlotCount - 1)) {
    if (slots.slot[i].crc == crc) {
      index = slots.slot[i].index;
      break;
    }
  }
  // The CRC only narrows the search: a word whose CRC collides with a name is no instruction.
  if (index == 0 || !SameNameNoCase(word, InstructionTable[index].name)) return 0;
  return index;
}
