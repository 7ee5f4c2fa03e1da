// A ParamSpec written with one letter per ParamKind: `Params<"VCCE?">` is the ParamSpec "8,1,1,102", a
// letter followed by '?' marks an optional parameter. The text is built at compile time; a letter that
// names no kind stops the build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "values/statement_record.h"

struct ParamLetter {
  char letter;
  ParamKind kind;
};

// One letter per kind: upper case for the common kinds, lower case for their narrower forms.
inline constexpr ParamLetter kParamLetters[] = {
    {'C', kParamConstant},          {'E', kParamExpression},         {'f', kParamForClause},
    {'K', kParamKeyword},           {'F', kParamFloatConstant},      {'N', kParamName},
    {'Q', kParamCondition},         {'V', kParamVariable},           {'D', kParamDimList},
    {'P', kParamPublicList},        {'S', kParamSourceName},         {'U', kParamSubDeclaration},
    {'A', kParamCallArguments},     {'e', kParamEndRoutine},         {'W', kParamEndWord},
    {'X', kParamNextWord},          {'O', kParamRestOfLine},         {'x', kParamExcitation},
    {'G', kParamRangeCode},         {'l', kParamLongAccepted},       {'L', kParamLongRequired},
    {'T', kParamText},              {'y', kParamVariableLongDouble}, {'d', kParamLongDouble},
    {'v', kParamVariableLong},      {'Y', kParamVoiceText},          {'_', kParamPlaceholder},
    {'t', kParamTextVariable},      {'r', kParamReturnValue},        {'u', kParamFunctionDeclaration},
    {'s', kParamEndSelect},         {'I', kParamIgnoredWord},        {'m', kParamSignalMillivolts},
    {'i', kParamIntervalUnit},      {'M', kParamMultiLong},          {'B', kParamMultiLongDouble},
    {'R', kParamRepetitionForm},    {'H', kParamStructureName},      {'h', kParamEndStructure},
    {'w', kParamVariableDouble},    {'z', kParamVariableDoubleRequired},
};

// The kind a letter names; not a constant expression (so a build error, as every spec is built in a
// constant initializer) for a letter that names none.
constexpr int32_t ParamKindOfLetter(char letter) {
  for (const ParamLetter& p : kParamLetters)
    if (p.letter == letter) return p.kind;
  throw "no ParamKind has this letter";
}

consteval bool ParamLettersAreDistinct() {
  for (const ParamLetter& a : kParamLetters)
    for (const ParamLetter& b : kParamLetters)
      if (&a != &b && (a.letter == b.letter || a.kind == b.kind)) return false;
  return true;
}
static_assert(ParamLettersAreDistinct());

template <std::size_t N>
struct ParamLetterText {
  char text[N];
  consteval ParamLetterText(const char (&letters)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = letters[i];
  }
};

// Each code takes at most three digits and a comma.
template <std::size_t N>
constexpr std::array<char, 4 * N + 1> BuildParamSpec(const ParamLetterText<N>& letters) {
  std::array<char, 4 * N + 1> spec{};
  std::size_t out = 0;
  for (std::size_t i = 0; i + 1 < N; ++i) {
    int32_t code = ParamKindOfLetter(letters.text[i]);
    if (letters.text[i + 1] == '?') {
      code += kOptionalParam;
      ++i;
    }
    if (out > 0) spec[out++] = ',';
    if (code >= 100) spec[out++] = static_cast<char>('0' + code / 100);
    if (code >= 10) spec[out++] = static_cast<char>('0' + code / 10 % 10);
    spec[out++] = static_cast<char>('0' + code % 10);
  }
  return spec;
}

template <ParamLetterText L>
inline constexpr auto kParamSpecText = BuildParamSpec(L);

template <ParamLetterText L>
inline constexpr const char* Params = kParamSpecText<L>.data();
