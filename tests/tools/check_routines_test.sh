#!/bin/bash
# Runs scripts/check-routines on small source trees: a routine counts as named only where code names it,
# never where a comment or a text does, and a declaration in a comment declares nothing.
# Usage: check_routines_test.sh <project top>
set -u
script="$1/scripts/check-routines"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# check <case> <expected exit code> <text of src/family.cpp>: src/family.h declares RunProbe, an
# executor, beside the file given.
check() {
  local name="$1" want="$2" body="$3"
  local tree="$work/$name"
  mkdir -p "$tree/src"
  printf 'LoggerAddr RunProbe(LoggerAddr record);\n' >"$tree/src/family.h"
  printf '%s\n' "$body" >"$tree/src/family.cpp"
  sh "$script" "$tree" >"$tree/out" 2>&1
  local got=$?
  if [ "$got" != "$want" ]; then
    echo "$name: exit $want expected, got $got:"
    cat "$tree/out"
    failures=$((failures + 1))
  fi
}

check line_comment 1 '// RunProbe is served by the table.
LoggerAddr RunProbe(LoggerAddr record) { return record; }'
check block_comment 1 '/* the table
   names RunProbe */
LoggerAddr RunProbe(LoggerAddr record) { return record; }'
check text_only 1 'const char* kName = "RunProbe";'
check row 0 'const Row kRows[] = {{3, RunProbe}};'
check slashes_in_a_text 0 'const char* kUrl = "http://host/*"; Executor e = RunProbe;'
check quote_as_a_character 0 "char q = '\"'; Executor e = RunProbe; const char* t = \"*/\";"
# A declaration that stands only in a comment declares nothing.
mkdir -p "$work/commented_declaration/src"
printf '// LoggerAddr RunOld(LoggerAddr record);\n' >"$work/commented_declaration/src/old.h"
sh "$script" "$work/commented_declaration" >"$work/out" 2>&1 || {
  echo "commented_declaration: exit 0 expected:"
  cat "$work/out"
  failures=$((failures + 1))
}
exit $((failures != 0))
