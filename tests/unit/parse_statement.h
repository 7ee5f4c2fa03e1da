// Test support: hands one statement to the statement parser as the splitter does (its first word cut at
// the separator that ends it; a statement whose first word is no instruction is an expression statement).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "statements/instruction_table.h"
#include "driver/statement_parser.h"
#include "values/statement_record.h"
#include "driver/statement_splitter.h"

// Parses `statement` (kept in `text`, which the parser cuts) and returns the byte position of its record
// in gStatementBuffer.
inline int32_t ParseStatementText(std::vector<char>& text, const std::string& statement) {
  text.assign(statement.begin(), statement.end());
  text.push_back(0);
  char* word = text.data();
  while (*word != 0 && std::strchr(kStatementSeparators, *word) != nullptr) ++word;
  char* end = word;
  while (*end != 0 && std::strchr(kStatementSeparators, *end) == nullptr) ++end;
  int paren = *end == '(' ? 0 : 1;
  char* params = end;
  if (*end != 0) {
    *end = 0;
    params = end + 1;
  }
  int index = FindInstruction(word);
  if (index == 0) {  // an expression statement: the whole text
    text.assign(statement.begin(), statement.end());
    text.push_back(0);
    index = 6;
    word = params = text.data();
  }
  int32_t start = gStatementCursor;
  CompileParameters(word, params, index, paren);
  return start;
}
