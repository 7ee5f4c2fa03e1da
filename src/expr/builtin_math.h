// The numeric built-in functions: the mathematical functions in single and double precision with the
// degree option and their error rules, rounding, the running average, the random numbers and the small
// fixed routines of the run table.
#pragma once

#include <cstdint>

// Single-precision routines (BuiltinRunTable).
uint32_t BuiltinSin(uint32_t*& stk);
uint32_t BuiltinCos(uint32_t*& stk);
uint32_t BuiltinTan(uint32_t*& stk);
uint32_t BuiltinExp(uint32_t*& stk);
uint32_t BuiltinInt(uint32_t*& stk);
uint32_t BuiltinAve(uint32_t*& stk);
uint32_t BuiltinAbs(uint32_t*& stk);
uint32_t BuiltinSqr(uint32_t*& stk);
uint32_t BuiltinLog(uint32_t*& stk);
uint32_t BuiltinPwr(uint32_t*& stk);
uint32_t BuiltinAtn(uint32_t*& stk);
uint32_t BuiltinSgn(uint32_t*& stk);
uint32_t BuiltinRandomize(uint32_t*& stk);
uint32_t BuiltinRnd(uint32_t*& stk);
uint32_t BuiltinFrac(uint32_t*& stk);
uint32_t BuiltinCsgn(uint32_t*& stk);
uint32_t BuiltinFix(uint32_t*& stk);
uint32_t BuiltinAsin(uint32_t*& stk);
uint32_t BuiltinAtn2(uint32_t*& stk);
uint32_t BuiltinAcos(uint32_t*& stk);
uint32_t BuiltinLog10(uint32_t*& stk);
uint32_t BuiltinSinh(uint32_t*& stk);
uint32_t BuiltinCosh(uint32_t*& stk);
uint32_t BuiltinTanh(uint32_t*& stk);
uint32_t BuiltinIif(uint32_t*& stk);
uint32_t BuiltinCeiling(uint32_t*& stk);
uint32_t BuiltinRound(uint32_t*& stk);
uint32_t BuiltinAbsLong(uint32_t*& stk);
// Returns its inline word (SIGNATURE, LINENUM).
uint32_t BuiltinInlineWord(uint32_t*& stk);
// Answers 0 and takes nothing (TIMER without an option, CTYPE).
uint32_t BuiltinZero(uint32_t*& stk);
uint32_t BuiltinEncryption(uint32_t*& stk);
uint32_t BuiltinWatchdogTimer(uint32_t*& stk);
uint32_t BuiltinGzip(uint32_t*& stk);

// Double-precision routines (BuiltinDoubleRunTable).
double BuiltinSinDouble(uint32_t*& stk);
double BuiltinCosDouble(uint32_t*& stk);
double BuiltinTanDouble(uint32_t*& stk);
double BuiltinExpDouble(uint32_t*& stk);
double BuiltinIntDouble(uint32_t*& stk);
double BuiltinAveDouble(uint32_t*& stk);
double BuiltinAbsDouble(uint32_t*& stk);
double BuiltinSqrDouble(uint32_t*& stk);
double BuiltinLogDouble(uint32_t*& stk);
double BuiltinPwrDouble(uint32_t*& stk);
double BuiltinAtnDouble(uint32_t*& stk);
double BuiltinSgnDouble(uint32_t*& stk);
double BuiltinRndDouble(uint32_t*& stk);
double BuiltinFracDouble(uint32_t*& stk);
double BuiltinCsgnDouble(uint32_t*& stk);
double BuiltinFixDouble(uint32_t*& stk);
double BuiltinAsinDouble(uint32_t*& stk);
double BuiltinAtn2Double(uint32_t*& stk);
double BuiltinAcosDouble(uint32_t*& stk);
double BuiltinLog10Double(uint32_t*& stk);
double BuiltinSinhDouble(uint32_t*& stk);
double BuiltinCoshDouble(uint32_t*& stk);
double BuiltinTanhDouble(uint32_t*& stk);
double BuiltinIifDouble(uint32_t*& stk);
double BuiltinCeilingDouble(uint32_t*& stk);
double BuiltinRoundDouble(uint32_t*& stk);

// ROUND in single precision: half away from zero to `places` decimal places (negative places round to
// tens, hundreds, ...).
float RoundToPlaces(float x, int32_t places);

// The random generator behind RND and RANDOMIZE: a seed and integers 0 to 32767. Every compile starts
// from seed 1, so a constant that calls RND has the same value in every run.
void SeedRandom(uint32_t seed);
int32_t NextRandom();
