/*
 * The value returned by OrlcMain becomes the process exit code through EndProcess.
 */
#include "core/process_exit.h"
#include "host/entry.h"

int main(int argc, char** argv) { EndProcess(OrlcMain(argc, argv)); }
