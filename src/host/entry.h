// The entry function: command line, output and side files, and the end of the run.
#pragma once

// Runs the whole compiler on a command line; returns the exit code (or ends the process).
int OrlcMain(int argc, char** argv);
