// The setting accessors: the routines that the logger's settings service calls, through the accessor
// word of a setting, to print, set, serialise, compare or locate its value. One family per value shape
// (byte, short, long, float, text, IP address, empty) and the own accessors of Security, MaxPacketSize,
// CommsMemAlloc and RouteFilters. Values on the wire are most significant byte first.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

#include "base/clock.h"
#include "base/format.h"
#include "base/host_platform.h"
#include "tables/settings.h"

namespace {

// ---- print output and messages ----

void Print(SettingAccessArgs& args, const char* format, ...) {
  SettingText* out = args.print;
  if (out == nullptr || out->text == nullptr || out->length < 0 || out->length >= out->size) return;
  va_list ap;
  va_start(ap, format);
  out->length += FormatBoundedV(out->text + out->length, out->size - out->length, format, ap);
  va_end(ap);
}

void AppendBytes(SettingAccessArgs& args, const uint8_t* bytes, int32_t count) {
  SettingMessage* m = args.message;
  if (m == nullptr || m->bytes == nullptr || count <= 0) return;
  int32_t room = std::max(0, m->capacity - m->length);
  int32_t n = std::min(room, count);
  if (n < count) m->overflow = 1;
  if (n > 0) std::memcpy(m->bytes + m->length, bytes, static_cast<size_t>(n));
  m->length += n;
}

// The value as `bytes` bytes, most significant first.
void AppendBigEndian(SettingAccessArgs& args, uint32_t value, int32_t bytes) {
  uint8_t b[4];
  for (int32_t n = 0; n < bytes; ++n) b[n] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - n)));
  AppendBytes(args, b, bytes);
}
uint32_t ReadBigEndian(const uint8_t* p, int32_t bytes) {
  uint32_t v = 0;
  for (int32_t n = 0; n < bytes; ++n) v = (v << 8) | p[n];
  return v;
}

void Append16(SettingAccessArgs& args, uint32_t v) { AppendBigEndian(args, v, 2); }

// The received bytes, when at least `needed` of them arrived.
const uint8_t* Received(const SettingAccessArgs& args, int32_t needed) {
  if (args.value == 0 || args.length < needed) return nullptr;
  return HostPtr<const uint8_t>(args.value);
}
uint32_t Read16(const uint8_t* p) { return ReadBigEndian(p, 2); }

// The new value of set element (only for an index of 0 or more) and of compare and set.
const uint8_t* NewValue(const SettingAccessArgs& args) {
  if (args.value == 0) return nullptr;
  if (args.mode == kSettingSetElement && args.index < 0) return nullptr;
  return HostPtr<const uint8_t>(args.value);
}

// ---- byte, short, long ----

// The byte (uint8_t), short (uint16_t) and long (int32_t) families. Compare and set of a byte stores and
// never reports a change; the others report whether the value changed.
template <typename T>
uint32_t IntegerAccessor(LoggerAddr storage, SettingAccessArgs& args, int32_t) {
  constexpr auto kBytes = static_cast<int32_t>(sizeof(T));
  auto* p = HostPtr<uint8_t>(storage);
  if (p == nullptr) return 0;
  T value = LoadAt<T>(p);
  switch (args.mode) {
    case kSettingPrint: Print(args, "%d", static_cast<int32_t>(value)); break;
    case kSettingSetElement:
      if (const uint8_t* v = NewValue(args)) StoreAt(p, LoadAt<T>(v));
      break;
    case kSettingSerialise:
      Append16(args, static_cast<uint32_t>(kBytes));
      AppendBigEndian(args, static_cast<uint32_t>(value), kBytes);
      break;
    case kSettingSetFromBytes:
      if (const uint8_t* r = Received(args, kBytes)) StoreAt(p, static_cast<T>(ReadBigEndian(r, kBytes)));
      break;
    case kSettingCompareAndSet:
      if (const uint8_t* v = NewValue(args)) {
        T next = LoadAt<T>(v);
        StoreAt(p, next);
        return kBytes > 1 && next != value ? 1 : 0;
      }
      break;
    case kSettingAddress: return storage;
    default: break;
  }
  return 0;
}

// ---- float ----

uint32_t FloatAccessor(LoggerAddr storage, SettingAccessArgs& args, int32_t) {
  auto* p = HostPtr<uint8_t>(storage);
  if (p == nullptr) return 0;
  float value = LoadAt<float>(p);
  switch (args.mode) {
    case kSettingPrint: Print(args, "%f", static_cast<double>(value)); break;
    case kSettingSetElement:
      // The new value is a DOUBLE reached through a pointer.
      if (const uint8_t* v = NewValue(args)) {
        LoggerAddr source = LoadAt<LoggerAddr>(v);
        if (source != 0) StoreAt(p, static_cast<float>(LoadAt<double>(HostPtr<uint8_t>(source))));
      }
      break;
    case kSettingSerialise:
      Append16(args, 4);
      AppendBigEndian(args, LoadAt<uint32_t>(p), 4);
      break;
    case kSettingSetFromBytes:
      if (const uint8_t* r = Received(args, 4)) StoreAt(p, ReadBigEndian(r, 4));
      break;
    case kSettingCompareAndSet:
      if (const uint8_t* v = NewValue(args)) {
        float next = LoadAt<float>(v);
        uint32_t changed = next == value ? 0 : 1;  // a NaN always counts as a change
        StoreAt(p, next);
        return changed;
      }
      break;
    case kSettingAddress: return storage;
    default: break;
  }
  return 0;
}

// ---- text and IP address ----

// Length of the stored text, never beyond its storage.
int32_t StoredLength(const char* text, int32_t size) {
  return size <= 0 ? 0 : static_cast<int32_t>(strnlen(text, static_cast<size_t>(size)));
}

// Copies at most size - 1 characters of `text` (at most `limit` of them) and terminates.
void StoreText(char* storage, int32_t size, const char* text, int32_t limit) {
  if (size <= 0) return;
  int32_t n = 0;
  while (n < size - 1 && n < limit && text[n] != 0) {
    storage[n] = text[n];
    ++n;
  }
  storage[n] = 0;
}

// Serialise of a text: the window [offset, offset + max) of the text with its terminator. The length
// word has bit 15 set when the window cut the text. An offset beyond the text sends nothing.
void SerialiseTextWindow(SettingAccessArgs& args, const char* text, int32_t size) {
  int32_t stored = StoredLength(text, size);
  int32_t total = stored < size ? stored + 1 : stored;
  int32_t offset = std::clamp(args.windowOffset, 0, total);
  int32_t length = total - offset;
  int32_t most = std::clamp(args.windowMax, 0, 0x7FFF);
  uint32_t word = static_cast<uint32_t>(length);
  if (length > most) {
    length = most;
    word = static_cast<uint32_t>(length) | 0x8000;
  }
  Append16(args, word);
  AppendBytes(args, reinterpret_cast<const uint8_t*>(text) + offset, length);
}

// A quoted JSON text; the stored text need not be terminated inside its storage.
void PrintText(SettingAccessArgs& args, const char* text, int32_t size) {
  std::string copy(text, static_cast<size_t>(StoredLength(text, size)));
  Print(args, "\"%j\"", copy.c_str());
}

// Set element: the argument is the address of a word holding the text's address.
const char* TextForSetElement(const SettingAccessArgs& args) {
  const uint8_t* v = NewValue(args);
  if (v == nullptr) return nullptr;
  return HostPtr<const char>(LoadAt<LoggerAddr>(v));
}
// Compare and set: the argument is the text's address.
const char* TextForCompare(const SettingAccessArgs& args) {
  return reinterpret_cast<const char*>(NewValue(args));
}

// 1 when `text` differs from what is stored, comparing what storing it would keep.
bool TextChanges(const char* stored, int32_t size, const char* text) {
  if (size <= 0) return false;
  int32_t n = 0;
  for (; n < size - 1 && text[n] != 0; ++n) {
    if (stored[n] != text[n]) return true;
  }
  return stored[n] != 0;
}

// The text families: print and serialise show `shown` (the stored text, or a mask in its place) of
// `shownSize` bytes; the other modes store a new text when `accept` takes it.
template <typename Accept>
uint32_t TextFamily(LoggerAddr storage, SettingAccessArgs& args, int32_t size, const char* shown,
                    int32_t shownSize, Accept accept) {
  auto* p = HostPtr<char>(storage);
  switch (args.mode) {
    case kSettingPrint: PrintText(args, shown, shownSize); break;
    case kSettingSerialise: SerialiseTextWindow(args, shown, shownSize); break;
    case kSettingSetElement:
      if (const char* text = TextForSetElement(args); text != nullptr && accept(text, size))
        StoreText(p, size, text, size);
      break;
    case kSettingSetFromBytes:
      if (const uint8_t* r = Received(args, 0)) {
        // The received bytes need not be terminated: only what the setting can keep is looked at.
        auto* bytes = reinterpret_cast<const char*>(r);
        std::string copy(bytes, static_cast<size_t>(StoredLength(bytes, std::min(args.length, size))));
        if (accept(copy.c_str(), size)) StoreText(p, size, copy.c_str(), size);
      }
      break;
    case kSettingCompareAndSet:
      if (const char* text = TextForCompare(args); text != nullptr && accept(text, size)) {
        if (!TextChanges(p, size, text)) return 0;
        StoreText(p, size, text, size);
        return 1;
      }
      break;
    case kSettingAddress: return storage;
    default: break;
  }
  return 0;
}

bool AnyText(const char*, int32_t) { return true; }

uint32_t TextAccessor(LoggerAddr storage, SettingAccessArgs& args, int32_t size) {
  auto* p = HostPtr<char>(storage);
  if (p == nullptr) return 0;
  return TextFamily(storage, args, size, p, size, AnyText);
}

// A password or a key is never shown: print and serialise give a mask (an empty text stays empty, so
// that whether one is set can still be told).
constexpr char kSecretMask[] = "********";

uint32_t SecretTextAccessor(LoggerAddr storage, SettingAccessArgs& args, int32_t size) {
  auto* p = HostPtr<char>(storage);
  if (p == nullptr) return 0;
  const char* shown = StoredLength(p, size) == 0 ? "" : kSecretMask;
  return TextFamily(storage, args, size, shown, static_cast<int32_t>(std::strlen(shown)) + 1, AnyText);
}

// A valid address text: the host accepts it and it holds three dots.
bool IsIpAddressText(const char* text, int32_t size) {
  if (OsSettingIsIpAddress(static_cast<int32_t>(AddrOf(text)), 0) == 0) return false;
  int32_t dots = 0;
  for (int32_t n = 0; n < size && text[n] != 0; ++n) dots += text[n] == '.' ? 1 : 0;
  return dots == 3;
}

uint32_t IpAddressAccessor(LoggerAddr storage, SettingAccessArgs& args, int32_t size) {
  auto* p = HostPtr<char>(storage);
  if (p == nullptr) return 0;
  if (args.mode == kSettingPrint || args.mode == kSettingSerialise || args.mode == kSettingAddress) {
    if (!IsIpAddressText(p, size)) StoreText(p, size, "0.0.0.0", size);
  }
  return TextFamily(storage, args, size, p, size, IsIpAddressText);
}

uint32_t EmptyAccessor(LoggerAddr, SettingAccessArgs&, int32_t) { return 0; }

// ---- MaxPacketSize ----

uint32_t MaxPacketSizeAccessor(LoggerAddr storage, SettingAccessArgs& args, int32_t size) {
  auto* p = HostPtr<uint8_t>(storage);
  if (p == nullptr) return 0;
  uint32_t result = 0;
  switch (args.mode) {
    case kSettingSerialise:  // the wire form is 16 bits
      Append16(args, 2);
      Append16(args, LoadAt<uint32_t>(p) & 0xFFFF);
      break;
    case kSettingSetFromBytes:
      if (const uint8_t* r = Received(args, 2)) StoreAt(p, static_cast<int32_t>(Read16(r)));
      break;
    default: result = IntegerAccessor<int32_t>(storage, args, size); break;
  }
  // After every call: 32 .. 1000, or 32 .. 980 while an encryption key is set.
  const SettingRecord& key = SettingsTable()[kSettingRowNodixEncryptionKey];
  int32_t high =
      StoredLength(HostPtr<const char>(key.offset), static_cast<int32_t>(key.bytes)) != 0 ? 980 : 1000;
  StoreAt(p, std::clamp(LoadAt<int32_t>(p), 32, high));
  return result;
}

// ---- CommsMemAlloc ----

// The stored value is n x 224 bytes, n being what the user sets.
constexpr int32_t kCommsBlockBytes = 224;
constexpr int32_t kCommsBlocksMin = 50;
constexpr int32_t kCommsBlocksMax = 200;
constexpr int32_t kCommsBlocksReceivedMax = 500;
constexpr uint32_t kCommsBlocksRefused = 0x8001;

// The scratch word that the address mode fills with n, and the word that compare and set fills when it
// is handed that scratch word.
LoggerAddr CommsScratch() {
  static LoggerAddr words = AddrOf(StaticAlloc(8));
  return words;
}

int32_t CommsBytes(int32_t blocks) {
  return std::clamp(blocks, kCommsBlocksMin, kCommsBlocksMax) * kCommsBlockBytes;
}

uint32_t CommsMemAllocAccessor(LoggerAddr storage, SettingAccessArgs& args, int32_t) {
  auto* p = HostPtr<uint8_t>(storage);
  if (p == nullptr) return 0;
  int32_t blocks = LoadAt<int32_t>(p) / kCommsBlockBytes;
  switch (args.mode) {
    case kSettingPrint: Print(args, "%d", blocks); break;
    case kSettingSetElement:
      if (const uint8_t* v = NewValue(args)) StoreAt(p, CommsBytes(LoadAt<int32_t>(v)));
      break;
    case kSettingCompareAndSet:
      if (const uint8_t* v = NewValue(args)) {
        uint8_t* to = args.value == CommsScratch() ? HostPtr<uint8_t>(CommsScratch() + 4) : p;
        StoreAt(to, CommsBytes(LoadAt<int32_t>(v)));
      }
      break;
    case kSettingSerialise:
      Append16(args, 2);
      Append16(args, static_cast<uint32_t>(blocks) & 0xFFFF);
      break;
    case kSettingSetFromBytes:
      if (const uint8_t* r = Received(args, 2)) {
        auto received = static_cast<int32_t>(Read16(r));
        if (received > kCommsBlocksReceivedMax) return kCommsBlocksRefused;
        StoreAt(p, CommsBytes(received));
      }
      break;
    case kSettingAddress: StoreAt(HostPtr<uint8_t>(CommsScratch()), blocks); return CommsScratch();
    default: break;
  }
  return 0;
}

// ---- Security ----

// The word handed to callers outside the program's sequences: -1 when the code is set, else 0.
LoggerAddr SecuritySetWord() {
  static LoggerAddr word = AddrOf(StaticAlloc(4));
  return word;
}

// Three codes; a code is kept only while the one before it is not 0.
void StoreSecurityCodes(uint8_t* codes, uint32_t c1, uint32_t c2, uint32_t c3) {
  if (c1 == 0) c2 = 0;
  if (c2 == 0) c3 = 0;
  StoreAt(codes, c1);
  StoreAt(codes + 4, c2);
  StoreAt(codes + 8, c3);
}

uint32_t SecurityAccessor(LoggerAddr storage, SettingAccessArgs& args, int32_t) {
  if (storage == 0) return 0;
  // The settings service may hand the address of one code: which one follows from the Security
  // storage.
  LoggerAddr base = SettingsTable()[kSettingRowSecurity].offset;
  int32_t which = 0;
  if (storage >= base && storage < base + 12 && (storage - base) % 4 == 0) {
    which = static_cast<int32_t>(storage - base) / 4;
  } else {
    base = storage;
  }
  auto* codes = HostPtr<uint8_t>(base);
  auto code = [codes](int32_t n) { return LoadAt<int32_t>(codes + 4 * n); };
  switch (args.mode) {
    case kSettingPrint: Print(args, "%d,%d,%d", code(0), code(1), code(2)); break;
    case kSettingSetElement:
      if (const uint8_t* v = NewValue(args))
        StoreSecurityCodes(codes, LoadAt<uint32_t>(v), LoadAt<uint32_t>(v + 4), LoadAt<uint32_t>(v + 8));
      break;
    case kSettingSetFromBytes:
      if (const uint8_t* r = Received(args, 6))
        StoreSecurityCodes(codes, Read16(r), Read16(r + 2), Read16(r + 4));
      break;
    case kSettingSerialise:
      Append16(args, 6);
      for (int32_t n = 0; n < 3; ++n) Append16(args, static_cast<uint32_t>(code(n)) & 0xFFFF);
      break;
    case kSettingCompareAndSet: {
      const uint8_t* v = NewValue(args);
      if (v == nullptr || (which > 0 && code(which - 1) == 0)) return 0;
      int32_t next = LoadAt<int32_t>(v);
      uint32_t changed = code(which) != next ? 1 : 0;
      StoreAt(codes + 4 * which, next);
      if (next == 0) {
        for (int32_t n = which + 1; n < 3; ++n) {
          if (code(n) != 0) changed = 1;
          StoreAt(codes + 4 * n, int32_t{0});
        }
      }
      return changed;
    }
    case kSettingAddress:
      if (CurrentSequenceOrNone() != -1) return storage;
      // Anyone else learns only whether the code is set.
      StoreAt(HostPtr<uint8_t>(SecuritySetWord()), code(which) != 0 ? int32_t{-1} : int32_t{0});
      return SecuritySetWord();
    default: break;
  }
  return 0;
}

// ---- RouteFilters ----

int16_t gActiveFilters[kRouteFilterMax][4];
int16_t gPendingFilters[kRouteFilterMax][4];

int32_t FilterCount(const int16_t (*filters)[4]) {
  int32_t n = 0;
  while (n < kRouteFilterMax && filters[n][0] != 0) ++n;
  return n;
}

uint32_t RouteFiltersAccessor(LoggerAddr storage, SettingAccessArgs& args, int32_t size) {
  auto* text = HostPtr<char>(storage);
  int32_t count = FilterCount(gActiveFilters);
  switch (args.mode) {
    case kSettingPrint:
      for (int32_t n = 0; n < count; ++n) {
        const int16_t* g = gActiveFilters[n];
        Print(args, n == 0 ? "%d,%d,%d,%d" : ",%d,%d,%d,%d", g[0], g[1], g[2], g[3]);
      }
      break;
    case kSettingAddress: {
      if (text == nullptr || size <= 0) return 0;
      int32_t at = 0;
      text[0] = 0;
      for (int32_t n = 0; n < count && at < size - 1; ++n) {
        const int16_t* g = gActiveFilters[n];
        at += FormatBounded(text + at, size - at, "(%d, %d, %d, %d)", g[0], g[1], g[2], g[3]);
      }
      return storage;
    }
    case kSettingCompareAndSet: {
      const char* p = TextForCompare(args);
      if (p == nullptr) return 0;
      int16_t next[kRouteFilterMax][4] = {};
      for (int32_t n = 0; n < kRouteFilterMax && *p != 0; ++n) {
        uint16_t g[4] = {};
        p = ScanSettingText(p, "%hd, %hd, %hd, %hd", &g[0], &g[1], &g[2], &g[3]);
        for (int32_t m = 0; m < 4; ++m) next[n][m] = static_cast<int16_t>(g[m]);
      }
      uint32_t changed = std::memcmp(next, gPendingFilters, sizeof next) != 0 ? 1 : 0;
      std::memcpy(gPendingFilters, next, sizeof next);
      return changed;
    }
    case kSettingSerialise:
      Append16(args, static_cast<uint32_t>(count) * 8);
      for (int32_t n = 0; n < count; ++n) {
        for (int32_t m = 0; m < 4; ++m) Append16(args, static_cast<uint16_t>(gActiveFilters[n][m]));
      }
      break;
    case kSettingSetFromBytes: {
      const uint8_t* r = Received(args, 0);
      if (r == nullptr) return 0;
      int32_t n = 0;
      for (; n < kRouteFilterMax && (n + 1) * 8 <= args.length; ++n) {
        for (int32_t m = 0; m < 4; ++m)
          gActiveFilters[n][m] = static_cast<int16_t>(Read16(r + 8 * n + 2 * m));
      }
      if (n < kRouteFilterMax) gActiveFilters[n][0] = 0;
      break;
    }
    default: break;
  }
  return 0;
}

using Accessor = uint32_t (*)(LoggerAddr storage, SettingAccessArgs& args, int32_t size);

// Indexed by SettingAccessorId; 0 and 1 are no routine.
constexpr Accessor kAccessors[kAccessorCount] = {
    nullptr,                    // kAccessorInvalid
    nullptr,                    // kAccessorNone
    IntegerAccessor<uint8_t>,   // kAccessorByte
    IntegerAccessor<uint16_t>,  // kAccessorShort
    IntegerAccessor<int32_t>,   // kAccessorLong
    FloatAccessor,              // kAccessorFloat
    TextAccessor,               // kAccessorText
    IpAddressAccessor,          // kAccessorIpAddress
    EmptyAccessor,              // kAccessorEmpty
    SecurityAccessor,           // kAccessorSecurity
    MaxPacketSizeAccessor,      // kAccessorMaxPacketSize
    CommsMemAllocAccessor,      // kAccessorCommsMemAlloc
    RouteFiltersAccessor,       // kAccessorRouteFilters
    SecretTextAccessor,         // kAccessorSecretText
};

bool IsSeparator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '(' || c == ')'; }

}  // namespace

uint32_t CallSettingAccessor(uint32_t id, LoggerAddr storage, SettingAccessArgs& args, int32_t size) {
  if (id >= kAccessorCount || kAccessors[id] == nullptr) return 0;
  return kAccessors[id](storage, args, size);
}

const int16_t* ActiveRouteFilters() { return &gActiveFilters[0][0]; }
const int16_t* PendingRouteFilters() { return &gPendingFilters[0][0]; }

const char* ScanSettingText(const char* text, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const char* p = text;
  for (const char* f = format; *f != 0; ++f) {
    if (*f != '%') continue;
    ++f;
    int32_t width = 0;
    if (*f == '*') {
      width = va_arg(ap, int);
      ++f;
    }
    bool half = false;
    if (*f == 'h') {
      half = true;
      ++f;
    }
    if (*f == 0) break;
    while (IsSeparator(*p)) ++p;
    if (*f == 'd') {
      uint32_t v = 0;
      for (; *p >= '0' && *p <= '9'; ++p) v = v * 10 + static_cast<uint32_t>(*p - '0');
      if (half) {
        *va_arg(ap, uint16_t*) = static_cast<uint16_t>(v);
      } else {
        *va_arg(ap, uint32_t*) = v;
      }
      if (*p != 0) ++p;
    } else if (*f == 's') {
      char* to = va_arg(ap, char*);
      if (width > 0) {
        int32_t n = 0;
        for (; n < width - 1 && *p != 0 && *p != ',' && *p != '\t' && *p != '(' && *p != ')'; ++n)
          to[n] = *p++;
        to[n] = 0;
      }
    }
  }
  va_end(ap);
  return p;
}
