#!/usr/bin/env bash
# Runs one program test: run-case.sh <orlc> <case>.expect
#
# The case runs in a fresh directory that holds a copy of <case>.ORL (when there is one). Lines of the
# .expect file (blank lines and lines starting with # are ignored):
#   mkdir: DIR                 make a directory first
#   copy: NAME                 copy <case>.ORL (or an empty file) to NAME first
#   generate: COMMAND          run a bash command in the case's directory first (to write inputs too
#                              large or too odd to keep as files: long lines, deep nesting, NUL bytes)
#   args: WORDS                the command-line arguments (split at blanks); argument 0 is always "orlc"
#   exit: N                    the exit code
#   stdout: "TEXT"             standard output, byte for byte (several lines are joined)
#   file NAME: "TEXT"          a file's content, byte for byte (several lines are joined)
#   hexfile NAME: HH HH ...    a binary file's content as hex bytes (empty for an empty file)
#   absent: NAME               the file must not exist
#   unchanged: NAME            the file still holds <case>.ORL's bytes
# TEXT takes the escapes \r \n \t \\ and \xHH. Anywhere, {prog} is <case>.ORL and {repeat:C:N} is the
# text C (a character or more, at most one repeat per line) written N times.
# A <case>.run beside the program makes it a run case too: orlc_run_case compiles it in-process, runs it
# through the logger's loop with the inputs the script gives and checks what it expects (the form is
# described at the top of tests/run/run_case.cpp).
set -uo pipefail
# The case runs in a directory of its own: a relative path to orlc is taken from where it was given.
orlc=$(realpath -- "$1") || { echo "no orlc at $1"; exit 2; }
expect=$2
casedir=$(cd "$(dirname "$expect")" && pwd)
case=$(basename "$expect" .expect)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
exp="$work/.expected"
mkdir -p "$exp"
[ -f "$casedir/$case.ORL" ] && cp "$casedir/$case.ORL" "$work/$case.ORL"

expand() {
  local s=$1 pre c n post rep
  s=${s//\{prog\}/$case.ORL}
  while [[ $s =~ ^(.*)\{repeat:(.+):([0-9]+)\}(.*)$ ]]; do
    pre=${BASH_REMATCH[1]} c=${BASH_REMATCH[2]} n=${BASH_REMATCH[3]} post=${BASH_REMATCH[4]}
    rep=$(printf "%${n}s" "")
    s="$pre${rep// /$c}$post"
  done
  printf '%s' "$s"
}
quoted() {  # the text between the first and the last double quote, escapes applied
  local v=${1#*\"}
  v=${v%\"*}
  printf '%b' "$(expand "$v")"
}
keyfile() {  # expected-content file for an output name
  printf '%s/%s' "$exp" "$(printf '%s' "$1" | od -An -tx1 | tr -d ' \n')"
}

args=() exit_code=0 checks=()
: > "$exp/stdout"
while IFS= read -r line || [ -n "$line" ]; do
  case $line in
    ''|'#'*) ;;
    mkdir:*) mkdir -p "$work/$(expand "${line#mkdir: }")" ;;
    copy:*) dest="$work/$(expand "${line#copy: }")"
            if [ -f "$casedir/$case.ORL" ]; then cp "$casedir/$case.ORL" "$dest"; else : > "$dest"; fi ;;
    generate:*) (cd "$work" && bash -c "${line#generate: }") || { echo "generate failed: $line"; exit 2; } ;;
    args:*) read -r -a args <<< "$(expand "${line#args:}")" ;;
    exit:*) exit_code=${line#exit: } ;;
    stdout:*) quoted "${line#stdout:}" >> "$exp/stdout" ;;
    file\ *) rest=${line#file }; name=$(expand "${rest%%: \"*}")
             f=$(keyfile "$name"); [ -e "$f" ] || checks+=("file $name")
             quoted "${rest#*: }" >> "$f" ;;
    hexfile\ *) rest=${line#hexfile }
                if [[ $rest == *": "* ]]; then name=${rest%%: *} value=${rest#*: }; else name=${rest%:} value=; fi
                name=$(expand "$name"); checks+=("hex $name")
                printf '%s' "$value" | tr -s ' ' ' ' | sed 's/^ //;s/ $//' > "$(keyfile "$name")" ;;
    absent:*) checks+=("absent $(expand "${line#absent: }")") ;;
    unchanged:*) checks+=("unchanged $(expand "${line#unchanged: }")") ;;
    *) echo "bad line in $expect: $line"; exit 2 ;;
  esac
done < "$expect"

(cd "$work" && exec -a orlc "$orlc" "${args[@]}") > "$work/.stdout" 2> "$work/.stderr"
rc=$?
fail=0
report() { echo "FAIL $case: $*"; fail=1; }
[ "$rc" = "$exit_code" ] || report "exit code $rc, expected $exit_code"
if ! cmp -s "$work/.stdout" "$exp/stdout"; then
  report "standard output differs"; echo "--- got"; od -c "$work/.stdout" | head -40
  echo "--- expected"; od -c "$exp/stdout" | head -40
fi
[ -s "$work/.stderr" ] && report "standard error: $(head -c 2000 "$work/.stderr")"
for c in "${checks[@]}"; do
  kind=${c%% *} name=${c#* }
  case $kind in
    file) if [ ! -f "$work/$name" ]; then report "$name was not written"
          elif ! cmp -s "$work/$name" "$(keyfile "$name")"; then
            report "$name differs"; echo "--- got"; od -c "$work/$name" | head -40
            echo "--- expected"; od -c "$(keyfile "$name")" | head -40; fi ;;
    hex) if [ ! -f "$work/$name" ]; then report "$name was not written"
         else got=$(od -An -v -tx1 "$work/$name" | tr -s ' \n' ' ' | sed 's/^ //;s/ $//')
              [ "$got" = "$(cat "$(keyfile "$name")")" ] || report "$name holds [$got]"; fi ;;
    absent) [ -e "$work/$name" ] && report "$name exists" ;;
    unchanged) cmp -s "$work/$name" "$casedir/$case.ORL" || report "$name was changed" ;;
  esac
done
exit $fail
