#!/usr/bin/env python3
"""The script the type sweep writes for a mutant, built from a small case script.

A mutant whose variable keeps its type (a one-value expression, a constant, an index) runs on the case's
own values of it; one whose variable is retyped or moved keeps the warnings that name it (its name stays
in them), so that the case's "no other warning" check still holds; an index mutant, which may warn anew,
drops "no warnings" and "no other warning". The text and field kinds put a text Function or a table
into the program and replace the argument where the statement reads it.
Usage: type_sweep_script_test.py <project top>
"""
import importlib.machinery
import importlib.util
import os
import shutil
import sys
import tempfile

top = sys.argv[1]
loader = importlib.machinery.SourceFileLoader("type_sweep", os.path.join(top, "scripts", "type-sweep"))
spec = importlib.util.spec_from_loader("type_sweep", loader)
sweep = importlib.util.module_from_spec(spec)
loader.exec_module(sweep)

CASE = """set PD = 3
set Other = 7
run 1
expect PD = 3
expect warning "Variable PD out of bounds."
expect no-other-warnings
run 1
expect no-warnings
"""
failures = []


def script_lines(**kind):
    text, _ = sweep.build_script(CASE, "G", True, {"PD"}, [], None, ["set G = 23130"], **kind)
    return text.split("\n")


def check(what, condition):
    if not condition:
        failures.append(what)


# The expr and index kinds: the variable keeps its type, so its set lines stay as the case wrote them.
kept = script_lines(index_kind=False, keep_sets=True)
check("an expr mutant keeps 'set PD = 3'", "set PD = 3" in kept)
index = script_lines(index_kind=True, keep_sets=True)
check("an index mutant keeps 'set PD = 3'", "set PD = 3" in index)

# A retyped variable (its set converted to the new type) keeps its warning and the check after it;
# an expectation of its value is dropped (the new type may hold another value).
retyped = script_lines(index_kind=False, newtype="LONG")
check("a retype mutant keeps the warning that names PD",
      'expect warning "Variable PD out of bounds."' in retyped)
check("a retype mutant keeps 'expect no-other-warnings'", "expect no-other-warnings" in retyped)
check("a retype mutant drops 'expect PD = 3'", "expect PD = 3" not in retyped)
check("a retype mutant sets PD in its new type", "set PD = 3" in retyped)

# An index mutant may warn anew: it drops both warning checks.
check("an index mutant drops 'expect no-other-warnings'", "expect no-other-warnings" not in index)
check("an index mutant drops 'expect no-warnings'", "expect no-warnings" not in index)

# The guard is set first and expected after each run.
check("the guard is set before the first run", kept[0] == "set G = 23130")
check("the guard is expected after every run", sum(1 for line in kept if line == "expect G = 23130") == 2)

# The text and field kinds, built from a small case: a text that a statement of a table reads, and a
# number that Move reads on line 10 (whose measurement the script feeds with `raw 10`).
PROGRAM = """Public S As String * 8, K As Long
Public X
DataTable (T,True,-1)
  Sample (1,S,String)
EndTable
BeginProg
  Scan (1,Sec,0,0)
    K = 1
    If K = 1 Then CallTable T
    Move (K,1,X,1)
  NextScan
EndProg
"""
SCRIPT = """set S = "ab"
raw 10 5
run 1
expect K = 0
"""
folder = tempfile.mkdtemp()
with open(os.path.join(folder, "c.ORL"), "w") as f:
    f.write(PROGRAM)
with open(os.path.join(folder, "c.run"), "w") as f:
    f.write(SCRIPT)
_, made, _ = sweep.make_mutants(os.path.join(folder, "c.run"), {"text", "field"})
shutil.rmtree(folder)
by_label = {m.label: m for m in made}


def mutant(label):
    found = by_label.get(label)
    check("a mutant '%s' is made (made: %s)" % (label, sorted(by_label)), found is not None)
    return found


# A text read by Sample: by a text Function's result (the Function declared right after S, of S's
# size), by a concatenation and by Left of S's size; its field read, sampled as a text by a table
# called before each line that calls T (the If line too).
function = mutant("Sample: argument 2 S -> Sweep_Fn(), a text Function's result")
if function:
    check("the Function follows S's declaration",
          function.program[1:4] == ["Function Sweep_Fn As String * 8", "  Sweep_Fn = S", "EndFunction"])
    check("Sample reads the Function's result", "  Sample (1,Sweep_Fn(),String)" in function.program)
    check("the text mutant keeps its values", function.keeps)
for label, line in (('Sample: argument 2 S -> (S & ""), a concatenation', '  Sample (1,(S & ""),String)'),
                    ("Sample: argument 2 S -> Left(S,8), Left", "  Sample (1,Left(S,8),String)")):
    m = mutant(label)
    check("%s: the Sample line reads %s" % (label, line.strip()), m and line in m.program)
text_field = mutant("Sample: argument 2 S -> Sweep_Tb.Sweep_F, 1 value sampled as String")
if text_field:
    at = text_field.program.index("    If K = 1 Then CallTable T")
    check("the text's table is called right before the line that calls T",
          text_field.program[at - 1] == "    CallTable Sweep_Tb")
    check("only one String mutant is made of a text",
          sum(1 for m in made if m.kind == "field" and m.var == "S") == 1)

# A number read by Move: a table declared right after X samples it in each output type, is called
# right before Move with Move's indent, and Move reads its field; the raw line follows Move down by
# the five lines put before it, and the case's own set lines of S stay.
fields = [m for m in made if m.kind == "field" and m.var == "X"]
check("X is sampled as each output type", [m.label.split(" as ")[-1] for m in fields] ==
      [word for word, _ in sweep.FIELD_TYPES])
fp2 = mutant("Move: argument 3 X -> Sweep_Tb.Sweep_F, 1 value sampled as FP2")
if fp2:
    check("the table follows X's declaration", fp2.program[2:6] == [
        "DataTable (Sweep_Tb,True,-1)", "  Sample (1,X,FP2)", '  FieldNames ("Sweep_F")', "EndTable"])
    at = fp2.program.index("    Move (K,1,Sweep_Tb.Sweep_F,1)")
    check("the table is called right before Move", fp2.program[at - 1] == "    CallTable Sweep_Tb")
    check("the raw line follows Move", "raw 15 5" in fp2.script.split("\n"))
    check("a value that FP2 may not hold is not judged", not fp2.keeps)
ieee4 = mutant("Move: argument 3 X -> Sweep_Tb.Sweep_F, 1 value sampled as IEEE4")
check("a FLOAT sampled as IEEE4 keeps its values", ieee4 and ieee4.keeps)
bool8 = mutant("Move: argument 3 X -> Sweep_Tb.Sweep_F, 1 value sampled as BOOL8")
check("a value sampled as BOOL8 is not judged", bool8 and not bool8.keeps)
check("the text mutants keep the case's set of S", function and 'set S = "ab"' in function.script.split("\n"))

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
