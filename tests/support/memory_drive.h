// A logger drive kept in memory, for the tests that run the instructions storing and loading files: put
// in with SetLoggerFileOpsForTests(MemoryDriveOps()) (base/logger_file_test_hooks.h), taken out with null.
// Files go by their name as the program gives it ("CPU:cal.dat"); the open files keep their positions
// (handle = index + 1). An open for writing ("w...") starts the file empty; an open for reading of a file
// not there fails (0). Writes append at the end.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/logger_file_test_hooks.h"

const LoggerFileOps* MemoryDriveOps();
std::map<std::string, std::vector<uint8_t>>& MemoryDriveFiles();
// Forgets every file and open handle.
void ClearMemoryDrive();
