// Test support for the logger's file operations, which open nothing on the host: a test puts in
// stand-ins of its own (a drive kept in memory) so that the instructions that store and load files can
// run their whole path, and takes them out again with null.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct LoggerFileOps {
  int32_t (*open)(const char* name, const char* mode);
  int32_t (*read)(int32_t handle, void* buffer, int32_t size);
  int32_t (*write)(int32_t handle, const void* data, int32_t size);
  int32_t (*seek)(int32_t handle, int32_t offset);
  int32_t (*close)(int32_t handle);
};

// OsFileOpen, OsFileRead, OsFileWrite, OsFileSeek and OsFileClose call `ops` from now on; null puts back
// the operations that do nothing.
void SetLoggerFileOpsForTests(const LoggerFileOps* ops);

// A drive kept in memory: files by their name as the program gives it ("CPU:cal.dat"), the open files
// with their positions (handle = index + 1). An open for writing ("w...") starts the file empty; an open
// for reading of a file not there fails (0). Writes append at the end.
const LoggerFileOps* MemoryDriveOps();
std::map<std::string, std::vector<uint8_t>>& MemoryDriveFiles();
// Forgets every file and open handle.
void ClearMemoryDrive();
