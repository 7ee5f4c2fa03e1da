// Test helper: words whose case-folded CRC-32 equals a given name's, to show that a lookup by hash
// compares the name as well.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/checksums.h"

// Appends four bytes to `prefix` so that the standard CRC-32 of the whole becomes `target`. The CRC
// register after four steps depends only on the four table entries chosen, so they are found backwards
// from the target and the bytes that select them forwards from the prefix.
inline std::string ForgeCrc(const std::string& prefix, uint32_t target) {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  uint32_t r = ~target;
  int picks[4];
  for (int step = 3; step >= 0; --step) {
    int j = 0;
    while ((t[j] >> 24) != (r >> 24)) ++j;
    picks[step] = j;
    r = (r ^ t[j]) << 8;
  }
  uint32_t reg = ~Crc32(prefix.data(), static_cast<int32_t>(prefix.size()), 0);
  std::string out = prefix;
  for (int j : picks) {
    uint8_t b = static_cast<uint8_t>((reg ^ static_cast<uint32_t>(j)) & 0xFF);
    out.push_back(static_cast<char>(b));
    reg = (reg >> 8) ^ t[j];
  }
  return out;
}

// A word with the case-folded CRC `crc` whose forged bytes survive case folding and end no C string
// early (other prefixes give other bytes); empty if none of the prefixes tried works.
inline std::string CollidingWord(uint32_t crc) {
  for (int n = 0; n < 1000; ++n) {
    std::string prefix = "V";
    prefix += std::to_string(n);
    std::string w = ForgeCrc(prefix, crc);
    bool usable = true;
    for (size_t k = w.size() - 4; k < w.size(); ++k) usable &= w[k] != '\0' && !(w[k] >= 'a' && w[k] <= 'z');
    if (usable) return w;
  }
  return {};
}
