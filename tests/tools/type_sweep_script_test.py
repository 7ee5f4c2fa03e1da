#!/usr/bin/env python3
"""The script the type sweep writes for a mutant, built from a small case script.

A mutant whose variable keeps its type (a one-value expression, a constant, an index) runs on the case's
own values of it; one whose variable is retyped or moved keeps the warnings that name it (its name stays
in them), so that the case's "no other warning" check still holds; an index mutant, which may warn anew,
drops "no warnings" and "no other warning". The text and field kinds put a text Function or a table
into the program and replace the argument where the statement reads it. The compound kind puts each
compound operator and its plain form after an assignment of the case, on the same destination from the
same saved values, and compares their results.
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

# The expr kind: a number that a statement reads is also replaced by each short text, which holds fewer
# bytes than a word (a destination and a text are not); their values are not judged.
folder = tempfile.mkdtemp()
for name, text in (("c.ORL", PROGRAM), ("c.run", SCRIPT)):
    with open(os.path.join(folder, name), "w") as f:
        f.write(text)
_, made, _ = sweep.make_mutants(os.path.join(folder, "c.run"), {"expr"})
shutil.rmtree(folder)
shorts = [m for m in made if " -> text " in m.label]
check("X read by Move is replaced by each short text (got %s)" % [m.label for m in shorts],
      [m.label for m in shorts] == ['Move: argument 3 X -> text ""', 'Move: argument 3 X -> text "a"',
                                    'Move: argument 3 X -> text "ab"'])
check("Move reads the short text", shorts and '    Move (K,1,"ab",1)' in shorts[-1].program)
check("a short text's values are not judged", shorts and not any(m.keeps for m in shorts))

# The compound kind, built from a small case: each assignment's destination kind and type once, the
# rarer kinds first, turned into each compound operator with a text and a number on the right beside
# its plain form on the same destination from the same saved values.
COMPOUND_PROGRAM = """'A small case
Public X As Long, A(3), K As Long, T As String * 8
StructureType Pt
  Dim Y As Long
  Dim Z(2) As Boolean
EndStructureType
Public P As Pt
DataTable (Tb,True,-1)
  Sample (1,X,IEEE4)
EndTable
Function Tag(n As Long) As String * 8
  Tag = "t" & n
EndFunction
Sub Put(s As String)
  s = "b"
EndSub
BeginProg
  Scan (1,Sec,0,0)
    X = 3
    A(K) = 1.5
    P.Z(2) = True
    CallTable Tb
    Tb.X = 7 : K = 1
    Call Put(T)
    T = Tag(2)
  NextScan
EndProg
"""
COMPOUND_SCRIPT = """set K = 1
raw 24 5
run 1
expect X = 3
expect no-warnings
"""
folder = tempfile.mkdtemp()
for name, text in (("c.ORL", COMPOUND_PROGRAM), ("c.run", COMPOUND_SCRIPT)):
    with open(os.path.join(folder, name), "w") as f:
        f.write(text)
_, capped, _ = sweep.make_mutants(os.path.join(folder, "c.run"), {"compound"})
sweep.COMPOUND_SITES = 10
_, made, _ = sweep.make_mutants(os.path.join(folder, "c.run"), {"compound"})
sweep.COMPOUND_SITES = 4
kinds = []
for m in made:
    kind = m.label[m.label.rindex(" (") + 2:-1]
    if kind not in kinds:
        kinds.append(kind)
check("one site of each destination kind and type, the rarer first (got %s)" % kinds, kinds == [
    "a Function's result: variable, STRING", "a Sub's parameter: variable, STRING", "member element, BOOLEAN",
    "a table field, IEEE4", "element, variable index, FLOAT", "variable, LONG", "variable, STRING"])
check("each site gives each operator with a text and a number: 7 x 9 x 2", len(made) == 126)
check("at most four sites a case: the common kinds go first (got %d)" % len(capped),
      len(capped) == 72 and {m.label.split(" ")[0] for m in capped} == {"Tag", "s", "P.Z(2)", "Tb.X"})
by_label = {m.label: m for m in made}
labels = ["%s %s= %s" % ("A(K)", op, right) for op in sweep.COMPOUND_OPERATORS for right in ('"2"', "3")]
check("A(K) is turned into every operator", all(label + " (element, variable index, FLOAT)" in by_label
                                                 for label in labels))
element = mutant("A(K) -= 3 (element, variable index, FLOAT)")
if element:
    check("the copies are declared before the program's first line",
          element.program[0] == "'A small case" and element.program[1] ==
          "Dim Sweep_Unequal As Long, Sweep_Unrestored As Long, Sweep_Pairs As Long, Sweep_I1 As Long, Sweep_I2 As Long, Sweep_I3 As Long, "
          "Sweep_K1(3) As Double, Sweep_C1(3) As Double, Sweep_P1(3) As Double")
    at = element.program.index("    A(K) = 1.5")

    def each(statement):
        return ["    For Sweep_I1 = 1 To 3", "      " + statement, "    Next"]

    def differ(one, count):
        return each("If (%s(Sweep_I1) <> Sweep_P1(Sweep_I1)) AND ((%s(Sweep_I1) = %s(Sweep_I1)) OR "
                    "(Sweep_P1(Sweep_I1) = Sweep_P1(Sweep_I1))) Then %s = %s + 1" % (one, one, one, count, count))

    want = (each("Sweep_K1(Sweep_I1) = A(Sweep_I1)") + ["    A(K) -= 3"] +
            each("Sweep_C1(Sweep_I1) = A(Sweep_I1)") + each("A(Sweep_I1) = Sweep_K1(Sweep_I1)") +
            each("Sweep_P1(Sweep_I1) = A(Sweep_I1)") + differ("Sweep_K1", "Sweep_Unrestored") +
            ["    A(K) = A(K) - (3)"] + each("Sweep_P1(Sweep_I1) = A(Sweep_I1)") +
            differ("Sweep_C1", "Sweep_Unequal") +
            ["    Sweep_Pairs = Sweep_Pairs + 1"] + each("A(Sweep_I1) = Sweep_K1(Sweep_I1)"))
    got = element.program[at + 1:at + 1 + len(want)]
    check("the whole array is saved, the compound stored, its result copied, the array restored and "
          "checked, the plain form stored and copied, the copies compared element by element (NaN equal "
          "to NaN), the pair counted and the array restored "
          "(got %s)" % got, got == want and element.program[at + 1 + len(want)] == "    P.Z(2) = True")
    script = element.script.split("\n")
    check("the case's inputs stay, a raw line follows its measurement past the lines put in",
          script[:3] == ["set K = 1", "raw %d 5" % (24 + 1 + len(want)), "run 1"])
    check("none of the case's expectations stays; the unequal and unrestored values and the pairs are "
          "expected 0", [line for line in script if line.startswith("expect")] ==
          ["expect Sweep_Unequal = 0", "expect Sweep_Unrestored = 0", "expect Sweep_Pairs = 0"])
member = mutant("P.Z(2) &= 3 (member element, BOOLEAN)")
if member:
    at = member.program.index("    P.Z(2) = True")
    check("every member of the structure is copied, a BOOLEAN into a DOUBLE (which keeps the -5 a wrong "
          "store may leave)", member.program[1].endswith(
              "Sweep_K1 As Double, Sweep_C1 As Double, Sweep_P1 As Double, Sweep_K2(2) As Double, "
              "Sweep_C2(2) As Double, Sweep_P2(2) As Double") and
          member.program[at + 1:at + 6] == ["    Sweep_K1 = P.Y", "    For Sweep_I1 = 1 To 2",
                                            "      Sweep_K2(Sweep_I1) = P.Z(Sweep_I1)", "    Next", "    P.Z(2) &= 3"])
parameter = mutant('s -= "2" (a Sub\'s parameter: variable, STRING)')
if parameter:
    check("a text parameter of no size is copied into a text of %d" % sweep.COMPOUND_TEXT,
          parameter.program[1].endswith("Sweep_K1 As String * %d, Sweep_C1 As String * %d, Sweep_P1 As String * %d" %
                                        ((sweep.COMPOUND_TEXT,) * 3)))
    check("texts are compared as texts", "  If Sweep_C1 <> Sweep_P1 Then Sweep_Unequal = Sweep_Unequal + 1" in
          parameter.program)
    check("the plain form is the destination with the operator and the right side in parentheses",
          '  s = s - ("2")' in parameter.program and '  s -= "2"' in parameter.program)
result = mutant('Tag &= "2" (a Function\'s result: variable, STRING)')
check("a Function's result is copied in its own size", result and
      result.program[1].endswith("Sweep_K1 As String * 8, Sweep_C1 As String * 8, Sweep_P1 As String * 8"))
field = mutant("Tb.X ^= 3 (a table field, IEEE4)")
check("a field is compared at the element the statement names", field and "    Sweep_C1 = Tb.X" in field.program)

# The findings: a count of unequal values; an assignment that never ran is no fault.
check("unequal values are a finding", sweep.compound_findings(
    "c.run:4: Sweep_Unequal = 0 -- got 2\nc.run:5: Sweep_Pairs = 0 -- got 6\n", []) ==
    [("unequal", "2 values differ from the plain form's")])
check("a pair that ran and agreed is none", sweep.compound_findings("c.run:5: Sweep_Pairs = 0 -- got 6\n", []) == [])
check("an assignment that never ran is told", sweep.compound_findings("", []) ==
      [("unreached", "the assignment never ran")])
check("a destination that does not take back its values is told, and its pairs are not judged",
      sweep.compound_findings("c.run:4: Sweep_Unequal = 0 -- got 1\nc.run:5: Sweep_Unrestored = 0 -- got 1\n"
                              "c.run:6: Sweep_Pairs = 0 -- got 1\n", []) ==
      [("difference", "1 values did not take back their saved value: the pairs are not judged")])

# A destination kind and type is taken from COMPOUND_CASES cases at most, spread over those that have it.
cases = []
for k in range(5):
    path = os.path.join(folder, "s%d.run" % k)
    with open(path[:-4] + ".ORL", "w") as f:
        f.write("Public V\nBeginProg\n  V = %d\nEndProg\n" % k)
    cases.append(path)
sweep.COMPOUND_CASES = 3
chosen = sweep.compound_choice(cases)
check("the first, the middle and the last case give the kind (got %s)" % sorted(chosen),
      chosen == {(cases[k], ("variable", "FLOAT")) for k in (0, 2, 4)})
shutil.rmtree(folder)

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
