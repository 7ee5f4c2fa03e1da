// Test support for the logger's file operations, which open nothing on the host: a test puts in
// stand-ins of its own (the drive kept in memory of tests/support/memory_drive.h) so that the
// instructions that store and load files can run their whole path, and takes them out again with null.
#pragma once

#include <cstdint>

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
