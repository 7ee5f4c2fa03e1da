#include "base/name_index.h"

#include <algorithm>

#include "base/text_util.h"

namespace {

uint32_t HashName(const char* name, size_t length) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < length; ++i) {
    h ^= static_cast<unsigned char>(ToUpper(name[i]));
    h *= 16777619u;
  }
  return h ^ (h >> 15);
}

}  // namespace

// The slot that holds the name, or the empty slot where it would go.
size_t NameIndex::SlotOf(const char* name, size_t length, uint32_t hash) const {
  size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& s = slots_[at];
    if (s.number < 0) return at;
    if (s.hash != hash || s.length != length) continue;
    const char* key = keys_.data() + s.keyAt;
    size_t i = 0;
    while (i < length && ToUpper(name[i]) == key[i]) ++i;
    if (i == length) return at;
  }
}

int32_t NameIndex::Find(const char* name, size_t length) const {
  if (count_ == 0) return -1;
  return slots_[SlotOf(name, length, HashName(name, length))].number;
}

int32_t NameIndex::Add(const char* name, size_t length, int32_t number) {
  if (2 * (count_ + 1) > slots_.size()) Grow();
  uint32_t hash = HashName(name, length);
  Slot& s = slots_[SlotOf(name, length, hash)];
  if (s.number >= 0) return s.number;
  s = Slot{hash, static_cast<uint32_t>(keys_.size()), static_cast<uint32_t>(length), number};
  for (size_t i = 0; i < length; ++i) keys_ += ToUpper(name[i]);
  ++count_;
  return number;
}

void NameIndex::Grow() {
  std::vector<Slot> old(std::max<size_t>(64, 2 * slots_.size()), Slot{0, 0, 0, -1});
  old.swap(slots_);
  size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.number < 0) continue;
    size_t at = s.hash & mask;
    while (slots_[at].number >= 0) at = (at + 1) & mask;
    slots_[at] = s;
  }
}

void NameIndex::Clear() {
  slots_.clear();
  keys_.clear();
  count_ = 0;
}
