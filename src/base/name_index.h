// An index of names to numbers, compared without regard to case: the names of constants, variables and
// subroutines of a program. A lookup builds no text and costs the same however many names there are,
// so that a program of a million lines compiles in time proportional to its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/large_pages.h"

class NameIndex {
 public:
  // The number of the name (its bytes compared with ASCII letters upper-cased), -1 when absent.
  int32_t Find(const char* name, size_t length) const;
  int32_t Find(const char* name) const { return Find(name, std::strlen(name)); }
  // Gives the name the number (not negative) unless it has one: the first number given stays. Returns
  // the number the name has now.
  int32_t Add(const char* name, size_t length, int32_t number);
  int32_t Add(const char* name, int32_t number) { return Add(name, std::strlen(name), number); }
  void Clear();

 private:
  // A slot is eight bytes, so that a lookup that misses the index's cached part touches one line of
  // it; the entry it leads to holds the number, the length and the upper-cased name together.
  struct Slot {
    uint32_t hash;
    uint32_t entryAt;  // 1 + offset of the entry in entries_; 0 for an empty slot
  };
  size_t SlotOf(const char* name, size_t length, uint32_t hash) const;
  int32_t NumberAt(const Slot& slot) const;
  void Grow();

  using SlotTable = std::vector<Slot, LargePageAllocator<Slot>>;
  using EntryText = std::basic_string<char, std::char_traits<char>, LargePageAllocator<char>>;
  SlotTable slots_;     // open addressing, a power of two long, at most half full
  EntryText entries_;   // per name: its number and length (four bytes each), then the name
  size_t count_ = 0;
};
