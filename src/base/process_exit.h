// Every end of the process goes through EndProcess, which closes the registered files first.
// Tests and the fuzz target make it throw instead of exiting, so one process can run many compiles.
#pragma once

#include <cstdio>

struct ProcessExit {
  int code;
};

// Registers a stream to close at the end of the process (null is ignored).
void CloseAtExit(std::FILE* f);
void ForgetAtExit(std::FILE* f);
// Closes the registered streams, flushes standard output and ends the process (or throws ProcessExit).
[[noreturn]] void EndProcess(int code);
void SetEndProcessThrows(bool throws);
