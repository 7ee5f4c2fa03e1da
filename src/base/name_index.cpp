/*
 * Maps names to numbers without regard to case: eight-byte slots, open-addressed, point into one
 * growing text of entries. Add and Find hash the upper-cased name and let SlotOf probe linearly to
 * the name or to the first empty slot, where Add appends an entry and Find reads the number
 * through NumberAt.
 */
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
  // Folds high bits into the low ones, which alone pick the first slot once masked.
  return h ^ (h >> 15);
}

constexpr size_t kEntryHead = 2 * sizeof(uint32_t);

uint32_t LoadWord(const char* at) {
  uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

template <class Text>
void AppendWord(Text* to, uint32_t word) {
  char bytes[sizeof word];
  std::memcpy(bytes, &word, sizeof word);
  to->append(bytes, sizeof word);
}

}  // namespace

// The slot that holds the name, or the empty slot where it would go.
size_t NameIndex::SlotOf(const char* name, size_t length, uint32_t hash) const {
  size_t mask = slots_.size() - 1;
  // Ends only because Add keeps a quarter of the slots empty; the stored hash screens out most
  // misses before any entry is read.
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& s = slots_[at];
    if (s.entryAt == 0) return at;
    if (s.hash != hash) continue;
    const char* entry = entries_.data() + s.entryAt - 1;
    if (LoadWord(entry + sizeof(uint32_t)) != length) continue;
    const char* key = entry + kEntryHead;
    size_t i = 0;
    while (i < length && ToUpper(name[i]) == key[i]) ++i;
    if (i == length) return at;
  }
}

int32_t NameIndex::NumberAt(const Slot& slot) const {
  if (slot.entryAt == 0) return -1;
  return static_cast<int32_t>(LoadWord(entries_.data() + slot.entryAt - 1));
}

int32_t NameIndex::Find(const char* name, size_t length) const {
  if (count_ == 0) return -1;
  return NumberAt(slots_[SlotOf(name, length, HashName(name, length))]);
}

int32_t NameIndex::Add(const char* name, size_t length, int32_t number) {
  // Grows before the table passes three quarters full: the first Add makes 64 slots, and the 49th
  // name doubles them to 128.
  if (4 * (count_ + 1) > 3 * slots_.size()) Grow();
  uint32_t hash = HashName(name, length);
  Slot& s = slots_[SlotOf(name, length, hash)];
  if (s.entryAt != 0) return NumberAt(s);
  s = Slot{hash, static_cast<uint32_t>(entries_.size() + 1)};
  AppendWord(&entries_, static_cast<uint32_t>(number));
  AppendWord(&entries_, static_cast<uint32_t>(length));
  for (size_t i = 0; i < length; ++i) entries_ += ToUpper(name[i]);
  ++count_;
  return number;
}

void NameIndex::Grow() {
  SlotTable old(std::max<size_t>(64, 2 * slots_.size()), Slot{0, 0});
  // Entries never move, so each old slot is copied as it is to where its stored hash now probes.
  old.swap(slots_);
  size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.entryAt == 0) continue;
    size_t at = s.hash & mask;
    while (slots_[at].entryAt != 0) at = (at + 1) & mask;
    slots_[at] = s;
  }
}

void NameIndex::Clear() {
  // With no slots left, the next Add grows the table to 64 before it probes.
  slots_.clear();
  entries_.clear();
  count_ = 0;
}
