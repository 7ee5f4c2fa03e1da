// ExprHandle: the word that stands for a compiled expression. A statement record's parameter word is
// one, so the statement records below the expression compiler read its bits too.
#pragma once

#include <cstdint>

constexpr uint32_t kHandleIndexMask = 0x003FFFFF;  // CodeBlockTable index
// Bit 22: the result is a byte (UINT1) element, kParamByteElement (values/statement_record.h).
constexpr uint32_t kHandleDouble = 1u << 23;
constexpr uint32_t kHandleData = 1u << 24;     // the entry is a plain data address, not a code block
constexpr uint32_t kHandleBoolean = 1u << 25;  // only together with kHandleLong
constexpr uint32_t kHandleText = 1u << 26;
constexpr uint32_t kHandleLong = 1u << 27;
constexpr uint32_t kHandleDeferred = 3u << 28;  // both bits: compiled on first use

inline int32_t HandleIndex(uint32_t handle) { return static_cast<int32_t>(handle & kHandleIndexMask); }
inline bool HandleIsDeferred(uint32_t handle) { return (handle & kHandleDeferred) == kHandleDeferred; }
