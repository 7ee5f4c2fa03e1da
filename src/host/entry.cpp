/*
 * Prints gMessageBuffer and ends with code 1 after a failed compile; OrlcMain reports that there
 * is no program file.
 */
#include "host/entry.h"

#include <cstdio>

#include "core/diagnostics.h"
#include "core/process_exit.h"

void CompileFailedExit() {
  std::fputs(gMessageBuffer, stdout);
  EndProcess(1);
}

int OrlcMain(int, char**) {
  std::fputs("No Program File\r\n", stdout);
  return 1;
}
