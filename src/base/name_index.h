// An index of names to numbers, compared without regard to case: the names of constants, variables and
// subroutines of a program. A lookup builds no text and costs the same however many names there are,
// so that a program of a million lines compiles in time proportional to its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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
  struct Slot {
    uint32_t hash;
    uint32_t keyAt;   // offset of the upper-cased name in keys_
    uint32_t length;
    int32_t number;   // -1 for an empty slot
  };
  size_t SlotOf(const char* name, size_t length, uint32_t hash) const;
  void Grow();

  std::vector<Slot> slots_;  // open addressing, a power of two long, at most half full
  std::string keys_;
  size_t count_ = 0;
};
