// The thermocouple conversions: a junction temperature to the thermocouple voltage it gives against 0 C,
// and a voltage back to a temperature, for the eight types TypeT 0, TypeE 1, TypeK 2, TypeJ 3, TypeB 4,
// TypeR 5, TypeS 6 and TypeN 7. Every conversion is one degree-6 polynomial chosen by range.
#pragma once

#include <cstdint>

inline constexpr int32_t kTcTypes = 8;

// Millivolts of a thermocouple of `type` at `degrees` C against 0 C; not-a-number for a type outside 0..7
// or a temperature outside the span the type's conversion is trusted in (at least -55 to 85 C).
float TcTempToMillivolts(int32_t type, float degrees);
// Degrees C of a thermocouple voltage in millivolts; not-a-number for a type outside 0..7.
float TcMillivoltsToTemp(int32_t type, float millivolts);
