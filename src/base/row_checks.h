// Build-time checks of the static tables (instructions, built-in functions, executors) that name the row
// at fault: the row's name goes in as a template argument, which the compiler prints where the check
// fails ("In instantiation of 'struct ...<RowName{"LOG10"}>'"), since a static_assert's message is a
// fixed text.
#pragma once

// A row's name as a value a template can take.
struct RowName {
  char text[96] = {};
  constexpr RowName(const char* name) {
    for (int i = 0; i < 95 && name != nullptr && name[i] != '\0'; ++i) text[i] = name[i];
  }
  constexpr bool Empty() const { return text[0] == '\0'; }
};

constexpr bool SameRowName(const char* a, const char* b) {
  int i = 0;
  for (; a[i] != '\0' && a[i] == b[i]; ++i) {
  }
  return a[i] == b[i];
}
