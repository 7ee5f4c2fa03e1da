#!/usr/bin/env python3
"""The script the type sweep writes for a mutant, built from a small case script.

A mutant whose variable keeps its type (a one-value expression, a constant, an index) runs on the case's
own values of it; one whose variable is retyped or moved keeps the warnings that name it (its name stays
in them), so that the case's "no other warning" check still holds; an index mutant, which may warn anew,
drops "no warnings" and "no other warning".
Usage: type_sweep_script_test.py <project top>
"""
import importlib.machinery
import importlib.util
import os
import sys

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
    text, _ = sweep.build_script(CASE, "G", True, {"PD"}, 0, 0, None, ["set G = 23130"], **kind)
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

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
