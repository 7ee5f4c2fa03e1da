/*
 * Keeps files as byte vectors in a map keyed by name and serves them through a LoggerFileOps table
 * of open, read, write, seek and close. Each open appends an entry holding the name and a
 * position, and returns that entry's index plus one. The other functions find the entry with
 * DriveFileOf and answer -1 for a handle outside 1..count. Close removes nothing, so entries only
 * go away in ClearMemoryDrive.
 */
#include "support/memory_drive.h"

#include <algorithm>
#include <cstring>

namespace {

struct OpenDriveFile {
  std::string name;
  size_t at = 0;
};

std::map<std::string, std::vector<uint8_t>> gDriveFiles;
std::vector<OpenDriveFile> gOpenDriveFiles;

OpenDriveFile* DriveFileOf(int32_t handle) {
  return handle >= 1 && static_cast<size_t>(handle) <= gOpenDriveFiles.size() ? &gOpenDriveFiles[handle - 1]
                                                                              : nullptr;
}

int32_t DriveOpen(const char* name, const char* mode) {
  if (mode[0] == 'w') {
    gDriveFiles[name].clear();
  } else if (gDriveFiles.count(name) == 0) {
    return 0;
  }
  gOpenDriveFiles.push_back({name, 0});
  return static_cast<int32_t>(gOpenDriveFiles.size());
}

int32_t DriveRead(int32_t handle, void* buffer, int32_t size) {
  OpenDriveFile* f = DriveFileOf(handle);
  if (f == nullptr || size < 0) return -1;
  const std::vector<uint8_t>& bytes = gDriveFiles[f->name];
  // A seek may leave the position past the end, so the position is clamped before subtracting:
  // with 10 bytes at position 4, a size of 8 gives min(8, 6) = 6.
  size_t n = std::min(static_cast<size_t>(size), bytes.size() - std::min(f->at, bytes.size()));
  if (n > 0) std::memcpy(buffer, bytes.data() + f->at, n);
  f->at += n;
  return static_cast<int32_t>(n);
}

int32_t DriveWrite(int32_t handle, const void* data, int32_t size) {
  OpenDriveFile* f = DriveFileOf(handle);
  if (f == nullptr || size < 0) return -1;
  std::vector<uint8_t>& bytes = gDriveFiles[f->name];
  const auto* from = static_cast<const uint8_t*>(data);
  // Bytes always go to the end whatever the position, and the position then moves to the new end.
  bytes.insert(bytes.end(), from, from + size);
  f->at = bytes.size();
  return size;
}

int32_t DriveSeek(int32_t handle, int32_t offset) {
  OpenDriveFile* f = DriveFileOf(handle);
  if (f == nullptr || offset < 0) return -1;
  f->at = static_cast<size_t>(offset);
  return 0;
}

int32_t DriveClose(int32_t handle) { return DriveFileOf(handle) != nullptr ? 0 : -1; }

constexpr LoggerFileOps kMemoryDrive{DriveOpen, DriveRead, DriveWrite, DriveSeek, DriveClose};

}  // namespace

const LoggerFileOps* MemoryDriveOps() { return &kMemoryDrive; }
std::map<std::string, std::vector<uint8_t>>& MemoryDriveFiles() { return gDriveFiles; }
void ClearMemoryDrive() {
  gDriveFiles.clear();
  gOpenDriveFiles.clear();
}
