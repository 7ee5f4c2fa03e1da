// Writes the fuzz dictionary from the compiler's own vocabularies: the instruction table, the built-in
// function table, the predefined constants and the keywords that the parser looks for inside
// statements. It links the compiler library, so the dictionary follows the tables as they change.
// Usage: make_dictionary <output file>
#include <cstdio>
#include <set>
#include <string>

#include "values/constants.h"
#include "statements/instruction_count.h"
#include "statements/instruction_table.h"
#include "expr/function_rows.h"

namespace {
// Words that are neither instructions, functions nor constants but steer the parser.
constexpr const char* kKeywords[] = {"Then",   "Else",  "ElseIf", "To",    "Step",   "As",     "ByRef",
                                     "ByVal",  "Optional", "Is",  "Case",  "While",  "Until",  "Exit",
                                     "Return", "Sub",   "Function", "Table", "Preserve", "Alias", "Units",
                                     "#If",    "#ElseIf", "#Else", "#EndIf", "#Const"};
// Punctuation and fragments that join the words into statements.
constexpr const char* kFragments[] = {"(", ")", ",", "\"", "=", "<>", "<=", ">=", "&", "&H", "&B", ":",
                                      "'", ".", "\r\n", "(1)", "(2,3)", "1E38", "-2147483648", "2147483647",
                                      "65536", "NAN"};

std::string Quoted(const std::string& word) {
  std::string out = "\"";
  for (unsigned char c : word) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c > 0x7E) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_dictionary <output file>\n", stderr);
    return 2;
  }
  std::set<std::string> words;
  for (int i = 1; i <= kLastNamedInstruction; ++i)
    if (InstructionTable[i].name != nullptr && InstructionTable[i].name[0] != '\0')
      words.insert(InstructionTable[i].name);
  for (int i = 0; i < kFunctionCount; ++i)
    if (kFunctionTable[i].name[0] != '\0') words.insert(kFunctionTable[i].name);
  for (const PredefinedConst& c : kPredefinedConstants)
    if (c.name != nullptr && c.name[0] != '\0') words.insert(c.name);
  for (const char* k : kKeywords) words.insert(k);
  for (const char* k : kFragments) words.insert(k);

  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  for (const std::string& w : words) std::fprintf(out, "%s\n", Quoted(w).c_str());
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("%zu words\n", words.size());
  return 0;
}
