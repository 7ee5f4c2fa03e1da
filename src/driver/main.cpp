/*
 * Passes the command line to OrlcMain, and EndProcess ends with its result.
 */
#include "base/process_exit.h"
#include "driver/entry.h"

int main(int argc, char** argv) { EndProcess(OrlcMain(argc, argv)); }
