// Test support for the logger's run loop: by the time a program's first record runs, the logger's other
// tasks have done work of their own (the card task has found the card and opened the card files) that
// has no task on the host. A test puts that work in here.
#pragma once

// RunCompiledProgram calls `hook` after the tables are finished and before the program's first record;
// null takes it out again.
void SetRunStartHookForTests(void (*hook)());
