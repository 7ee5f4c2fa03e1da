#!/bin/bash
# Runs scripts/check-routines on a small source tree: a routine counts as named only where code names it,
# never where a comment or a text does, and a declaration in a comment declares nothing. Each executor
# below is named in one way; the check must list exactly those named in no code.
# Usage: check_routines_test.sh <project top>
set -u
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
cat >"$work/src/family.h" <<'H'
LoggerAddr RunInLineComment(LoggerAddr record);
LoggerAddr RunInBlockComment(LoggerAddr record);
LoggerAddr RunInText(LoggerAddr record);
LoggerAddr RunInRow(LoggerAddr record);
LoggerAddr RunAfterSlashesInText(LoggerAddr record);
LoggerAddr RunAfterQuoteCharacter(LoggerAddr record);
// LoggerAddr RunDeclaredInComment(LoggerAddr record);
H
cat >"$work/src/family.cpp" <<'CPP'
// RunInLineComment is served by the table.
/* the table
   names RunInBlockComment */
const char* kName = "RunInText";
const Row kRows[] = {{3, RunInRow}};
const char* kUrl = "http://host/*"; Executor a = RunAfterSlashesInText;
char q = '"'; Executor b = RunAfterQuoteCharacter; const char* t = "*/";
LoggerAddr RunInLineComment(LoggerAddr record) { return record; }
CPP
sh "$1/scripts/check-routines" "$work" >"$work/out" 2>&1
status=$?
cat >"$work/want" <<'OUT'
src/family.h:1: executor RunInLineComment: no row of its table names it and no code calls it
src/family.h:2: executor RunInBlockComment: no row of its table names it and no code calls it
src/family.h:3: executor RunInText: no row of its table names it and no code calls it
check-routines: 3 routine(s) that nothing names
OUT
sort "$work/want" >"$work/want.sorted"
sort "$work/out" >"$work/out.sorted"
if [ "$status" != 1 ] || ! cmp -s "$work/want.sorted" "$work/out.sorted"; then
  echo "check-routines: exit 1 and these lines expected:"
  cat "$work/want"
  echo "got exit $status and:"
  cat "$work/out"
  exit 1
fi
